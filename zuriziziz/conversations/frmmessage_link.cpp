// The conversation window's direct chat link: offering one from a server slot, accepting one from a
// client slot, the TLS peer check and its lines, reading the link's lines, the failure timer with
// its one retry at the contact's alternate offer, and giving the slot back.
//
// Every transcript line pumps events, so the link's state is set before a line is written and the
// window is checked after it.
#include "kit/ipdaemons.h"
#include "kit/ipports.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/contactmodel.h"
#include "zuriziziz/conversations/frmmessage.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/dccoffers.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

using namespace zz;

namespace {

// One minute in milliseconds: how long an offer or a retried connect may wait before LinkFailed
// runs. The socket events restart the same timer with much shorter waits.
constexpr int kFailedMs = 60000;

// The whole number that the text begins with (a leading "+" skipped), as the offer's port.
int offerPort(const QString& port) {
    // Reading stops at the first character that is neither a digit nor the first point: "+6667 x"
    // gives 6667, and "5000.7" is rounded to 5001.
    QString digits;
    for (QChar c : port.startsWith(u'+') ? port.mid(1) : port) {
        if (!c.isDigit() && !(c == u'.' && !digits.contains(u'.'))) break;
        digits += c;
    }
    const double v = digits.toDouble();
    // 0 stands for no usable port, and SecureChat refuses the offer on it.
    return v > 0 && v < 65536 ? int(std::nearbyint(v)) : 0;
}

} // namespace

// Callers pass the text with its colour number in front ("4DCC Chat..."), which lands right behind
// the colour code added here. The write may end the window, so a caller that goes on afterwards
// must hold a QPointer and test it.
void frmMessage::linkStatus(const char* line) {
    if (!loaded_) Load();
    IRCHistory_->Text(QStringLiteral("\x02\x03") + QString::fromLatin1(line));
}

QString frmMessage::GetNValue(const QString& Text, const QString& Name) {
    const qsizetype at = Text.indexOf(Name);
    if (at < 0) return QString();
    return NextToken(Text.mid(at + Name.size()), 1);
}

void frmMessage::ShowBuzz(const QString& StatusText, bool Confirmed, const QString& CertificateSubject) {
    (void)CertificateSubject;
    // The colon keeps the two searches apart: "Cipher:" does not match inside "Cipher strength:".
    // From "Cipher: AES Cipher strength: 256" the line ends " using AES 256bit encryption."; if
    // either word is missing it ends with a plain full stop.
    const QString cipher = GetNValue(StatusText, QStringLiteral("Cipher:"));
    const QString strength = GetNValue(StatusText, QStringLiteral("Cipher strength:"));
    const QString ending = !cipher.isEmpty() && !strength.isEmpty()
                               ? QStringLiteral(" using ") + cipher + u' ' + strength + QStringLiteral("bit encryption.")
                               : QStringLiteral(".");
    const QPointer<frmMessage> self(this);
    if (!loaded_) Load();
    // The literal is split after \x03 because a hex escape takes in every hex digit that follows,
    // so a 7 in the same literal would become part of the code.
    IRCHistory_->Text(QStringLiteral("\x02\x03"
                                     "7Connection SSL secured") +
                      ending);
    if (!self || Confirmed) return;
    linkStatus("4WARNING: The name given on the certificate does not match the Nickname or IPAddress of the client.");
}

// --- offering and accepting ---

bool frmMessage::startOver() {
    const QPointer<frmMessage> self(this);
    // A running timer means an attempt is still pending, so it is ended through LinkFailed like a
    // live link and gets its own line. That line may close the window, hence the check before any
    // member is touched again.
    if (TimerFailed->isActive() || LinkConnected) {
        LinkFailed();
        if (!self) return false;
    } else {
        ReleaseDirectLink();
    }
    // A retry the old attempt may have started is not carried into the new one.
    releaseAllSlots();
    // The peer's name, status text and match result belong to one handshake; left over, they would
    // be reported for the next link by ShowBuzz.
    LinkConfirmed = false;
    PeerCertSubject.clear();
    TlsStatusText.clear();
    return true;
}

