#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/ircchatline.h"

#include "hexwire/fastsock.h"
#include "kit/ipports.h"
#include "kit/udpport.h"
#include "platform/messagebox.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/frmcertificate.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/ntlm.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "voicewire/rijndael.h"
#include "voicewire/voicedatagram.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

using zz::engine::equalsUpper;
using zz::engine::isThreeDigits;
using zz::engine::leadingNumber;

bool hasLineBreakOrNul(const QByteArray& text) {
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return true;
    }
    return false;
}

zz::ProgramState& S() {
    return zz::State();
}

// Word branches of the dispatch; numerics dispatch on their number.
enum Word : int {
    WNone = -1,
    WPong = 1000,
    WInvite,
    WEvent,
    WMode,
    WNick,
    WKnock,
    WKick,
    WTopic,
    WWhisper,
    WNtlm,
    WJoin,
    WKill,
    WPrivmsg,
    WData,
    WNotice,
    WPart,
    WQuit,
    WPing,
};

struct KnownWord {
    QByteArrayView text;
    Word word;
};

// In the order of the Word values.
constexpr KnownWord knownWords[] = {{"PONG", WPong},       {"INVITE", WInvite}, {"EVENT", WEvent},   {"MODE", WMode},
                                    {"NICK", WNick},       {"KNOCK", WKnock},   {"KICK", WKick},     {"TOPIC", WTopic},
                                    {"WHISPER", WWhisper}, {"NTLM", WNtlm},     {"JOIN", WJoin},     {"KILL", WKill},
                                    {"PRIVMSG", WPrivmsg}, {"DATA", WData},     {"NOTICE", WNotice}, {"PART", WPart},
                                    {"QUIT", WQuit},       {"PING", WPing}};
constexpr qsizetype KnownWordCount = qsizetype(std::size(knownWords));

constexpr bool inWordOrder() {
    for (qsizetype i = 0; i < KnownWordCount; ++i)
        if (knownWords[i].word != WPong + i) return false;
    return true;
}
static_assert(inWordOrder());

// The word branch of token 2, compared without regard to case.
int classifyWord(QByteArrayView v) {
    for (const KnownWord& w : knownWords)
        if (w.text.size() == v.size() && equalsUpper(v, w.text)) return w.word;
    return WNone;
}

// Token 2 as a byte string, for the line's generic event. The command words of the branches in their usual
// spelling and the three-digit numerics come from copies made once, as nearly every line carries one of them.
QByteArray commandText(QByteArrayView v, int branch) {
    if (isThreeDigits(v)) {
        // "000" to "999", each ended by a zero, in the program's own data: the copies allocate nothing.
        static constexpr std::array<char, 4000> numerics = [] {
            std::array<char, 4000> t{};
            for (int n = 0; n < 1000; ++n) {
                t[size_t(n) * 4] = char('0' + n / 100);
                t[size_t(n) * 4 + 1] = char('0' + n / 10 % 10);
                t[size_t(n) * 4 + 2] = char('0' + n % 10);
            }
            return t;
        }();
        const int n = (v[0] - '0') * 100 + (v[1] - '0') * 10 + (v[2] - '0');
        return QByteArray::fromRawData(numerics.data() + n * 4, 3);
    }
    static const std::array<QByteArray, KnownWordCount> words = [] {
        std::array<QByteArray, KnownWordCount> t;
        for (qsizetype k = 0; k < KnownWordCount; ++k)
            t[size_t(k)] = knownWords[k].text.toByteArray();
        return t;
    }();
    const qsizetype word = branch - WPong;
    if (word >= 0 && word < KnownWordCount && words[size_t(word)] == v) return words[size_t(word)];
    return v.toByteArray();
}

// The replies that describe a user (WHOIS and WHOWAS), all taken by one branch.
bool isUserDetails(int n) {
    switch (n) {
    case 311:
    case 319:
    case 312:
    case 313:
    case 317:
    case 301:
    case 320:
    case 308:
    case 309:
    case 310:
    case 325:
    case 307:
    case 314:
    case 275:
        return true;
    default:
        return false;
    }
}

bool numericHasBranch(int n) {
    switch (n) {
    case 822:
    case 821:
    case 254:
    case 744:
    case 818:
    case 924:
    case 819:
    case 884:
    case 803:
    case 804:
    case 805:
    case 271:
    case 272:
    case 406:
    case 465:
    case 4:
    case 513:
    case 433:
    case 432:
    case 437:
    case 367:
    case 368:
    case 302:
    case 226:
    case 216:
    case 219:
    case 401:
    case 375:
    case 372:
    case 376:
    case 976:
    case 306:
    case 305:
    case 369:
    case 318:
    case 404:
    case 923:
    case 331:
    case 332:
    case 333:
    case 324:
    case 329:
    case 364:
    case 365:
    case 321:
    case 811:
    case 322:
    case 812:
    case 813:
    case 323:
    case 817:
    case 816:
    case 927:
    case 352:
    case 315:
    case 800:
    case 910:
    case 451:
    case 421:
    case 1:
    case 883:
    case 353:
    case 303:
    case 366:
    case 609:
    case 608:
    case 602:
    case 604:
    case 600:
    case 601:
    case 605:
        return true;
    default:
        return isUserDetails(n);
    }
}

