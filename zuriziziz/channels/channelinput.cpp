// The channel window's input line: the send buttons, the formatting keys and the format toolbar,
// the "/" commands, and typed text leaving as say, think, emote or whisper lines. A typed command
// never goes to the channel as text.
#include "platform/messagebox.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/formattoolbar.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/conversations/privaterouting.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/pumpguard.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/options/frmsounds.h"
#include "zuriziziz/options/media.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace zz;

namespace {

IRCChat* chat() {
    return services::frmMain().IRCChat();
}

} // namespace

void frmChannel::connectInput() {
    connect(IRCSender_, &::IRCSender::Submit, this, &frmChannel::Submitting);
    connect(IRCSender_, &::IRCSender::Change, this, &frmChannel::UpdateButtons);
    connect(IRCSender_, &::IRCSender::KeyPress, this, &frmChannel::formatKey);
    connect(cmdSay, &QToolButton::clicked, this, [this] { IRCSender_->SendCommand(::IRCSender::Say); });
    connect(cmdThink, &QToolButton::clicked, this, [this] { IRCSender_->SendCommand(::IRCSender::Think); });
    connect(cmdEmote, &QToolButton::clicked, this, [this] { IRCSender_->SendCommand(::IRCSender::Emote); });
    connect(cmdWhisper, &QToolButton::clicked, this, [this] { IRCSender_->SendCommand(::IRCSender::Whisper); });
    ConnectFormatToolbar(FormatToolbar_, IRCSender_, IRCHistory_);
    connect(FormatToolbar_, &::FormatToolbar::Sounds, this, &frmChannel::SoundRequest);
}

// The text must open with a colour number, as the callers' leading "4" does: it lands right behind
// \x03 and is read as the colour, not shown.
void frmChannel::redLine(const char* text) {
    Text(QStringLiteral("\x02\x03") + QLatin1String(text));
}

// Tests the user's own entry in the member list. Owner and host pass both tests, voice only the
// one with leaderOnly false; without a chat object the status is 0 and both fail.
bool frmChannel::ownPrivileged(bool leaderOnly) const {
    IRCChat* c = chat();
    const uint8_t own = c ? IRCMembers_->GetStatus(c->MyNickname()) : 0;
    return leaderOnly ? (own & (MemberOwner | MemberHost)) != 0 : (own & (MemberOwner | MemberHost | MemberVoice)) != 0;
}

// With an empty line the four send buttons go off, while the record button depends on the mute
// alone. Muted means mode m without owner, host or voice.
void frmChannel::UpdateButtons() {
    const bool privileged = ownPrivileged(false);
    const bool muted = ModeSet('m') && !privileged;
    if (IRCSender_->GetPlainText().isEmpty()) {
        for (QToolButton* b : {cmdSay, cmdThink, cmdEmote, cmdWhisper})
            b->setEnabled(false);
        cmdRecord->setEnabled(!muted);
        return;
    }
    for (QToolButton* b : {cmdSay, cmdThink, cmdEmote})
        b->setEnabled(!muted);
    cmdRecord->setEnabled(!muted);
    // Whispering follows its own rules, not the mute: it needs a selected member, and under mode w
    // an owner or host, so voice is not enough. A muted user in a channel without w can still
    // whisper to a selected member.
    if (IRCMembers_->SelectedNicknames().isEmpty())
        cmdWhisper->setEnabled(false);
    else
        cmdWhisper->setEnabled(!ModeSet('w') || ownPrivileged(true));
}

// A key acted on here is set to 0 through the reference; one that ApplyFormatKey turns down goes
// back unchanged.
void frmChannel::formatKey(int& key) {
    if (key == 6 || key == 11)
        setFormatBarVisible(!formatBarVisible_);
    else if (!ApplyFormatKey(IRCSender_, key))
        return;
    key = 0;
}

// Takes the same path as typed text, so a text starting with "/" runs as a command. The locals are
// there because Submitting takes references; what it writes to them is dropped.
void frmChannel::Say(const QString& Typed) {
    QString text = Typed;
    int type = ::IRCSender::Say;
    bool keep = false;
    Submitting(text, type, keep);
}

// Sorts a typed line into text, which goes to sendText, or a "/" command, which is handled here.
// DoNotClear is set only when a whisper is refused.
void frmChannel::Submitting(QString& Typed, int& MessageType, bool& DoNotClear) {
    if (Typed.isEmpty()) return;
    // Sending may pump while the socket is full; the window is not deleted under this call.
    PumpGuard guard(this);
    State().LastActivityTime = std::floor(UnixTimeNow());
    const QByteArray encoded = EncodeForTarget(Typed, MyName);
    // Format codes are stripped for the test, so a bold "/join" still counts as a command. A text
    // holding \r is several lines and goes out as text even if it starts with "/".
    const bool command = StripFormatCodes(encoded).startsWith('/') && !encoded.contains('\r');
    if (!command) {
        sendText(encoded, MessageType, DoNotClear);
        return;
    }
    // The command words go out plain; formatting typed ahead of the command moves to its text.
    QString prepared;
    const qsizetype colon = Typed.indexOf(u':');
    // With \x02 typed ahead of "/msg bob :hi", the left part is stripped to "/msg bob ", then come
    // the colon, the \x02 found before the slash, and "hi": "/msg bob :\x02hi". Without a colon
    // all format codes are dropped.
    if (colon >= 0)
        prepared = StripFormatCodes(Typed.left(colon)) + u':' + Typed.left(Typed.indexOf(u'/')) + Typed.mid(colon + 1);
    else
        prepared = StripFormatCodes(Typed);
    const QByteArray line = EncodeCommandLine(prepared);
    QPointer<frmChannel> self(this);
    StatusForm()->AddSeparator();
    if (!self) return;
    // Upper case, because the words compared below are; "/Msg" and "/msg" are the same command.
    const QByteArray word = NextToken(line, 1).toUpper();
    IRCChat* c = chat();
    if (word == "/") {
        if (frmMain* m = MainForm(); m && m->TimerSS) m->TimerSS->start();
    } else if (word == "/CTCP") {
        SendCtcpRequest(line);
    } else if (word == "/STOP") {
        StopAllSounds();
    } else if (word == "/CLEAR") {
        IRCHistory_->Clear();
    } else if (word == "/MSG") {
        if (c) c->Send("PRIVMSG " + RestAfterFirstWord(line));
    } else if (word == "/ME") {
        // The rest goes through Submitting again as an emote: "/me waves" ends as an ACTION line,
        // an empty rest returns at once, and a rest that starts with "/" is run as a command.
        QString rest = RestAfterFirstWord(prepared);
        int emote = ::IRCSender::Emote;
        Submitting(rest, emote, DoNotClear);
    } else if (word == "/JOIN" || word == "/CREATE") {
        SendJoinChecked(line.mid(line.indexOf('/') + 1), nullptr);
    } else if (word == "/QUOTE") {
        SendRawCommand(RestAfterFirstWord(line));
    } else if (c && c->Status() == 3) {
        // Any other word is passed on without its slash, so "/whois bob" is sent as "whois bob".
        c->Send(line.mid(line.indexOf('/') + 1), true, true);
    } else {
        redLine("4You are not connected");
    }
}