void frmMessage::attemptFailed(const char* line) {
    // The slot goes back and the flash is asked for before the line is written, since the window
    // may not outlive the write.
    ReleaseDirectLink();
    FlashPending = true;
    linkStatus(line);
}

void frmMessage::RequestSecureConnection(bool SSL) {
    const QPointer<frmMessage> self(this);
    frmMain* m = MainForm();
    auto failed = [this] { attemptFailed("4DCC Chat failed to send request."); };
    if (!m || !TheContact || GetDccAddress().isEmpty()) {
        failed();
        return;
    }
    if (!startOver()) return;
    // Set before a slot is taken, because ReleaseDirectLink gives back only the side this flag
    // names; a failure further down then frees the server slot.
    LinkIsServer = true;
    const QString nick = TheContact->Nickname();
    ServerSlot = m->GetNextFreeServer(nick);
    ServerSocket = m->dccServer(ServerSlot);
    if (!ServerSocket) {
        failed();
        return;
    }
    // A DCCPort of 0 leaves the socket's own port setting alone. The port offered is read back
    // from the socket later, so it is the one really in use.
    if (AppSettings.DCCPort != 0) ServerSocket->setLocalPort(AppSettings.DCCPort);
    if (SSL) {
        ServerSocket->setSSLStartMode(kit::IPDaemonS::SslAutomatic);
        ServerSocket->Config(QStringLiteral("SSLCipherStrength=128"));
        ServerSocket->setSSLCertStoreType(0);
        m->RequestServerCert(ServerSlot);
    } else {
        ServerSocket->setSSLStartMode(kit::IPDaemonS::SslNone);
        ServerSocket->setListening(true);
    }
    // The TLS branch never starts listening itself, so this also tests what RequestServerCert left
    // behind. The socket pointer is tested again because that call may have released it.
    if (!ServerSocket || !ServerSocket->Listening() || ServerSocket->LocalPort() == 0) {
        failed();
        return;
    }
    // The "+" in front of the port marks a TLS offer, as "+5000" against "5000"; SecureChat reads
    // the same mark on the accepting side.
    const QByteArray port = (SSL ? QByteArray("+") : QByteArray()) + QByteArray::number(ServerSocket->LocalPort());
    if (!SendDccOfferPair(NarrowChars(nick), "DCC CHAT chat ", port)) {
        if (self) failed();
        return;
    }
    if (!self) return;
    // Started before the line is written: events pumped by the write may already bring the
    // connection up, and linkUp must find the timer running to stop it.
    TimerFailed->start(kFailedMs);
    linkStatus("4Waiting for acknowledgement...");
}

void frmMessage::SecureChat(const QString& IPAddress, const QString& Port) {
    const QPointer<frmMessage> self(this);
    frmMain* m = MainForm();
    auto failed = [this] { attemptFailed("4DCC Chat failed to accept request."); };
    if (!m || !TheContact) {
        failed();
        return;
    }
    if (!startOver()) return;
    LinkIsServer = false;
    ClientSlot = m->GetNextFreeClient(TheContact->Nickname());
    ClientSocket = m->dccClient(ClientSlot);
    const std::optional<QString> host = OfferAddress(IPAddress);
    const int port = offerPort(Port);
    // The tests run left to right, so the address is only read once it is known to be there, and
    // the port is set only after the host was accepted.
    if (!ClientSocket || !host || port == 0 || !ClientSocket->setRemoteHost(*host) ||
        !ClientSocket->setRemotePort(port)) {
        failed();
        return;
    }
    linkStatus("4Acknowledging chat request...");
    // Writing the line pumps events, so both the window and the socket may be gone by now.
    if (!self || !ClientSocket) return;
    if (Port.startsWith(u'+')) {
        ClientSocket->setSSLStartMode(kit::IPPortS::SslAutomatic);
        ClientSocket->Config(QStringLiteral("SSLCipherStrength=128"));
        ClientSocket->setSSLCertStoreType(0);
        m->RequestClientCert(ClientSlot);
    } else {
        ClientSocket->setSSLStartMode(kit::IPPortS::SslNone);
        ClientSocket->setConnected(true);
    }
    // A connect the socket refused at once raises no event: it fails here.
    if (ClientSocket && ClientSocket->LastErrorCode() != 0) failed();
}

