/*
 * Holds the rows of a WHO reply in one shared window and turns a choice from a row's menu into an
 * IRC command, a dialog or a call on the main window. A right click reaches ListMouseUp, which
 * sets the menu entries for the selected user and opens the menu. ListMenuClick stores the chosen
 * word, and TimerFreeClickTick hands it to runCommand one timer tick later. The nickname is read
 * from the list again at that tick, so the selection at that moment is the one acted on.
 */
#include "zuriziziz/serverviews/frmuserlist.h"

#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channeladmin/frmkick.h"
#include "zuriziziz/channeladmin/frmsendinvite.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/ircuserlist.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cmath>

using namespace zz;

namespace {
// The QPointer turns null when the window is destroyed, which lets UserListForm build a fresh one
// after a close instead of handing out a dead pointer.
QPointer<frmUserList>& slot() {
    static QPointer<frmUserList> w;
    return w;
}
::IRCChat* chat() {
    frmMain* main = MainForm();
    return main ? main->IRCChat() : nullptr;
}
} // namespace

frmUserList* UserListForm() {
    if (!slot()) slot() = new frmUserList;
    return slot();
}

// Asks without creating, unlike UserListForm, so a test for the window does not bring one into
// being.
bool UserListFormLoaded() {
    return !slot().isNull();
}

frmUserList::frmUserList(QWidget* parent) : QWidget(parent), list_(new IRCUserList(this)) {
    setObjectName(QStringLiteral("frmUserList"));
    // Closing destroys the window, and with it the list and the timer, which are its children; a
    // command still waiting for its tick is dropped.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("User List"));
    list_->setObjectName(QStringLiteral("IRCUserList"));
    TimerFreeClick = new QTimer(this);
    TimerFreeClick->setObjectName(QStringLiteral("TimerFreeClick"));
    TimerFreeClick->setInterval(10);
    connect(TimerFreeClick, &QTimer::timeout, this, &frmUserList::TimerFreeClickTick);
    resize(px(7395), px(5565));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Load: the skin colour and the font size.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);
    ApplyFontSize(*list_, AppSettings.FontSize);
    connect(list_, &IRCUserList::DblClick, this, &frmUserList::ListDblClick);
    connect(list_, &IRCUserList::MouseUp, this, [this](int button, int, float, float) { ListMouseUp(button); });
    connect(list_, &IRCUserList::MenuClick, this, &frmUserList::ListMenuClick);
}

// A twip is 1/1440 inch: at 96 dpi px(105) gives 7 and px(7395) gives 493.
int frmUserList::px(int twips) const {
    return int(std::lround(twips * logicalDpiX() / 1440.0));
}

void frmUserList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int m = px(105);
    // The clamp to zero keeps the size from going negative when the window is smaller than its two
    // margins, 14 pixels at 96 dpi.
    list_->setGeometry(m, m, std::max(0, width() - 2 * m), std::max(0, height() - 2 * m));
}

void frmUserList::Clear() {
    list_->Clear();
}

void frmUserList::AddUser(const QByteArray& Nickname, const QByteArray& UserID, const QByteArray& HostName,
                          const QByteArray& Server, const QByteArray& Stats, const QByteArray& RealName,
                          const QByteArray& Channel) {
    list_->AddUser(Nickname, UserID, HostName, Server, Stats, RealName, Channel);
}

int frmUserList::UserCount() const {
    return list_->UserCount();
}

void frmUserList::ListDblClick() {
    const QByteArray nick = list_->SelectedUser();
    frmMain* main = MainForm();
    if (nick.isEmpty() || !main) return;
    main->MessageUser(WidenBytes(nick));
}

// Button 2 is the right button; without a selected row no menu opens. Entries that make no sense
// on oneself depend on the nickname differing from one's own, ignoring case; with no chat object
// everyone counts as somebody else.
void frmUserList::ListMouseUp(int Button) {
    const QByteArray nick = list_->SelectedUser();
    if (Button != 2 || nick.isEmpty()) return;
    ::IRCChat* c = chat();
    frmMain* main = MainForm();
    const bool other = !c || nick.toUpper() != c->MyNickname().toUpper();
    bool anySlot = false;
    // Slots are numbered from 1 up to and including Count. One in use is enough to offer the two
    // invite entries.
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) anySlot = anySlot || State().ChannelSlots[i].InUse;
    list_->setEnmeJoin(other && !list_->SelectedChannel().isEmpty());
    list_->setEnmeInvite(other && anySlot);
    list_->setEnmeFJoin(other && anySlot);
    // A nickname already in the buddy list cannot be added again; without a main window it counts
    // as not listed.
    list_->setEnmeAdd(other && !(main && main->BuddyList->GetStatic(WidenBytes(nick))));
    list_->setEnmeMessage(other);
    list_->setEnmeSendContacts(other);
    list_->setEnmeChat(other);
    list_->setEnmeFile(other);
    list_->setEnmeVoice(other);
    list_->setVisaIRCOp(State().OwnUserModes.o);
    list_->ShowPopupMenu();
}

