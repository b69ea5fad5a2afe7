// The numeric server replies: what the status window shows of them, the Local Users report, the
// replies that change state or ask the user something, the memo server's replies, the error boxes
// of refused commands and the server's prompt before sign-on. Also the message of the day and the
// memo timer.
#include "zuriziziz/mainwindow/frmmain.h"

#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/frmenter.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/conversations/memos.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/serverviews.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/statuslines.h"
#include "zuriziziz/options/frmauth.h"
#include "zuriziziz/serverviews/frmmotd.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <utility>

using namespace zz;
using statuslines::leadingNumber;
using statuslines::tagged;
using statuslines::token;

namespace {

// The decodings of reply text; every decoded part loses its first colon.
QString wordWise(const QByteArray& text) {
    return RemoveFirstColon(DecodeReplyLine(text, true));
}
// For whole sentences from the server: the error boxes and the status lines without a layout of
// their own use it. Names inside them are not split off first, unlike the tagged lines, which take
// wordWise.
QString messageText(const QByteArray& text) {
    return RemoveFirstColon(DecodeReplyLine(text, false));
}
QString plainText(const QByteArray& text) {
    return RemoveFirstColon(DecodeForTarget(text, QByteArrayView()));
}
// For a single nickname or channel name cut out of a reply, not for running text.
QString nameOf(const QByteArray& name) {
    return RemoveFirstColon(DecodeIrcxName(name));
}

// A number as a whole count, held to what the counters can take.
int wholeCount(double v) {
    // Written as !(v > 0) so that a value that is not a number gives 0 as well. The upper bound is
    // tested before the conversion, which would otherwise overflow: 2.5 becomes 3, and 5000000000
    // becomes 2147483647.
    if (!(v > 0)) return 0;
    return v >= 2147483647.0 ? 2147483647 : int(std::lround(v));
}

void statusText(const QString& line, bool fixedSys = false) {
    StatusForm()->Text(line, fixedSys);
}

void statusSeparator() {
    StatusForm()->AddSeparator();
}

// The replies that other windows show while the replies of the last command are to be shown. A channel
// list's rating label (813) belongs to its list line, as the list lines do.
bool shownElsewhere(int number) {
    // Asked only while ShowReplies is set. With it off the status window prints these numbers too,
    // which is why replyStatusDisplay still has layouts for many of them.
    static const QSet<int> taken = {275, 301, 302, 303, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314,
                                    315, 317, 318, 319, 320, 321, 322, 323, 324, 325, 329, 331, 332, 333,
                                    352, 353, 366, 369, 406, 600, 601, 602, 604, 605, 608, 609, 800, 803,
                                    804, 805, 811, 812, 813, 816, 817, 818, 819, 821, 822, 924, 927};
    return taken.contains(number);
}

// Replies that end a list: the separator follows them.
bool endsAList(int number) {
    // Several numbers, 315 and 318 among them, stand in the table above as well. They get this far
    // only when ShowReplies is off, as the hidden ones return earlier.
    static const QSet<int> ends = {5,   219, 266, 272, 292, 315, 318, 321, 323, 347, 349, 365, 366,
                                   368, 369, 374, 375, 376, 394, 607, 805, 810, 811, 816, 817, 819};
    return ends.contains(number);
}

QString localDateTime(double unixTime) {
    const QDateTime at = UnixToLocalTime(unixTime);
    const QLocale locale;
    return locale.toString(at.date(), QLocale::ShortFormat) + u' ' + locale.toString(at.time(), QLocale::ShortFormat);
}

// "hh:mm:ss", with whole days first ("1 day, " or "2 days, ").
QString idleDuration(double seconds) {
    // 90061 seconds are one day and 3661 seconds, shown as "1 day, 01:01:01". Negative or
    // unreadable values become zero, and very long ones stop at the limit of wholeCount.
    qint64 d = wholeCount(seconds);
    if (d <= 0) return QStringLiteral("00:00:00");
    QString out;
    const qint64 days = d / 86400;
    d %= 86400;
    if (days > 0)
        out = QString::number(days) + QStringLiteral(" day") + (days == 1 ? QString() : QStringLiteral("s")) +
              QStringLiteral(", ");
    return out + QStringLiteral("%1:%2:%3")
                     .arg(d / 3600, 2, 10, QLatin1Char('0'))
                     .arg((d / 60) % 60, 2, 10, QLatin1Char('0'))
                     .arg(d % 60, 2, 10, QLatin1Char('0'));
}

// The text of reply 317: nickname, idle seconds, sign-on time.
QString idleText(const QByteArray& value) {
    // The reply comes in two meanings, told apart by the word "idle" in the text from word 3 on.
    // With it, word 2 is the idle time. Without it, word 2 is the length of a finished session, so
    // a sign-on at 1000 with 60 seconds gives a sign-off at 1060. The word boundaries keep a
    // longer word containing "idle" from matching.
    const QString nick = nameOf(token(value, 1));
    const double seconds = leadingNumber(token(value, 2));
    const double signOn = leadingNumber(token(value, 3));
    static const QRegularExpression idleWord(QStringLiteral("\\bidle\\b"));
    if (idleWord.match(WidenBytes(token(value, 3, true))).hasMatch())
        return nick + QStringLiteral(" has been idle ") + idleDuration(seconds) + QStringLiteral(", signed on ") +
               localDateTime(signOn);
    return nick + QStringLiteral(" signed on ") + localDateTime(signOn) + QStringLiteral(", signed off ") +
           localDateTime(signOn + seconds);
}

// Read from the settings at each call, so a change counts at once. Without a stored value the
// message is shown.
bool showMotdSetting() {
    return ParseBool(ReadSetting(QStringLiteral("Settings"), QStringLiteral("ShowMOTD"), QStringLiteral("1")));
}

} // namespace

