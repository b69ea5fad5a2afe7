/*
 * Recognises client requests by the \x01 that opens them and acts on them in two steps.
 * SoundRequestStep rewrites a sound request in place into the text to show, while RequestStep
 * compares the first word with the known requests and reports whether it consumed the message.
 * Replies go through answer, which draws on a single allowance shared by all senders and request
 * types. Contact lists and away notices produce no reply and leave that allowance alone; they go
 * to the contact list, and away notices also to the open channel windows.
 */
#include "zuriziziz/conversations/ctcprequests.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QElapsedTimer>
#include <QLocale>

#include <cmath>

namespace zz {

namespace {

IRCChat* chat() {
    return services::frmMain().IRCChat();
}

// Gives null for an unknown target, a free slot or a window that is not a channel, so callers need
// only one test.
frmChannel* channelWindow(QByteArrayView target) {
    const int n = FindWindowIndex(target);
    if (n <= 0 || !State().ChannelSlots[n].InUse) return nullptr;
    return dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get());
}

// Answers left in the current burst, and when the last one was given back.
struct Pacing {
    int left = AnswerBurst;
    QElapsedTimer clock;
};

Pacing& pacing() {
    static Pacing p;
    return p;
}

// Whether one more answer may go out now.
bool mayAnswer() {
    Pacing& p = pacing();
    if (!p.clock.isValid()) p.clock.start();
    const qint64 elapsed = p.clock.elapsed();
    if (elapsed >= AnswerRefillMs) {
        // Only whole intervals earn an answer. With none left and 5000 ms gone, 5000 / 2000 gives
        // 2; the restart below then discards the other 1000 ms. The cap keeps a long silence from
        // saving up more than one burst.
        const qint64 earned = elapsed / AnswerRefillMs;
        p.left = int(std::min<qint64>(AnswerBurst, p.left + earned));
        p.clock.restart();
    }
    if (p.left <= 0) return false;
    --p.left;
    return true;
}

// An answer over the allowance is dropped, not queued, and the caller is not told.
void answer(const QByteArray& nick, const QByteArray& body) {
    if (!mayAnswer()) return;
    if (IRCChat* c = chat()) c->Send("NOTICE " + nick + " :" + body);
}

QString profile(const char* key) {
    return ReadSetting(QStringLiteral("Profile"), QString::fromLatin1(key), QString());
}

} // namespace

void ResetAnswerPacingForTesting() {
    pacing() = Pacing();
}

// Fields left empty are skipped, and a gender other than the four accepted spellings is left out.
// Age 30 and gender "f" alone give "-V-Age: 30 - Gender: Female - ".
QString ProfileText() {
    QString out = QStringLiteral("-V-");
    const QString age = profile("Age");
    if (!age.isEmpty()) out += QStringLiteral("Age: ") + age + QStringLiteral(" - ");
    const QString gender = profile("Gender").toUpper();
    if (gender == QLatin1String("M") || gender == QLatin1String("MALE"))
        out += QStringLiteral("Gender: Male - ");
    else if (gender == QLatin1String("F") || gender == QLatin1String("FEMALE"))
        out += QStringLiteral("Gender: Female - ");
    const QString email = profile("Email");
    if (!email.isEmpty()) out += QStringLiteral("Email Address: mailto:") + email + QStringLiteral(" - ");
    const QString web = profile("Website");
    if (!web.isEmpty()) out += QStringLiteral("Web Page: ") + web + QStringLiteral(" - ");
    const QString country = profile("Country");
    if (!country.isEmpty()) out += QStringLiteral("Location: ") + country + QStringLiteral(" - ");
    const QString comments = profile("Comments");
    if (!comments.isEmpty()) out += QStringLiteral("Comments: ") + comments;
    return out;
}

