// The main window's pools of direct-chat sockets: slots lent to conversation windows by number,
// the self-made certificate named after the own nickname, and the routing of every slot event to
// the window of the contact that owns the slot.
#include "kit/certmgr.h"
#include "kit/ipdaemons.h"
#include "kit/ipports.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmmessage.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

// Lends out numbered sockets for direct chats and passes their events to the conversation window
// of the contact who owns the number. GetNextFreeServer and GetNextFreeClient create and wire a
// socket, RequestServerCert and RequestClientCert give it a certificate and then open it, and
// KillServer and KillClient take it away. SlotOwners links the two sides: each event looks up the
// owner there by a key such as "s3", so an event without an owner or window is dropped.
QString serverKey(int32_t n) {
    return QStringLiteral("s") + QString::number(n);
}

// Both pools count on their own and share SlotOwners, so the letter keeps server 3 ("s3") and
// client 3 ("c3") apart.
QString clientKey(int32_t n) {
    return QStringLiteral("c") + QString::number(n);
}

} // namespace

// Looked up anew for each event instead of keeping a window pointer, which could outlive its
// window. Gives null for a killed slot or a contact without a conversation window.
frmMessage* frmMain::slotWindow(const QString& key) const {
    const auto it = SlotOwners.constFind(key);
    if (it == SlotOwners.cend() || !BuddyList) return nullptr;
    return dynamic_cast<frmMessage*>(BuddyList->GetBox(*it));
}

// Null for a number that was never given out or has been killed.
kit::IPDaemonS* frmMain::dccServer(int32_t Index) const {
    return dccServers_.value(Index);
}

kit::IPPortS* frmMain::dccClient(int32_t Index) const {
    return dccClients_.value(Index);
}

// Creates a listening socket for the contact and returns its number, which is never 0 at the start
// since the counter is raised first. It does not listen until RequestServerCert.
int32_t frmMain::GetNextFreeServer(const QString& Nickname) {
    // 32-bit: a long run never comes back to a number in use.
    const int32_t n = ++ServerSlotCounter;
    SlotOwners.insert(serverKey(n), Nickname);
    auto* s = new kit::IPDaemonS(this);
    // Port 0 lets the system choose a free one.
    s->setLocalPort(0);
    s->setSSLAuthenticateClients(true);
    s->setSSLCertStore(QStringLiteral("MY"));
    s->setSSLCertStoreType(0);
    s->setSSLStartMode(kit::IPDaemonS::SslAutomatic);
    dccServers_.insert(n, s);
    const QString key = serverKey(n);
    connect(s, &kit::IPDaemonS::Connected, this, [this, key](int id, int code, const QString& text) {
        if (frmMessage* w = slotWindow(key)) w->dccServer_Connected(id, code, text);
    });
    // The text is read from the socket, not from the signal's bytes. Holding the bare pointer
    // works because the handler runs only when that same socket signals.
    connect(s, &kit::IPDaemonS::DataIn, this, [this, key, s](int id, const QByteArray&, bool eol) {
        if (frmMessage* w = slotWindow(key)) w->dccServer_DataIn(id, s->DataInTextB(), eol);
    });
    connect(s, &kit::IPDaemonS::Disconnected, this, [this, key](int id, int code, const QString& text) {
        if (frmMessage* w = slotWindow(key)) w->dccServer_Disconnected(id, code, text);
    });
    connect(s, &kit::IPDaemonS::SSLClientAuthentication, this,
            [this, key](int id, const QByteArray& cert, const QString& subject, const QString& issuer,
                        const QString& status, bool& accept) {
                // accept is a reference, so the window's answer is in place when the handler
                // returns. Without a window the value stays as the socket set it.
                if (frmMessage* w = slotWindow(key))
                    w->dccServer_SSLClientAuthentication(id, cert, subject, issuer, status, accept);
            });
    connect(s, &kit::IPDaemonS::SSLStatus, this, [this, key](int id, const QString& message) {
        if (frmMessage* w = slotWindow(key)) w->dccServer_SSLStatus(id, message);
    });
    return n;
}

