/*
 * Gives menus a classic owner-drawn look with icons. Install hooks the window's menus and watches
 * the application for others; when a pop-up opens, ConvertMenu numbers its actions, files a record
 * for each and swaps in CoolMenuStyle. The style finds the action being painted, then its record
 * through GetCoolMenu, so icons appear only for the object set as current. When the last open
 * pop-up hides, menuClosed removes the numbers and records and puts the old styles back, while a
 * menu bar converted as permanent stays as it is.
 */
#include "zuriziziz/chattext/coolmenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

// Dynamic properties carry the state: an action holds its record number, with 0 or no value
// meaning not converted, and a widget holds its former style and a converted mark.
const char* const kItemData = "zzCoolMenuItemData";
const char* const kPrevStyle = "zzCoolMenuPrevStyle";
const char* const kConverted = "zzCoolMenuConverted";

// No value means the real arguments are used; an empty text is still an override.
std::optional<QString>& commandLineOverride() {
    static std::optional<QString> line;
    return line;
}

CoolMenu*& currentCoolMenu() {
    static CoolMenu* current = nullptr;
    return current;
}

// The style option names no action, so the action is found by comparing its rectangle with the one
// being painted. Null, for another widget or no match, leads to ordinary drawing.
QAction* actionAt(const QWidget* w, const QRect& r) {
    if (auto* menu = qobject_cast<const QMenu*>(w)) {
        for (QAction* a : menu->actions())
            if (menu->actionGeometry(a) == r) return a;
    } else if (auto* bar = qobject_cast<const QMenuBar*>(w)) {
        for (QAction* a : bar->actions())
            if (bar->actionGeometry(a) == r) return a;
    }
    return nullptr;
}

// The colours of the classic menu drawing, from the menu's palette.
struct MenuColors {
    QColor menu, highlight, highlightText, menuText, grayText, btnHighlight, btnShadow;
    explicit MenuColors(const QPalette& pal)
        : menu(pal.color(QPalette::Active, QPalette::Window)),
          highlight(pal.color(QPalette::Active, QPalette::Highlight)),
          highlightText(pal.color(QPalette::Active, QPalette::HighlightedText)),
          menuText(pal.color(QPalette::Active, QPalette::WindowText)),
          grayText(pal.color(QPalette::Disabled, QPalette::WindowText)),
          btnHighlight(pal.color(QPalette::Active, QPalette::Light)),
          btnShadow(pal.color(QPalette::Active, QPalette::Dark)) {}
};

// Light first and dark second looks raised; drawBarItem passes them the other way round to look
// sunken.
void edge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// The text before the first tab left-aligned (or centred), the part after it right-aligned.
void drawCaption(QPainter& p, const QRect& r, const QString& text, const QColor& color, bool centred) {
    // "&Open\tCtrl+O" puts "Open" on one side and "Ctrl+O" at the right edge.
    const int tab = text.indexOf(u'\t');
    p.setPen(color);
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic;
    p.drawText(r, flags | (centred ? Qt::AlignHCenter : Qt::AlignLeft), tab < 0 ? text : text.left(tab));
    if (tab >= 0) p.drawText(r, flags | Qt::AlignRight, text.mid(tab + 1));
}

// Each copy paints the brush where the image is dark and keeps what lies below where it is white:
// bitwise per channel for a colour copy, all or nothing for a monochrome one.
QImage embossedIcon(const QImage& picture, int size, const QColor& below, const QColor& highlight, const QColor& shadow,
                    bool colour) {
    QImage src(size, size, QImage::Format_RGB32);
    // Transparent parts of the picture show this white, and so count as places where the
    // background is kept.
    src.fill(Qt::white);
    {
        QPainter p(&src);
        p.drawImage(QRect(0, 0, size, size), picture);
    }
    // One pixel larger each way, to hold the copy shifted by (1, 1).
    QImage out(size + 1, size + 1, QImage::Format_RGB32);
    out.fill(below);
    auto copy = [&](int dx, int dy, const QColor& brush) {
        const QRgb pb = brush.rgb();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                QRgb s = src.pixel(x, y);
                if (!colour) s = (s & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFFFF : 0xFF000000;
                const QRgb d = out.pixel(x + dx, y + dy);
                // A set bit in s keeps the bit of d, a clear one takes the brush's. With s = F0, d
                // = CC and pb = 88 in hex, a channel becomes C0 | 08 = C8.
                out.setPixel(x + dx, y + dy, 0xFF000000 | (((s & d) | (~s & pb)) & 0xFFFFFF));
            }
    };
    // The shadow goes second so that it covers the highlight, which then shows only along the
    // lower right of the shape.
    copy(1, 1, highlight);
    copy(0, 0, shadow);
    return out;
}