bool closesAList(int branch) {
    switch (branch) {
    case 315:
    case 318:
    case 323:
    case 365:
    case 366:
    case 368:
    case 369:
    case 376:
    case 816:
    case 817:
        return true;
    default:
        return false;
    }
}

const QByteArray NtlmMissing = QByteArrayLiteral("The NTLM Security Package is not available on this server.");
const QByteArray NtlmMalformed = QByteArrayLiteral("The server's NTLM challenge is malformed; signing on failed.");

struct EngineFirewall {
    bool enabled = false;
    int32_t type = 1;
    QString host, user, password;
    int32_t port = 0;
};

EngineFirewall readFirewallSettings() {
    EngineFirewall fw;
    fw.enabled =
        zz::ParseBool(zz::ReadSetting(QStringLiteral("Firewall"), QStringLiteral("Firewall"), QStringLiteral("0")));
    if (!fw.enabled) return fw;
    fw.type = int32_t(std::lround(leadingNumber(
        zz::ReadSetting(QStringLiteral("Firewall"), QStringLiteral("Type"), QStringLiteral("1")).toLatin1())));
    fw.host = zz::ReadSetting(QStringLiteral("Firewall"), QStringLiteral("Hostname"), QString());
    fw.user = zz::ReadSetting(QStringLiteral("Firewall"), QStringLiteral("UserID"), QString());
    fw.password = zz::ReadSetting(QStringLiteral("Firewall"), QStringLiteral("Password"), QString());
    fw.port = int32_t(std::lround(leadingNumber(
        zz::ReadSetting(QStringLiteral("Firewall"), QStringLiteral("Port"), QStringLiteral("0")).toLatin1())));
    return fw;
}

