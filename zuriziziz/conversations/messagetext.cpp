// The conversation window's text: how a line is shown, what a submit sends (private text, think
// and emote lines, an offline memo, the same lines over a direct link, typed "/" commands), the
// typing notice and the sound request.
#include "platform/messagebox.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/contacts/contactmodel.h"
#include "zuriziziz/conversations/frmmessage.h"
#include "zuriziziz/conversations/memos.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/pumpguard.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/options/frmsounds.h"
#include "zuriziziz/options/media.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <cmath>

using namespace zz;

namespace {

IRCChat* chat() {
    return services::frmMain().IRCChat();
}

// One input line in the form of its message type.
QByteArray wrapped(const QByteArray& line, int type) {
    // With Think, "hi" becomes an ACTION reading .oO(hi). A type other than Think and Emote leaves
    // the line unchanged.
    if (type == IRCSender::Think)
        return "\x01"
               "ACTION .oO(" +
               line + ")\x01";
    if (type == IRCSender::Emote)
        return "\x01"
               "ACTION " +
               line + '\x01';
    return line;
}

// TextToDisplay recognises this notice by comparing the ACTION body with the same "typing." text,
// so the two must change together.
const QByteArray kTypingNotice = "\x01"
                                 "ACTION typing.\x01";

} // namespace

// The result is empty without a contact, which sendTypingNotice takes as having nobody to notify.
QString frmMessage::identity() const {
    return TheContact ? TheContact->Nickname() : QString();
}

void frmMessage::HistoryText(const QString& Message) {
    if (!loaded_) Load();
    IRCHistory_->Text(Message);
}

void frmMessage::notConnectedLine() {
    IRCHistory_->Text(QStringLiteral("\x02\x03"
                                     "4You are not connected"));
}

// --- showing a line ---

void frmMessage::TextToDisplay(const QString& Nickname, const QString& Message, bool NoFlash, bool Memo,
                               bool LoopBack) {
    (void)Memo;
    if (Message.isEmpty()) return;
    if (!loaded_) Load();
    // A line from the other side ends the typing indicator. The user's own echoed line does not,
    // since the contact may still be typing.
    if (!LoopBack) EndTypingIndicator();
    const QString n = DecodeIrcxName(NarrowChars(Nickname));
    // For the user's own line the operator colour, 6 instead of 12, follows the user's modes;
    // otherwise it follows the contact's flag.
    const bool oper = LoopBack ? State().OwnUserModes.o : (TheContact && TheContact->IsOper);
    const QString c = oper ? QStringLiteral("6") : QStringLiteral("12");
    auto decoded = [](const QString& t) { return DecodeForTarget(NarrowChars(t), QByteArrayView()); };
    // The characters after a request word up to the last one excluded.
    auto inner = [&Message](qsizetype from) {
        return Message.size() > from ? Message.mid(from, Message.size() - from - 1) : QString();
    };
    QString line;
    if (Message.startsWith(QLatin1String("\x01"
                                         "ACTION "))) {
        // The prefix is 8 characters long. For the 16-character typing notice, inner(8) drops it
        // and the closing \x01 and leaves the 7 characters of "typing.".
        const QString t = inner(8);
        // A typing notice only raises the indicator: it returns before the history or FlashPending
        // is touched.
        if (t == QLatin1String("typing.")) {
            TypingShown = true;
            BlinkPhase = true;
            return;
        }
        line = QStringLiteral("\x02\x03") + c + n + QStringLiteral(" \x0F\x03"
                                                                   "1") +
               decoded(t);
    } else if (Message.startsWith(QLatin1String("\x01SOUND "))) {
        line = QStringLiteral("\x02\x16\x03") + c + n + QStringLiteral(" \x0F\x03"
                                                                       "1") +
               decoded(inner(7));
    } else {
        QString t = EscapedNewlinesToLines(Message);
        // One trailing line break is cut, so that the closing quote of the last format below stays
        // on the same line as the text.
        if (t.endsWith(QLatin1String("\r\n"))) t.chop(2);
        const int format = AppSettings.MessageFormat;
        if (format == 1)
            line = QStringLiteral("\x02\x03") + c + u'<' + n + QStringLiteral(">\x0F ") + decoded(t);
        else if (format == 0)
            line = QStringLiteral("\x02\x03") + c + n + QStringLiteral(" \x0F\x03"
                                                                       "1says: ") +
                   decoded(t);
        else
            line = QStringLiteral("\x02\x03") + c + n + QStringLiteral(" \x0F\x03"
                                                                       "1says \"") +
                   decoded(t) + QStringLiteral("\x0F\"");
    }
    // The window may be deleted during the history call, so the member below is written only after
    // the pointer is checked.
    const QPointer<frmMessage> self(this);
    IRCHistory_->Text(line);
    if (!self) return;
    if (!NoFlash) FlashPending = true;
}

// --- submitting ---

