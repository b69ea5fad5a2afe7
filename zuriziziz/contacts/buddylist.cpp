#include "zuriziziz/contacts/buddylist.h"

#include "platform/messagebox.h"
#include "zuriziziz/chattext/coolmenu.h"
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

QColor rgb(quint32 c) {
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

// The picture of an icon-list number, cached: the blink clock asks for them twice a second.
const QPixmap& iconPicture(int n) {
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
    Body = new BuddyListBody(this);
    VScroll = new QScrollBar(Qt::Vertical, MainFrame);
    VScroll->setObjectName(QStringLiteral("VScroll"));
    VScroll->installEventFilter(this);
    connect(VScroll, &QScrollBar::valueChanged, this, [this](int v) {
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
    lblFind->setStyleSheet(QStringLiteral("color: #0000ff"));
    lblFind->setCursor(Qt::PointingHandCursor);
    lblFind->installEventFilter(this);
    txtRename = new QLineEdit(Body);
    txtRename->setObjectName(QStringLiteral("txtRename"));
    txtRename->setMaxLength(120);
    txtRename->setFrame(false);
    QFont rf(QStringLiteral("Arial"));
    rf.setPointSizeF(8.25);
    rf.setBold(true);
    txtRename->setFont(rf);
    txtRename->setStyleSheet(QStringLiteral("color: #ffffff; background: palette(highlight)"));
    txtRename->hide();
    txtRename->installEventFilter(this);
    View.FindWidth = PixelsToTwips(lblFind->sizeHint().width());
    zz::services::SetBuddyList(this);
    placeChildren();
}

BuddyList::~BuddyList() {
    // The model's timers and the canvas's focus handling must not reach a half-destroyed list.
    Timer.stop();
    TimerMove.stop();
    LayoutTimer.stop();
    detachHost();
    delete NoUsers;
    delete MainFrame;
    NoUsers = nullptr;
    MainFrame = nullptr;
    Body = nullptr;
    VScroll = nullptr;
    txtRename = nullptr;
    lblFind = nullptr;
}

int BuddyList::TwipsToPixels(int twips) const {
    return qRound(double(twips) * logicalDpiY() / 1440.0);
}

int BuddyList::PixelsToTwips(int pixels) const {
    const int dpi = std::max(logicalDpiY(), 1);
    return qRound(double(pixels) * 1440.0 / dpi);
}

// --- host of the model ---

void BuddyList::Send(const QByteArray& Line) {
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
    pendingSound_ = Filename;
    if (queued) return;
    QTimer::singleShot(0, this, [this] {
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
    Row->MessageWindow = w;
    w->TheContact = Row;
    w->setWindowTitle(Row->DisplayName());
    // Touching the window runs its load step, which replays what waits through the row.
    const QPointer<frmMessage> window(w);
    w->Load();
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

bool BuddyList::AskYesNo(const QString& Text, const QString& Title) {
    return platform::MsgBox(Text, platform::MbYesNo | platform::MbQuestion, Title, this) == platform::MbResultYes;
}

void BuddyList::RowChanged(int Index) {
    const IRCContact* row = Contact(Index);
    if (!row || !row->Visible) return;
    const int top = TwipsToPixels(row->Top);
    Body->update(0, top, Body->width(), TwipsToPixels(row->Top + IRCContact::RowHeight) - top);
}

void BuddyList::LayoutChanged() {
    placeChildren();
    Body->update();
}

void BuddyList::ScrollChanged() {
    syncingScroll_ = true;
    VScroll->setRange(0, View.Max);
    VScroll->setSingleStep(View.SmallChange);
    VScroll->setPageStep(View.LargeChange);
    VScroll->setEnabled(View.Enabled);
    VScroll->setValue(View.Value);
    syncingScroll_ = false;
    const int f = MainFrame->frameWidth();
    Body->move(f, f + TwipsToPixels(View.BodyTop));
}

void BuddyList::FocusElement(int, bool) {
    if (isVisible()) Body->setFocus();
}

void BuddyList::OpenRename(int Index) {
    const BuddyListHeader* h = Header(Index);
    if (!h) return;
    renameIndex_ = Index;
    const int left = TwipsToPixels(60 + 240 + 40);
    txtRename->setGeometry(left, TwipsToPixels(h->Top + 10), std::max(Body->width() - left, 10), TwipsToPixels(285));
    txtRename->setText(h->Group);
    txtRename->deselect();
    txtRename->setCursorPosition(int(txtRename->text().size()));
    txtRename->show();
    txtRename->raise();
    txtRename->setFocus();
    Body->update();
}

void BuddyList::commitRename() {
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
    Body->setGeometry(f, f + TwipsToPixels(View.BodyTop), TwipsToPixels(View.BodyWidth), TwipsToPixels(View.BodyHeight));
    VScroll->setGeometry(f + TwipsToPixels(View.ScrollLeft), f, TwipsToPixels(View.ScrollWidth),
                         TwipsToPixels(View.ScrollHeight));
    NoUsers->setGeometry(TwipsToPixels(View.NoUsersLeft), TwipsToPixels(View.NoUsersTop),
                         TwipsToPixels(View.NoUsersWidth), TwipsToPixels(View.NoUsersHeight));
    lblFind->adjustSize();
    lblFind->move(TwipsToPixels(View.FindLeft), (NoUsers->height() - lblFind->height()) / 2);
    NoUsers->setVisible(NoUsersVisible);
    if (NoUsersVisible) NoUsers->raise();
}

void BuddyList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ResizeTo(PixelsToTwips(width()), PixelsToTwips(height()));
}

void BuddyList::RefreshToggle() {
    Body->update(0, 0, Body->width(), TwipsToPixels(ToggleBoxHeight));
}

bool BuddyList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtRename) {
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
            QTimer::singleShot(0, this, [this] { commitRename(); });
        }
    } else if (watched == lblFind && event->type() == QEvent::MouseButtonRelease) {
        emit FindFriendRequested();
        return true;
    } else if (watched == VScroll) {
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

void BuddyList::RedirectFocus() {
    bool isHeader = false;
    const int at = SelectedIndex(&isHeader);
    if (at) ScrollIntoView(at, isHeader);
    Body->setFocus();
}

void BuddyList::FilesDropped(int Index, const QStringList& Files) {
    const IRCContact* r = Contact(Index);
    if (!r || Files.isEmpty()) return;
    if (r->Status() == 0) {
        MessageBox(QStringLiteral("Cannot send file request.  The user is currently offline."), platform::MbExclamation);
        return;
    }
    Contact(Index)->SendFileRequest(Files);
}

// --- menus ---

void BuddyList::addMenuItem(QMenu* menu, const QString& caption, const QString& word, bool enabled) {
    QAction* a = menu->addAction(caption);
    a->setEnabled(enabled);
    a->setData(word);
    connect(a, &QAction::triggered, this, [this, word] {
        QString w = word;
        emit MenuEvent(w);
    });
}

void BuddyList::showMenu(QMenu* menu, const QPoint& at) {
    if (lastMenu_ && lastMenu_ != menu) lastMenu_->deleteLater();
    lastMenu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Icons by caption from the main window's list while the menu is open.
    if (frmMain* main = MainForm()) {
        SetCoolMenu(new CoolMenu);
        GetCoolMenu()->Install(main, &main->ImageList2, true, false);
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
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuMain"));
    const bool online = State().RegisteredFlag;
    addMenuItem(menu, QStringLiteral("Open &Contacts"), QStringLiteral("Open"));
    addMenuItem(menu, QStringLiteral("&Status Window"), QStringLiteral("Status"));
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("&Message of the Day     "), QStringLiteral("MOTD"), online);
    addMenuItem(menu, QStringLiteral("Network &Links"), QStringLiteral("Links"), online);
    addMenuItem(menu, QStringLiteral("&Local Users"), QStringLiteral("NetInfo"), online);
    addMenuItem(menu, QStringLiteral("&Group Message..."), QStringLiteral("Group"), online);
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("&Register Nickname"), QStringLiteral("Register"), online);
    addMenuItem(menu, QStringLiteral("&Unregister Nickname"), QStringLiteral("Unregister"), online);
    addMenuItem(menu, QStringLiteral("&Ignore List"), QStringLiteral("IgnoreList"));
    addMenuItem(menu, QStringLiteral("My &Profile"), QStringLiteral("Profile"));
    addMenuItem(menu, QStringLiteral("&Options..."), QStringLiteral("Options"));
    addMenuItem(menu, QStringLiteral("&About"), QStringLiteral("About"));
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("S&hutdown"), QStringLiteral("Exit"));
    QPoint at = QCursor::pos();
    if (!IconTray) {
        if (frmMain* main = MainForm())
            at = main->cmdMenu->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height());
    }
    showMenu(menu, at);
}

void BuddyList::UserMenu(const QString& Nickname, bool AtLabel) {
    if (frmMain* main = MainForm()) main->SelectedNickname = Nickname;
    const bool online = State().RegisteredFlag;
    const bool saved = IsInList(Nickname, true);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuUser"));
    addMenuItem(menu, QStringLiteral("&Send Message"), QStringLiteral("Message"), online);
    addMenuItem(menu, QStringLiteral("&User Details"), QStringLiteral("Whois"), online);
    addMenuItem(menu, QStringLiteral("S&end Contacts...   "), QStringLiteral("SendContacts"), online);
    menu->addSeparator();
    if (saved)
        addMenuItem(menu, QStringLiteral("&Delete Contact"), QStringLiteral("Del"));
    else
        addMenuItem(menu, QStringLiteral("&Add Contact"), QStringLiteral("Add"));
    addMenuItem(menu, QStringLiteral("&Ignore Contact"), QStringLiteral("Ignore"));
    QPoint at = QCursor::pos();
    if (AtLabel)
        if (const IRCContact* row = Contact(Nickname); row && row->Visible)
            at = Body->mapToGlobal(QPoint(TwipsToPixels(300), TwipsToPixels(row->Top + IRCContact::RowHeight)));
    showMenu(menu, at);
}

void BuddyList::ChannelPopup(bool MenuKey) {
    // A channel entered from this menu counts as entered by hand.
    State().AutoJoining = false;
    frmMain* main = MainForm();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuChannels"));
    addMenuItem(menu, QStringLiteral("&Enter"), QStringLiteral("Join"), menuJoin_);
    addMenuItem(menu, QStringLiteral("&Identify..."), QStringLiteral("EnterPassword"), menuEnterPassword_);
    const bool members = main && main->channelList && main->channelList->MembersInChannel() > 0;
    addMenuItem(menu, QStringLiteral("List &Members...   "), QStringLiteral("List"), members);
    if (State().OwnUserModes.o) {
        menu->addSeparator();
        addMenuItem(menu, QStringLiteral("&Kill Channel..."), QStringLiteral("KillChannel"));
    }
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
    setMouseTracking(false);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

bool BuddyListBody::elementAt(const QPoint& pos, ContactListModel::Placed* out) const {
    return list_->ElementAt(list_->PixelsToTwips(pos.y()), out);
}

void BuddyListBody::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect();
    p.fillRect(dirty, palette().base());
    const int topTw = list_->PixelsToTwips(dirty.top()) - IRCContact::RowHeight;
    const int bottomTw = list_->PixelsToTwips(dirty.bottom() + 1);
    if (topTw < ContactListModel::ToggleBoxHeight) drawToggles(p);
    const auto& placed = list_->PlacedElements();
    auto it = std::lower_bound(placed.begin(), placed.end(), topTw,
                               [](const ContactListModel::Placed& e, int y) { return e.Top < y; });
    for (; it != placed.end() && it->Top < bottomTw; ++it) {
        if (it->IsHeader) {
            if (const BuddyListHeader* h = list_->Header(it->Index); h && h->Visible) drawHeader(p, *h);
        } else if (const IRCContact* r = list_->Contact(it->Index); r && r->Visible) {
            const int top = list_->TwipsToPixels(r->Top);
            const QRect rect(0, top, width(), list_->TwipsToPixels(r->Top + IRCContact::RowHeight) - top);
            if (!rect.intersects(dirty)) continue;
            drawRow(p, *r);
            ++list_->rowsPainted_;
        }
    }
}

void BuddyListBody::drawToggles(QPainter& p) {
    const int s = list_->TwipsToPixels(240);
    p.drawPixmap(QRect(list_->TwipsToPixels(30), 0, s, s),
                 iconPicture(list_->ShowOnline() ? 20 : 19));
    p.drawPixmap(QRect(list_->TwipsToPixels(300), 0, s, s),
                 iconPicture(list_->ShowInGroups() ? 22 : 21));
}

void BuddyListBody::drawRow(QPainter& p, const IRCContact& row) {
    const int top = list_->TwipsToPixels(row.Top);
    const QRect rect(0, top, width(), list_->TwipsToPixels(IRCContact::RowHeight));
    p.fillRect(rect, row.Highlighted() ? palette().highlight() : palette().base());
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
    const int w = h.Width > 0 ? list_->TwipsToPixels(h.Width) : width();
    if (!h.IsGroup()) {
        // A separator: a small grey caption centred on a thin line.
        QFont f = font();
        f.setPointSizeF(6.75);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int cw = fm.horizontalAdvance(h.Caption());
        const int x = (w - cw) / 2;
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
    p.drawText(QRect(x, top + list_->TwipsToPixels(40) - 2, w - x, height), Qt::AlignLeft | Qt::AlignVCenter,
               h.Caption());
}

bool BuddyListBody::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        ContactListModel::Placed at{};
        if (elementAt(help->pos(), &at) && !at.IsHeader)
            if (const IRCContact* r = list_->Contact(at.Index); r && !r->Away().isEmpty()) {
                QToolTip::showText(help->globalPos(), r->Away(), this);
                return true;
            }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void BuddyListBody::mousePressEvent(QMouseEvent* event) {
    ContactListModel::Placed at{};
    pressedRow_ = 0;
    dragging_ = false;
    if (!elementAt(event->pos(), &at)) {
        // The view toggles at the top left.
        if (list_->PixelsToTwips(event->pos().y()) < 240 && event->button() == Qt::LeftButton) {
            const int x = list_->PixelsToTwips(event->pos().x());
            if (x >= 30 && x < 270) {
                list_->setShowOnline(!list_->ShowOnline());
                list_->Refresh(false);
            } else if (x >= 300 && x < 540) {
                list_->setShowInGroups(!list_->ShowInGroups());
                list_->Refresh(false);
            }
        }
        return;
    }
    if (at.IsHeader) {
        BuddyListHeader* h = list_->Header(at.Index);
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
    r->Selected();
    pressedRow_ = at.Index;
    pressAt_ = event->pos();
    setFocus();
    update();
}

void BuddyListBody::mouseMoveEvent(QMouseEvent* event) {
    if (pressedRow_ && (event->buttons() & Qt::LeftButton) &&
        (event->pos() - pressAt_).manhattanLength() >= QApplication::startDragDistance())
        dragging_ = true;
}

void BuddyListBody::mouseReleaseEvent(QMouseEvent* event) {
    ContactListModel::Placed at{};
    const bool hit = elementAt(event->pos(), &at);
    if (dragging_) {
        dragging_ = false;
        const IRCContact* r = list_->Contact(pressedRow_);
        pressedRow_ = 0;
        if (hit && r) {
            if (at.IsHeader)
                list_->HeaderDragDrop(at.Index, r->Nickname());
            else if (const IRCContact* target = list_->Contact(at.Index); target && target != r)
                // A drop on a row moves into that row's group.
                if (target->StaticContact) {
                    list_->DragNickname = r->Nickname();
                    list_->DragTargetGroup = list_->Entry(at.Index).Group;
                    list_->TimerMove.start();
                }
        }
        return;
    }
    pressedRow_ = 0;
    if (!hit) return;
    if (at.IsHeader) {
        BuddyListHeader* h = list_->Header(at.Index);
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
    if (!elementAt(event->pos(), &at) || at.IsHeader) return;
    if (event->button() != Qt::LeftButton) return;
    if (IRCContact* r = list_->Contact(at.Index)) r->OpenEvent();
}

void BuddyListBody::keyPressEvent(QKeyEvent* event) {
    int key = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    bool isHeader = false;
    const int at = list_->SelectedIndex(&isHeader);
    if (at && isHeader) {
        if (BuddyListHeader* h = list_->Header(at)) h->KeyDown(key, shift);
        keyDownRow_ = 0;
    } else {
        keyDownRow_ = at;
    }
    emit list_->KeyDown(key, shift);
    if (key == 38 || key == 40) list_->MoveSelection(key);
    update();
    event->accept();
}

void BuddyListBody::keyReleaseEvent(QKeyEvent* event) {
    int key = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    bool isHeader = false;
    const int at = list_->SelectedIndex(&isHeader);
    if (at && !isHeader && at == keyDownRow_) {
        if (IRCContact* r = list_->Contact(at)) {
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

void BuddyListBody::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    bool isHeader = false;
    const int at = list_->SelectedIndex(&isHeader);
    if (at && isHeader) {
        if (BuddyListHeader* h = list_->Header(at)) h->Selected();
    } else if (IRCContact* r = list_->Contact(at)) {
        r->Selected();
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
        r->LostFocus();
    }
    update();
}

void BuddyListBody::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void BuddyListBody::dragMoveEvent(QDragMoveEvent* event) {
    ContactListModel::Placed at{};
    if (event->mimeData()->hasUrls() && elementAt(event->position().toPoint(), &at) && !at.IsHeader)
        event->acceptProposedAction();
    else
        event->ignore();
}

void BuddyListBody::dropEvent(QDropEvent* event) {
    ContactListModel::Placed at{};
    if (!event->mimeData()->hasUrls() || !elementAt(event->position().toPoint(), &at) || at.IsHeader) return;
    event->acceptProposedAction();
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    list_->FilesDropped(at.Index, files);
}