// Wraps and sends each typed line, then shows it in the window. A status below 3 counts as not
// connected, and an unknown message type sends nothing.
void frmChannel::sendText(const QByteArray& encoded, int MessageType, bool& DoNotClear) {
    IRCChat* c = chat();
    if (!c || c->Status() < 3) {
        redLine("4You are not connected");
        return;
    }
    if (MessageType == ::IRCSender::Whisper) {
        whisper(encoded, DoNotClear);
        return;
    }
    QByteArray open, close;
    if (MessageType == ::IRCSender::Think) {
        // The literal is split because a hex escape takes in every hex digit after it, and the A
        // and C of ACTION are hex digits. Thinking "hm" gives \x01ACTION .oO(hm)\x01.
        open = "\x01"
               "ACTION .oO(";
        close = ")\x01";
    } else if (MessageType == ::IRCSender::Emote) {
        open = "\x01"
               "ACTION ";
        close = "\x01";
    } else if (MessageType != ::IRCSender::Say) {
        return;
    }
    // Every line is a whole action of its own.
    QPointer<frmChannel> self(this);
    // A copy, so the name stays valid if the window goes away while a line is being shown.
    const QByteArray channel = MyName;
    for (const QByteArray& text : TypedLines(encoded)) {
        const QByteArray line = open + text + close;
        c->Send("PRIVMSG " + channel + " :" + line);
        if (!ModeSet('E')) LocalChannelSend(channel, line);
        if (!self) return;
        // Showing the line fires the transcript's Change, which marks an inactive window unread;
        // the user's own line must not. The self test has to come first, as this writes to the
        // window.
        newMsg_ = false;
    }
}

// Relies on sendText having checked the connection, so the chat object is not tested here. Both
// refusals come before anything is sent, and one selected entry that is the user's own nickname
// refuses the whole whisper.
void frmChannel::whisper(const QByteArray& encoded, bool& DoNotClear) {
    const QList<QByteArray> selected = IRCMembers_->SelectedNicknames();
    if (selected.isEmpty()) {
        redLine("4To whisper you must first select one or more members in the member list pane.");
        DoNotClear = true;
        return;
    }
    IRCChat* c = chat();
    for (const QByteArray& n : selected)
        if (n.compare(c->MyNickname(), Qt::CaseInsensitive) == 0) {
            redLine("4You can't whisper to yourself.");
            DoNotClear = true;
            return;
        }
    const QByteArray members = QByteArrayList(selected).join(',');
    const QByteArray channel = MyName;
    QPointer<frmChannel> self(this);
    for (const QByteArray& line : TypedLines(encoded)) {
        // For ann and bob the line is "WHISPER #a ann,bob :hi" on an IRCX server and "PRIVMSG
        // ann,bob :hi" elsewhere, where the channel is not named.
        if (c->IRCX())
            c->Send("WHISPER " + channel + ' ' + members + " :" + line);
        else
            c->Send("PRIVMSG " + members + " :" + line);
        LocalChannelWhisperSend(channel, members, line);
        if (!self) return;
        newMsg_ = false;
    }
}

void frmChannel::SoundRequest() {
    ProgramState& st = State();
    QPointer<frmChannel> self(this);
    {
        // The box is a child of this window and goes with it if the window is destroyed while the
        // dialog runs; the guarded pointer then prevents a second delete.
        QPointer<frmSounds> box = new frmSounds(this);
        box->txtMessage->setEnabled(true);
        platform::ExecModal(box);
        if (box) delete box.data();
    }
    if (!self || st.ChosenSoundFile.isEmpty()) return;
    // A space separates the file name from the optional message, so spaces within the name are
    // encoded first.
    QByteArray request = "\x01SOUND " + EncodeForTarget(EncodeSpaces(st.ChosenSoundFile, true, true), MyName);
    if (!st.ChosenSoundMessage.isEmpty()) request += ' ' + EncodeForTarget(st.ChosenSoundMessage, MyName);
    request += '\x01';
    const QByteArray channel = MyName;
    if (!ModeSet('E')) LocalChannelSend(channel, request);
    if (IRCChat* c = chat()) c->Send("PRIVMSG " + channel + " :" + request);
}