// Joins the chat engine to the handlers below and creates the two timers. It belongs to the
// window's start and must run once, as a second run would connect the lambdas again and have each
// reply handled twice.
void frmMain::connectReplies() {
    // The status window is loaded, hidden, when the settings are first applied to it.
    services::SetStatusWindowLoader([] { return StatusForm()->service(); });
    // A box that a repeated reply would stack over its twin is a red status line instead.
    const QPointer<frmMain> self(this);
    // The sink is kept outside this window and may be called after its end, so it holds a guarded
    // pointer and tests it.
    platform::setRepeatedBoxSink([self](const platform::MessageBoxRequest& box) {
        QString text = box.text;
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        // A refusal the status window just showed as an error is there in red already.
        if (self && !self->replyShownAsError_) self->addStatusLine(QStringLiteral("\x03") + QStringLiteral("4") + text);
    });
    connect(chat_, &::IRCChat::ServerMessage, this,
            [this](QByteArray& server, QByteArray& number, QByteArray& forNick, QByteArray& value, bool& error,
                   QByteArray& raw,
                   bool& suppress) { onServerMessage(server, number, forNick, value, error, raw, suppress); });
    connect(chat_, &::IRCChat::OtherMessage, this,
            [this](QByteArray& source, QByteArray& header, QByteArray& forNick, QByteArray& value, QByteArray& raw) {
                onOtherMessage(source, header, forNick, value, raw);
            });
    connect(chat_, &::IRCChat::MOTDStart, this, [this](QByteArray&, QByteArray&) { onMotdStart(); });
    connect(chat_, &::IRCChat::MOTDItem, this, [this](QByteArray& line) { onMotdItem(line); });
    connect(chat_, &::IRCChat::MOTDEnd, this, &frmMain::onMotdEnd);

    // The memo timer repeats and starts right away. TimerSS is only prepared: once something
    // starts it, it fires a single time after 100 ms and brings the status window to the front.
    // Both belong to this window and are deleted with it.
    TimerGetMemos = new QTimer(this);
    TimerGetMemos->setInterval(timing().memoMs);
    connect(TimerGetMemos, &QTimer::timeout, this, &frmMain::memoTick);
    TimerGetMemos->start();
    TimerSS = new QTimer(this);
    TimerSS->setSingleShot(true);
    TimerSS->setInterval(100);
    connect(TimerSS, &QTimer::timeout, this, [] {
        StatusForm()->show();
        StatusForm()->raise();
    });
}

// --- the reply handler ---

