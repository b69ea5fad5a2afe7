/*
 * Shows the contact list and turns mouse, keys, drops and menus into calls on the ContactListModel
 * that BuddyList builds on. The model keeps places in twips; BuddyList converts them, moves its
 * child widgets when the model reports a change, and passes the model's requests on to the main
 * window, message boxes and dialogs. BuddyListBody is one canvas: it paints rows and headers from
 * the model's placed elements and finds the element under the pointer by height alone. Element
 * indexes start at 1, and 0 stands for none. Menu choices leave as a word through MenuEvent.
 */
#include "zuriziziz/contacts/buddylist.h"

#include "platform/messagebox.h"
#include "platform/plaintip.h"
#include "zuriziziz/chattext/coolmenu.h"
#include "zuriziziz/channeladmin/frminvite.h"
#include "zuriziziz/conversations/frmcontacts.h"
#include "zuriziziz/conversations/frmmessage.h"
#include "zuriziziz/conversations/memos.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/direct/frmdccsend.h"
#include "zuriziziz/direct/frmvoicechat.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/frmstatus.h"
#include "zuriziziz/serverviews/ircchannels.h"
#include "zuriziziz/chattext/namedpicture.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <utility>

using namespace zz;

namespace {

// Takes red from the high byte, so 0xFF8000 gives red 255, green 128 and blue 0. A colour value
// with red in the low byte would come out with red and blue swapped.
QColor rgb(quint32 c) {
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

// The picture of an icon-list number, cached: the blink clock asks for them twice a second.
const QPixmap& iconPicture(int n) {
    // The cache lives as long as the program. The returned reference holds only until the next
    // insert, because a growing hash moves its entries; use it at once, as the drawing code does,
    // and do not store it.
    static QHash<int, QPixmap> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.insert(n, IconListPicture(n).pixmap(16, 16));
    return *it;
}

// The separator line: one pixel of button-shadow grey with a white dot near its left end.
void drawSeparatorLine(QPainter& p, int y, int x0, int x1) {
    p.setPen(QColor(0xa0, 0xa0, 0xa0));
    p.drawLine(x0, y, x1, y);
    p.setPen(Qt::white);
    p.drawPoint(x0 + 1, y + 1);
}

} // namespace

BuddyList::BuddyList(QWidget* parent) : QWidget(parent), ContactListModel(this) {
    setObjectName(QStringLiteral("BuddyList"));
    MainFrame = new QFrame(this);
    MainFrame->setObjectName(QStringLiteral("MainFrame"));
    MainFrame->setFrameShape(QFrame::Box);
    MainFrame->setLineWidth(1);
    MainFrame->setAutoFillBackground(true);
    MainFrame->setBackgroundRole(QPalette::Base);
    // MainFrame has to exist by now, because the Body's constructor takes it as its parent widget.
    // The same goes for the rename box further down, which is a child of the Body and so scrolls
    // along with the header it covers.
    Body = new BuddyListBody(this);
    VScroll = new QScrollBar(Qt::Vertical, MainFrame);
    VScroll->setObjectName(QStringLiteral("VScroll"));
    VScroll->installEventFilter(this);
    connect(VScroll, &QScrollBar::valueChanged, this, [this](int v) {
        // ScrollChanged sets the range and value of the bar, which also fires this signal. The
        // flag keeps such changes from going back to the model as if the user had scrolled.
        if (!syncingScroll_) ScrollTo(v);
    });
    NoUsers = new QWidget(this);
    NoUsers->setObjectName(QStringLiteral("NoUsers"));
    NoUsers->setAutoFillBackground(true);
    NoUsers->setBackgroundRole(QPalette::Base);
    lblFind = new QLabel(QStringLiteral("Find A Friend!"), NoUsers);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    lblFind->setTextFormat(Qt::PlainText);
    QFont link = lblFind->font();
    link.setUnderline(true);
    lblFind->setFont(link);
    lblFind->setCursor(Qt::PointingHandCursor);
    lblFind->setMouseTracking(true);
    lblFind->installEventFilter(this);
    NoUsers->setMouseTracking(true);
    NoUsers->installEventFilter(this);
    MainFrame->setMouseTracking(true);
    MainFrame->installEventFilter(this);
    setFindColour(palette().color(QPalette::ButtonText));
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    // The timer stops itself on its first tick, so each start gives a single change to red 200 ms
    // later.
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        setFindColour(Qt::red);
    });
    txtRename = new QLineEdit(Body);
    txtRename->setObjectName(QStringLiteral("txtRename"));
    txtRename->setMaxLength(120);
    txtRename->setFrame(false);
    QFont rf(QStringLiteral("Arial"));
    rf.setPointSizeF(8.25);
    rf.setBold(true);
    txtRename->setFont(rf);
    // Its whole box is filled (square, as a style sheet's background would be): see colourRename.
    txtRename->setAutoFillBackground(true);
    txtRename->hide();
    txtRename->installEventFilter(this);
    // Measured after the underlined font is set, and handed over in the model's unit: at 96 dpi a
    // link 80 pixels wide is 1200 twips.
    View.FindWidth = PixelsToTwips(lblFind->sizeHint().width());
    // After the model's scroll step: stop once the pointer has left the list.
    connect(&TimerDragDown, &QTimer::timeout, this, [this] {
        const QPoint at = QCursor::pos();
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        // The scroll bar counts as outside. With the list's left edge at screen x 100, a width of
        // 200 and a bar of 16, scrolling stops once the pointer is beyond x 284.
        if (at.x() > origin.x() + width() - VScroll->width() || at.x() < origin.x() ||
            at.y() > origin.y() + height() || at.y() < origin.y())
            TimerDragDown.stop();
    });
    zz::services::SetBuddyList(this);
    // Comes last because it positions the frame, canvas, scroll bar and search link, which must
    // have been created by then.
    placeChildren();
}