// The floor of 20 leaves room around a 16-pixel icon: a font 14 high gives 20, one 20 high gives
// 24.
int menuRowHeight(const QFontMetrics& fm) {
    return qMax(20, fm.height() + 4);
}

// Paints the items whose action carries a record number and leaves other items to the
// application's style. The panel, the empty area and the item sizes are handled for every QMenu
// that uses this style, with no record needed.
class CoolMenuStyle : public QProxyStyle {
public:
    // Drawn on top of the application's own style, so the rest of a menu looks as everywhere else.
    CoolMenuStyle() : QProxyStyle(QApplication::style()->name()) { setParent(qApp); }

    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
        if (element == CE_MenuItem || element == CE_MenuBarItem) {
            const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
            QAction* action = mi ? actionAt(w, mi->rect) : nullptr;
            if (action && CoolMenu::itemData(action) != 0) {
                // A bar item is drawn from the style option alone. A pop-up item also needs its
                // record, and without a current CoolMenu or a matching record it falls back to the
                // base style.
                if (element == CE_MenuBarItem)
                    drawBarItem(*mi, *p);
                else if (CoolMenu* cm = GetCoolMenu(); cm && cm->recordOf(action))
                    drawItem(*mi, *p, *cm, *cm->recordOf(action), action);
                else
                    QProxyStyle::drawControl(element, opt, p, w);
                return;
            }
        }
        if (element == CE_MenuEmptyArea && qobject_cast<const QMenu*>(w)) {
            p->fillRect(opt->rect, MenuColors(opt->palette).menu);
            return;
        }
        QProxyStyle::drawControl(element, opt, p, w);
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
        if (pe == PE_PanelMenu && qobject_cast<const QMenu*>(w)) {
            const MenuColors c(opt->palette);
            p->fillRect(opt->rect, c.menu);
            edge(*p, opt->rect, c.btnHighlight, c.btnShadow);
            return;
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& contents,
                           const QWidget* w) const override {
        if (ct == CT_MenuItem && qobject_cast<const QMenu*>(w)) {
            if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
                const QFontMetrics fm(mi->font);
                const int h = menuRowHeight(fm);
                // A menu drops items of no width, so a separator is one pixel wide before stretching.
                if (mi->menuItemType == QStyleOptionMenuItem::Separator) return QSize(1, h / 2);
                // The accelerator follows the caption after a gap of four spaces. With a caption
                // of 30 pixels, a gap of 12 and an accelerator of 40, the text takes 82 and the
                // row 82 + 41 = 123.
                const int tab = mi->text.indexOf(u'\t');
                const QString left = tab < 0 ? mi->text : mi->text.left(tab);
                int textW = fm.size(Qt::TextShowMnemonic | Qt::TextSingleLine, left).width();
                if (tab >= 0)
                    textW += fm.horizontalAdvance(QStringLiteral("    ")) + fm.horizontalAdvance(mi->text.mid(tab + 1));
                // Icon cell and text margin on the left, the accelerator's margin on the right.
                return QSize(textW + 2 * (16 + 2) + 5, qMax(fm.height(), h));
            }
        }
        return QProxyStyle::sizeFromContents(ct, opt, contents, w);
    }