void frmMain::onServerMessage(const QByteArray& Server, const QByteArray& Number, const QByteArray& ForNick,
                              const QByteArray& Value, bool ErrorMessage, const QByteArray& Raw, bool SupressMsg) {
    (void)Server;
    (void)ForNick;
    // Lines added to a transcript and boxes let further lines be handled meanwhile, this window's
    // end included.
    const QPointer<frmMain> self(this);
    // The flag starts with what the engine says about this reply. While it is set no error box
    // opens. A box sets it itself once it has closed, which marks the reply as told.
    State().SuppressNextReply = SupressMsg;
    // Text that is no number gives 0. No case below matches 0, so such a line can only be printed.
    const int number = Number.toInt();
    // A refused USERHOST gets no reply of its own: its request leaves the queue, so later replies
    // still reach the ones who asked for them.
    if (ErrorMessage && NextToken(Value, 1).toUpper() == "USERHOST") BuddyList->TakeUserhostRequest();
    // The status line is printed before anything acts on the reply, so that it already stands
    // there when a prompt or box stops the user.
    const bool shownAsError = replyStatusDisplay(number, Value, ErrorMessage);
    if (!self) return;
    // The memo replies are tried only if replyAction did not take the number. A number both tables
    // knew would be handled by the first alone.
    if (!replyAction(number, Value, Raw)) memoReplyAction(number, Value);
    if (!self) return;
    if (!State().SuppressNextReply) {
        // While the box is open another reply may run through this function. The old value is
        // therefore kept and put back, instead of simply being set to false. If the window has
        // gone meanwhile, the member must not be written at all, hence the return before the
        // restoring line.
        const bool outer = std::exchange(replyShownAsError_, shownAsError);
        replyErrorBox(number, Value);
        if (!self) return;
        replyShownAsError_ = outer;
    }
    if (!self) return;
    // The server waits for typed input before it lets the user sign on, so the status window comes
    // forward with the cursor in its input line.
    if (number == 882) {
        State().ServerPromptActive = true;
        frmStatus* status = StatusForm();
        status->show();
        status->raise();
        status->IRCSender->setFocus();
    }
}