bool disableFormat() {
    return zz::AppSettings.DisableFormat;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

IRCChat::IRCChat(QObject* parent)
    : QObject(parent), sock_(new FastSock(this)), timerPushToTalk_(new QTimer(this)), timerUdpPing_(new QTimer(this)),
      timerPingRecorder_(new QTimer(this)), timerPongFailed_(new QTimer(this)), timerLiveness_(new QTimer(this)),
      timerSignOn_(new QTimer(this)), udpPort_(new kit::UDPPort(this)), udpPlay_(new kit::UDPPort(this)) {
    clock_.start();
    timerLiveness_->setSingleShot(true);
    timerSignOn_->setSingleShot(true);
    connect(timerLiveness_, &QTimer::timeout, this, &IRCChat::livenessTick);
    connect(timerSignOn_, &QTimer::timeout, this, &IRCChat::signOnTick);
    setUpVoiceTimers();
    setUpVoicePlayers();
    connect(sock_, qOverload<int16_t&>(&FastSock::Connected), this, &IRCChat::onSockConnected);
    connect(sock_, &FastSock::FailedToConnect, this, &IRCChat::onSockFailedToConnect);
    connect(sock_, &FastSock::Disconnected, this, &IRCChat::onSockDisconnected);
    connect(sock_, &FastSock::Authentication, this, &IRCChat::onSockAuthentication);
    connect(sock_, &FastSock::WaitingMessage, this, &IRCChat::onSockWaitingMessage);
}

IRCChat::~IRCChat() {
    endPlayerProcesses();
    releaseRecorder();
}

IRCChat::Timing& IRCChat::timing() {
    static Timing t;
    return t;
}

bool IRCChat::IsMe(const QByteArray& Nickname) const {
    // A line that names nobody is addressed to nobody.
    if (Nickname.isEmpty()) return false;
    // Upper-casing is by ASCII letters, so this is the comparison of both upper-cased, without the copies.
    return Nickname.size() == myNickname_.size() &&
           QByteArrayView(Nickname).compare(myNickname_, Qt::CaseInsensitive) == 0;
}

void IRCChat::setServer(const QString& value) {
    server_ = value.toLower();
}

void IRCChat::setUserID(const QString& value) {
    const qsizetype first = value.indexOf(QLatin1Char('\\'));
    if (first < 0) {
        userId_ = value;
        return;
    }
    domain_ = value.left(first);
    const qsizetype second = value.indexOf(QLatin1Char('\\'), first + 1);
    userId_ = second < 0 ? value.mid(first + 1) : value.mid(first + 1, second - first - 1);
}

void IRCChat::setRealName(const QString& value) {
    realName_ = zz::EncodeForTarget(value, QByteArrayView());
}

void IRCChat::setNickname(const QString& value) {
    const QByteArray encoded = zz::EncodeIrcxName(value);
    nickname_ = zz::WidenBytes(encoded) != value ? QByteArray("'") + encoded : encoded;
}

QString IRCChat::LocalIPAddress() const {
    return sock_->LocalHost();
}

void IRCChat::Connect() {
    // An earlier connection still standing is closed, and its end told, before the new one begins.
    if (sessionOpen_) {
        QPointer<IRCChat> self(this);
        Disconnect();
        if (!self) return;
    }
    sessionOpen_ = true;
    dropPending_ = false;
    timerLiveness_->stop();
    timerSignOn_->stop();
    status_ = 1;
    S().ServerLevel = 0;
    sock_->setConnected(false);
    away_ = false;
    registrationStarted_ = false;
    ircx_ = false;
    // A refused step has already been reported (Disconnected, ERROR) and put Status back to 0: going on would
    // report it twice or connect to the host of an earlier connection.
    const auto failed = [this] { return status_ == 0; };
    sock_->setRemoteHost(server_);
    if (failed()) return;
    // A value the socket refuses would leave the previous one in force (another port, no proxy): the attempt
    // ends here and is reported like a failed connect, rather than going to the wrong place.
    const auto refused = [this](bool accepted) {
        if (accepted) return false;
        QString text = sock_->IPPort()->LastErrorDescription();
        onSockFailedToConnect(text);
        return true;
    };
    if (refused(sock_->setRemotePort(port_))) return;
    if (refused(sock_->setSSLStartMode(ssl_ ? 0 : 3))) return;
    const EngineFirewall fw = readFirewallSettings();
    if (fw.enabled) {
        if (refused(sock_->setFirewallType(fw.type))) return;
        sock_->setFirewallHost(fw.host);
        sock_->setFirewallUser(fw.user);
        sock_->setFirewallPassword(fw.password);
        if (refused(sock_->setFirewallPort(fw.port))) return;
    } else {
        sock_->setFirewallType(0);
    }
    sock_->setConnected(true);
}

void IRCChat::Send(const QByteArray& Text, bool HideReply, bool IRCCommand) {
    if (!IRCCommand && status_ != 3) return;
    // One call sends one line: a line break or NUL inside would let the text smuggle further commands.
    if (hasLineBreakOrNul(Text)) return;
    S().ShowReplies = !HideReply;
    WriteServerLine(Text);
    // A bare USERHOST is queued too: its refusal must take a request off the queue.
    const bool userhost = Text.size() >= 8 && Text.first(8).toUpper() == "USERHOST" && (Text.size() == 8 || Text[8] == ' ');
    if (status_ > 0 && (userhost || (Text.size() > 4 && Text.first(5).toUpper() == "ISON ")) && QuerySent)
        QuerySent(Text);
}

void IRCChat::WriteServerLine(const QByteArray& Text) {
    if (hasLineBreakOrNul(Text)) return;
    S().SuppressNextReply = false;
    if (status_ > 0)
        sock_->DataToSend(Text + "\r\n");
    else
        emit YourNotConnected();
}

void IRCChat::sendRaw(const QByteArray& bytes) {
    sock_->DataToSend(bytes);
}

void IRCChat::Disconnect(const QString& Reason) {
    if (sock_->Connected()) {
        QByteArray quit = "QUIT";
        if (!Reason.isEmpty()) quit += " :" + zz::EncodeForTarget(Reason, QByteArrayView());
        WriteServerLine(quit);
    }
    status_ = 0;
    timerUdpPing_->stop();
    timerLiveness_->stop();
    timerSignOn_->stop();
    sock_->setConnected(false);
    closeVoiceRelay();
    S().PendingTopicCommand.clear();
    S().OwnTopicPending = false;
    S().VoiceRelayActive = false;
    StopVoicePlayers();
    // The socket tells nothing of a close asked for here: the host learns of it now, like of any other end.
    reportEnd();
}

void IRCChat::reportEnd() {
    if (!sessionOpen_) return;
    sessionOpen_ = false;
    emit Disconnected();
}

void IRCChat::closeConnection(bool sayQuit) {
    if (sayQuit) {
        Disconnect();
        return;
    }
    // A dead link takes no QUIT: it could only wait in the send buffer.
    status_ = 0;
    timerUdpPing_->stop();
    timerLiveness_->stop();
    timerSignOn_->stop();
    sock_->setConnected(false);
    S().PendingTopicCommand.clear();
    S().OwnTopicPending = false;
    finishDrop();
}

void IRCChat::ReleaseNtlm() {
    if (!ntlmActive_) return;
    if (ntlm_) ntlm_->FreeResources();
    ntlmActive_ = false;
    ntlm_.reset();
}

// --- socket events ----------------------------------------------------------------------------------------------

void IRCChat::onSockConnected(int16_t& StatusCode) {
    timerPushToTalk_->start();
    newVoiceCipher();
    S().MaxLineLength = 512;
    S().VoiceRelayActive = false;
    if (StatusCode != 0) return;
    status_ = 2;
    signOnPhase_ = 0;
    lastReceivedMs_ = clock_.elapsed();
    timerSignOn_->start(timing().probeMs);
    QPointer<IRCChat> self(this);
    emit Connected();
    if (!self || status_ != 2) return;
    WriteServerLine(QByteArrayLiteral("MODE ISIRCX"));
}

// A server that never answers the probe gets the plain registration; one that never welcomes is left.
void IRCChat::signOnTick() {
    if (status_ != 2) return;
    if (signOnPhase_ == 0) {
        signOnPhase_ = 1;
        timerSignOn_->start(timing().welcomeMs);
        if (!registrationStarted_) {
            registrationStarted_ = true;
            if (securityPackage_ == 2)
                refuseForMissingNtlm();
            else
                sendPlainRegistration(false);
        }
        return;
    }
    // The user may be answering the server's own questions in the status window.
    if (S().ServerPromptActive) {
        timerSignOn_->start(timing().welcomeMs);
        return;
    }
    closeConnection(true);
}

// Nothing heard for a while: a PING of the engine's own, and with no line in reply the link counts as dead.
void IRCChat::livenessTick() {
    if (status_ != 3 || dropPending_) return;
    const qint64 now = clock_.elapsed();
    if (probeSentMs_ >= 0 && lastReceivedMs_ < probeSentMs_) {
        const qint64 waited = now - probeSentMs_;
        if (waited >= timing().pingReplyMs) {
            closeConnection(false);
            return;
        }
        timerLiveness_->start(int(timing().pingReplyMs - waited));
        return;
    }
    probeSentMs_ = -1;
    const qint64 quiet = now - lastReceivedMs_;
    if (quiet < timing().silenceMs) {
        timerLiveness_->start(int(timing().silenceMs - quiet));
        return;
    }
    probeToken_ = "zz-alive-" + QByteArray::number(++probeCount_);
    probeSentMs_ = now;
    timerLiveness_->start(timing().pingReplyMs);
    // Straight to the socket: the probe is no command of the user's and changes no reply state.
    sendRaw("PING :" + probeToken_ + "\r\n");
}

void IRCChat::onSockFailedToConnect(QString& Description) {
    timerSignOn_->stop();
    timerLiveness_->stop();
    QPointer<IRCChat> self(this);
    reportEnd();
    if (!self) return;
    status_ = 0;
    timerUdpPing_->stop();
    QString text = Description;
    static const QRegularExpression bracketed(QStringLiteral("^\\[\\d.*\\d\\] "));
    if (bracketed.match(text).hasMatch()) text = zz::NextToken(text, 2, true);
    QByteArray reason = "Failed to connect (" + zz::TextToAnsi(text) + ")";
    emit ERROR(reason);
}

void IRCChat::onSockDisconnected(int16_t&) {
    // The lines that came before the close are parsed first: a KILL, and the ERROR that gives its reason, are
    // often the connection's last words. The pump finishes the drop once it has taken them.
    if (sock_->QueuedLines() > 0) {
        dropPending_ = true;
        return;
    }
    finishDrop();
}

void IRCChat::finishDrop() {
    dropPending_ = false;
    status_ = 0;
    timerUdpPing_->stop();
    timerLiveness_->stop();
    timerSignOn_->stop();
    QPointer<IRCChat> self(this);
    reportEnd();
    if (!self) return;
    dropVoiceCipher();
    closeVoiceRelay();
    StopVoicePlayers();
    ReleaseNtlm();
}

void IRCChat::onSockAuthentication(QString& CertEncoded, QString& CertSubject, QString& CertIssuer, QString& Status,
                                   bool& Accept) {
    checkServerCertificate(CertEncoded, CertSubject, CertIssuer, Status, Accept);
}

void IRCChat::onSockWaitingMessage(int32_t& Number) {
    // Lines are waiting: the server is alive (stamped once a pump, not once a line).
    const qint64 now = clock_.elapsed();
    lastReceivedMs_ = now;
    // Inside a handler that only pumps events on its way (a transcript does) the lines wait for the pump that
    // runs it, so a flood cannot nest pumps without end. A handler that holds its line longer is waiting for
    // something (a box, a prompt): the lines go on being handled inside it, at once when the handler's own
    // box is what waits.
    const bool boxOfTheLine = platform::OpenBoxCount() > lineBoxes_;
    if (pumpDepth_ > 0 && !boxOfTheLine && now - lineStartedMs_ < NestedPumpAfterMs) return;
    const qint64 outerLineStarted = lineStartedMs_;
    const int outerLineBoxes = lineBoxes_;
    QPointer<IRCChat> self(this);
    ++pumpDepth_;
    for (int32_t i = 0; i < Number; ++i) {
        QByteArray line = sock_->GetMessage();
        // A handler that pumped events may have let a nested pump take the rest: stop at an empty queue.
        if (line.isEmpty()) break;
        lineStartedMs_ = clock_.elapsed();
        lineBoxes_ = platform::OpenBoxCount();
        // Should this line's handler wait in a box, the lines behind it are taken inside the box at once,
        // not at the socket's next poll.
        if (!nestPosted_ && sock_->QueuedLines() > 0) {
            nestPosted_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    nestPosted_ = false;
                    int32_t n = sock_->QueuedLines();
                    if (n > 0 && pumpDepth_ > 0 && platform::OpenBoxCount() > lineBoxes_) onSockWaitingMessage(n);
                },
                Qt::QueuedConnection);
        }
        takeLine(line);
        if (!self) return;
    }
    --pumpDepth_;
    lineStartedMs_ = outerLineStarted;
    lineBoxes_ = outerLineBoxes;
    if (dropPending_ && sock_->QueuedLines() == 0) finishDrop();
    // Lines that arrived while these were handled are taken as soon as the event loop has run once,
    // not at the next poll: a flood is not held back by the poll's period.
    if (pumpDepth_ == 0 && sock_->QueuedLines() > 0 && !againPosted_) {
        againPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                againPosted_ = false;
                int32_t n = sock_->QueuedLines();
                if (n > 0) onSockWaitingMessage(n);
            },
            Qt::QueuedConnection);
    }
}

