// The channel window's picture of the channel's modes and topic: the main window's handlers of the
// mode and topic replies and changes, and the window's caption, moderated flag and record button.
// A channel key is never written out: captions and transcript lines (which may be logged) show it
// masked.
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"

#include <QLocale>
#include <QPointer>
#include <QToolButton>

using namespace zz;

namespace {

const QByteArray kKeyMask = "********";

// Slots count from 1, so an index of 0 or less means no window. The result is also null when the
// slot's window is not a channel window.
frmChannel* windowOf(QByteArrayView channel) {
    const int n = FindWindowIndex(channel);
    return n > 0 ? dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get()) : nullptr;
}

// Gives the colour digits that follow a \x03. The first match wins, so an IRC operator who is also
// host gets "6".
QString nameColour(int status) {
    if (status & MemberIrcOperator) return QStringLiteral("6");
    if (status & (MemberOwner | MemberHost)) return QStringLiteral("10");
    return QStringLiteral("12");
}

// A Unix time as the system's short date and time; the time is left out at exactly midnight.
QString dateTimeText(double seconds) {
    const QDateTime at = UnixToLocalTime(seconds);
    const QLocale locale = QLocale::system();
    if (at.time() == QTime(0, 0)) return locale.toString(at.date(), QLocale::ShortFormat);
    return locale.toString(at, QLocale::ShortFormat);
}

// Writes a line without changing the unread mark, which the transcript's Change would set on an
// inactive window. False means the window went away during Text and w must not be used again.
bool writeKeepingMark(frmChannel* w, const QString& line) {
    QPointer<frmChannel> self(w);
    const bool unread = w->NewMsg();
    w->Text(line);
    if (!self) return false;
    w->setNewMsg(unread);
    return true;
}

// The words of a mode change with the parameter of each "k" letter masked. Letters that take a
// parameter: the member and list letters always, the limit only when it is set.
QList<QByteArray> maskKeyWords(const QByteArray& change) {
    QList<QByteArray> words = change.split(' ');
    // Doubled spaces would leave empty words and shift the parameter count, so the wrong word
    // would be masked.
    words.removeAll(QByteArray());
    if (words.isEmpty()) return words;
    bool adding = true;
    qsizetype param = 1;
    for (const char ch : std::as_const(words[0])) {
        if (ch == '+' || ch == '-') {
            adding = ch == '+';
            continue;
        }
        // Each letter that takes a parameter moves the position on. "+ok ann pw" gives ann to o
        // and masks word 2; in "-l+k pw" the removed limit takes nothing, so k masks word 1.
        const bool takes = QByteArrayView("oqOvbeIk").contains(ch) || (ch == 'l' && adding);
        if (!takes) continue;
        if (ch == 'k' && param < words.size()) words[param] = kKeyMask;
        ++param;
    }
    return words;
}

} // namespace

bool frmChannel::ModeSet(char letter) const {
    // Only the letters: a limit or key holding the letter sets nothing.
    const qsizetype end = Modes.indexOf(' ');
    // With "ntk mint" only "ntk" is searched, so the m in the key does not make the channel
    // moderated.
    return QByteArrayView(Modes).first(end < 0 ? Modes.size() : end).contains(letter);
}

QByteArray frmChannel::ShownModes() const {
    const qsizetype end = Modes.indexOf(' ');
    if (end < 0) return Modes;
    const QByteArray letters = Modes.left(end);
    QList<QByteArray> params = Modes.mid(end + 1).split(' ');
    params.removeAll(QByteArray());
    // The parameters belong to "l" and "k" in the order the two letters stand.
    const qsizetype l = letters.indexOf('l'), k = letters.indexOf('k');
    if (k >= 0) {
        // "ntlk 25 pw" has l before k, so the key is parameter 1 and the result is "ntlk 25
        // ********"; in "ntkl pw 25" it is parameter 0.
        const qsizetype keyAt = (l >= 0 && l < k) ? 1 : 0;
        if (keyAt < params.size()) params[keyAt] = kKeyMask;
    }
    return params.isEmpty() ? letters : letters + ' ' + params.join(' ');
}

// Brings everything that depends on Modes, Topic and the user's own status up to date, so it must
// run after each change to Modes or Topic.
void frmChannel::UpdateBar() {
    QPointer<frmChannel> self(this);
    const QString name = DecodeIrcxName(MyName);
    const QString topic = StripFormatCodes(DecodeForTarget(Topic, MyName));
    if (Modes.isEmpty())
        setWindowTitle(name + u' ' + topic);
    else
        setWindowTitle(name + QStringLiteral(" [+") + DecodeForTarget(ShownModes(), MyName) + QStringLiteral("] ") +
                       topic);
    IRCMembers_->setIsModerated(ModeSet('m'));
    if (!self) return;
    cmdRecord->setEnabled(ownPrivileged(false) || !ModeSet('m'));
    // The record button starts at 1440 and is 375 wide, so 1815 makes room for it; 1455 ends with
    // the whisper button (1080 + 375). The 1600 below lies between the two, so the button shows
    // just when mode D is set, and Layout gives the input line the remaining width.
    tw(ButtonFrame).setWidth(ModeSet('D') ? 1815 : 1455);
    cmdRecord->setVisible(tw(ButtonFrame).width() > 1600);
    Layout();
}