// --- the sockets' events ---

void frmMessage::linkUp(bool secure) {
    const QPointer<frmMessage> self(this);
    // All link state is settled before the first line, because handlers running inside that write
    // read it.
    LinkJustClosed = false;
    TimerFailed->stop();
    LinkConnected = true;
    LinkIconCount = 6;
    LinkSecure = secure;
    Layout();
    linkStatus("4DCC Chat connection established.");
    if (!self) return;
    if (LinkIsServer) {
        // An offer is open to whoever reaches the port first: say who did.
        const QByteArray line = "4DCC Chat connection from " + linkPeerAddress().toLatin1() + '.';
        linkStatus(line.constData());
        if (!self) return;
    }
    // LinkConnected is tested again since the link may have dropped while the lines above were
    // written; a closed link must not be announced as secured.
    if (LinkSecure && LinkConnected) ShowBuzz(TlsStatusText, LinkConfirmed, PeerCertSubject);
}

// LinkConnected stays as it is here. When the timer fires after 100 ms, LinkFailed uses it to tell
// a link that was up, which gets the closing line, from an attempt that never connected, which may
// be retried.
void frmMessage::linkDown() {
    LinkJustClosed = true;
    LinkIconCount = 9;
    Layout();
    TimerFailed->stop();
    TimerFailed->start(100);
}

QString frmMessage::linkPeerAddress() const {
    if (LinkIsServer) return ServerSocket ? ServerSocket->RemoteHost(1) : QString();
    return ClientSocket ? ClientSocket->RemoteHost() : QString();
}

void frmMessage::dccClient_Connected(int StatusCode, const QString& Description) {
    (void)Description;
    // Client events that arrive after the window has turned to offering are ignored, so they
    // cannot disturb the server side.
    if (LinkIsServer) return;
    if (StatusCode != 0) {
        // The failure is handled just after the event has returned.
        TimerFailed->stop();
        TimerFailed->start(10);
        return;
    }
    linkUp(ClientSocket && ClientSocket->SSLStartMode() != kit::IPPortS::SslNone);
}

void frmMessage::dccServer_Connected(int ConnectionId, int StatusCode, const QString& Description) {
    (void)Description;
    if (!LinkIsServer || !ServerSocket) return;
    if (ConnectionId != 1) {
        // Only the first connector gets the link; a later one is closed, and its failure is its own.
        if (StatusCode == 0) ServerSocket->Disconnect(ConnectionId);
        return;
    }
    if (StatusCode != 0) {
        LinkFailed();
        return;
    }
    // One offer serves one connection, so the port stops listening as soon as the first connector
    // is in.
    ServerSocket->setListening(false);
    linkUp(ServerSocket->SSLStartMode() != kit::IPDaemonS::SslNone);
}

void frmMessage::dccClient_Disconnected(int StatusCode, const QString& Description) {
    (void)StatusCode, (void)Description;
    if (!LinkIsServer) linkDown();
}

void frmMessage::dccServer_Disconnected(int ConnectionId, int StatusCode, const QString& Description) {
    (void)StatusCode, (void)Description;
    if (LinkIsServer && ConnectionId == 1) linkDown();
}

void frmMessage::dccClient_SSLServerAuthentication(const QByteArray& CertEncoded, const QString& CertSubject,
                                                   const QString& CertIssuer, const QString& Status, bool& Accept) {
    (void)CertEncoded, (void)CertIssuer, (void)Status;
    Accept = true;
    PeerCertSubject = CertSubject;
    const QString nick = TheContact ? TheContact->Nickname() : QString();
    // The whole subject must equal "CN=" plus the nickname or the remote host, case included. For
    // the nickname Ann, "CN=Ann" matches but "CN=Ann, O=Club" does not. The result only decides
    // whether ShowBuzz adds its warning.
    LinkConfirmed = (!nick.isEmpty() && CertSubject == QStringLiteral("CN=") + nick) ||
                    (ClientSocket && CertSubject == QStringLiteral("CN=") + ClientSocket->RemoteHost());
}