BuddyList::~BuddyList() {
    // The model's timers and the canvas's focus handling must not reach a half-destroyed list.
    Timer.stop();
    TimerMove.stop();
    TimerDragDown.stop();
    LayoutTimer.stop();
    detachHost();
    // Deleted here rather than left to QWidget's destructor, which runs after this class's own
    // members are gone, while the canvas still calls into the list on focus changes. The Body,
    // scroll bar and rename box go with MainFrame, and lblFind goes with NoUsers, so those
    // pointers are just cleared.
    delete NoUsers;
    delete MainFrame;
    NoUsers = nullptr;
    MainFrame = nullptr;
    Body = nullptr;
    VScroll = nullptr;
    txtRename = nullptr;
    lblFind = nullptr;
}

// An inch has 1440 twips, so at 96 dpi a pixel is 15 twips: 285 becomes 19, 7 becomes 0 and 8
// becomes 1. The vertical resolution serves for widths as well. Because of the rounding, a value
// converted to pixels and back can differ from the one it started as.
int BuddyList::TwipsToPixels(int twips) const {
    return qRound(double(twips) * logicalDpiY() / 1440.0);
}

int BuddyList::PixelsToTwips(int pixels) const {
    // Keeps the division valid should the widget report a resolution of 0.
    const int dpi = std::max(logicalDpiY(), 1);
    return qRound(double(pixels) * 1440.0 / dpi);
}

// --- host of the model ---

void BuddyList::Send(const QByteArray& Line) {
    // Without a main window or its chat object the line is dropped without notice; MyNickname and
    // ServerName answer with an empty value in the same state.
    if (frmMain* main = MainForm())
        if (::IRCChat* chat = main->IRCChat()) chat->Send(Line);
}

QByteArray BuddyList::MyNickname() const {
    frmMain* main = MainForm();
    return main && main->IRCChat() ? main->IRCChat()->MyNickname() : QByteArray();
}

QByteArray BuddyList::ServerName() const {
    frmMain* main = MainForm();
    return main && main->IRCChat() ? main->IRCChat()->ServerName() : QByteArray();
}

void BuddyList::PlaySound(const QString& Filename) {
    // Each event sound stops the one before, so of a burst only the last is heard: play that one
    // once the burst has been handled instead of opening the sound for every line.
    const bool queued = !pendingSound_.isEmpty();
    // The newest name replaces the waiting one, so A, B and C in one burst play just C. An empty
    // name cancels what waits. A name that follows it queues a second shot, which is harmless: the
    // first shot takes the name and the second finds nothing to play.
    pendingSound_ = Filename;
    if (queued) return;
    QTimer::singleShot(0, this, [this] {
        // The name is taken out before playing, so a sound asked for while this one starts is
        // queued afresh instead of being counted as part of the finished burst.
        const QString file = std::exchange(pendingSound_, QString());
        if (frmMain* main = MainForm(); main && !file.isEmpty()) main->PlaySound(file, true);
    });
}

void BuddyList::ContactMenu(const QString& Nickname, bool AtLabel) {
    if (frmMain* main = MainForm())
        main->UserMenu(Nickname, AtLabel);
    else
        UserMenu(Nickname, AtLabel);
}

void BuddyList::MessageBox(const QString& Text, int Icon) {
    platform::MsgBox(Text, Icon, QString(), this);
}

void BuddyList::StatusLine(const QString& Text) {
    StatusForm()->Text(Text);
}

void BuddyList::TitledBox(const QString& Text, int Icon, const QString& Title) {
    platform::MsgBox(Text, Icon, Title, this);
}

bool BuddyList::AskOkCancel(const QString& Text, const QString& Title) {
    return platform::MsgBox(Text, platform::MbOkCancel | platform::MbQuestion, Title, this) == platform::MbResultOk;
}

bool BuddyList::IRCX() const {
    frmMain* main = MainForm();
    return main && main->IRCChat() && main->IRCChat()->IRCX();
}

void BuddyList::NewMessageWindow(IRCContact* Row) {
    if (!Row) return;
    auto* w = new frmMessage;
    // Row and window must know each other before Load runs, because the waiting messages are
    // replayed through the row and have to find this window there.
    Row->MessageWindow = w;
    w->TheContact = Row;
    w->setWindowTitle(Row->DisplayName());
    // Touching the window runs its load step, which replays what waits through the row.
    const QPointer<frmMessage> window(w);
    w->Load();
    // Should the load step delete the window, the guarded pointer reads null and this last step is
    // skipped.
    if (window) window->history()->setMyIdent(Row->DisplayName());
}

ContactTransfer* BuddyList::NewTransferWindow() {
    return new frmDCCSend;
}

ContactVoice* BuddyList::NewVoiceWindow() {
    return new frmVoiceChat;
}

void BuddyList::SendMemo(const QByteArray& Nickname, const QByteArray& Text) {
    zz::SendOfflineMemo(Nickname, Text);
}

void BuddyList::IncomingContacts(const QString& From, const QString& List) {
    frmContacts* dialog = ContactsForm();
    dialog->MyIdent = From;
    dialog->IncomingContacts(List);
    dialog->show();
}

void BuddyList::OpenInvitation(const QString& Line) {
    frmInvite::Open(Line);
}

void BuddyList::RowChanged(int Index) {
    const IRCContact* row = Contact(Index);
    if (!row || !row->Visible) return;
    // Both edges are converted and then subtracted, rather than converting the height by itself,
    // so neighbouring strips meet without a gap or overlap. At 96 dpi a strip from 310 to 620
    // twips runs from pixel 21 to 41 and is 20 high, while 310 twips alone would round to 21.
    const int top = TwipsToPixels(row->Top);
    Body->update(0, top, Body->width(), TwipsToPixels(row->Top + IRCContact::RowHeight) - top);
}

void BuddyList::AreaChanged(int TopTwips, int BottomTwips) {
    const int top = TwipsToPixels(TopTwips);
    Body->update(0, top, Body->width(), TwipsToPixels(BottomTwips) - top);
}

void BuddyList::LayoutChanged() {
    placeChildren();
    Body->update();
}