namespace {

// The numeric or command word of a line, upper case: the kind of box it may open.
QByteArray lineKind(const QByteArray& line) {
    qsizetype at = 0;
    if (line.startsWith(':')) {
        at = line.indexOf(' ');
        if (at < 0) return QByteArray();
    }
    while (at < line.size() && line[at] == ' ')
        ++at;
    qsizetype end = line.indexOf(' ', at);
    if (end < 0) end = line.size();
    return line.mid(at, std::min<qsizetype>(end - at, 32)).toUpper();
}

} // namespace

void IRCChat::takeLine(QByteArray& line) {
    qsizetype size = line.size();
    if (size > 0 && line[size - 1] == '\n') --size;
    if (size > 0 && line[size - 1] == '\r') --size;
    if (size < line.size()) line.truncate(size);
    const platform::ServerLineScope boxes(lineKind(line));
    // The NTLM exchange lines carry tokens whose bytes may look like formatting codes.
    if (disableFormat() && !equalsUpper(Line(line).view(2), "NTLM")) line = zz::StripFormatCodes(line);
    ParseServerLine(line);
}

// --- the parser ---------------------------------------------------------------------------------------------------

void IRCChat::ParseServerLine(QByteArray& text) {
    Line l(text, &recentNames_);
    // CREATE enters the channel and then goes through the dispatch like any other line.
    if (equalsUpper(l.view(1), "CREATE")) {
        try {
            QByteArray channel = l.strippedToken(2);
            if (!channel.isEmpty()) emit Entered(channel);
        } catch (...) {
        }
    }
    int branch = WNone;
    const QByteArrayView t2 = l.view(2);
    if (isThreeDigits(t2)) {
        const int n = (t2[0] - '0') * 100 + (t2[1] - '0') * 10 + (t2[2] - '0');
        if (numericHasBranch(n)) branch = n;
    } else {
        branch = classifyWord(t2);
    }
    // The NTLM exchange lines mean nothing outside an exchange: no event, no routing, no end-of-line step.
    if (branch == WNtlm && !ntlmActive_) return;
    // The answer to the engine's own liveness PING is the engine's alone.
    if (!probeToken_.isEmpty() && ((branch == WPong && pingToken(l, 3) == probeToken_) ||
                                   (branch == WNone && l.view(1) == "PONG" && pingToken(l, 2) == probeToken_)))
        return;
    try {
        if (branch != WNone)
            dispatch(l, branch);
        else
            fallback(l);
    } catch (...) {
    }
    try {
        genericRouting(l, branch);
    } catch (...) {
    }
    if (isThreeDigits(t2) && t2[0] == '4' && equalsUpper(l.view(4), "ISON")) emit IsonRefused();
    S().MemoSendPendingFlag = false;
    if (closesAList(branch)) S().ShowReplies = true;
}