void frmMessage::Submitting(QString& Text, int& MessageType, bool& DoNotClear) {
    // Both resets come before the test for empty text, so even an empty submit ends the current
    // round of typing ticks.
    TimerTypingSend->stop();
    TypingTick = 0;
    if (Text.isEmpty()) return;
    // Sending may pump while the socket is full; the window is not deleted under this call.
    PumpGuard guard(this);
    const QByteArray E = EncodeForTarget(Text, QByteArrayView());
    State().LastActivityTime = std::floor(UnixTimeNow());
    // Format codes are stripped for the test, so a coloured /join still counts as a command. Text
    // with a carriage return is sent as ordinary text even if it starts with a slash.
    if (!E.contains('\r') && StripFormatCodes(E).startsWith('/')) {
        typedCommand(Text, E, DoNotClear);
        return;
    }
    // A direct link is tried first; if it is absent or a write fails, the text takes the server
    // path.
    if (LinkConnected && sendOverLink(E, MessageType)) return;
    sendThroughServer(E, MessageType);
}

void frmMessage::sendThroughServer(const QByteArray& E, int MessageType) {
    IRCChat* c = chat();
    if (!c || c->Status() < 3) {
        notConnectedLine();
        return;
    }
    ProgramState& st = State();
    const QByteArray id = NarrowChars(identity());
    bool memo = false;
    // A memo replaces the direct message only for a StaticContact whose Status is 0 and whose name
    // has no slash, and only on an IRCX connection.
    if (TheContact && TheContact->Status() == 0 && !id.contains('/') && TheContact->StaticContact && c->IRCX()) {
        memo = true;
        // The whole text goes out here as one memo with its line breaks escaped, so the loop below
        // only shows its pieces and sends nothing.
        SendOfflineMemo(id, LinesToEscapedNewlines(E));
    } else {
        LastMessage = E;
        TimeLastMessage = std::floor(UnixTimeNow());
    }
    if (TheContact && TheContact->Status() == 2) st.AwayProbeList.Add("ID" + id, id);
    const QPointer<frmMessage> self(this);
    const QByteArray me = c->MyNickname();
    for (const QByteArray& piece : TypedLines(E)) {
        const QByteArray line = wrapped(piece, MessageType);
        if (!memo) {
            // The connection is looked up again for each piece instead of reusing c, because
            // sending can pump events and the object may be gone by the next piece.
            if (IRCChat* now = chat()) now->Send("PRIVMSG " + id + " :" + line);
        }
        if (!self) return;
        TextToDisplay(WidenBytes(me), WidenBytes(line), true, false, true);
        if (!self) return;
    }
}

bool frmMessage::sendOverLink(const QByteArray& E, int MessageType) {
    QList<QByteArray> lines;
    for (const QByteArray& piece : TypedLines(E))
        lines << wrapped(piece, MessageType);
    // Every line is written before the first is shown. If a write fails, nothing has been
    // displayed yet, and the server path shows each line once.
    for (const QByteArray& line : std::as_const(lines))
        if (!WriteLink(line + "\r\n")) return false;
    IRCChat* c = chat();
    const QByteArray me = c ? c->MyNickname() : QByteArray();
    const QPointer<frmMessage> self(this);
    for (const QByteArray& line : std::as_const(lines)) {
        TextToDisplay(WidenBytes(me), WidenBytes(line), true, false, true);
        // The result is true although the window is gone: the lines were written, and false would
        // make the caller send them again through the server.
        if (!self) return true;
    }
    return true;
}

void frmMessage::typedCommand(QString& Text, const QByteArray& E, bool& DoNotClear) {
    (void)E;
    // The command words go out plain; formatting typed ahead of the command moves to its text.
    QString prepared;
    // With a bold code typed first, "<bold>/msg bob :hi" becomes "/msg bob :<bold>hi": codes
    // before the colon are stripped, and whatever stood ahead of the slash is put right after the
    // colon. Without a colon all codes are dropped.
    const qsizetype colon = Text.indexOf(u':');
    if (colon >= 0)
        prepared = StripFormatCodes(Text.left(colon)) + u':' + Text.left(std::max<qsizetype>(0, Text.indexOf(u'/'))) +
                   Text.mid(colon + 1);
    else
        prepared = StripFormatCodes(Text);
    const QByteArray C = EncodeCommandLine(prepared);
    // Writing to the status window may end with this window deleted, and the branches below use
    // its members.
    const QPointer<frmMessage> self(this);
    StatusForm()->AddSeparator();
    if (!self) return;
    const QByteArray word = NextToken(C, 1).toUpper();
    IRCChat* c = chat();
    if (word == "/") {
        if (frmMain* m = MainForm(); m && m->TimerSS) m->TimerSS->start();
    } else if (word == "/CTCP") {
        SendCtcpRequest(C);
    } else if (word == "/STOP") {
        StopAllSounds();
    } else if (word == "/CLEAR") {
        IRCHistory_->Clear();
    } else if (word == "/MSG") {
        if (c) c->Send("PRIVMSG " + RestAfterFirstWord(C));
    } else if (word == "/ME") {
        // The text goes back through the submit as typed, so it is encoded once.
        QString rest = RestAfterFirstWord(prepared);
        int emote = IRCSender::Emote;
        Submitting(rest, emote, DoNotClear);
    } else if (word == "/JOIN" || word == "/CREATE") {
        SendJoinChecked(C.mid(C.indexOf('/') + 1), nullptr);
    } else if (word == "/QUOTE") {
        SendRawCommand(RestAfterFirstWord(C));
    } else if (c && c->Status() == 3) {
        // A word not handled above goes to the server without its slash: "/whois bob" is sent as
        // "whois bob". This needs Status 3; otherwise the user is told there is no connection.
        c->Send(C.mid(C.indexOf('/') + 1), true, true);
    } else {
        notConnectedLine();
    }
}