void BuddyList::ScrollChanged() {
    // The range goes in before the value because the bar clamps a value to its current range: with
    // an old maximum of 100, a new value of 250 would be cut to 100. The flag covers the whole
    // block, since a new range can change the value too.
    syncingScroll_ = true;
    VScroll->setRange(0, View.Max);
    VScroll->setSingleStep(View.SmallChange);
    VScroll->setPageStep(View.LargeChange);
    VScroll->setEnabled(View.Enabled);
    VScroll->setValue(View.Value);
    syncingScroll_ = false;
    const int f = MainFrame->frameWidth();
    // Scrolling moves the whole canvas inside the frame. Positions within the Body therefore stay
    // equal to the model's, and neither painting nor hit testing has to add a scroll offset.
    Body->move(f, f + TwipsToPixels(View.BodyTop));
}

void BuddyList::FocusElement(int, bool) {
    // Rows and headers are painted, not widgets, so the Body takes the keyboard focus for
    // whichever element is meant. A hidden list leaves the focus where it is.
    if (isVisible()) Body->setFocus();
}

void BuddyList::OpenRename(int Index) {
    const BuddyListHeader* h = Header(Index);
    if (!h) return;
    renameIndex_ = Index;
    // The header's icon starts at 60 twips and is 240 wide; a further 40 brings the box to 340,
    // which is 23 pixels at 96 dpi. The icon stays visible beside the box. In a very narrow list
    // the box keeps a width of 10 pixels.
    const int left = TwipsToPixels(60 + 240 + 40);
    txtRename->setGeometry(left, TwipsToPixels(h->Top + 10), std::max(Body->width() - left, 10), TwipsToPixels(285));
    txtRename->setText(h->Group);
    // Nothing is selected and the cursor stands at the end, so typing adds to the old name instead
    // of replacing it.
    txtRename->deselect();
    txtRename->setCursorPosition(int(txtRename->text().size()));
    colourRename();
    txtRename->show();
    txtRename->raise();
    // The box has to be shown before this, as a hidden widget does not receive the focus. From
    // here on, losing the focus commits the name just as Enter does.
    txtRename->setFocus();
    Body->update();
}

// White on the current highlight colour, in every state. Set through the palette: a style sheet would
// bring the whole style sheet machinery into every session for this one box.
void BuddyList::colourRename() {
    // Read again each time OpenRename shows the box, so a changed system highlight colour is
    // picked up at the next rename.
    const QBrush back = txtRename->palette().brush(QPalette::Active, QPalette::Highlight);
    QPalette pal; // only the roles set here are the box's own; the highlight stays inherited
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setBrush(group, QPalette::Base, back);
        pal.setBrush(group, QPalette::Window, back);
        pal.setColor(group, QPalette::Text, Qt::white);
        pal.setColor(group, QPalette::WindowText, Qt::white);
    }
    txtRename->setPalette(pal);
}

void BuddyList::commitRename() {
    // Enter and loss of focus both lead here. Hiding the box takes its focus away, and that
    // FocusOut queues another call; it finds the box hidden, or committing_ still set, and
    // returns, so one edit is not applied twice.
    if (committing_ || !txtRename->isVisible()) return;
    committing_ = true;
    txtRename->hide();
    const QString name = txtRename->text();
    HeaderRename(renameIndex_, name);
    committing_ = false;
}

// --- geometry ---

void BuddyList::placeChildren() {
    MainFrame->setGeometry(0, 0, width(), height());
    const int f = MainFrame->frameWidth();
    // The Body and scroll bar lie inside MainFrame and are shifted by its border width. NoUsers is
    // a child of the list itself, so its place is used without that shift.
    Body->setGeometry(f, f + TwipsToPixels(View.BodyTop), TwipsToPixels(View.BodyWidth), TwipsToPixels(View.BodyHeight));
    VScroll->setGeometry(f + TwipsToPixels(View.ScrollLeft), f, TwipsToPixels(View.ScrollWidth),
                         TwipsToPixels(View.ScrollHeight));
    NoUsers->setGeometry(TwipsToPixels(View.NoUsersLeft), TwipsToPixels(View.NoUsersTop),
                         TwipsToPixels(View.NoUsersWidth), TwipsToPixels(View.NoUsersHeight));
    // The label needs its final height before it is centred: in a panel 30 pixels high, a label of
    // 14 is placed at y 8.
    lblFind->adjustSize();
    lblFind->move(TwipsToPixels(View.FindLeft), (NoUsers->height() - lblFind->height()) / 2);
    NoUsers->setVisible(NoUsersVisible);
    if (NoUsersVisible) NoUsers->raise();
}

void BuddyList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the new size is passed on here. The Body and scroll bar are placed by placeChildren,
    // which runs when the model reports through LayoutChanged.
    ResizeTo(PixelsToTwips(width()), PixelsToTwips(height()));
}

void BuddyList::setFindColour(const QColor& c) {
    // Mouse moves call this over and over, so an unchanged colour returns before the palette is
    // touched and the label repainted.
    if (c == findColour_) return;
    findColour_ = c;
    QPalette p = lblFind->palette();
    p.setColor(QPalette::WindowText, c);
    lblFind->setPalette(p);
}

void BuddyList::RefreshToggle() {
    Body->update(0, 0, Body->width(), TwipsToPixels(ToggleBoxHeight));
}