// The counterpart for outgoing connections, with its own counter. The socket stays closed until
// RequestClientCert; the caller can set it up in between.
int32_t frmMain::GetNextFreeClient(const QString& Nickname) {
    const int32_t n = ++ClientSlotCounter;
    SlotOwners.insert(clientKey(n), Nickname);
    auto* c = new kit::IPPortS(this);
    c->setEOL(QByteArray());
    c->setFirewallType(kit::IPPortS::FirewallNone);
    c->setLocalPort(0);
    c->setSSLCertStore(QStringLiteral("MY"));
    c->setSSLCertStoreType(0);
    c->setSSLStartMode(kit::IPPortS::SslAutomatic);
    dccClients_.insert(n, c);
    const QString key = clientKey(n);
    connect(c, qOverload<int, const QString&>(&kit::IPPortS::Connected), this,
            [this, key](int code, const QString& text) {
                if (frmMessage* w = slotWindow(key)) w->dccClient_Connected(code, text);
            });
    connect(c, &kit::IPPortS::DataIn, this, [this, key, c](const QByteArray&, bool eol) {
        if (frmMessage* w = slotWindow(key)) w->dccClient_DataIn(c->DataInTextB(), eol);
    });
    connect(c, &kit::IPPortS::Disconnected, this, [this, key](int code, const QString& text) {
        if (frmMessage* w = slotWindow(key)) w->dccClient_Disconnected(code, text);
    });
    connect(c, &kit::IPPortS::SSLServerAuthentication, this,
            [this, key](const QByteArray& cert, const QString& subject, const QString& issuer, const QString& status,
                        bool& accept) {
                if (frmMessage* w = slotWindow(key))
                    w->dccClient_SSLServerAuthentication(cert, subject, issuer, status, accept);
            });
    connect(c, &kit::IPPortS::SSLStatus, this, [this, key](const QString& message) {
        if (frmMessage* w = slotWindow(key)) w->dccClient_SSLStatus(message);
    });
    return n;
}

// The order matters: the certificate must exist before the socket is pointed at its subject, and
// the subject must be set before listening starts. The nickname "anna" gives "CN=anna".
void frmMain::RequestServerCert(int32_t Index) {
    const QString subject = QStringLiteral("CN=") + zz::WidenBytes(chat_->MyNickname());
    FindOrCreateCertificate(subject);
    kit::IPDaemonS* s = dccServer(Index);
    if (!s) return;
    s->setSSLCertSubject(subject);
    s->setListening(true);
}

void frmMain::RequestClientCert(int32_t Index) {
    const QString subject = QStringLiteral("CN=") + zz::WidenBytes(chat_->MyNickname());
    FindOrCreateCertificate(subject);
    kit::IPPortS* c = dccClient(Index);
    // An unknown number ends here, after the certificate has been found or made.
    if (!c) return;
    c->setSSLCertSubject(subject);
    c->setConnected(true);
}

void frmMain::KillServer(int32_t Index) {
    // The owner goes first, so events raised by the closing below no longer reach the window.
    SlotOwners.remove(serverKey(Index));
    // Taking the socket out of the pool makes a second call for the same number do nothing.
    if (QPointer<kit::IPDaemonS> s = dccServers_.take(Index)) {
        s->setListening(false);
        s->Disconnect(1);
        // Deleted later: this may run inside one of the socket's own events.
        s->deleteLater();
    }
}

void frmMain::KillClient(int32_t Index) {
    SlotOwners.remove(clientKey(Index));
    if (QPointer<kit::IPPortS> c = dccClients_.take(Index)) {
        c->setConnected(false);
        // Deferred for the same reason as in KillServer.
        c->deleteLater();
    }
}

// WantedCertSubject doubles as the search result: it is set before the listing, and the handler
// clears it when a certificate with that subject and a usable key turns up.
void frmMain::FindOrCreateCertificate(const QString& Subject) {
    // Created and connected once, as a new connection on each call would run the handler several
    // times over.
    if (!CertMgr) {
        CertMgr = new kit::CertMgr(this);
        connect(CertMgr, &kit::CertMgr::CertList, this,
                [this](const QByteArray&, const QString& subject, const QString&, const QString&, bool hasKey) {
                    // A certificate whose key cannot be used could never be presented.
                    if (hasKey && subject == WantedCertSubject) WantedCertSubject.clear();
                });
    }
    WantedCertSubject = Subject;
    CertMgr->setCertStoreType(0);
    CertMgr->ListStoreCertificates();
    // Empty means the listing found a match, so no second certificate is made. This relies on the
    // handler having run by the time the listing returns.
    if (WantedCertSubject.isEmpty()) return;
    // A random whole number from 0 to 999999 serves as the serial.
    const double serial = std::nearbyint(QRandomGenerator::global()->generateDouble() * 999999);
    CertMgr->CreateCertificate(Subject, qint64(serial));
}