// Prints the reply where it belongs and returns true only if it was printed as a red error line.
// The Local Users report and the status window are independent: the same reply can go to both.
bool frmMain::replyStatusDisplay(int number, const QByteArray& Value, bool ErrorMessage) {
    ProgramState& st = State();
    const QPointer<frmMain> self(this);

    // The Local Users report.
    if (st.ShowReplies && LusersReportPending) {
        const QString text = plainText(Value);
        frmMOTD* report = ReportForm();
        // 251 opens a fresh report, the numbers between add their lines, and 266 completes and
        // shows it. The window stays out of sight until the text is whole.
        switch (number) {
        case 251:
            report->LoadStat(QStringLiteral("LUSER"));
            report->setWindowTitle(QStringLiteral("Local Users"));
            report->chkShow->setVisible(false);
            report->IRCHistory->Clear();
            report->IRCHistory->Text(text);
            break;
        case 252:
        case 254:
        case 255:
        case 265:
            report->IRCHistory->Text(text);
            break;
        case 266:
            report->IRCHistory->Text(text);
            if (!self) return false;
            // Cleared with the last line, so that later replies with these numbers no longer reach
            // the report.
            LusersReportPending = false;
            // Asked for again because adding the line let events run, in which the report may have
            // been closed. The old pointer would then point to nothing.
            report = ReportForm();
            report->show();
            report->raise();
            break;
        default:
            break;
        }
        if (!self) return false;
    }

    // Whether the status window shows it.
    bool shown = true;
    // With ShowReplies off, everything is printed. With it on, three groups are held back: numbers
    // another window shows, 401 while a group message is going out, and 700 to 799, which belong
    // to the memo service.
    if (st.ShowReplies) {
        if (shownElsewhere(number))
            shown = false;
        else if (number == 401)
            shown = !GroupMsgSending();
        else
            shown = !(number > 699 && number < 800);
    }
    if (!shown) return false;

    // The shown text.
    bool fixedSys = false;
    // Has two uses: it asks for a separator after an error line, and it is the function's result.
    bool separatorAfter = false;
    QString line;
    switch (number) {
    case 303:
        line = tagged("0,2 ISON ", "2,0 ") + wordWise(Value);
        break;
    case 302:
        line = tagged("0,2 USERHOST ", "2,0 ") + wordWise(Value);
        break;
    case 275:
        // The name is decoded apart from the text after it, because a nickname has its own
        // encoding. The INFO line of 312 is put together in the same way.
        line = tagged("0,7 SSL ", "7,0 ") + nameOf(token(Value, 1)) + u' ' + wordWise(token(Value, 2, true));
        break;
    case 312:
        line = tagged("0,2 INFO ", "2,0 ") + nameOf(token(Value, 1)) + QStringLiteral(" using ") +
               wordWise(token(Value, 2, true));
        break;
    case 317:
        line = tagged("0,2 INFO ", "2,0 ") + idleText(Value);
        break;
    case 213:
    case 216:
    case 219:
    case 222:
    case 223:
    case 224:
    case 226:
    case 243:
    case 265:
    case 266:
    case 308:
    case 309:
    case 310:
    case 311:
    case 314:
    case 315:
    case 318:
    case 319:
    case 320:
    case 325:
    case 351:
    case 352:
    case 371:
    case 374:
        line = tagged("0,2 INFO ", "2,0 ") + wordWise(Value);
        break;
    case 512:
        line = tagged("0,4 AUTH ", "4,0 ") + wordWise(Value);
        break;
    case 307:
        line = tagged("0,3 REG ", "3,0 ") + wordWise(Value);
        break;
    case 301:
        line = tagged("0,7 AWAY ", "7,0 ") + wordWise(Value);
        break;
    case 313:
        line = tagged("0,6 IRCOP ", "6,0 ") + wordWise(Value);
        break;
    // Text of the server's prompt before sign-on. It is decoded as it stands and set in the fixed
    // font, which keeps its columns aligned.
    case 881:
        line = plainText(Value);
        fixedSys = true;
        break;
    default:
        // For numbers without a layout the engine's own verdict decides between a red ERROR line
        // and plain text. Numbers with a case above are never reported as shown errors, even if
        // the engine flags them.
        if (ErrorMessage) {
            line = tagged("0,4 ERROR ", "4,0 ") + wordWise(Value);
            separatorAfter = true;
        } else {
            line = messageText(Value);
        }
        break;
    }
    statusText(line, fixedSys);
    if (!self) return false;
    if (separatorAfter) statusSeparator();
    if (!self) return false;
    if (endsAList(number)) statusSeparator();
    return separatorAfter; // an error line, red
}

// Returns true when the number is dealt with, even if there was nothing to do, and false to let
// memoReplyAction try it.
bool frmMain::replyAction(int number, const QByteArray& Value, const QByteArray& Raw) {
    ProgramState& st = State();
    switch (number) {
    case 5:
        capabilities(Value);
        return true;
    // The Watch signal has already handled these two. They are taken here so that nothing further
    // is tried with them.
    case 600:
    case 601:
        return true;
    case 343:
        newsText(Raw);
        return true;
    case 475: {
        // One key prompt: a refusal while it is open is only the status window's red line, never a
        // second prompt.
        if (keyPrompt_) return true;
        const QPointer<frmEnter> dialog = new frmEnter(this);
        // Set before the dialog runs, because its event loop can bring in the next 475, which must
        // find the prompt open.
        keyPrompt_ = dialog;
        // In the raw line word 1 is the server, 2 the number and 3 the own nickname, so word 4 is
        // the channel that wants a key.
        dialog->PasswordMode(token(Raw, 4));
        dialog->txtPassword->clear();
        st.IdentifyMode = false;
        const QPointer<frmMain> self(this);
        platform::ExecModal(dialog);
        // Dialog and main window can each have gone while the dialog was open, so each is tested
        // through its own guarded pointer.
        if (dialog) dialog->deleteLater();
        if (self) keyPrompt_.clear();
        return true;
    }
    case 512:
        // The number has two uses. When the second word starts with a colon, the first is a
        // contact the WATCH list had no room for. Otherwise the text is the server asking for the
        // nickname's password.
        if (token(Value, 2).startsWith(':')) {
            // The server's WATCH list is full: that contact is polled instead.
            BuddyList->RemoveWatch(WidenBytes(token(Value, 1)));
        } else {
            st.NickPasswordRequested = true;
            // An open prompt takes the server's new text; it is never opened twice.
            frmAuth* auth = AuthForm();
            auth->Label1->setText(wordWise(Value));
            auth->Prompt();
        }
        return true;
    case 464:
        // Only a refusal that follows such a request reopens the password prompt. Without one,
        // replyErrorBox shows the text in a box instead.
        if (st.NickPasswordRequested) {
            frmAuth* auth = AuthForm();
            auth->Label1->setText(wordWise(Value));
            // While an offline message waits for the password the prompt is already up.
            if (st.LastSentNick.isEmpty()) auth->Prompt();
        }
        return true;
    case 296:
        st.NickPasswordRequested = false;
        // The flag is raised before the WHOIS goes out, so its replies are known as the program's
        // own. If one is running already, no second is sent.
        if (!st.BackgroundWhois) {
            st.BackgroundWhois = true;
            chat_->Send("WHOIS " + chat_->MyNickname());
        }
        return true;
    default:
        return false;
    }
}