private:
    // Works from the back forwards: background, icon cell, selection bar, caption, arrow. A
    // separator stops after its two lines. The kind of item and the icon come from the record,
    // while the caption and state come from the style option.
    void drawItem(const QStyleOptionMenuItem& mi, QPainter& p, const CoolMenu& cm, const CMyItemData& rec,
                  const QAction* action) const {
        const MenuColors c(mi.palette);
        const QRect rc = mi.rect;
        const int s = cm.iconSize();
        const bool selected = mi.state & State_Selected;
        const bool grayed = !(mi.state & State_Enabled);
        p.save();
        p.fillRect(rc, c.menu);

        if (rec.fType & MenuTypeSeparator) {
            // A dark line with a light one directly below looks like a groove.
            const int y = rc.top() + rc.height() / 2;
            p.setPen(c.btnShadow);
            p.drawLine(rc.left(), y, rc.right(), y);
            p.setPen(c.btnHighlight);
            p.drawLine(rc.left(), y + 1, rc.right(), y + 1);
            p.restore();
            return;
        }

        // GetButtonIndex gives -1 for a caption without a picture; the upper bound covers a list
        // shorter than when the record was made.
        const bool icon = rec.iButton >= 0 && cm.imageList() && rec.iButton < cm.imageList()->count();
        if (icon) {
            const QRect cell(rc.left(), rc.top(), s + 2, rc.height());
            const int x = cell.left() + 1;
            const int y = rc.top() + (rc.height() - s) / 2;
            const QImage picture = cm.imageList()->image(rec.iButton).Picture.toImage();
            if (grayed) {
                p.drawImage(x, y, embossedIcon(picture, s, c.menu, c.btnHighlight, c.btnShadow, cm.colorEmbossed()));
            } else {
                p.fillRect(cell, c.menu);
                if (selected) edge(p, cell, c.btnHighlight, c.btnShadow);
                p.drawImage(QRect(x, y, s, s), picture);
            }
        }
        // A disabled item gets no selection bar even when it is the current one. With 16-pixel
        // icons the cell fills columns 0 to 17 and the bar starts at 19, leaving one column of
        // menu colour between them.
        if (!grayed) {
            QRect sel = rc;
            if (icon) sel.setLeft(rc.left() + s + 3);
            p.fillRect(sel, selected ? c.highlight : c.menu);
        }
        // The caption starts at the same column with or without an icon, so captions line up.
        // These margins must agree with sizeFromContents: a row 123 wide leaves 123 - 39 = 84
        // pixels for the 82 of text.
        QRect text = rc;
        text.setLeft(rc.left() + s + 5);
        text.setRight(rc.right() - (s + 2));
        const QColor color = grayed ? c.grayText : selected ? c.highlightText : c.menuText;
        // A light copy one pixel down and right, with the grey one on top, gives the etched look
        // of a disabled item.
        if (grayed) drawCaption(p, text.translated(1, 1), mi.text, c.btnHighlight, false);
        drawCaption(p, text, mi.text, color, false);

        if (action->menu()) {
            // The system draws a pop-up's arrow beside owner-drawn items too.
            QStyleOption arrow;
            arrow.rect = QRect(rc.right() - s, rc.top() + (rc.height() - 9) / 2, 9, 9);
            arrow.palette = mi.palette;
            // Both roles take the caption's colour, so the arrow matches it whichever of the two
            // the base style paints with.
            arrow.palette.setColor(QPalette::ButtonText, color);
            arrow.palette.setColor(QPalette::WindowText, color);
            arrow.state = mi.state;
            QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, &p, nullptr);
        }
        p.restore();
    }

    // A selected item is shown as a pressed button with its caption nudged down and right; the
    // highlight colour is not used on the bar.
    void drawBarItem(const QStyleOptionMenuItem& mi, QPainter& p) const {
        const MenuColors c(mi.palette);
        const bool selected = mi.state & State_Selected;
        const bool grayed = !(mi.state & State_Enabled);
        p.save();
        p.fillRect(mi.rect, c.menu);
        QRect text = mi.rect;
        if (selected && !grayed) {
            text.adjust(2, 1, 0, 0);
            edge(p, mi.rect, c.btnShadow, c.btnHighlight);
        }
        if (grayed) drawCaption(p, text.translated(1, 1), mi.text, c.btnHighlight, true);
        drawCaption(p, text, mi.text, grayed ? c.grayText : c.menuText, true);
        p.restore();
    }
};