void IRCChat::fallback(Line& l) {
    const QByteArrayView t1 = l.view(1);
    if (t1 == "PING") {
        WriteServerLine(pongLine(pingToken(l, 2)));
    } else if (t1 == "NOTICE") {
        QByteArray nick;
        QByteArray target = l.token(2);
        QByteArray message = l.strippedFrom(3);
        bool toYou = true;
        emit Notice(nick, target, message, toYou);
    } else if (t1 == "ERROR") {
        QByteArray reason = l.strippedFrom(2);
        QPointer<IRCChat> self(this);
        emit ERROR(reason);
        // The host's own close (its ERROR handler disconnects) may have told the end already.
        if (self) reportEnd();
    }
}

// The echo of a PING token, cut at a NUL or line break (which no line may hold) and kept within the line limit.
QByteArray IRCChat::pongLine(const QByteArray& token) const {
    qsizetype end = token.size();
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char c = token[i];
        if (c == '\0' || c == '\r' || c == '\n') {
            end = i;
            break;
        }
    }
    const int limit = S().MaxLineLength >= 16 ? S().MaxLineLength : 512;
    // "PONG :" and the line end take eight of the limit.
    return "PONG :" + token.left(qMin<qsizetype>(end, limit - 8));
}

// The parameter a PING asks to be echoed: its trailing parameter, or else its last word.
QByteArray IRCChat::pingToken(Line& l, int firstParam) {
    for (int i = firstParam;; ++i) {
        const QByteArrayView v = l.view(i);
        if (v.isEmpty()) return i > firstParam ? l.token(i - 1) : QByteArray();
        if (v[0] == ':') return l.strippedFrom(i);
    }
}

