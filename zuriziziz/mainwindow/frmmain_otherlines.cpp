// Server lines that are not numeric replies, after their own handlers ran: server notices,
// WALLOPS, ERROR and PING lines and unknown commands in the status window, client-to-client
// requests and replies, DATA and PROP lines, user mode changes, the CTCP answer a user details
// window waits for, and the end of the connection when the own user is killed.
#include "zuriziziz/mainwindow/frmmain.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/statuslines.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QLabel>

#include <cmath>

using namespace zz;
using statuslines::leadingNumber;
using statuslines::tagged;
using statuslines::token;

namespace {

// The Unix time now less the time a PING reply carries, in whole seconds.
QString pingSeconds(const QByteArray& reply) {
    // A reply such as "PING 990", handled at 1000.7, gives floor(1000.7) - 990 = 10 and so
    // "10sec". The clock is floored before the subtraction, so its fraction never counts.
    const double sent = leadingNumber(token(reply, 2));
    return QString::number(qint64(std::floor(UnixTimeNow()) - sent)) + QStringLiteral("sec");
}

// A name with a dot and no slash counts as a server even when it is not the one connected to:
// "a.b" passes, "a.b/c" does not. Case is ignored in the comparison with the connected server's
// name.
bool isServerName(const QByteArray& name, const QByteArray& serverName) {
    return name.compare(serverName, Qt::CaseInsensitive) == 0 || (!name.contains('/') && name.contains('.'));
}

} // namespace