void frmMain::capabilities(const QByteArray& Value) {
    ProgramState& st = State();
    // "WATCH=" and a digit, anywhere (plain code: sign-on would otherwise start the regular
    // expression engine, and keep it resident, for this).
    bool watchWithDigit = false;
    // An occurrence without a digit behind it does not end the search: it goes on one character
    // further. 6 is the length of "WATCH=", so at + 6 is the character after the sign, tested
    // against the size before it is read.
    for (qsizetype at = Value.indexOf("WATCH="); at >= 0 && !watchWithDigit; at = Value.indexOf("WATCH=", at + 1))
        watchWithDigit = at + 6 < Value.size() && Value.at(at + 6) >= '0' && Value.at(at + 6) <= '9';
    if (watchWithDigit) {
        const qsizetype at = Value.toUpper().indexOf("WATCH=") + 6;
        // In "WATCH=128 SAFELIST" the number starts at 6 and the space is at 9, which gives 128.
        // At the end of the line there is no space, and the size takes its place.
        qsizetype end = Value.indexOf(' ', at);
        if (end < 0) end = Value.size();
        st.WatchCount.Limit = wholeCount(leadingNumber(QByteArrayView(Value).sliced(at, end - at)));
        // The limit has to be stored before the contacts are added and sent, as it says how many
        // the server takes.
        BuddyList->AddWatches();
        BuddyList->SendWatch();
        // The own WHOIS was held back until the watches were sent. The flag is cleared so that
        // further capability lines do not send it again.
        if (OwnWhoisPending) chat_->Send("WHOIS " + chat_->MyNickname());
        OwnWhoisPending = false;
    }
    if (Value.contains("STREAM")) chat_->Send("STREAM");
    st.ServerHasSafeList = Value.contains("SAFELIST");
    // The first housekeeping tick comes a short while after the last capabilities line.
    Timer1->stop();
    // One twelfth of the normal interval: 60000 ms give 5000. The product is formed in 64 bits
    // because an int would overflow from about 430000 ms on. Each capabilities line restarts the
    // wait.
    Timer1->setInterval(int(qint64(timing().housekeepingMs) * 5000 / 60000));
    Timer1->start();
}

void frmMain::newsText(const QByteArray& Raw) {
    // The news starts at word 5 of the raw line. A missing text or a lone "-" means that there is
    // none, and the strip is hidden.
    const QByteArray text = token(Raw, 5, true);
    txtNewsFlash->Clear();
    if (text.isEmpty() || text == "-") {
        txtNewsFlash->hide();
    } else {
        txtNewsFlash->Text(DecodeForTarget(text, QByteArrayView()));
        // The text may consist of codes that leave nothing visible, so the strip is shown only if
        // something was really added.
        if (txtNewsFlash->Length() > 0) txtNewsFlash->show();
        txtNewsFlash->GotoTop();
    }
    // Showing or hiding the strip changes the room for the rest of the window, so the layout is
    // worked out again in both cases.
    Resize();
}