// Shared by all converted widgets and created on first use, when the application exists. The
// application owns it as a child, and the QPointer turns null if it is deleted, so a later call
// makes a new one.
CoolMenuStyle* coolMenuStyle() {
    static QPointer<CoolMenuStyle> style;
    if (!style) style = new CoolMenuStyle;
    return style;
}

void applyStyle(QWidget* w) {
    // Pop-ups are converted at each opening. Without this check a second call would save the
    // CoolMenuStyle as the former style, and restoreStyle could not get back to the real one.
    if (w->property(kConverted).toBool()) return;
    // Null records that the widget had no style of its own; handing null to setStyle later returns
    // it to the application's style.
    QObject* prev = w->testAttribute(Qt::WA_SetStyle) ? w->style() : nullptr;
    w->setProperty(kPrevStyle, QVariant::fromValue(prev));
    w->setProperty(kConverted, true);
    w->setStyle(coolMenuStyle());
}

void restoreStyle(QWidget* w) {
    if (!w->property(kConverted).toBool()) return;
    auto* prev = qobject_cast<QStyle*>(w->property(kPrevStyle).value<QObject*>());
    w->setProperty(kConverted, QVariant());
    w->setProperty(kPrevStyle, QVariant());
    w->setStyle(prev);
}

} // namespace

// ---- records ----

CMyItemData* CMyItemDatas::Add(const QString& sMenuText, int32_t fType, int16_t iButton, const QString& sKey) {
    // The list owns the record, and the pointer returned stays good until the record is removed:
    // growing the list moves only the shared pointers.
    auto rec = std::make_shared<CMyItemData>();
    rec->sMenuText = sMenuText;
    rec->fType = fType;
    rec->iButton = iButton;
    items_.append({sKey, rec});
    return rec.get();
}

// Records added with an empty key are never found by key, only by position.
CMyItemData* CMyItemDatas::item(const QString& key) const {
    for (const auto& [k, rec] : items_)
        if (!k.isEmpty() && k.compare(key, Qt::CaseInsensitive) == 0) return rec.get();
    return nullptr;
}

// Positions count from 1, so item(1) is the first record; 0 or a position past the end gives null.
CMyItemData* CMyItemDatas::item(int position) const {
    return position >= 1 && position <= items_.size() ? items_[position - 1].second.get() : nullptr;
}

void CMyItemDatas::Remove(const QString& key) {
    for (int i = 0; i < items_.size(); ++i)
        if (!items_[i].first.isEmpty() && items_[i].first.compare(key, Qt::CaseInsensitive) == 0) {
            items_.removeAt(i);
            return;
        }
}

void CMyItemDatas::Remove(int position) {
    if (position >= 1 && position <= items_.size()) items_.removeAt(position - 1);
}

// ---- the current CoolMenu ----

void SetCoolMenu(CoolMenu* menu) {
    CoolMenu*& current = currentCoolMenu();
    // Without this, setting the same object again would delete the one in use.
    if (current == menu) return;
    CoolMenu* old = current;
    // Replaced before the old object is deleted, so its destructor finds that it is no longer
    // current and leaves the new entry alone.
    current = menu;
    delete old;
}

CoolMenu* GetCoolMenu() {
    return currentCoolMenu();
}

// ---- CoolMenu ----

CoolMenu::CoolMenu() = default;

CoolMenu::~CoolMenu() {
    // Comes first, so that no opening menu is converted again while the pop-ups are being put
    // back.
    detach();
    // Nothing stays converted once the object is gone.
    for (const QPointer<QWidget>& p : std::as_const(popups_))
        if (p) ConvertMenu(p, 0, false, false, false);
    if (currentCoolMenu() == this) currentCoolMenu() = nullptr;
}

QString CoolMenu::commandLine() {
    if (commandLineOverride()) return *commandLineOverride();
    return QCoreApplication::arguments().mid(1).join(u' ');
}

void CoolMenu::setCommandLineOverride(std::optional<QString> line) {
    commandLineOverride() = std::move(line);
}

