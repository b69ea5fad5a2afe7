#pragma once
// A scripted IRC server on 127.0.0.1 for tests: it records every line each client sends, answers by rules
// and by a ready-made script of one of the three server kinds, and lets the test send, drop, refuse or stall.

#include "tests/support/cert.h"
#include "tests/support/linematch.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

namespace zztest {

// The server kinds the client tells apart by the version word of reply 004.
enum class FakeServerKind {
    Plain,     // an IRC server without IRCX: the probe "MODE ISIRCX" gets 451 (or 421)
    VarnelIrc, // an IRCX server whose version word starts with "VARNELIRC"
    Quorvel,   // an IRCX server whose version word starts with "QUORVEL"
};

// What the built-in script does. The defaults give a server that registers any client.
struct FakeScript {
    FakeServerKind kind = FakeServerKind::Plain;
    QByteArray version;               // version word of 004; empty: "fakeircd-1.0", "VARNELIRC1.2" or "QUORVEL2.6"
    QByteArray packages = "ANON";     // IRCX: the security package list of reply 800, e.g. "NTLM,ANON"
    QByteArray maxLineLength = "512"; // IRCX: token 7 of reply 800; empty: the token is left out
    bool ircxAtOnce = false;          // IRCX: answer the probe with state 1 at once (no "IRCX" needed)
    QByteArray probeReply = "451";    // plain: "451" or "421" for "MODE ISIRCX"
    QByteArray password;              // when set, PASS must give it, else 464 and the connection is closed
    QByteArray network = "FakeNet";   // NETWORK= of 005
    bool motd = true;                 // send 375/372/376 after 005 (else 422)
    bool keepsLists = false;          // IRCX: answer ACCESS and PROP from the lists it keeps (see accessList)
};

FakeScript plainScript();
FakeScript varnelIrcScript(const QByteArray& version = "VARNELIRC1.2");
FakeScript quorvelScript(const QByteArray& version = "QUORVEL2.6");

class FakeIrcServer : public QObject {
    Q_OBJECT
public:
    enum class AcceptMode {
        Serve, // read lines and answer
        Close, // accept, then close at once
        Stall, // accept and hold the connection, but never read, answer or start TLS
    };

    // A rule: when a client line matches, these lines go back to that client (CR LF added). In a reply,
    // {nick} is the client's nickname ("*" before NICK), {user} its user name, {server} the server name,
    // {line} the matched line and {0}..{9} the groups of a regex match.
    struct Rule {
        LineMatch when = exact(QByteArray());
        QList<QByteArray> reply;
        int times = -1;          // how often it fires; -1: always
        bool closeAfter = false; // close the client's connection after the reply
        int delayMs = 0;         // send the reply after this delay
    };

    // Gets every line before rules and script; returns true when it answered the line itself.
    using Handler = std::function<bool(FakeIrcServer& server, int client, const QByteArray& line)>;

    explicit FakeIrcServer(QObject* parent = nullptr);
    ~FakeIrcServer() override;

    // Listens on a free port of 127.0.0.1. For TLS a certificate for 127.0.0.1 is made when none is given.
    bool listen();
    bool listenTls(const CertPair& cert = {});
    // Stops listening: later connection attempts are refused. Connected clients stay.
    void stopListening();
    quint16 port() const { return port_; }
    bool isTls() const { return tls_; }
    const CertPair& certificate() const { return cert_; }
    // Ask TLS clients for a certificate (not verified); see peerCertificate().
    void setRequestClientCertificate(bool on) { requestClientCert_ = on; }

    QByteArray serverName() const { return serverName_; }
    void setServerName(const QByteArray& name) { serverName_ = name; }
    void setAcceptMode(AcceptMode mode) { acceptMode_ = mode; }
    // Uses a built-in script for lines that no handler or rule answered.
    void useScript(const FakeScript& script);
    void clearScript() { script_.reset(); }

    int addRule(const Rule& rule);
    int addRule(const LineMatch& when, const QList<QByteArray>& reply, int times = -1);
    void removeRule(int id);
    void clearRules() { rules_.clear(); }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // Clients are numbered from 0 in the order they connected.
    int clientCount() const { return int(clients_.size()); }
    bool waitForClient(int count = 1, int timeoutMs = 5000);
    bool isConnected(int client = 0) const;
    bool waitForDisconnect(int client = 0, int timeoutMs = 5000);
    QSslCertificate peerCertificate(int client = 0) const;