// Two chains of branches share the flag show. The first goes by the upper-cased command, prints
// the lines that need a layout of their own and sets show. The second runs only when show is still
// true and the sender is not ignored, and prints one general line. A branch that has printed for
// itself must therefore leave show false, or the line appears twice.
void frmMain::onOtherMessage(const QByteArray& Source, const QByteArray& Header, const QByteArray& ForNick,
                             const QByteArray& Value, const QByteArray& Raw) {
    // A person's text or notice (the commonest lines of all) shows nothing here unless it is a
    // client-to-client request: it leaves before its sender is parsed.
    if (Source.contains('!') && (Header.compare("PRIVMSG", Qt::CaseInsensitive) == 0 ||
                                 Header.compare("NOTICE", Qt::CaseInsensitive) == 0)) {
        // The text may or may not have its leading colon, so the control character is looked for
        // at index 1 or 0. An empty text, or a lone colon, has nothing at that index and leaves
        // here too.
        const qsizetype at = Value.startsWith(':') ? 1 : 0;
        if (Value.size() <= at || Value.at(at) != '\x01') return;
    }
    // Adding a line can let events run, and this window may be destroyed in them. That is why self
    // is tested after the calls that print or open a box, before any member is touched again.
    const QPointer<frmMain> self(this);
    ProgramState& st = State();
    const QByteArray myNick = chat_->MyNickname();
    const QByteArray serverName = chat_->ServerName();
    const AddressMask sender = ParseAddress(StripLeadingColon(token(Source, 1)));
    const QByteArray nick = sender.Nickname;
    const QString nickName = DecodeIrcxName(nick);
    const QByteArray command = Header.toUpper();
    // A full user prefix has '!' and so never counts as a server here, unless it equals the
    // server's own name. A bare prefix needs a dot and no slash.
    const bool serverLike =
        Source == serverName || (!Source.contains('!') && !Source.contains('/') && Source.contains('.'));
    // Empty when the line was sent to the own nickname, otherwise a colon and the target: a
    // request to a channel reads "[nick:#room VERSION]", one to the user "[nick VERSION]".
    const QString targetPart =
        ForNick.compare(myNick, Qt::CaseInsensitive) == 0 ? QString() : u':' + DecodeIrcxName(ForNick);
    const QByteArray stripped = StripLeadingColon(Value);
    auto text = [&nick](const QByteArray& bytes) { return DecodeForTarget(bytes, nick); };
    auto add = [](const QString& line) { StatusForm()->Text(line); };

    // True at this point only for a server's text or notice. For the other commands show stays
    // false until the last branch of the chain below raises it.
    bool show = serverLike && (command == "PRIVMSG" || command == "NOTICE");
    // The separator has to come before the branches, since those already print. Conversation lines
    // and invitations that are not from a server get none.
    if (show || (command != "PRIVMSG" && command != "NOTICE" && command != "WHISPER" && command != "INVITE")) {
        StatusForm()->AddSeparator();
        if (!self) return;
    }

    if (command == "MODE") {
        if (ForNick.compare(myNick, Qt::CaseInsensitive) == 0) {
            const QString by =
                nick.compare(myNick, Qt::CaseInsensitive) == 0 ? QString() : QStringLiteral("by ") + nickName + u' ';
            // Both MODE branches print here and leave show false, so the general part adds
            // nothing. A target that begins with a channel prefix matches neither branch and
            // prints nothing.
            add(tagged("0,2 NOTE ", "2,0 ") + QStringLiteral("Your client mode is modified ") + by + text(stripped));
        } else if (!ForNick.startsWith('#') && !ForNick.startsWith('&') && !ForNick.startsWith('+') &&
                   !ForNick.startsWith('%')) {
            add(tagged("0,2 NOTE ", "2,0 ") + DecodeIrcxName(ForNick) + QStringLiteral(" client mode is modified ") +
                text(stripped));
        }
        if (!self) return;
    } else if (command == "KILL") {
        if (ForNick.compare(myNick, Qt::CaseInsensitive) == 0) {
            // Set before Disconnect, because the offline handling starts from that call and has to
            // find the flag in place.
            ManualOffline = true;
            // A kill path ("server!oper") comes before the reason; a text without one is all reason.
            QByteArray reason = token(stripped, 1).contains('!') ? token(stripped, 2, true) : stripped;
            // "server!oper (flood)" has '!' in its first word, so the reason starts at the second:
            // "(flood)", shown as "flood". The closing bracket goes only if an opening one was
            // there, which keeps the end of a reason like "see (1)".
            if (reason.startsWith('(')) {
                reason.remove(0, 1);
                if (reason.endsWith(')')) reason.chop(1);
            }
            // The engine tells the end of the connection it closes: the offline handling runs from there, once.
            chat_->Disconnect();
            // The connection is already closed here, and its handling may have ended this window,
            // which would be the parent of the box.
            if (!self) return;
            platform::MsgBox(
                QStringLiteral("You have been kicked off this server by ") + nickName +
                    (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(" saying \"") + text(reason) + u'"'),
                platform::MbExclamation, QStringLiteral("Connection Killed"), this);
            if (!self) return;
        }
    } else if (command == "PRIVMSG" && stripped.startsWith('\x01') &&
               !stripped.startsWith("\x01"
                                    "ACTION ")) {
        if (MatchesIgnoreList(nick)) return;
        // A server may send a request too, and then show is still true from above. Clearing it
        // keeps the raw request from being printed a second time as a NOTE line.
        show = false;
        // Just the request's name is shown, not its arguments: "PING 990" appears as "PING".
        const QByteArray request = token(StripCtcpDelimiters(RemoveFirstColon(Value)), 1);
        add(tagged("0,2 CTCP ", "2,0 [") + nickName + targetPart + u' ' + text(request) + u']');
        if (!self) return;
    } else if (command == "NOTICE" && stripped.startsWith('\x01') &&
               !stripped.startsWith("\x01"
                                    "ACTION ") &&
               !stripped.startsWith("\x01"
                                    "USERINFO ")) {
        if (MatchesIgnoreList(nick)) return;
        show = false;
        const QByteArray reply = StripCtcpDelimiters(RemoveFirstColon(Value));
        const bool ping = stripped.startsWith("\x01"
                                              "PING ");
        // The key holds two words, the nickname asked and the request in upper case. With the key
        // "nick VERSION", a notice from NICK that starts with \x01 and "version " is the awaited
        // one. An empty key awaits nothing.
        const QByteArray waitKey = st.CtcpWaitKey;
        const bool awaited = !waitKey.isEmpty() && token(waitKey, 1).compare(nick, Qt::CaseInsensitive) == 0 &&
                             token(stripped, 1).toUpper() == '\x01' + token(waitKey, 2);
        if (awaited) {
            const QString answer = ping ? pingSeconds(reply) : text(token(reply, 2, true));
            // The window may have been closed while the answer was on its way, or may have no such
            // label. The answer is then dropped and the wait still ends below.
            if (QWidget* window = st.CtcpWaitWindow)
                if (auto* label = window->findChild<QLabel*>(QStringLiteral("lblInfo"))) {
                    // The peer's own text.
                    label->setTextFormat(Qt::PlainText);
                    label->setText(answer);
                }
            // Window and key are cleared together, so one answer ends the wait. A second reply
            // from the same user goes to the status window.
            st.CtcpWaitWindow = nullptr;
            st.CtcpWaitKey.clear();
        } else {
            const QString head = tagged("0,4 CTCP ", "4,0 [") + nickName + targetPart + u' ' + text(token(reply, 1)) +
                                 QStringLiteral(" Response] ");
            add(head + (ping ? pingSeconds(reply) : text(token(reply, 2, true))));
            if (!self) return;
        }
    } else if (command == "DATA") {
        if (MatchesIgnoreList(nick)) return;
        show = false;
        add(tagged("0,2 DATA ", "2,0 [") + nickName + targetPart + QStringLiteral("] ") +
            text(RemoveFirstColon(stripped)));
        if (!self) return;
    } else if (command != "PRIVMSG" && command != "NOTICE" && command != "QUIT" && command != "NICK" &&
               command != "TOPIC" && command != "JOIN" && command != "PART" && command != "KICK" &&
               command != "KNOCK" && command != "WHISPER" && command != "INVITE") {
        // The group message window takes the PONG as the end of its own sending.
        show = command == "PONG" ? !st.GroupMsgOpen : true;
    }

    // The CTCP and DATA branches have tested the sender already. This test covers the lines that
    // reach the general part by the last branch.
    if (MatchesIgnoreList(nick)) return;
    if (Source.toUpper() == "CREATE" || !show) return;

    if (Header == "PROP") {
        // PROP is read from the raw line: word 3 is the channel and the text runs from word 4 to
        // the end. The text is decoded for the channel, not for the sender.
        const QByteArray channel = token(Raw, 3);
        add(tagged("0,2 PROP ", "2,0 [") + nickName + u':' + DecodeIrcxName(channel) + QStringLiteral("] ") +
            DecodeForTarget(RemoveFirstColon(token(Raw, 4, true)), channel));
    } else if (Header == "WALLOPS") {
        const QString said = text(RemoveFirstColon(token(Raw, 3, true)));
        // Format 1 gives "<nick> text", 0 gives "nick says: text" and any other value puts the
        // text in quotes. Before the closing quote \x0F ends whatever formatting the text left
        // open, and the colour code sets the line's colours again. The code's digits stand in a
        // literal of their own because "\x036" would be read as one longer escape.
        const int format = AppSettings.MessageFormat;
        if (isServerName(nick, serverName)) {
            add(tagged("0,6 OPS ", "6,0 ") + said);
        } else if (format == 1) {
            add(tagged("0,6 OPS ", "6,0 <") + nickName + QStringLiteral("> ") + said);
        } else {
            add(tagged("0,6 OPS ", "6,0 ") + nickName + QStringLiteral(" says") +
                (format != 0 ? QStringLiteral(" \"") : QStringLiteral(": ")) + said +
                (format != 0 ? QStringLiteral("\x0F\x03") + QStringLiteral("6,0\"") : QString()));
        }
    } else if (Header == "NOTICE" || Header == "PRIVMSG") {
        add(tagged("0,7 NOTE ", "7,0 ") + text(RemoveFirstColon(Value)));
    } else if (Source.toUpper() == "ERROR") {
        // An ERROR line has no sender before it, so the word ERROR arrives as Source and the text
        // starts at word 2 of the raw line.
        add(tagged("0,4 ERROR ", "4,0 ") + text(RemoveFirstColon(token(Raw, 2, true))));
    } else if (Value.isEmpty()) {
        // PING lines come without a sender as well: Source is the word PING and Header carries its
        // argument, which is why Header is printed as the text.
        if (Source == "PING")
            add(tagged("0,2 PING ", "2,0 ") + text(StripLeadingColon(Header)));
        else
            add(text(Header) + u' ' + DecodeIrcxName(ForNick));
    } else {
        add(text(RemoveFirstColon(Value)));
    }
}