// Starting a running timer restarts it, so a second choice within the 10 ms replaces the first and
// only the later word runs.
void frmUserList::ListMenuClick(const QString& Text) {
    UserListCommand = Text;
    TimerFreeClick->start();
}

void frmUserList::TimerFreeClickTick() {
    // Stopped and emptied before the command runs: a dialog that waits inside it cannot let a
    // further tick run the same word again.
    TimerFreeClick->stop();
    const QString word = UserListCommand;
    UserListCommand.clear();
    const QByteArray nick = list_->SelectedUser();
    // An exception thrown by a command ends here, since it must not travel through Qt's event
    // loop.
    try {
        runCommand(word, nick);
    } catch (...) {
    }
}

// The words are matched exactly, case included, and one that matches no branch does nothing.
// Adding a menu entry therefore needs a branch here with the same spelling.
void frmUserList::runCommand(const QString& word, const QByteArray& nick) {
    frmMain* main = MainForm();
    ::IRCChat* c = chat();
    if (!main || !c || word.isEmpty()) return;
    ProgramState& st = State();
    const QString name = WidenBytes(nick);
    // Join stands before the nickname test because it needs only the row's channel; all later
    // branches need a nickname.
    if (word == u"Join") {
        const QByteArray channel = list_->SelectedChannel();
        if (channel.isEmpty()) return;
        st.AutoJoining = false;
        SendJoinChecked("JOIN " + channel, this);
        return;
    }
    if (nick.isEmpty()) return;
    if (word == u"Add") {
        main->BuddyList->AddUser(name, false, true, true);
        main->BuddyList->UpdateStatic(name, true);
    } else if (word == u"Chat") {
        main->SecureChatUser(name, false);
    } else if (word == u"ChatSSL") {
        main->SecureChatUser(name, true);
    } else if (word == u"Details") {
        c->Send("WHOIS " + nick);
    } else if (word == u"File") {
        main->SendFile(name);
    } else if (word == u"Voice") {
        main->Voice(name);
    } else if (word == u"Message") {
        main->MessageUser(name);
    } else if (word == u"Kill") {
        // The mode is stored before the request goes out, so it is already in place when the
        // answer arrives.
        st.AdminDialogMode = AdminKill;
        SendUserhost(nick, UserhostFor::Kill);
    } else if (word == u"Gag") {
        c->Send("MODE " + nick + " +z");
    } else if (word == u"Ungag") {
        c->Send("MODE " + nick + " -z");
    } else if (word == u"Invite" || word == u"FJoin") {
        frmSendInvite::Open(word == u"FJoin", nick);
    } else if (word == u"FNick") {
        st.AdminDialogMode = AdminChangeNick;
        frmKick* kick = frmKick::Instance();
        kick->SetUpWithoutMasks(QByteArray(), nick, QStringLiteral("Change nickname to:"));
        kick->ShowModal();
    } else if (word == u"KLine") {
        st.AdminDialogMode = AdminServerBanList;
        // The ban window starts its new cycle before any request is sent, so no answer can come in
        // ahead of it.
        frmBan::Instance()->NewCycle();
        SendUserhost(nick, UserhostFor::ServerBan);
        // An IRCX server lists its entries through ACCESS, with the second query sent only under
        // own user mode g or a; other servers are asked through two STATS queries.
        if (c->IRCX()) {
            c->Send("ACCESS $ ");
            if (st.OwnUserModes.g || st.OwnUserModes.a) c->Send("ACCESS * ");
        } else {
            c->Send("STATS z");
            c->Send("STATS k");
        }
    } else if (word == u"SendContacts") {
        main->SendContactsTo(name);
    }
}
