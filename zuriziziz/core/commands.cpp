/*
 * Prepares and sends the commands that need checks or framing first, and judges, marks and makes
 * up nicknames. Senders ask the main window for the connection when they need it, and a line is
 * dropped silently when there is none. The checked JOIN works with the program state: it asks the
 * server for a rating label, lets events run until the label appears in the shared cache, and then
 * has the options service decide.
 */
#include "zuriziziz/core/commands.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/services/options.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTime>
#include <QTimer>

#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace zz {

namespace {

// Can be null, and the connection may change while events are pumped, so do not keep the pointer
// across a wait.
IRCChat* chat() {
    return services::frmMain().IRCChat();
}

void send(const QByteArray& line, bool hideReply = false, bool ircCommand = false) {
    if (IRCChat* c = chat()) c->Send(line, hideReply, ircCommand);
}

// An optional lets an empty replacement name differ from no replacement; the empty one still wins
// over the system's name.
std::optional<QString>& logonNameOverride() {
    static std::optional<QString> name;
    return name;
}

QString logonName() {
    if (logonNameOverride()) return *logonNameOverride();
    // getpwuid returns storage that a later call may overwrite, so the name is copied at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// Pumps window messages for a short while, so a waiting procedure keeps the program responsive.
void pumpBriefly() {
    // The nested loop runs any pending handler, so state read before this call may be out of date
    // after it.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

void SetLogonNameForTesting(const QString* name) {
    logonNameOverride() = name ? std::optional<QString>(*name) : std::nullopt;
}

void SendRawCommand(const QByteArray& line) {
    // Upper case is used only for the comparison; the line itself goes out with its own letters.
    const QByteArray word = NextToken(line, 1).toUpper();
    if (word == "JOIN" || word == "CREATE") {
        platform::MsgBox(QStringLiteral("Please use the /JOIN or /CREATE commands instead."), platform::MbExclamation);
        return;
    }
    send(line, true, true);
}

void SendCtcpRequest(const QByteArray& typedCommand) {
    const QByteArray nick = NextToken(typedCommand, 2);
    const QByteArray request = NextToken(typedCommand, 3).toUpper();
    const QByteArray rest = NextToken(typedCommand, 4, true);
    QByteArray line = "PRIVMSG " + nick + " :\x01";
    // PING ignores typed arguments. Other requests are sent in upper case with their arguments
    // untouched: "version" becomes "VERSION" between the two 0x01 bytes.
    if (request == "PING")
        line += "PING " + QByteArray::number(qint64(UnixTimeNow(false)));
    else if (!rest.isEmpty())
        line += request + ' ' + rest;
    else
        line += request;
    line += '\x01';
    send(line);
}

bool HasRatingLabel(const QByteArray& channel) {
    return State().RatingLabelCache.Contains(channel);
}

bool SendJoinChecked(const QByteArray& joinLine, QWidget* owner) {
    const QByteArray channel = NextToken(joinLine, 2);
    if (channel.isEmpty()) return false;
    IRCChat* c = chat();
    const QByteArray serverName = c ? c->ServerName() : QByteArray();
    bool shortcut = false;
    // Slots are numbered from 1. The first slot with this channel name decides, even if it belongs
    // to another server; when the server matches too, the rating is not asked for.
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        const ChannelSlot& slot = State().ChannelSlots[i];
        if (slot.ChannelName == channel) {
            shortcut = slot.ServerName == serverName;
            break;
        }
    }
    bool allowed = false;
    // The wait below lets server lines be handled, which may close the owner.
    QPointer<QWidget> held(owner);
    if (shortcut) {
        allowed = true;
    } else if (c && c->IRCX()) {
        if (!services::options().RatingsEnabled()) {
            allowed = true;
        } else {
            // An old label must go before the request is sent, or HasRatingLabel would end the
            // wait at once with it.
            State().RatingLabelCache.Remove(channel);
            State().RatingQueryPending = true;
            send("PROP " + channel + " PICS");
            QElapsedTimer waited;
            waited.start();
            for (;;) {
                const int secs = QTime::currentTime().msecsSinceStartOfDay() / 1000;
                // The wait ends when the label is there, after 5000 ms, or when the clock shows
                // the last four seconds of the day (86396 to 86399) or its first.
                if (waited.elapsed() >= 5000 || secs > 86395 || secs == 0 || HasRatingLabel(channel)) break;
                pumpBriefly();
            }
            State().RatingQueryPending = false;
            const QByteArray label = State().RatingLabelCache.Value(channel);
            // The connection may have gone during the wait, so it is fetched again instead of
            // using the earlier pointer; the server name read at the start is the fallback.
            c = chat();
            // held gives null if the owner was destroyed meanwhile; the raw owner pointer must not
            // be used here.
            allowed = services::options().CheckChannelRating(c ? c->ServerName() : serverName, channel, label,
                                                             held.data());
        }
    } else {
        // Without IRCX there is no label to ask for, so the decision is made on an empty one.
        // Nothing was pumped on this path, so owner can be passed directly.
        allowed = services::options().CheckChannelRating(serverName, channel, QByteArray(), owner);
    }
    // Dropped whether the join is allowed or not, so the label serves this one decision.
    State().RatingLabelCache.Remove(channel);
    if (!allowed) return false;
    send(joinLine);
    return true;
}

bool IsValidNick(const QString& nickname, bool quoteAllowed) {
    if (nickname.isEmpty()) return false;
    bool hexForm = true;
    bool quoted = false;
    bool allAccepted = true;
    for (qsizetype i = 0; i < nickname.size(); ++i) {
        const int pos = int(i) + 1;
        // A character outside Windows-1252 gives -1, which no branch accepts, so it makes the name
        // invalid.
        const int c = AnsiCode(nickname[i]);
        bool accepted = false;
        if (c == '\'') {
            accepted = pos == 1 && quoteAllowed;
            quoted = quoted || accepted;
            hexForm = false;
        } else if (c == '-') {
            accepted = pos >= 2;
            hexForm = false;
        } else if (c >= '0' && c <= '9') {
            accepted = pos >= 2;
        } else if (c == '.' || c == '/') {
            accepted = true;
        } else if (c == '^') {
            accepted = true;
            if (pos != 1) hexForm = false;
        } else if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
            accepted = true;
        } else if ((c >= 'G' && c <= 'Z') || (c >= 'g' && c <= 'z') || c == '[' || c == '\\' || c == ']' || c == '_' ||
                   c == '`' || c == '{' || c == '|' || c == '}') {
            accepted = true;
            hexForm = false;
        } else if (c >= 126 && c <= 255) {
            // Codes from 126 up need the leading "'", which was seen at position 1 if it was
            // accepted.
            accepted = quoted;
            hexForm = false;
        }
        allAccepted = allAccepted && accepted;
    }
    // "^" and an even number of hexadecimal digits is the escaped form of another name.
    if (nickname.startsWith(QLatin1Char('^')) && nickname.size() > 2 && hexForm && nickname.size() % 2 == 1)
        return false;
    return allAccepted;
}

QString MarkUtf8Nick(const QString& nickname, bool mark) {
    QString bare = nickname;
    // Slashes are left out of the test only; the name returned still has them. A name that is
    // valid with its "'" already in front is not marked twice.
    bare.remove(QLatin1Char('/'));
    if (mark && !IsValidNick(bare, true)) return QLatin1Char('\'') + nickname;
    return nickname;
}

QString MakeDefaultName(bool nicknameMode) {
    QString name = logonName().left(255);
    const qsizetype nul = name.indexOf(QChar(0));
    if (nul >= 0) name.truncate(nul);
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char(' ')) name[i] = nicknameMode ? QChar(0xA0) : QLatin1Char('_');
        const int code = AnsiCode(name[i]);
        if (code == 160 || code > 166) {
            // Prepending shifts every index, which does no harm only because the loop ends right
            // after it.
            if (nicknameMode && !name.startsWith(QLatin1Char('\''))) name.prepend(QLatin1Char('\''));
            break;
        }
    }
    if (name.isEmpty()) return nicknameMode ? QStringLiteral("Guest") : QStringLiteral("VarnelIRC");
    // The whole name is compared without regard to case, so "Administrator" becomes "Guest" while
    // "Administrator2" stays.
    if (nicknameMode && name.toUpper() == QLatin1String("ADMINISTRATOR")) return QStringLiteral("Guest");
    return name;
}

} // namespace zz