// The whole command line must be this one word, in any case: "-debug" counts, "-debug x" does not.
// Install then refuses and changes nothing.
bool CoolMenu::debugCommandLine() {
    return commandLine().toUpper() == QLatin1String("-DEBUG");
}

int CoolMenu::itemData(const QAction* action) {
    return action ? action->property(kItemData).toInt() : 0;
}

CMyItemData* CoolMenu::recordOf(const QAction* action) const {
    const int n = itemData(action);
    return n && records_ ? records_->item(QString::number(n)) : nullptr;
}

QList<QWidget*> CoolMenu::popupList() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& p : popups_)
        if (p) out << p.data();
    return out;
}

// The whole caption is compared with each Tag, including its "&" and any tab and accelerator. The
// first match wins.
int CoolMenu::GetButtonIndex(const QString& sMenuText) const {
    if (!images_) return -1;
    for (int i = 0; i < images_->count(); ++i)
        if (images_->image(i).Tag.compare(sMenuText, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A null window uninstalls: the hooks, records and image list are dropped and the result is still
// true. Otherwise it starts over with fresh records and hooks for the given window.
bool CoolMenu::Install(QWidget* wndHandle, const ImageList* ilHandle, bool bColorEmbossed, bool bMainMenu) {
    if (debugCommandLine()) return false;
    iconSize_ = 16;
    if (!wndHandle) {
        detach();
        records_.reset();
        images_ = nullptr;
        return true;
    }
    // A second installation without a removal would attach twice.
    detach();
    host_ = wndHandle;
    colorEmbossed_ = bColorEmbossed;
    attached_ = true;
    records_ = std::make_unique<CMyItemDatas>();
    popups_.clear();
    for (QMenu* m : wndHandle->findChildren<QMenu*>())
        hookMenu(m);
    // Pop-ups that are not the host's own children are caught when they show.
    qApp->installEventFilter(this);
    if (bMainMenu)
        if (auto* bar = wndHandle->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
            ConvertMenu(bar, 0, false, true, true);
    // Null keeps the list of an earlier installation, unless an uninstall came in between.
    if (ilHandle) images_ = ilHandle;
    return true;
}

// Removes the event filter and the connections only; records and converted menus are left to the
// caller. Emptying hooked_ lets a later Install connect the same menus again.
void CoolMenu::detach() {
    if (!attached_) return;
    attached_ = false;
    qApp->removeEventFilter(this);
    for (const QMetaObject::Connection& c : std::as_const(connections_))
        QObject::disconnect(c);
    connections_.clear();
    hooked_.clear();
}

void CoolMenu::hookMenu(QMenu* menu) {
    if (!menu || hooked_.contains(menu)) return;
    hooked_.append(menu);
    // Connected after the host's own handlers, so the host sees the opening first.
    connections_.append(connect(menu, &QMenu::aboutToShow, this, [this, menu] { initMenuPopup(menu); }));
}

// Submenus are hooked as their parent opens, so levels added after Install are reached one at a
// time.
void CoolMenu::initMenuPopup(QMenu* menu) {
    ConvertMenu(menu, 0, false, true, false);
    for (QAction* a : menu->actions())
        if (a->menu()) hookMenu(a->menu());
}

void CoolMenu::rememberPopup(QWidget* menu) {
    for (const QPointer<QWidget>& p : std::as_const(popups_))
        if (p == menu) return;
    popups_.append(menu);
}

// Converts a menu or bar when bShowButtons is true and undoes it when false; system menus are left
// alone. Repeating either direction is harmless to the numbering, because only actions without a
// number get one and only numbered ones lose it.
void CoolMenu::ConvertMenu(QWidget* hMenu, int nIndex, bool bSysMenu, bool bShowButtons, bool Permanent) {
    Q_UNUSED(nIndex);
    if (!hMenu || bSysMenu) return;
    if (bShowButtons && !records_) records_ = std::make_unique<CMyItemDatas>();
    const QList<QAction*> actions = hMenu->actions();
    for (QAction* a : actions) {
        const int data = itemData(a);
        if (bShowButtons) {
            CMyItemData* rec = nullptr;
            if (data == 0) {
                // Starts from 1 because 0 means not converted: with three bar items on record, the
                // first pop-up item becomes 4. The number serves as the record's key and is what
                // recordOf looks up.
                const int n = records_->count() + 1;
                a->setProperty(kItemData, n);
                const QString text = a->text();
                const int32_t type = MenuTypeOwnerDraw | (a->isSeparator() ? MenuTypeSeparator : 0);
                rec = records_->Add(text, type, int16_t(GetButtonIndex(text)), QString::number(n));
            } else {
                // An item already numbered keeps the caption, type and icon it was first recorded
                // with. Pop-ups lose their records on closing, so changes show up at the next
                // opening.
                rec = records_->item(QString::number(data));
            }
            if (rec) rec->bMainMenu = Permanent;
            // Permanent menus stay off this list, and so menuClosed does not undo them.
            if (!Permanent) rememberPopup(hMenu);
        } else if (data != 0) {
            // An invalid value removes the property, and itemData then reads 0.
            a->setProperty(kItemData, QVariant());
            if (records_) records_->Remove(QString::number(data));
        }
    }
    if (bShowButtons)
        applyStyle(hMenu);
    else
        restoreStyle(hMenu);
}

// The entries stay in popups_ after being undone, so the menus are still recognised when they open
// again.
void CoolMenu::menuClosed() {
    for (int i = 0; i < popups_.size(); ++i)
        if (QWidget* p = popups_[i]) ConvertMenu(p, 0, false, false, false);
}

// Picks an item by the letter after the first "&" in its recorded caption: "o" finds "&Open". True
// means the key is used up; false, when nothing matches, lets the menu handle it.
bool CoolMenu::menuChar(QMenu* menu, QChar typed) {
    const QChar wanted = typed.toUpper();
    QList<QAction*> matches;
    for (QAction* a : menu->actions()) {
        const CMyItemData* rec = recordOf(a);
        if (!rec) continue;
        const int amp = rec->sMenuText.indexOf(u'&');
        if (amp >= 0 && amp + 1 < rec->sMenuText.size() && rec->sMenuText.at(amp + 1).toUpper() == wanted)
            matches.append(a);
    }
    if (matches.isEmpty()) return false;
    if (matches.size() == 1) {
        QAction* a = matches.first();
        // A single match is run by sending Return to the menu, which passes through eventFilter
        // again but carries no text and so is not taken for a letter. A disabled match only
        // swallows the key.
        if (a->isEnabled()) {
            menu->setActiveAction(a);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &enter);
        }
        return true;
    }
    QAction* highlighted = menu->activeAction();
    // With several matches nothing is run: a highlight already on one of them stays, otherwise it
    // goes to the first.
    menu->setActiveAction(matches.contains(highlighted) ? highlighted : matches.first());
    return true;
}

// Installed on the application, so it sees the events of every object and drops out early for all
// but menus. Only a handled letter key is held back; other events go on to the menu.
bool CoolMenu::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) return false;
    const bool remembered = popups_.contains(QPointer<QWidget>(menu));
    switch (event->type()) {
    case QEvent::Show:
        // A hooked menu was already converted by aboutToShow, before this event. One seen here for
        // the first time has missed that signal, so it is converted directly and hooked for later
        // openings.
        if (!remembered && attached_) {
            hookMenu(menu);
            initMenuPopup(menu);
        }
        break;
    case QEvent::KeyPress:
        if (remembered) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Shift and Alt may accompany a letter, but Ctrl makes it something else and leaves it
            // to the menu. The isPrint test below keeps out keys such as Return, whose text is a
            // control character.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier);
            if (key->text().size() == 1 && key->text().at(0).isPrint() && mods == Qt::NoModifier)
                return menuChar(menu, key->text().at(0));
        }
        break;
    case QEvent::Hide:
        if (remembered) {
            // The whole menu has closed when none of its pop-ups is still open.
            bool open = false;
            for (const QPointer<QWidget>& p : std::as_const(popups_))
                if (p && p != menu && p->isVisible()) open = true;
            // Closing a submenu while its parent is still open changes nothing, so the parent
            // keeps its records and its look.
            if (!open) menuClosed();
        }
        break;
    default:
        break;
    }
    return false;
}