namespace zz {

// The connections end with owner. Each handler looks its window up anew, and a reply for a channel
// without a window changes no window.
void ConnectChannelModes(IRCChat* chat, QWidget* owner) {
    QObject::connect(chat, &IRCChat::ChannelModes, owner, [chat](QByteArray& channel, QByteArray& modes) {
        QPointer<frmChannel> w = windowOf(channel);
        if (!w) return;
        // This reply replaces the whole mode string, while the change handlers below edit it.
        // Under mode D the channel becomes the voice channel only if none is chosen yet.
        w->Modes = modes;
        if (w->ModeSet('D')) {
            if (State().VoiceChannel.isEmpty()) SetVoiceChannel(channel);
            chat->StartVoIP();
        }
        if (w) w->UpdateBar();
    });
    // Writes only the transcript line. Modes is updated by the handlers for single modes, the key
    // and the limit.
    QObject::connect(
        chat, &IRCChat::ChannelModesChange, owner, [chat](QByteArray& nick, QByteArray& channel, QByteArray& modes) {
            QPointer<frmChannel> w = windowOf(channel);
            if (!w) return;
            // A nickname that tidies to nothing has no member entry to ask for; 255 sets all eight
            // bits, so the first test in nameColour catches it.
            const int status = w->members()->TidyNickname(nick).isEmpty() ? 255 : w->members()->GetStatus(nick);
            // The key is masked before any word is decoded or joined, so the transcript line never
            // holds it.
            const QList<QByteArray> words = maskKeyWords(modes);
            const bool keyFlag = !words.isEmpty() && words[0].contains('k');
            bool namesMe = false;
            QStringList shown;
            for (const QByteArray& word : words) {
                if (!namesMe) namesMe = word == chat->MyNickname();
                shown << ((keyFlag && word != "'") ? DecodeForTarget(word, channel) : DecodeIrcxName(word));
            }
            if (!AppSettings.NotifyMode) return;
            const QString line = QStringLiteral("\x02\x03") + nameColour(status) + DecodeIrcxName(nick) +
                                 QStringLiteral(" \x0F\x03"
                                                "1sets mode: ") +
                                 shown.join(u' ');
            // A change that names the user marks the window unread like ordinary text; any other
            // leaves the mark as it was.
            if (namesMe)
                w->Text(line);
            else
                writeKeepingMark(w, line);
        });
    QObject::connect(chat, &IRCChat::ChannelModeChanged, owner,
                     [chat](QByteArray&, QByteArray& channel, QByteArray& mode, bool& add) {
                         QPointer<frmChannel> w = windowOf(channel);
                         if (!w) return;
                         w->Modes = ApplyModeChange(w->Modes, mode, add);
                         w->UpdateBar();
                         if (mode == "D" && add) chat->StartVoIP();
                     });
    QObject::connect(chat, &IRCChat::ChannelKeyChanged, owner,
                     [](QByteArray&, QByteArray& channel, QByteArray& key, bool& add) {
                         QPointer<frmChannel> w = windowOf(channel);
                         if (!w) return;
                         // Modes keeps the real key; ShownModes masks it when UpdateBar builds the
                         // caption.
                         w->Modes = ApplyModeChange(w->Modes, "k " + key, add);
                         w->UpdateBar();
                     });
    QObject::connect(chat, &IRCChat::ChannelLimitChanged, owner,
                     [](QByteArray&, QByteArray& channel, int32_t& limit, bool& add) {
                         QPointer<frmChannel> w = windowOf(channel);
                         if (!w) return;
                         // A limit of 25 is applied as "l 25"; removing it takes no number, the
                         // same rule maskKeyWords follows.
                         w->Modes = ApplyModeChange(w->Modes, add ? "l " + QByteArray::number(limit) : "l", add);
                         w->UpdateBar();
                     });
    // The "\x03" in these lines stands in a literal of its own because the colour digit 3 after it
    // would otherwise be read as part of the hex escape.
    QObject::connect(chat, &IRCChat::ChannelCreation, owner, [](QByteArray& channel, double& creation) {
        if (frmChannel* w = windowOf(channel))
            writeKeepingMark(w, QStringLiteral("\x03"
                                               "3--Info-- Channel created on ") +
                                    dateTimeText(creation));
    });
    QObject::connect(chat, &IRCChat::ChannelTopic, owner, [](QByteArray& channel, QByteArray& topic) {
        if (frmChannel* w = windowOf(channel)) {
            // Kept as received; UpdateBar decodes it and strips its format codes for the caption.
            w->Topic = topic;
            w->UpdateBar();
        }
    });
    QObject::connect(chat, &IRCChat::TopicSetInfo, owner, [](QByteArray& channel, QByteArray& setBy, double& when) {
        if (frmChannel* w = windowOf(channel))
            writeKeepingMark(w, QStringLiteral("\x03"
                                               "3--Info-- Topic set by ") +
                                    DecodeIrcxName(setBy) + QStringLiteral(" on ") + dateTimeText(when));
    });
    QObject::connect(chat, &IRCChat::TopicChange, owner, [](QByteArray& channel, QByteArray& nick, QByteArray& topic) {
        ProgramState& st = State();
        QPointer<frmChannel> w = windowOf(channel);
        if (w) {
            const uint8_t status = w->members()->GetStatus(nick);
            // The user's own topic change is not announced, but the caption below still follows
            // it.
            if (AppSettings.NotifyMode && !st.OwnTopicPending)
                writeKeepingMark(w, QStringLiteral("\x03") + nameColour(status) + DecodeIrcxName(nick) +
                                        QStringLiteral("\x0F changes the topic to \"") +
                                        DecodeForTarget(topic, channel) + QStringLiteral("\x0F\""));
            // Writing the line can end with the window gone, so it is tested again before the
            // topic is stored.
            if (w) {
                w->Topic = topic;
                w->UpdateBar();
            }
        }
        // Outside the window test, so the flag is also cleared when the channel has no window and
        // cannot silence a later change.
        st.OwnTopicPending = false;
    });
}

} // namespace zz