void frmMessage::dccServer_SSLClientAuthentication(int ConnectionId, const QByteArray& CertEncoded,
                                                   const QString& CertSubject, const QString& CertIssuer,
                                                   const QString& Status, bool& Accept) {
    (void)CertEncoded, (void)CertIssuer, (void)Status;
    Accept = true;
    // Connections other than the first never become the link, so their certificates must not
    // replace the peer's subject or match result.
    if (ConnectionId != 1) return;
    PeerCertSubject = CertSubject;
    const QString nick = TheContact ? TheContact->Nickname() : QString();
    LinkConfirmed = (!nick.isEmpty() && CertSubject == QStringLiteral("CN=") + nick) ||
                    (ServerSocket && CertSubject == QStringLiteral("CN=") + ServerSocket->RemoteHost(1));
}

void frmMessage::dccClient_SSLStatus(const QString& Message) {
    // Only the latest status text is kept; linkUp hands it to ShowBuzz, which picks the cipher out
    // of it.
    TlsStatusText = Message;
}

void frmMessage::dccServer_SSLStatus(int ConnectionId, const QString& Message) {
    if (ConnectionId == 1) TlsStatusText = Message;
}

// --- the link's lines ---

void frmMessage::dccServer_DataIn(int ConnectionId, const QByteArray& Text, bool EOL) {
    if (ConnectionId == 1) dccClient_DataIn(Text, EOL);
}

void frmMessage::dccClient_DataIn(const QByteArray& Text, bool EOL) {
    (void)EOL;
    takeLinkBytes(Text);
    showLinkLines();
}

// Lines end at CR or LF; empty ones are skipped. A line longer than MaxLinkLine is cut there, an
// empty entry after it asks for the notice, and the rest up to its end is dropped.
void frmMessage::takeLinkBytes(const QByteArray& Text) {
    const char* p = Text.constData();
    const qsizetype n = Text.size();
    qsizetype start = 0;
    auto take = [this](const QByteArray& line) {
        // A line of exactly MaxLinkLine bytes passes whole. Empty lines are never queued as such,
        // so an empty entry can only mean the cut notice.
        if (line.size() > MaxLinkLine) {
            linkLines_ << line.left(MaxLinkLine) << QByteArray();
        } else if (!line.isEmpty()) {
            linkLines_ << line;
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != '\r' && p[i] != '\n') continue;
        // The line end that closes an overlong line only ends the dropping; the bytes before it
        // are not queued.
        if (linkDiscarding_) {
            linkDiscarding_ = false;
        } else {
            // The buffer holds what earlier blocks left unfinished. With "he" buffered, the block
            // "llo\r\nyo" queues "hello", skips the empty line between CR and LF, and leaves "yo"
            // buffered.
            LinkBuffer.append(p + start, i - start);
            take(LinkBuffer);
        }
        LinkBuffer.clear();
        start = i + 1;
    }
    if (linkDiscarding_) return;
    LinkBuffer.append(p + start, n - start);
    // An unfinished line is cut as soon as it passes the limit instead of waiting for its end, so
    // the buffer never holds more than MaxLinkLine bytes between blocks.
    if (LinkBuffer.size() > MaxLinkLine) {
        take(LinkBuffer);
        LinkBuffer.clear();
        linkDiscarding_ = true;
    }
}