// The memo replies come in two sequences. A list is 720, then a 721 for each memo, then 722. A
// memo's text is 723, then a 724 for each line, then 725, which hands the collected text to the
// contact list. MemoReadQueue and MemoTextBuffer carry the state between calls, so the order
// matters.
bool frmMain::memoReplyAction(int number, const QByteArray& Value) {
    ProgramState& st = State();
    switch (number) {
    case 729:
        if (frmGroupMsg* group = GroupMsgFormIfLoaded()) group->MemoStatus(WidenBytes(token(Value, 1)), true);
        return true;
    case 752:
        MemoPasswordNeeded(true);
        return true;
    case 755:
    case 756:
    case 757:
    case 758:
        // A failed delivery is told where the message was written: in the group window, per
        // recipient or with 758 as a whole, or else in the conversation with the nickname last
        // sent to.
        if (st.GroupMsgOpen) {
            if (frmGroupMsg* group = GroupMsgFormIfLoaded()) {
                if (number == 758)
                    group->MemoDown();
                else
                    group->MemoStatus(WidenBytes(token(Value, 1)), false);
            }
        } else {
            BuddyList->Notice(WidenBytes(st.LastSentNick),
                              QStringLiteral("\x02\x03") + QStringLiteral("4The message could not be delivered to the "
                                                                          "recipient."));
        }
        return true;
    case 732:
        // The reply only says that something has arrived. The list is asked for to learn which
        // memos there are.
        MemoListRequested = true;
        chat_->Send("MEMO LIST");
        return true;
    case 720:
        st.MemoReadQueue.clear();
        return true;
    case 721: {
        // The value reads "id sender state". States other than the three tested here are passed
        // over.
        const QByteArray state = token(Value, 3).toUpper();
        if (state == "DELETED") {
            // One PURGE removes the deleted memos together, so a list with several of them sends
            // it once.
            if (!st.MemoPurgeSent) {
                chat_->Send("MEMO PURGE");
                State().MemoPurgeSent = true;
            }
        } else if (state == "UNREAD" || state == "READ") {
            const QString sender = WidenBytes(token(Value, 2));
            const QByteArray id = StripLeadingColon(token(Value, 1));
            // Unread memos are queued whenever a list comes. Those already read are queued only
            // until the first list has ended, so a later list does not fetch them again. With
            // OnlyFromBuddy set, the sender must also be in the contact list.
            if ((state == "UNREAD" || !MemoListSeen) && (BuddyList->IsInList(sender) || !AppSettings.OnlyFromBuddy)) {
                st.MemoReadQueue.append(id);
                // The sender may have no row yet, so one is asked for before the memo's id is
                // attached to it.
                BuddyList->AddUser(sender, false, false, false);
                BuddyList->MemoIDs(sender, WidenBytes(id));
            }
        }
        return true;
    }
    case 722:
        MemoListSeen = true;
        return true;
    case 723:
        // The buffer starts with the sender and a space, so that 725 can split the sender off as
        // the first word.
        st.MemoTextBuffer = token(Value, 2) + ' ';
        return true;
    case 724:
        // Lines are joined with a backslash and the letter n, two characters and not a line break,
        // so the event stays on one line.
        st.MemoTextBuffer += StripLeadingColon(token(Value, 2, true)) + "\\n";
        return true;
    case 725: {
        const QByteArray memo = st.MemoTextBuffer;
        const QByteArray sender = token(memo, 1);
        // With sender "nick" and the line "hello", the buffer "nick hello\n" becomes the event
        // "nick MEMO me hello\n", where "me" stands for the own nickname.
        BuddyList->AddEvent(WidenBytes(sender),
                            WidenBytes(sender + " MEMO " + chat_->MyNickname() + ' ' + token(memo, 2, true)), true,
                            false);
        State().MemoTextBuffer.clear();
        return true;
    }
    default:
        return false;
    }
}