    // What the client sent: lines split at LF with a CR before it removed (an unfinished last line is added
    // when the client goes), and the raw bytes.
    QList<QByteArray> received(int client = 0) const;
    QByteArray receivedBytes(int client = 0) const;
    LineLog& log(int client = 0);

    // Waits for a line from the client's cursor on (see LineLog); bounded by timeoutMs.
    std::optional<QByteArray> waitForLine(int client, const LineMatch& m, int timeoutMs = 5000);
    ::testing::AssertionResult expectLine(int client, const LineMatch& m, int timeoutMs = 5000,
                                          QByteArray* matched = nullptr);
    // Succeeds when no matching line arrives (from the cursor on) within ms.
    ::testing::AssertionResult expectNoLine(int client, const LineMatch& m, int ms = 300);
    bool hasLine(int client, const LineMatch& m) const;

    void send(int client, const QByteArray& line); // CR LF added
    void sendLines(int client, const QList<QByteArray>& lines);
    void sendRaw(int client, const QByteArray& bytes);
    // Bytes written to the client that the socket has not sent yet (to stream much without holding it all).
    qint64 bytesToWrite(int client) const;
    void broadcast(const QByteArray& line); // to every connected client
    void dropClient(int client);            // abort: no more bytes either way
    void closeClient(int client);           // send what is queued, then close

    // State kept by the script (also usable from a handler).
    QByteArray nick(int client = 0) const;
    QByteArray user(int client = 0) const;
    bool isRegistered(int client = 0) const;
    bool isIrcx(int client = 0) const;
    // For a handler that authenticated the client itself (the AUTH path sends NICK without USER).
    void setAuthenticated(int client, bool on = true);
    // Sends the welcome burst (001 to 005 and the MOTD) and marks the client registered.
    void completeRegistration(int client);
    QByteArray hostmask(int client) const; // nick!user@127.0.0.1

signals:
    void clientConnected(int client);
    void lineReceived(int client, const QByteArray& line);
    void clientDisconnected(int client);

private:
    struct Client;
    class Listener;
    friend class Listener;
    void accept(qintptr descriptor);
    void onReadyRead(int id);
    void onDisconnected(int id);
    void processLine(int id, const QByteArray& line);
    bool applyRules(int id, const QByteArray& line);
    void runScript(int id, const QByteArray& line);
    void tryRegister(int id);
    void leaveAll(int id, const QByteArray& quitLine);
    QByteArray expand(const QByteArray& tmpl, int id, const QByteArray& line, const QList<QByteArray>& groups) const;
    QByteArray reply(const QByteArray& numeric, int id, const QByteArray& rest) const;
    Client* client(int id) const;

    std::unique_ptr<Listener> listener_;
    quint16 port_ = 0;
    bool tls_ = false;
    bool requestClientCert_ = false;
    CertPair cert_;
    QByteArray serverName_ = "irc.fake.test";
    AcceptMode acceptMode_ = AcceptMode::Serve;
    std::optional<FakeScript> script_;
    QMap<int, Rule> rules_;
    int nextRule_ = 1;
    Handler handler_;
    std::vector<std::unique_ptr<Client>> clients_;
    QMap<QByteArray, QList<int>> channels_; // lower-cased name -> members in join order
    QMap<QByteArray, QByteArray> channelNames_;

public:
    // An IRCX script with keepsLists keeps access lists and channel properties: ACCESS LIST/ADD/DELETE/CLEAR answer
    // with 803-805 (801, 802, 820; 914 for a duplicate, 915 for a missing entry, 903 for an unknown
    // level), PROP with 818 and 819 (924 for a property asked by name that is not set).
    struct AccessRow {
        QByteArray level, mask, reason, setBy;
        int minutes = 0;
    };
    QList<AccessRow>& accessList(const QByteArray& object) { return access_[object.toLower()]; }
    // Properties in the order they were first set; an empty value removes one.
    void setChannelProperty(const QByteArray& channel, const QByteArray& name, const QByteArray& value);
    QByteArray channelProperty(const QByteArray& channel, const QByteArray& name) const;

private:
    void scriptAccess(int id, const QList<QByteArray>& params);
    void scriptProp(int id, const QList<QByteArray>& params);
    QMap<QByteArray, QList<AccessRow>> access_;
    QMap<QByteArray, QList<QPair<QByteArray, QByteArray>>> props_;
};

} // namespace zztest