void frmMessage::showLinkLines() {
    // A nested call, made by an event during a write, leaves its lines queued for the outer loop,
    // which keeps them in order.
    if (showingLinkLines_) return;
    showingLinkLines_ = true;
    const QPointer<frmMessage> self(this);
    while (!linkLines_.isEmpty()) {
        const QByteArray line = linkLines_.takeFirst();
        if (line.isEmpty()) {
            linkStatus("4A line of more than 64 KiB was cut there; the rest of it was dropped.");
            // The flag is not reset on this path: it went with the window.
            if (!self) return;
            continue;
        }
        const QString nick = TheContact ? TheContact->Nickname() : QString();
        TextToDisplay(nick, WidenBytes(AppSettings.DisableFormat ? StripFormatCodes(line) : line), false, false,
                      false);
        if (!self) return;
        // The contact is tested again, as it may have been cleared while the line was shown. The
        // nickname was copied before the write for the same reason.
        if (!isVisible() && TheContact) TheContact->AddEvent(nick + QStringLiteral(" PRIVMSG :"), false);
        if (!self) return;
    }
    showingLinkLines_ = false;
}

bool frmMessage::WriteLink(const QByteArray& Bytes) {
    if (!LinkConnected) return false;
    // The server side always writes to connection 1, the only one taken as the link.
    if (LinkIsServer) return ServerSocket && ServerSocket->setDataToSendB(1, Bytes);
    return ClientSocket && ClientSocket->setDataToSendB(Bytes);
}

// --- the failure timer and the slots ---

void frmMessage::LinkFailed() {
    const QPointer<frmMessage> self(this);
    TimerFailed->stop();
    // The events start the timer with 10 or 100 ms, and start(ms) also changes the interval, so
    // the full wait is put back.
    TimerFailed->setInterval(kFailedMs);
    if (LinkConnected) {
        // The slot is released before LinkIsServer is cleared; the other way round a server slot
        // would be missed.
        ReleaseDirectLink();
        LinkIsServer = LinkSecure = LinkConnected = false;
        LinkJustClosed = true;
        LinkIconCount = 9;
        Layout();
        linkStatus("4DCC Chat connection closed.");
        return;
    }
    ProgramState& st = State();
    const QString nick = TheContact ? TheContact->Nickname() : QString();
    // One retry at the contact's other address; an offer of ours has no client socket to retry with.
    if (!LinkIsServer && ClientSocket && !st.ChatAltReply.isEmpty() && !nick.isEmpty() &&
        WidenBytes(NextToken(st.ChatAltReply, 1)) == nick) {
        const std::optional<QString> host = OfferAddress(WidenBytes(NextToken(st.ChatAltReply, 3)));
        // Cleared before the attempt, so a second failure finds no alternate and ends in the
        // failed line.
        st.ChatAltReply.clear();
        ClientSocket->setConnected(false);
        // Only the host changes; the port and TLS mode set by SecureChat carry over. If the
        // connect is refused, control falls through to the release below.
        if (host && ClientSocket->setRemoteHost(*host) && ClientSocket->setConnected(true)) {
            TimerFailed->start(kFailedMs);
            return;
        }
    }
    ReleaseDirectLink();
    LinkIsServer = LinkSecure = LinkConnected = false;
    Layout();
    linkStatus("4DCC Chat connection failed.");
}

void frmMessage::ReleaseDirectLink() {
    frmMain* m = MainForm();
    if (LinkIsServer) {
        if (ServerSlot > 0) {
            // The pointer is cleared before the kill, so an event raised from within that call
            // finds no socket. Slot 0 means none is held, which makes a second release harmless.
            ServerSocket = nullptr;
            if (m) m->KillServer(ServerSlot);
            ServerSlot = 0;
        }
    } else if (ClientSlot > 0) {
        ClientSocket = nullptr;
        if (m) m->KillClient(ClientSlot);
        ClientSlot = 0;
    }
    // A half-received line is dropped with the link, but complete lines waiting in linkLines_ stay
    // and are still shown.
    LinkBuffer.clear();
    linkDiscarding_ = false;
}

void frmMessage::releaseAllSlots() {
    // ReleaseDirectLink works on one side at a time, so the flag is turned to each in turn and
    // then put back.
    const bool server = LinkIsServer;
    LinkIsServer = true;
    ReleaseDirectLink();
    LinkIsServer = false;
    ReleaseDirectLink();
    LinkIsServer = server;
}