void IRCChat::dispatch(Line& l, int branch) {
    switch (branch) {
    // People, messages and presence.
    case 822:
        onUserAway(l);
        break;
    case 821:
        onUserUnaway(l);
        break;
    case WPong:
        emit Pong();
        break;
    case 254: {
        // A count too large to hold leaves the last one.
        int32_t count = 0;
        if (zz::engine::countOf(l.view(4), count)) S().ServerChannelCount = count;
        break;
    }
    case 744:
        onReply744(l);
        break;
    case 302:
        onUserHost(l);
        break;
    case 401:
        onNoSuchNick(l);
        break;
    case WInvite:
        onInvite(l);
        break;
    case 976:
        onCannotSendToNick(l);
        break;
    case 306:
        onAwayReply(false);
        break;
    case 305:
        onAwayReply(true);
        break;
    case 303:
        onIson(l);
        break;
    case 609:
        onWatchRequest(l);
        break;
    case 608:
        emit WatchClear();
        break;
    case 602:
    case 604:
    case 600:
    case 601:
    case 605:
        onWatch(l, branch);
        break;
    case WNick:
        onNick(l);
        break;
    case WKill:
        onKill(l);
        break;
    case WPrivmsg:
        onPrivmsg(l);
        break;
    case WData:
        onData(l);
        break;
    case WNotice:
        onNotice(l);
        break;
    case WQuit:
        onQuit(l);
        break;
    // Channels.
    case 818:
        onProperty(l);
        break;
    case 924:
        onPropertyEnd(l, false);
        break;
    case 819:
        onPropertyEnd(l, true);
        break;
    case 884:
        onSetKey(l);
        break;
    case 803: {
        QByteArray channel = l.token(4);
        emit AccessStart(channel);
        break;
    }
    case 804:
        onAccessItem(l);
        break;
    case 805: {
        QByteArray channel = l.token(4);
        emit AccessEnd(channel);
        break;
    }
    case 367:
        onBanListItem(l);
        break;
    case 368:
        onBanListEnd(l);
        break;
    case 404: {
        QByteArray channel = l.token(4);
        emit CannotSendToChannel(channel);
        break;
    }
    case 923: {
        QByteArray channel = l.token(4);
        QByteArray message = l.strippedFrom(5);
        emit CannotWhisperInChannel(channel, message);
        break;
    }
    case WMode:
        onMode(l);
        break;
    case 331:
        onReply331(l);
        break;
    case 332:
        onReply332(l);
        break;
    case 333:
        onReply333(l);
        break;
    case 324:
        onReply324(l);
        break;
    case 329:
        onReply329(l);
        break;
    case 927: {
        QByteArray channel = l.token(4);
        emit AlreadyInChannel(channel);
        break;
    }
    case WKnock:
        onKnock(l);
        break;
    case WKick:
        onKick(l);
        break;
    case WTopic:
        onTopic(l);
        break;
    case WWhisper:
        onWhisper(l);
        break;
    case 883:
        onReply883(l);
        break;
    case 353:
        onNames(l);
        break;
    case 366:
        onNamesEnd(l);
        break;
    case WJoin:
        onJoin(l);
        break;
    case WPart:
        onPart(l);
        break;
    // Lists and information replies.
    case 271:
        onSilenceItem(l);
        break;
    case 272:
        onSilenceEnd();
        break;
    case 406: {
        QByteArray nick = l.token(4);
        emit WhowasNotFound(nick);
        break;
    }
    case 226:
    case 216:
        onStatsItem(l);
        break;
    case 219: {
        QByteArray list = l.token(4);
        emit StatsEnd(list);
        break;
    }
    case WEvent:
        onServerEvent(l);
        break;
    case 375: {
        QByteArray server = l.prefix();
        QByteArray comment = l.strippedFrom(4);
        emit MOTDStart(server, comment);
        break;
    }
    case 372: {
        QByteArray text = l.strippedFrom(4);
        emit MOTDItem(text);
        break;
    }
    case 376:
        emit MOTDEnd();
        break;
    case 369:
        onWhowasEnd();
        break;
    case 318:
        onWhoisEnd(l);
        break;
    case 364:
        onLinksItem(l);
        break;
    case 365:
        onLinksEnd();
        break;
    case 321:
    case 811:
        onChannelListOpen();
        break;
    case 322:
        onChannelListItem(l);
        break;
    case 812:
        onChannelListXItem(l);
        break;
    case 813:
        onChannelListLabel(l);
        break;
    case 323:
    case 817:
    case 816:
        onChannelListEnd();
        break;
    case 352:
        onWhoItem(l);
        break;
    case 315:
        onWhoEnd();
        break;
    // Registration.
    case 800:
        onReply800(l);
        break;
    case WNtlm:
        onNtlm(l);
        break;
    case 910:
        onReply910();
        break;
    case 451:
    case 421:
        onReply451();
        break;
    case 1:
        onReply001(l);
        break;
    case 4:
        onReply004(l);
        break;
    case 465:
        onReply465or513(l, false);
        break;
    case 513:
        onReply465or513(l, true);
        break;
    case 433:
    case 432:
    case 437:
        if (status_ == 2) onRefusedNick();
        break;
    case WPing:
        // A prefixed PING: answered with its own token.
        {
            const QByteArray token = pingToken(l, 3);
            WriteServerLine(token.isEmpty() ? QByteArrayLiteral("PONG") : pongLine(token));
        }
        break;
    default:
        if (isUserDetails(branch)) onUserDetails(l, branch);
        break;
    }
}