// --- the typing notice ---

void frmMessage::TypingSendTick() {
    ++TypingTick;
    const int n = IRCSender_->Length();
    // The length is compared with the last sample at ticks 2, 3 and 7. Lengths 4, 9 and 14 at
    // ticks 1, 2 and 3 show steady typing, so the notice goes out at tick 3. An empty box resets
    // the count and stops the timer.
    if (TypingTick == 2 || TypingTick == 3 || TypingTick == 7) {
        if (n == TypingLengthSample || n == 0) {
            if (n == 0) {
                TypingTick = 0;
                TimerTypingSend->stop();
            } else if (n <= 15) {
                // Short text that has not changed delays the notice: from 5 the next comparison
                // comes two ticks later, at 7. If the length is still the same there, the count
                // returns to 5 and the wait repeats. Text over 15 characters skips this and is
                // announced even when unchanged.
                TypingTick = 5;
            }
        }
    }
    if (TypingTick == 3 || TypingTick == 7) {
        sendTypingNotice();
        // The value 8 lies past every comparison, so a further tick sends nothing and only stops
        // the timer.
        TypingTick = 8;
        TimerTypingSend->stop();
    } else if (TypingTick < 3) {
        TypingLengthSample = n;
    } else if (TypingTick > 7) {
        // The notice went out already; only a submit starts another.
        TimerTypingSend->stop();
    }
}

void frmMessage::sendTypingNotice() {
    const QString id = identity();
    // Without a contact, or with a slash in the name, no notice is sent.
    if (id.isEmpty() || id.contains(u'/')) return;
    frmMain* m = MainForm();
    if (!m || !m->BuddyList || !m->BuddyList->IsUserOnline(id)) return;
    if (LinkConnected) {
        // A successful write to the link ends the matter; a failed one falls through to the
        // server.
        if (WriteLink(kTypingNotice + "\r\n")) return;
    }
    if (IRCChat* c = chat()) c->Send("PRIVMSG " + NarrowChars(id) + " :" + kTypingNotice);
}

// --- the sound request ---

void frmMessage::SoundRequest() {
    ProgramState& st = State();
    const QPointer<frmMessage> self(this);
    {
        // The box is a child of this window, so deleting the window during the modal loop deletes
        // the box too. The guarded pointer then turns null and prevents a second delete.
        QPointer<frmSounds> box = new frmSounds(this);
        box->txtMessage->setEnabled(true);
        platform::ExecModal(box);
        if (box) delete box.data();
    }
    if (!self || st.ChosenSoundFile.isEmpty()) return;
    // The choice is copied out of the shared state, because sending and playing below may let
    // other code run before the line is shown.
    const QString file = st.ChosenSoundFile;
    const QString message = st.ChosenSoundMessage;
    // Spaces in the file name are encoded because a plain space separates it from the optional
    // message.
    QByteArray request = "\x01SOUND " + EncodeForTarget(EncodeSpaces(file, true, true), QByteArrayView());
    if (!message.isEmpty()) request += ' ' + EncodeForTarget(message, QByteArrayView());
    request += '\x01';
    IRCChat* c = chat();
    if (c) c->Send("PRIVMSG " + NarrowChars(identity()) + " :" + request);
    // The file name is shown in colour 3, or in colour 4 when sound requests are enabled and
    // PlaySound reports 0 or there is no main window.
    QByteArray p = "3";
    if (AppSettings.SoundRequests) {
        frmMain* m = MainForm();
        const bool played = m && m->PlaySound(file, false) != 0;
        p = played ? "3" : "4";
    }
    if (!self) return;
    // The displayed line keeps the SOUND prefix and the closing \x01, because TextToDisplay
    // chooses its format by the prefix and cuts off the last character.
    QByteArray shown = "\x01SOUND \x16";
    if (!message.isEmpty()) shown += EncodeForTarget(message, QByteArrayView()) + ' ';
    shown += "\x0F\x16\x02\x03" + p + ",0(" + EncodeForTarget(file, QByteArrayView()) + ")\x01";
    c = chat();
    TextToDisplay(WidenBytes(c ? c->MyNickname() : QByteArray()), WidenBytes(shown), false, false, false);
}