// Opens at most one box for a reply. Numbers without a case are left to the status window.
void frmMain::replyErrorBox(int number, const QByteArray& Value) {
    ProgramState& st = State();
    const QString error = QStringLiteral("Error");
    const int warning = platform::MbExclamation;
    // Setting the flag after the box tells the code behind it that the user has seen this reply.
    // The state is left alone if the main window closed meanwhile.
    auto box = [this](const QString& text, int style, const QString& title) {
        const QPointer<frmMain> self(this);
        platform::MsgBox(text, style, title, this);
        if (self) State().SuppressNextReply = true;
    };
    switch (number) {
    case 481:
    case 443:
        // During a group message a box for each recipient would be in the way. 481 is passed to
        // the group window as a failure, and 443 is dropped.
        if (st.GroupMsgOpen) {
            if (number == 481)
                if (frmGroupMsg* group = GroupMsgFormIfLoaded()) group->Failed();
            return;
        }
        box(messageText(Value), warning, error);
        return;
    // The counterpart of 464 in replyAction: either the password prompt shows the refusal or this
    // box does, never both.
    case 464:
        if (!st.NickPasswordRequested) box(messageText(Value), platform::MbCritical, error);
        return;
    case 291:
    case 411:
    case 412:
    case 431:
    case 441:
    case 446:
    case 451:
    case 461:
    case 482:
    case 485:
    case 493:
    case 494:
    case 497:
    case 502:
    case 509:
    case 510:
        box(messageText(Value), warning, error);
        return;
    case 263:
    case 403:
    case 405:
    case 432:
    case 433:
    case 438:
    case 442:
    case 552:
    case 553:
    case 903:
    case 905:
    case 906:
    case 908:
    case 914:
    case 922:
    case 913:
        box(messageText(token(Value, 1, true)), warning, error);
        return;
    case 421: {
        const QByteArray word = token(Value, 1).toUpper();
        // The server does not know the command, so it has no such service. That is remembered and
        // no box opens, as the command need not have been typed by the user.
        if (word == "MEMOSERV" || word == "CHANSERV" || word == "NICKSERV") {
            NoServices = true;
            return;
        }
        box(messageText(token(Value, 1, true)), warning, error);
        return;
    }
    // From here on the sentence is the program's own: just the channel name in word 1 of the reply
    // is used, and the box gets no title.
    case 926:
        box(QStringLiteral("Cannot create ") + nameOf(token(Value, 1)) +
                QStringLiteral(", the channel already exists."),
            warning, QString());
        return;
    case 473:
        box(QStringLiteral("You need an invitation to join ") + nameOf(token(Value, 1)) + u'.', warning, QString());
        return;
    case 471:
        box(QStringLiteral("Cannot join ") + nameOf(token(Value, 1)) + QStringLiteral(", the channel is full."),
            warning, QString());
        return;
    case 474:
        box(QStringLiteral("You have been banned from ") + nameOf(token(Value, 1)) + u'.', warning, QString());
        return;
    default:
        return;
    }
}

// --- the message of the day ---

void frmMain::onMotdStart() {
    // With ShowReplies off, the message of the day does not go to the report window. The three
    // handlers test this alike.
    if (!State().ShowReplies) return;
    frmMOTD* report = ReportForm();
    report->LoadStat(QStringLiteral("MOTD"));
    report->setWindowTitle(QStringLiteral("Message of the Day"));
    report->chkShow->setVisible(true);
    // The sign-on message is suppressed when the setting is off, and the report's text is then
    // left as it was. A message asked for later clears and fills it whatever the setting says.
    if (!(SignOnMotdPending && !showMotdSetting())) report->IRCHistory->Clear();
}

void frmMain::onMotdItem(const QByteArray& MessageLine) {
    if (!State().ShowReplies || (SignOnMotdPending && !showMotdSetting())) return;
    // Servers put "- " before each line.
    QByteArray line = MessageLine.size() > 1 ? MessageLine.mid(2) : MessageLine;
    // A line of just "- " is empty once its start is cut off. The space keeps it as a blank line,
    // so the message keeps its paragraphs.
    if (line.isEmpty()) line = " ";
    ReportForm()->IRCHistory->Text(DecodeForTarget(line, QByteArrayView()));
}

void frmMain::onMotdEnd() {
    // The same condition as in onMotdItem, turned round: the window opens exactly when lines were
    // let into it.
    if (State().ShowReplies && (showMotdSetting() || !SignOnMotdPending)) {
        frmMOTD* report = ReportForm();
        report->IRCHistory->GotoTop();
        report->show();
        report->raise();
    }
    // Cleared even if nothing was shown. From now on a message of the day counts as asked for, and
    // the setting no longer holds it back.
    SignOnMotdPending = false;
}

// --- the memo timer ---

void frmMain::memoTick() {
    MemoTimerTick();
}