// --- registration ------------------------------------------------------------------------------------------------

void IRCChat::sendPlainRegistration(bool ansiUserId) {
    if (!password_.isEmpty()) WriteServerLine("PASS " + zz::EncodeForTarget(password_, QByteArrayView()));
    const QByteArray user = ansiUserId ? zz::EncodeForTarget(userId_, QByteArrayView()) : zz::NarrowChars(userId_);
    WriteServerLine("USER " + user + " . . :" + realName_);
    WriteServerLine("NICK " + nickname_);
}

void IRCChat::refuseForMissingNtlm() {
    refuseSignOn(NtlmMissing);
}

void IRCChat::refuseSignOn(const QByteArray& text) {
    QPointer<IRCChat> self(this);
    QByteArray reason = text;
    emit ERROR(reason);
    if (!self) return;
    reportEnd();
    if (!self) return;
    Disconnect();
}

void IRCChat::onReply800(Line& l) {
    // A reply without a usable line length keeps the limit from the connection.
    const QByteArrayView lengthToken = l.view(7);
    const double length = leadingNumber(lengthToken);
    if (!lengthToken.isEmpty() && length >= 1 && length <= 0x7fffffff) S().MaxLineLength = int32_t(std::lround(length));
    const QByteArrayView state = l.view(4);
    if (state == "0" && status_ == 2) {
        WriteServerLine(QByteArrayLiteral("IRCX"));
        return;
    }
    if (state != "1" || status_ != 2 || registrationStarted_) return;
    ircx_ = true;
    registrationStarted_ = true;
    if (!l.view(6).contains(QByteArrayView("NTLM")) || securityPackage_ < 1) {
        if (securityPackage_ == 2)
            refuseForMissingNtlm();
        else
            sendPlainRegistration(true);
        return;
    }
    ntlm_ = std::make_unique<NTLM>();
    ntlmActive_ = true;
    const QString user = userId_ == QLatin1String("VarnelIRC") ? QString() : userId_;
    const QByteArray token = ntlm_->SSPValidateUser(user, domain_, password_);
    sendRaw("AUTH NTLM I :" + token + "\r\n");
}

void IRCChat::onNtlm(Line& l) {
    const QByteArrayView step = l.view(3);
    if (step == "S") {
        QByteArray challenge = l.strippedFrom(4);
        if (ntlm_ && !NTLM::IsWellFormedChallenge(NTLM::DataToArray(challenge))) {
            ReleaseNtlm();
            refuseSignOn(NtlmMalformed);
            return;
        }
        const QByteArray response = ntlm_ ? ntlm_->SecondStage(challenge) : QByteArray();
        if (!response.isEmpty())
            sendRaw("AUTH NTLM S :" + response + "\r\n");
        else
            WriteServerLine(QByteArrayLiteral("AUTH NTLM * :"));
    } else if (step == "*") {
        if (!password_.isEmpty()) WriteServerLine("PASS " + zz::EncodeForTarget(password_, QByteArrayView()));
        WriteServerLine("NICK " + nickname_);
    }
}

void IRCChat::onReply910() {
    if (securityPackage_ == 2) {
        QPointer<IRCChat> self(this);
        reportEnd();
        if (self) Disconnect();
        return;
    }
    sendPlainRegistration(false);
}

void IRCChat::onReply451() {
    if (status_ != 2 || registrationStarted_) return;
    registrationStarted_ = true;
    if (securityPackage_ == 2)
        refuseForMissingNtlm();
    else
        sendPlainRegistration(false);
}

void IRCChat::onReply001(Line& l) {
    resetListState();
    S().PendingTopicCommand.clear();
    S().OwnTopicPending = false;
    status_ = 3;
    timerSignOn_->stop();
    // A welcome that names nobody (no third word, or the text already) leaves the nickname the
    // registration asked for.
    const QByteArray nick = l.token(3);
    if (!nick.isEmpty() && !nick.startsWith(':'))
        myNickname_ = nick;
    else if (!nickname_.isEmpty())
        myNickname_ = nickname_;
    serverName_ = l.prefix();
    probeSentMs_ = -1;
    lastReceivedMs_ = clock_.elapsed();
    timerLiveness_->start(timing().silenceMs);
    emit Registered();
}