bool BuddyList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtRename) {
        // The rename is committed when Enter is released, and the press is swallowed below.
        // Committing on the press would hide the box with the key still down, and the release
        // would then go to whichever widget has the focus next.
        if (event->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                commitRename();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Put off to the next turn of the event loop, so the box is not hidden while Qt is
            // still in the middle of moving the focus.
            QTimer::singleShot(0, this, [this] { commitRename(); });
        }
    } else if (watched == lblFind) {
        const QColor navy(0, 0, 128), red(255, 0, 0);
        switch (event->type()) {
        case QEvent::MouseMove:
            // Navy marks a pressed link, so moving the pointer with the button down leaves that
            // colour alone.
            if (findColour_ != navy && findColour_ != red) setFindColour(red);
            return true; // not passed on to NoUsers, which would restore the colour

        case QEvent::MouseButtonPress:
            setFindColour(navy);
            return true;
        case QEvent::MouseButtonRelease: {
            // A release normally turns the link from navy to red at once. Within 200 ms of an
            // earlier click Timer1 is still running, so the link stays navy and the restarted
            // timer turns it red.
            if (!Timer1->isActive() && findColour_ != red) setFindColour(red);
            auto* m = static_cast<QMouseEvent*>(event);
            // The label keeps receiving the mouse while the button is down, so a release can
            // arrive from outside it. Dragging off the link before letting go cancels the click.
            if (lblFind->rect().contains(m->position().toPoint())) {
                Timer1->start();
                emit FindFriendRequested();
            }
            return true;
        }
        default:
            break;
        }
    } else if ((watched == NoUsers || watched == MainFrame) && event->type() == QEvent::MouseMove) {
        // Leaving the link has no event handler of its own; the colour returns to normal with the
        // first move over the area around it. BuddyListBody does the same for moves over the
        // canvas.
        setFindColour(palette().color(QPalette::ButtonText));
    } else if (watched == VScroll) {
        // The scroll bar does not keep the focus, which goes on to the list. Keys that still reach
        // the bar are announced through the list's signals and are not consumed, so the bar
        // handles them as well.
        if (event->type() == QEvent::FocusIn) {
            RedirectFocus();
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(event);
            int key = frmMain::VirtualKeyCode(k);
            int shift = frmMain::ShiftState(k->modifiers());
            if (event->type() == QEvent::KeyPress)
                emit KeyDown(key, shift);
            else
                emit KeyUp(key, shift);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BuddyList::keyReleaseEvent(QKeyEvent* event) {
    int key = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    emit KeyUp(key, shift);
    event->accept();
}

// Tries rows first, then headers, then falls back to the first header in group view or the first
// row otherwise. The search goes on after a hidden element is reset, so several stale marks are
// cleared in one pass. With an empty list the focus stays where it was.
void BuddyList::RedirectFocus() {
    // The selected element when it is shown; a hidden one (collapsed, or offline rows hidden)
    // loses its mark and the first element is chosen instead.
    for (int i = 1; i <= TableSize(); ++i) {
        IRCContact* row = Contact(i);
        if (!row || !row->IsSelected) continue;
        if (row->Visible) {
            ScrollIntoView(i, false);
            Body->setFocus();
            return;
        }
        row->Reset();
    }
    for (int k = 1; k <= HeaderCount(); ++k) {
        BuddyListHeader* h = Header(k);
        if (!h || !h->IsSelected) continue;
        if (h->Visible) {
            ScrollIntoView(k, true);
            Body->setFocus();
            return;
        }
        h->Reset();
    }
    if (ShowInGroups() && Header(1)) {
        SelectedHeaderKey = Header(1)->Group;
        Header(1)->Selected();
        ScrollIntoView(1, true);
    } else if (!ShowInGroups() && FirstRow() != 0 && Contact(FirstRow())) {
        Contact(FirstRow())->Selected();
        ScrollIntoView(FirstRow(), false);
    } else {
        return;
    }
    Body->setFocus();
    Body->update();
}

void BuddyList::FilesDropped(int Index, const QStringList& Files) {
    const IRCContact* r = Contact(Index);
    if (!r || Files.isEmpty()) return;
    // Status 0 is the offline state. The drop has already been accepted by this point, so the user
    // learns of the refusal from this message box.
    if (r->Status() == 0) {
        MessageBox(QStringLiteral("Cannot send file request.  The user is currently offline."), platform::MbExclamation);
        return;
    }
    Contact(Index)->SendFileRequest(Files);
}

// --- menus ---

QAction* BuddyList::addMenuItem(QMenu* menu, const char* name, const QString& caption, const QString& word,
                               bool enabled) {
    // The action does nothing itself: it sends its word through MenuEvent, and whoever listens
    // carries out the command. The word is therefore a contract with the listener. The caption is
    // not free to change either, since the menu icons are looked up by it.
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    a->setData(word);
    connect(a, &QAction::triggered, this, [this, word] {
        QString w = word;
        emit MenuEvent(w);
    });
    return a;
}

QAction* BuddyList::addMenuLine(QMenu* menu, const char* name, bool visible) {
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    a->setVisible(visible);
    return a;
}

void BuddyList::showMenu(QMenu* menu, const QPoint& at) {
    // An earlier menu is removed with deleteLater because this call may come from within one of
    // that menu's own events.
    if (lastMenu_ && lastMenu_ != menu) lastMenu_->deleteLater();
    lastMenu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Icons by caption from the main window's list while the menu is open.
    if (frmMain* main = MainForm()) {
        SetCoolMenu(new CoolMenu);
        GetCoolMenu()->Install(main, &main->MenuImageList(), true, false);
        // aboutToHide is sent while the menu is still closing, so the icon support is taken down
        // one turn of the event loop later, first uninstalled and then dropped.
        connect(menu, &QMenu::aboutToHide, this, [] {
            QTimer::singleShot(0, [] {
                if (GetCoolMenu()) GetCoolMenu()->Install(nullptr, nullptr, true, false);
                SetCoolMenu(nullptr);
            });
        });
    }
    // Never modal here: the chosen command runs after the menu has closed.
    menu->popup(at);
}

void BuddyList::PopupMain(bool IconTray) {
    frmMain* main = MainForm();
    const ProgramState& st = State();
    // Without a main window the services count as available. The register and unregister entries
    // exclude each other: one of them shows when services are there, and neither shows when they
    // are not.
    const bool services = !(main && main->NoServices);
    const bool registered = st.OwnNickRegistered;
    auto* menu = new QMenu(QStringLiteral("IRC"), this);
    menu->setObjectName(QStringLiteral("mnuMain"));
    addMenuItem(menu, "mnuOpen", QStringLiteral("Open &Contacts"), QStringLiteral("Open"))->setVisible(IconTray);
    addMenuLine(menu, "mnuLine7", IconTray);
    addMenuItem(menu, "mnuMOTD", QStringLiteral("&Message of the Day     "), QStringLiteral("MOTD"));
    addMenuItem(menu, "mnuNetInfo", QStringLiteral("&Local Users"), QStringLiteral("NetInfo"));
    addMenuItem(menu, "mnuLinks", QStringLiteral("Network &Links"), QStringLiteral("Links"));
    addMenuLine(menu, "mnuLine8", services);
    addMenuItem(menu, "mnuUnregister", QStringLiteral("&Unregister Nickname"), QStringLiteral("Unregister"))
        ->setVisible(services && registered);
    addMenuItem(menu, "mnuRegister", QStringLiteral("&Register Nickname"), QStringLiteral("Register"))
        ->setVisible(services && !registered);
    addMenuLine(menu, "mnuLine5");
    addMenuItem(menu, "mnuGroup", QStringLiteral("&Group Message..."), QStringLiteral("Group"));
    addMenuItem(menu, "mnuStatus", QStringLiteral("&Status Window"), QStringLiteral("Status"));
    addMenuItem(menu, "mnuIgnoreList", QStringLiteral("&Ignore List"), QStringLiteral("IgnoreList"));
    addMenuLine(menu, "mnuLine3");
    addMenuItem(menu, "mnuProfile", QStringLiteral("My &Profile"), QStringLiteral("Profile"));
    addMenuItem(menu, "mnuOptions", QStringLiteral("&Options..."), QStringLiteral("Options"));
    addMenuLine(menu, "mnuLine4");
    addMenuItem(menu, "mnuAbout", QStringLiteral("&About"), QStringLiteral("About"));
    addMenuItem(menu, "mnuExit", QStringLiteral("S&hutdown"), QStringLiteral("Exit"));
    // From the tray the menu opens at the pointer, otherwise right above the menu button: with the
    // button's top at y 700 and a menu 300 high it opens at y 400. The height is right only once
    // the entries have been added.
    QPoint at = QCursor::pos();
    if (!IconTray && main)
        at = main->cmdMenu->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height());
    showMenu(menu, at);
}

void BuddyList::UserMenu(const QString& Nickname, bool AtLabel) {
    const ProgramState& st = State();
    const bool self = QString::compare(Nickname, WidenBytes(MyNickname()), Qt::CaseInsensitive) == 0;
    // The user's own name never counts as online here, which greys out the entries for sending,
    // chatting and inviting when the menu is opened on oneself.
    const bool online = !self && IsUserOnline(Nickname);
    const bool slash = Nickname.contains(u'/');
    const bool saved = GetStatic(Nickname);
    bool inChannel = false;
    for (int i = 1; i <= ChannelSlotTable::Count; ++i)
        if (const ChannelSlot* s = st.ChannelSlots.Slot(i); s && s->InUse) inChannel = true;
    // A name with a slash that is online can still be sent files and contacts, but chat, voice and
    // invitation stay disabled. The ban entry goes the other way and is enabled for a slash name
    // even when it is offline.
    const bool direct = online && !slash;

    auto* menu = new QMenu(QStringLiteral("User"), this);
    menu->setObjectName(QStringLiteral("mnuUser"));
    addMenuItem(menu, "mnuMessage", QStringLiteral("&Send Message"), QStringLiteral("Message"), !self);
    addMenuItem(menu, "mnuSend", QStringLiteral("Send &File..."), QStringLiteral("Send"), online);
    QMenu* chat = menu->addMenu(QStringLiteral("Secure &Chat"));
    chat->setObjectName(QStringLiteral("mnuSelectChatMenu"));
    chat->menuAction()->setObjectName(QStringLiteral("mnuSelectChat"));
    chat->menuAction()->setEnabled(direct);
    addMenuItem(chat, "mnuChat", QStringLiteral("&Normal"), QStringLiteral("Chat"), direct);
    addMenuItem(chat, "mnuChatSSL", QStringLiteral("&Encrypted   "), QStringLiteral("ChatSSL"), direct);
    addMenuItem(menu, "mnuVoice", QStringLiteral("&Voice Chat"), QStringLiteral("Voice"), direct);
    addMenuItem(menu, "mnuInvite", QStringLiteral("&Invite to..."), QStringLiteral("Invite"), direct && inChannel);
    addMenuItem(menu, "mnuSendContacts", QStringLiteral("S&end Contacts...   "), QStringLiteral("SendContacts"),
                online);
    addMenuLine(menu, "mnuLine1");
    addMenuItem(menu, "mnuWhois", QStringLiteral("&User Details"), QStringLiteral("Whois"));
    QMenu* op = menu->addMenu(QStringLiteral("IRCop &Controls"));
    op->setObjectName(QStringLiteral("mnuIRCopMenu"));
    op->menuAction()->setObjectName(QStringLiteral("mnuIRCop"));
    op->menuAction()->setVisible(st.OwnUserModes.o);
    addMenuItem(op, "mnuKill", QStringLiteral("&Kill..."), QStringLiteral("Kill"), direct);
    addMenuItem(op, "mnuKLine", QStringLiteral("&Ban / Unban..."), QStringLiteral("KLine"), online || slash);
    addMenuLine(op, "mnuLine10");
    addMenuItem(op, "mnuGag", QStringLiteral("&Gag"), QStringLiteral("Gag"), direct);
    addMenuItem(op, "mnuUngag", QStringLiteral("&Ungag"), QStringLiteral("Ungag"), direct);
    addMenuLine(op, "mnuLine9");
    addMenuItem(op, "mnuFNick", QStringLiteral("Change &Nickname..."), QStringLiteral("FNick"), direct);
    addMenuItem(op, "mnuFJoin", QStringLiteral("Force &Join..."), QStringLiteral("FJoin"), direct && inChannel);
    addMenuLine(menu, "mnuLine2");
    addMenuItem(menu, "mnuAdd", QStringLiteral("&Add Contact"), QStringLiteral("Add"), !saved);
    addMenuItem(menu, "mnuDel", QStringLiteral("&Delete Contact"), QStringLiteral("Del"));
    addMenuItem(menu, "mnuIgnore", QStringLiteral("&Ignore Contact"), QStringLiteral("Ignore"), !saved);
    // The menu words carry no nickname, so the main window is told whom the menu is about before
    // any command can be chosen.
    if (frmMain* main = MainForm()) main->SelectedNickname = Nickname;

    QPoint at = QCursor::pos();
    if (AtLabel) {
        // Beside the row whose nickname matches exactly; the top left corner when none does.
        bool found = false;
        for (int i = 1; i <= TableSize() && !found; ++i) {
            const IRCContact* row = Contact(i);
            if (!row || row->Nickname().isEmpty() || row->Nickname() != Nickname) continue;
            // The x of 300 twips is where drawRow starts the name, 20 pixels at 96 dpi; the y is
            // one row height above the row.
            at = Body->mapToGlobal(
                QPoint(TwipsToPixels(300), TwipsToPixels(row->Top) - TwipsToPixels(row->Height())));
            found = true;
        }
        if (!found) at = QPoint(0, 0);
    }
    showMenu(menu, at);
}

void BuddyList::ChannelPopup(bool MenuKey) {
    // A channel entered from this menu counts as entered by hand.
    State().AutoJoining = false;
    frmMain* main = MainForm();
    auto* menu = new QMenu(QStringLiteral("Channels"), this);
    menu->setObjectName(QStringLiteral("mnuChannels"));
    addMenuItem(menu, "mnuJoin", QStringLiteral("&Enter"), QStringLiteral("Join"), menuJoin_);
    addMenuItem(menu, "mnuEnterPassword", QStringLiteral("&Identify..."), QStringLiteral("EnterPassword"),
                menuEnterPassword_);
    const bool members = main && main->channelList && main->channelList->MembersInChannel() > 0;
    addMenuItem(menu, "mnuList", QStringLiteral("List &Members...   "), QStringLiteral("List"), members);
    const bool op = State().OwnUserModes.o;
    addMenuLine(menu, "mnuLine6", op);
    addMenuItem(menu, "mnuKillChannel", QStringLiteral("&Kill Channel..."), QStringLiteral("KillChannel"))
        ->setVisible(op);
    // The pointer may be anywhere when the menu is opened by key, so the channel list's top edge
    // is used then.
    QPoint at = QCursor::pos();
    if (MenuKey && main && main->channelList)
        at = main->channelList->mapToGlobal(QPoint(TwipsToPixels(300), 0));
    showMenu(menu, at);
}

// ---------------------------------------------------------------------------------------------
// BuddyListBody

BuddyListBody::BuddyListBody(BuddyList* list) : QWidget(list->MainFrame), list_(list) {
    setObjectName(QStringLiteral("Body"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Hovering shows the hand over the view toggles and gives the search link its resting colour.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// Only the y position counts, so an element is hit across the full width and even beyond it while
// the mouse is held. Callers that care about x must check it themselves.
bool BuddyListBody::elementAt(const QPoint& pos, ContactListModel::Placed* out) const {
    return list_->ElementAt(list_->PixelsToTwips(pos.y()), out);
}

void BuddyListBody::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect();
    p.fillRect(dirty, palette().base());
    // Starts one row height above the damaged area, so an element that begins above it and reaches
    // into it is found too. The bottom adds 1 because QRect's bottom is the last pixel inside.
    const int topTw = list_->PixelsToTwips(dirty.top()) - IRCContact::RowHeight;
    const int bottomTw = list_->PixelsToTwips(dirty.bottom() + 1);
    if (topTw < ContactListModel::ToggleBoxHeight) drawToggles(p);
    const auto& placed = list_->PlacedElements();
    // The binary search needs the placed elements sorted by Top, and the loop relies on the same
    // order when it stops at the first element below the area.
    auto it = std::lower_bound(placed.begin(), placed.end(), topTw,
                               [](const ContactListModel::Placed& e, int y) { return e.Top < y; });
    for (; it != placed.end() && it->Top < bottomTw; ++it) {
        if (it->IsHeader) {
            if (const BuddyListHeader* h = list_->Header(it->Index); h && h->Visible) drawHeader(p, *h);
        } else if (const IRCContact* r = list_->Contact(it->Index); r && r->Visible) {
            const int top = list_->TwipsToPixels(r->Top);
            const QRect rect(0, top, width(), list_->TwipsToPixels(r->Top + IRCContact::RowHeight) - top);
            // The early start can let in a row that ends above the damaged area. It is skipped
            // here and stays out of the count of painted rows.
            if (!rect.intersects(dirty)) continue;
            drawRow(p, *r);
            ++list_->rowsPainted_;
        }
    }
}

namespace {
// The toggle box and its two images, in twips.
constexpr int kToggleBoxWidth = 480, kToggleTop = 30, kToggleSize = 240, kAllLeft = 45, kGroupsLeft = 255;
} // namespace

void BuddyListBody::drawToggles(QPainter& p) {
    const int s = list_->TwipsToPixels(kToggleSize), top = list_->TwipsToPixels(kToggleTop);
    p.save();
    // The second image ends at 255 + 240 = 495 twips, 15 beyond the box, so the clip cuts it at
    // 480. It also covers the last 30 twips of the first image, which ends at 285, and must be
    // drawn after it.
    p.setClipRect(QRect(0, 0, list_->TwipsToPixels(kToggleBoxWidth),
                        list_->TwipsToPixels(ContactListModel::ToggleBoxHeight)));
    p.drawPixmap(QRect(list_->TwipsToPixels(kAllLeft), top, s, s), iconPicture(list_->ShowOnline() ? 20 : 19));
    p.drawPixmap(QRect(list_->TwipsToPixels(kGroupsLeft), top, s, s),
                 iconPicture(list_->ShowInGroups() ? 22 : 21));
    p.restore();
}

int BuddyListBody::toggleAt(const QPoint& pos) const {
    const int x = list_->PixelsToTwips(pos.x()), y = list_->PixelsToTwips(pos.y());
    if (y < kToggleTop || y >= ContactListModel::ToggleBoxHeight || x >= kToggleBoxWidth) return 0;
    // imgGroups lies over the right edge of imgAll.
    if (x >= kGroupsLeft) return 2;
    if (x >= kAllLeft) return 1;
    return 0;
}

bool BuddyListBody::flipToggle(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    const int which = toggleAt(event->pos());
    if (which == 1)
        list_->setShowOnline(!list_->ShowOnline());
    else if (which == 2)
        list_->setShowInGroups(!list_->ShowInGroups());
    else
        return false;
    // Both settings are changed first and the list is refreshed afterwards, so the new rows and
    // headers are laid out under the new choice. Callers come here only where no element was hit,
    // which gives rows and headers precedence over the toggles.
    list_->Refresh(false);
    return true;
}

void BuddyListBody::drawRow(QPainter& p, const IRCContact& row) {
    const int top = list_->TwipsToPixels(row.Top);
    const QRect rect(0, top, width(), list_->TwipsToPixels(IRCContact::RowHeight));
    p.fillRect(rect, row.Highlighted() ? palette().highlight() : palette().base());
    // An icon number of 0 means no icon. The name starts at 300 twips either way, so the text does
    // not shift when a blinking icon is switched off; the icon itself ends at 270.
    if (row.IconVisible() && row.Icon()) {
        const int s = list_->TwipsToPixels(240);
        p.drawPixmap(QRect(list_->TwipsToPixels(30), top + list_->TwipsToPixels(30), s, s), iconPicture(row.Icon()));
    }
    p.setPen(rgb(row.NameColor()));
    p.setFont(font());
    const QRect label(list_->TwipsToPixels(300), top, width() - list_->TwipsToPixels(300), rect.height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.DisplayName());
}

void BuddyListBody::drawHeader(QPainter& p, const BuddyListHeader& h) {
    const int top = list_->TwipsToPixels(h.Top);
    const int height = list_->TwipsToPixels(BuddyListHeader::HeaderHeight);
    // A header without a width of its own spans the canvas.
    const int w = h.Width > 0 ? list_->TwipsToPixels(h.Width) : width();
    if (!h.IsGroup()) {
        // A separator: a small grey caption centred on a thin line.
        QFont f = font();
        f.setPointSizeF(6.75);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int cw = fm.horizontalAdvance(h.Caption());
        const int x = (w - cw) / 2;
        // The line is drawn right across, then the caption's box is cleared over it and the text
        // set inside. With a width of 200 and a caption of 60, the box starts at 70 and the line
        // shows on both sides of it.
        drawSeparatorLine(p, top + list_->TwipsToPixels(100), 0, w);
        p.fillRect(QRect(x, top, cw, height), palette().base());
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        p.drawText(QRect(x, top, cw, height), Qt::AlignCenter, h.Caption());
        return;
    }
    const QRect rect(0, top, w, height);
    p.fillRect(rect, h.Highlighted() ? palette().highlight() : palette().base());
    const int s = list_->TwipsToPixels(240);
    p.drawPixmap(QRect(list_->TwipsToPixels(60), top, s, s), iconPicture(h.Icon()));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setBold(true);
    f.setItalic(h.Italic());
    p.setFont(f);
    p.setPen(h.Highlighted() ? QColor(Qt::white) : QColor(Qt::black));
    const int x = list_->TwipsToPixels(60 + 240);
    // At 96 dpi the 40 twips are 3 pixels, so after taking off 2 the caption's box sits 1 pixel
    // below the header's top.
    p.drawText(QRect(x, top + list_->TwipsToPixels(40) - 2, w - x, height), Qt::AlignLeft | Qt::AlignVCenter,
               h.Caption());
}

bool BuddyListBody::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        ContactListModel::Placed at{};
        if (const int which = toggleAt(help->pos()); which && !elementAt(help->pos(), &at)) {
            QToolTip::showText(help->globalPos(),
                               which == 1 ? QStringLiteral("Show/Hide Offline (Alt+O)")
                                          : QStringLiteral("Show/Hide Groups (Alt+G)"),
                               this);
            return true;
        }
        if (elementAt(help->pos(), &at) && !at.IsHeader)
            if (const IRCContact* r = list_->Contact(at.Index); r && !r->Away().isEmpty()) {
                QToolTip::showText(help->globalPos(), platform::PlainTip(r->Away()), this);
                return true;
            }
        // Nothing to show at this spot, so a tip left over from another element is taken down.
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void BuddyListBody::mousePressEvent(QMouseEvent* event) {
    ContactListModel::Placed at{};
    // A press starts afresh: whatever an earlier, unfinished press or drag left behind must not
    // affect the coming moves and release.
    pressedRow_ = 0;
    dragging_ = false;
    if (!elementAt(event->pos(), &at)) {
        flipToggle(event);
        return;
    }
    if (at.IsHeader) {
        BuddyListHeader* h = list_->Header(at.Index);
        // Separators are not groups and cannot be selected; a press on one ends here without any
        // change.
        if (h && h->IsGroup()) {
            list_->HeaderResetAll(at.Index);
            h->Selected();
            setFocus();
            update();
        }
        return;
    }
    IRCContact* r = list_->Contact(at.Index);
    if (!r) return;
    list_->RowResetAll();
    // The old mark is cleared before the new one is set, and both come before setFocus:
    // focusInEvent looks up the selected element and would otherwise light up the previous one.
    r->Selected();
    pressedRow_ = at.Index;
    pressAt_ = event->pos();
    setFocus();
    update();
}

void BuddyListBody::mouseMoveEvent(QMouseEvent* event) {
    list_->setFindColour(list_->palette().color(QPalette::ButtonText));
    const Qt::CursorShape shape = toggleAt(event->pos()) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape) setCursor(shape);
    // A release can be missed, for instance when another window takes the mouse, so a move without
    // the left button also ends the scrolling.
    if (!(event->buttons() & Qt::LeftButton)) list_->TimerDragDown.stop();
    // Only a saved contact in group view can be dragged to another group.
    const IRCContact* r = list_->Contact(pressedRow_);
    if (r && r->StaticContact && list_->ShowInGroups() && (event->buttons() & Qt::LeftButton) &&
        (event->pos() - pressAt_).manhattanLength() >= QApplication::startDragDistance())
        dragging_ = true;
    // The pressed canvas keeps getting moves from outside its area, so the y handed on can be
    // negative or beyond the height.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) list_->BeginDragScroll(list_->PixelsToTwips(event->pos().y()));
}

void BuddyListBody::mouseReleaseEvent(QMouseEvent* event) {
    list_->TimerDragDown.stop();
    ContactListModel::Placed at{};
    const bool hit = elementAt(event->pos(), &at);
    // Ends the drag before the target is looked at, and returns without treating the release as a
    // click. Dropping a row on itself or on empty space does nothing.
    if (dragging_) {
        dragging_ = false;
        const IRCContact* r = list_->Contact(pressedRow_);
        pressedRow_ = 0;
        if (hit && r) {
            if (at.IsHeader)
                list_->HeaderDragDrop(at.Index, r->Nickname());
            else if (const IRCContact* target = list_->Contact(at.Index); target && target != r)
                // A drop on a saved row moves into that contact's group at once; dynamic rows take nothing.
                if (target->StaticContact) {
                    // The name is taken into a local variable and the loop is left right after the
                    // move, so neither the row nor the index is used again once MoveGroup may have
                    // changed the table.
                    const QString source = r->Nickname();
                    for (int i = 1; i <= list_->TableSize(); ++i)
                        if (list_->Entry(i).Nickname.compare(target->Nickname(), Qt::CaseInsensitive) == 0) {
                            list_->MoveGroup(source, list_->Entry(i).Group);
                            break;
                        }
                }
        }
        return;
    }
    pressedRow_ = 0;
    if (!hit) return;
    if (at.IsHeader) {
        BuddyListHeader* h = list_->Header(at.Index);
        // The hit test ignores x, so a release to the side of the list, level with the header,
        // must be ruled out here.
        if (!h || !rect().contains(event->pos())) return;
        if (event->button() == Qt::LeftButton)
            h->DoAction();
        else if (event->button() == Qt::RightButton)
            h->RenameGroup();
        return;
    }
    if (event->button() == Qt::RightButton)
        if (const IRCContact* r = list_->Contact(at.Index)) list_->ContactMenu(r->Nickname(), false);
}

void BuddyListBody::mouseDoubleClickEvent(QMouseEvent* event) {
    ContactListModel::Placed at{};
    if (!elementAt(event->pos(), &at)) {
        flipToggle(event); // the second click of a double click flips again
        return;
    }
    // Headers act on release, so the second click of a double click already has its effect there.
    if (at.IsHeader) return;
    if (event->button() != Qt::LeftButton) return;
    if (IRCContact* r = list_->Contact(at.Index)) r->OpenEvent();
}

void BuddyListBody::keyPressEvent(QKeyEvent* event) {
    int key = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    bool isHeader = false;
    const int at = list_->SelectedIndex(&isHeader);
    // A selected header handles the key on the way down. For a row just its index is noted, and
    // the action waits for keyReleaseEvent.
    if (at && isHeader) {
        if (BuddyListHeader* h = list_->Header(at)) h->KeyDown(key, shift);
        keyDownRow_ = 0;
    } else {
        keyDownRow_ = at;
    }
    emit list_->KeyDown(key, shift);
    // Virtual key codes 38 and 40 are the up and down arrows. The selection moves after
    // keyDownRow_ was noted, so the release that follows finds a different row selected.
    if (key == 38 || key == 40) list_->MoveSelection(key);
    update();
    event->accept();
}

void BuddyListBody::keyReleaseEvent(QKeyEvent* event) {
    int key = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    bool isHeader = false;
    const int at = list_->SelectedIndex(&isHeader);
    // The release counts only if the same row was selected at the press. When Enter closes a
    // dialog on the press and the focus returns here, its release arrives with keyDownRow_ at 0,
    // so row 5, if selected, is not opened by accident.
    if (at && !isHeader && at == keyDownRow_) {
        if (IRCContact* r = list_->Contact(at)) {
            // In virtual key codes 13 is Enter and 93 the menu key.
            if (key == 13) {
                r->OpenEvent();
                r->LostFocus();
            } else if (key == 93) {
                list_->ContactMenu(r->Nickname(), true);
                r->LostFocus();
            }
        }
    }
    keyDownRow_ = 0;
    emit list_->KeyUp(key, shift);
    event->accept();
}

// The selected element gets its highlight back when the canvas gains the focus. With nothing
// selected, only Tab or Shift+Tab picks an element; a mouse press makes its own choice.
// RedirectFocus calls setFocus again, but the canvas has the focus already, so this does not loop.
void BuddyListBody::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    bool isHeader = false;
    const int at = list_->SelectedIndex(&isHeader);
    if (at && isHeader) {
        if (BuddyListHeader* h = list_->Header(at)) h->Selected();
    } else if (IRCContact* r = list_->Contact(at)) {
        r->Selected();
    } else if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        // Tabbed into without a selection: the first element is chosen, so Up and Down work at once.
        list_->RedirectFocus();
    }
    update();
}

void BuddyListBody::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    bool isHeader = false;
    const int at = list_->SelectedIndex(&isHeader);
    if (at && isHeader) {
        if (BuddyListHeader* h = list_->Header(at)) h->LostFocus();
    } else if (IRCContact* r = list_->Contact(at)) {
        // Told that the focus is gone rather than reset, because focusInEvent looks for the same
        // selection when the focus returns.
        r->LostFocus();
    }
    update();
}

void BuddyListBody::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting here is what makes Qt send the move events; whether the spot under the pointer can
    // take the files is decided there.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void BuddyListBody::dragMoveEvent(QDragMoveEvent* event) {
    ContactListModel::Placed at{};
    if (event->mimeData()->hasUrls() && elementAt(event->position().toPoint(), &at) && !at.IsHeader)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The target is checked again, as the drop position decides. Links that are not local files are
// left out: two files and a web address give a list of two, and an address alone gives an empty
// list, which FilesDropped ignores.
void BuddyListBody::dropEvent(QDropEvent* event) {
    ContactListModel::Placed at{};
    if (!event->mimeData()->hasUrls() || !elementAt(event->position().toPoint(), &at) || at.IsHeader) return;
    event->acceptProposedAction();
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    list_->FilesDropped(at.Index, files);
}
