// The box under the contact list: a line that begins with "/" is a command for the server, anything
// else looks for people with WHO, or offers a user/domain identity for the contact list.
#include "zuriziziz/mainwindow/frmmain.h"

#include "platform/messagebox.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/options/media.h"
#include "zuriziziz/serverviews/frmstatus.h"
#include "zuriziziz/serverviews/frmuserlist.h"

#include <QComboBox>
#include <QPointer>

using namespace zz;

void frmMain::FindAFriend() {
    try {
        NickToolbarSearch(QString());
    } catch (...) {
    }
}

void frmMain::NickToolbarSearch(const QString& Text) {
    const QByteArray typed = EncodeForTarget(Text, QByteArrayView());
    if (typed.startsWith('/')) {
        const QPointer<frmMain> self(this);
        const QByteArray line = EncodeCommandLine(Text);
        // A separator before the command's replies in the status window.
        addStatusLine(QStringLiteral("-"));
        if (!self) return;
        const QByteArray word = NextToken(line, 1).toUpper();
        if (word == "/") {
            TimerSS->start();
        } else if (word == "/CTCP") {
            SendCtcpRequest(line);
        } else if (word == "/STOP") {
            StopAllSounds();
        } else if (word == "/CLEAR") {
            // Only the separator.
        } else if (word == "/MSG") {
            chat_->Send("PRIVMSG " + NextToken(line, 2, true));
        } else if (word == "/JOIN" || word == "/CREATE") {
            // Through the content advisor, as the command word the server knows.
            SendJoinChecked(word.mid(1) + line.mid(word.size()), nullptr);
        } else if (word == "/QUOTE") {
            SendRawCommand(NextToken(line, 2, true));
        } else {
            chat_->Send(line.mid(1), true, true);
        }
        if (self) NickToolbar->Clear();
        return;
    }
    if (StatusPosition() == 5) return;
    State().PendingWhoCount = 0;
    QString text = Text;
    if (text.contains(u'@')) {
        // name@domain is the identity name/domain; an "@" inside the name stays escaped.
        QStringList parts = text.split(u'@');
        const QString domain = parts.takeLast();
        text = ConvertHexEscapes(parts.join(u'@'), true, false) + u'/' + domain;
    }
    if (text.compare(WidenBytes(chat_->ServerName()), Qt::CaseInsensitive) == 0 ||
        (text.contains(u'.') && !text.contains(u'/')) || text.contains(u'*')) {
        chat_->Send("WHO " + EncodeIrcxName(text));
        return;
    }
    const char first = typed.isEmpty() ? '\0' : typed.at(0);
    if (first == '#' || first == '&' || first == '+') {
        chat_->Send("WHO " + typed);
        return;
    }
    if (first == '%') {
        chat_->Send("WHO " + EncodeIrcxName(text));
        return;
    }
    if (typed.isEmpty()) {
        chat_->Send("WHO *");
        return;
    }
    const QByteArray utf8 = EncodeUtf8(text);
    const QString nick = MarkUtf8Nick(WidenBytes(utf8), true);
    if (!utf8.contains('/')) {
        chat_->Send("WHO *" + utf8 + '*');
        if (!BuddyList->IsInList(nick, true)) SearchNickname = nick;
        return;
    }
    if (BuddyList->IsInList(nick, true)) return;
    const QPointer<frmMain> self(this);
    const int answer = platform::MsgBox(QStringLiteral("Would you like to add ") + DecodeIrcxName(NarrowChars(nick)) +
                                            QStringLiteral(" to your contact list?"),
                                        platform::MbYesNo | platform::MbInformation, QString(), this);
    // The box pumps events: the window may have gone meanwhile.
    if (!self || answer != platform::MbResultYes) return;
    if (BuddyList->IsInList(nick, false))
        BuddyList->UpdateStatic(nick, true);
    else
        BuddyList->AddUser(nick, false, true, false);
}

// --- the WHO replies that are shown: the who list, and the offer to add a searched person ---

namespace {
bool whoShown() {
    return State().PendingWhoCount == 0 && State().ShowReplies;
}
} // namespace

void frmMain::connectSearch() {
    connect(chat_, &::IRCChat::WhoListStart, this, [this] {
        whoListStarted_ = true;
        if (whoShown()) UserListForm()->Clear();
    });
    connect(chat_, &::IRCChat::WhoListItem, this,
            [this](QByteArray& nick, QByteArray& user, QByteArray& host, QByteArray& server, QByteArray& stats,
                   int32_t&, QByteArray& realName, QByteArray& channel) {
                searchWhoItem(nick);
                if (whoShown()) UserListForm()->AddUser(nick, user, host, server, stats, realName, channel);
            });
    connect(chat_, &::IRCChat::WhoListEnd, this, [this] { searchWhoEnd(); });
}

void frmMain::searchWhoItem(const QByteArray& Nickname) {
    if (SearchNickname.isEmpty()) return;
    const QString name = WidenBytes(Nickname);
    if (name.compare(SearchNickname, Qt::CaseInsensitive) == 0 ||
        name.compare(u'\'' + SearchNickname, Qt::CaseInsensitive) == 0)
        SearchNickname.clear();
}

void frmMain::searchWhoEnd() {
    const bool started = whoListStarted_;
    whoListStarted_ = false;
    const QString nick = SearchNickname;
    SearchNickname.clear();
    // This end closes one hidden WHO when any is waiting. The count is lowered before the box below
    // opens, so the replies to a channel's next WHO, handled inside it, stay out of the who list.
    const bool shown = whoShown();
    if (State().PendingWhoCount > 0) --State().PendingWhoCount;
    // The presence that every reply updated silently becomes visible.
    BuddyList->Refresh();
    if (!shown) return;
    frmUserList* list = UserListForm();
    // A reply that named nobody leaves no rows of an earlier one.
    if (!started) list->Clear();
    list->show();
    if (nick.isEmpty() || BuddyList->IsInList(nick, true)) return;
    const QString text = QStringLiteral("No") +
                         (list->UserCount() > 0 ? QStringLiteral(" extact match") : QStringLiteral(" matches")) +
                         QStringLiteral(" found online.  Would you like to add this person to your contact list?");
    const QPointer<frmMain> self(this);
    const int answer = platform::MsgBox(text, platform::MbYesNo | platform::MbInformation, QString(), this);
    if (!self || answer != platform::MbResultYes) return;
    if (BuddyList->IsInList(nick, false))
        BuddyList->UpdateStatic(nick, true);
    else
        BuddyList->AddUser(nick, false, true, false);
}