void IRCChat::onReply004(Line& l) {
    const QByteArray version = l.token(5);
    if (version.startsWith("VARNELIRC")) {
        S().ServerLevel = 2;
        S().ServerAwayNotify = true;
    } else if (version.startsWith("QUORVEL")) {
        const QByteArray rest = version.mid(7);
        if (rest.size() >= 2 && (rest[0] == '2' || rest[0] == '3') && rest[1] == '.') {
            S().ServerLevel = 2;
            S().ServerAwayNotify = true;
        } else {
            S().ServerLevel = 1;
            S().ServerAwayNotify = false;
        }
    }
}

void IRCChat::onReply465or513(Line& l, bool is513) {
    setManualOffline();
    Disconnect();
    const QString text = zz::DecodeForTarget(zz::RemoveFirstColon(l.from(4)), QByteArrayView());
    QPointer<IRCChat> self(this);
    platform::MsgBox(text, platform::MbCritical, is513 ? QString() : QStringLiteral("Connection Closed"));
    if (self && is513) S().SuppressNextReply = true;
}

void IRCChat::setManualOffline() {
    zz::services::frmMain().setManualOffline(true);
}

// The kit asks only about a certificate it did not accept; the check reads the handshake's errors.
void IRCChat::checkServerCertificate(QString& CertEncoded, QString& CertSubject, QString& CertIssuer, QString&,
                                     bool& Accept) {
    const QList<QSslError> errors = sock_->IPPort() ? sock_->IPPort()->SslErrors() : QList<QSslError>();
    Accept = zz::CheckServerCertificate(CertEncoded, CertSubject, CertIssuer, errors, server_, Accept);
}

void IRCChat::onRefusedNick() {
    Disconnect();
    S().SuppressNextReply = true;
}

// --- generic routing ---------------------------------------------------------------------------------------------

void IRCChat::genericRouting(Line& l, int branch) {
    const QByteArrayView t2 = l.view(2);
    const double n = leadingNumber(t2);
    bool errorMessage = (n > 399 && n < 600) || n > 899;
    if (status_ == 3) {
        QByteArray source = l.prefixAs(serverName_);
        if (isThreeDigits(t2)) {
            QByteArray number = commandText(t2, branch);
            QByteArray forNick = l.tokenAs(3, myNickname_);
            QByteArray value = l.from(4);
            QByteArray raw = l.raw();
            bool suppress = false;
            emit ServerMessage(source, number, forNick, value, errorMessage, raw, suppress);
        } else if (!S().PendingLastSeen.isEmpty() && canAnswerLastSeen(l)) {
            // Taken before the event, so a line that a handler lets in is not a second answer, and a new request
            // the handler makes is kept.
            QByteArray nick = std::exchange(S().PendingLastSeen, QByteArray());
            QByteArray details = l.strippedFrom(4);
            emit LastSeen(nick, details);
        } else {
            QByteArray header = commandText(t2, branch);
            QByteArray forNick = l.tokenAs(3, myNickname_);
            QByteArray value = l.from(4);
            QByteArray raw = l.raw();
            emit OtherMessage(source, header, forNick, value, raw);
        }
        return;
    }
    if (equalsUpper(l.view(1), "NOTICE")) {
        QByteArray header = l.token(2);
        QByteArray message = l.from(3);
        emit ConnectNotice(header, message);
    } else if (equalsUpper(t2, "NOTICE")) {
        QByteArray header = QByteArrayLiteral("NOTE");
        QByteArray message = l.from(4);
        emit ConnectNotice(header, message);
    } else if (isThreeDigits(t2) && t2 != "800" && t2 != "451") {
        QByteArray source = l.prefixAs(serverName_);
        QByteArray number = commandText(t2, branch);
        QByteArray forNick = l.tokenAs(3, myNickname_);
        QByteArray value = l.from(4);
        QByteArray raw = l.raw();
        bool suppress = true;
        emit ServerMessage(source, number, forNick, value, errorMessage, raw, suppress);
    }
}

// A last-seen request is answered by the server itself. PING, ERROR and the server's own command lines keep their
// meaning, and a user's line is never the answer.
bool IRCChat::canAnswerLastSeen(Line& l) {
    if (!l.view(1).startsWith(':')) return false;
    const QByteArray source = l.prefix();
    const bool serverLike =
        source == serverName_ || (!source.contains('!') && !source.contains('/') && source.contains('.'));
    if (!serverLike) return false;
    const QByteArrayView command = l.view(2);
    if (equalsUpper(command, "NOTICE") || equalsUpper(command, "PRIVMSG")) return true;
    return classifyWord(command) == WNone && !equalsUpper(command, "ERROR") && !equalsUpper(command, "WALLOPS") &&
           !equalsUpper(command, "PROP");
}