bool SoundRequestStep(const QByteArray& nick, const QByteArray& target, QByteArray& message) {
    // The ignore flag belongs to a channel's member list, so it is consulted only when the target
    // is an open channel.
    if (frmChannel* w = channelWindow(target))
        if (w->members()->GetStatus(nick) & MemberIgnored) return false;
    QString text = DecodeForTarget(message, target);
    const QString request = NextToken(text, 1).toUpper();
    // A quoted file name may contain blanks, which would split it into several tokens. The text is
    // rebuilt with the quotes gone and the blanks encoded, so that token 2 is the whole name and
    // token 3 starts the remark. Without a closing quote the text stays as it was.
    if (StripCtcpDelimiters(NextToken(text, 2)).startsWith(u'"')) {
        QString rest = StripCtcpDelimiters(NextToken(text, 2, true)).mid(1);
        const qsizetype close = rest.indexOf(u'"');
        if (close >= 0)
            text = request + u' ' + EncodeSpaces(rest.left(close), true) + u' ' + rest.mid(close + 1) + u'\x01';
    }
    // A name that begins with ".." or has ".." right after a slash or backslash drops the whole
    // line, before anything is played or shown.
    const QString second = NextToken(text, 2).toUpper();
    if (second.startsWith(QLatin1String("..")) || second.contains(QLatin1String("\\..")) ||
        second.contains(QLatin1String("/..")))
        return false;
    const QString file = EncodeSpaces(StripCtcpDelimiters(NextToken(text, 2)), false);
    // Colour digit for the file name: 3, green, if the sound started or sound requests are
    // switched off, and 4, red, if it could not be started.
    QByteArray k = "3";
    if (AppSettings.SoundRequests) {
        // The main window plays only a plain name found inside the sound folders.
        const int16_t started = services::frmMain().PlaySound(file, false);
        k = started != 0 ? "3" : "4";
    }
    QString said = StripCtcpDelimiters(NextToken(text, 3, true));
    // The blank separates the remark from the file name and is added only when there is a remark.
    if (!said.isEmpty()) said += u' ';
    message = "\x01SOUND \x16" + EncodeForTarget(said, target) + "\x0F\x16\x02\x03" + k + ",0(" +
              EncodeForTarget(file, target) + ")\x01";
    return true;
}

// Words compared with a closing \x01 match only a request without arguments; PING and CONTACTS are
// compared without it because data follows them. True means consumed, even if pacing suppressed
// the answer.
bool RequestStep(const QByteArray& nick, const QByteArray& target, const QByteArray& message) {
    const QByteArray word = NextToken(message, 1).toUpper();
    if (word == "\x01PING") {
        // The request is echoed unchanged so the sender can time it. A PING with a ten-digit stamp
        // has 17 bytes and is answered; one above 20 is consumed silently.
        if (message.size() <= 20) answer(nick, message);
        return true;
    }
    if (word == "\x01TIME\x01") {
        const QString now = QLocale::system().toString(UnixToLocalTime(std::floor(UnixTimeNow())),
                                                       QStringLiteral("ddd MMM dd HH:mm:ss yyyy"));
        answer(nick, "\x01TIME " + EncodeForTarget(now, QByteArrayView()) + '\x01');
        return true;
    }
    if (word == "\x01VERSION\x01") {
        answer(nick, "\x01VERSION VarnelIRC Zuriziziz " + QByteArray::number(ZZ_VERSION_MAJOR) + '.' +
                         QByteArray::number(ZZ_VERSION_MINOR) + " Wendrick\x01");
        return true;
    }
    // The literal is split because a hex escape takes in every hex digit after it: the C of
    // CONTACTS would become part of the character code. The same holds for the A of AWAY and the F
    // of FINGER.
    if (word == "\x01"
                "CONTACTS") {
        const QByteArray list = StripCtcpDelimiters(NextToken(message, 2, true));
        if (frmMain* m = MainForm(); m && m->BuddyList && !nick.isEmpty())
            m->BuddyList->AddEvent(WidenBytes(nick), WidenBytes(nick + " CONTACTS " + list));
        return true;
    }
    if (word == "\x01USERINFO\x01") {
        answer(nick, "\x01USERINFO " + EncodeForTarget(ProfileText(), QByteArrayView()) + '\x01');
        return true;
    }
    // With a reason after it, AWAY is accepted for every target; the bare form is taken only if
    // the target differs from the sender's own nickname.
    if (word == "\x01"
                "AWAY" ||
        (word == "\x01"
                 "AWAY\x01" &&
         target.compare(nick, Qt::CaseInsensitive) != 0)) {
        if (frmMain* m = MainForm(); m && m->BuddyList) m->BuddyList->UserAway(WidenBytes(nick));
        // The sender may be in several channels, so the away mark is passed to every open channel
        // window. Slots are numbered from 1.
        for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
            const ChannelSlot& s = State().ChannelSlots[n];
            if (!s.InUse) continue;
            if (auto* w = dynamic_cast<frmChannel*>(s.Window.get())) w->members()->AwayMode(nick, true);
        }
        return true;
    }
    if (word == "\x01"
                "FINGER\x01") {
        const double idle = std::floor(UnixTimeNow()) - State().LastActivityTime;
        const QString body = QStringLiteral("\x01"
                                            "FINGER ") +
                             profile("FullName") + QStringLiteral(" (") + profile("Email") +
                             QStringLiteral(") Idle ") + QString::number(qint64(idle)) +
                             QStringLiteral(" seconds\x01");
        answer(nick, EncodeForTarget(body, QByteArrayView()));
        return true;
    }
    return false;
}

} // namespace zz
