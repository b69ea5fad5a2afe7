/*
 * Runs an IRC server inside the test process, on a loopback port, that records what each client
 * sends and answers as the test asks. Each accepted socket becomes an entry in clients_, and its
 * index there is the id that the other calls take. Incoming bytes go from onReadyRead to
 * processLine, which logs each line and offers it to the test's handler, then to the rules, then
 * to the built-in script; the first of these to take the line ends the chain. Call listen or
 * listenTls before clients connect; without a script, only the handler and the rules answer.
 */
#include "tests/support/fakeircserver.h"

#include "tests/support/testenv.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QTimer>

namespace zztest {

namespace {

struct IrcMessage {
    QByteArray command; // upper-cased
    QList<QByteArray> params;
};

// Skips an optional leading prefix, then splits at blanks until a parameter starts with a colon,
// which takes the rest of the line. ":x privmsg #a :hi there" gives command PRIVMSG and params
// "#a" and "hi there". A blank line gives an empty command, which runScript drops.
IrcMessage parseIrc(const QByteArray& line) {
    IrcMessage m;
    qsizetype i = 0;
    const qsizetype n = line.size();
    auto skipBlanks = [&] {
        while (i < n && line[i] == ' ')
            ++i;
    };
    skipBlanks();
    if (i < n && line[i] == ':') {
        while (i < n && line[i] != ' ')
            ++i;
        skipBlanks();
    }
    bool first = true;
    while (i < n) {
        // The colon counts only after the command word. A lone colon at the end still adds one
        // empty parameter, so "AWAY :" has one parameter and "AWAY" has none.
        if (!first && line[i] == ':') {
            m.params.append(line.mid(i + 1));
            break;
        }
        const qsizetype start = i;
        while (i < n && line[i] != ' ')
            ++i;
        const QByteArray word = line.mid(start, i - start);
        if (first)
            m.command = word.toUpper();
        else
            m.params.append(word);
        first = false;
        skipBlanks();
    }
    return m;
}

bool isChannelName(const QByteArray& s) {
    return !s.isEmpty() && (s[0] == '#' || s[0] == '&' || s[0] == '%' || s[0] == '+');
}

} // namespace

FakeScript plainScript() {
    return FakeScript{};
}

// An empty version is allowed here: completeRegistration then picks a default for the server kind.
FakeScript varnelIrcScript(const QByteArray& version) {
    FakeScript s;
    s.kind = FakeServerKind::VarnelIrc;
    s.version = version;
    return s;
}

FakeScript quorvelScript(const QByteArray& version) {
    FakeScript s;
    s.kind = FakeServerKind::Quorvel;
    s.version = version;
    return s;
}

// State of one connection. The entry outlives its socket, so the logs and the nick can still be
// read after the client has gone; hence the QPointer, which must be checked before use.
struct FakeIrcServer::Client {
    QPointer<QSslSocket> socket;
    // Cleared once, by onDisconnected, which uses it to ignore a second call for the same client.
    bool connected = true;
    // Set while onReadyRead works through the queue, so that a nested call only adds lines to it.
    bool busy = false;
    QList<QByteArray> queue;
    // Input that has not yet come out of splitLines as a line. What is left at disconnect goes to
    // the log as a last line.
    QByteArray pending;
    // Every byte read from the socket, kept as it came, beside the line log.
    QByteArray raw;
    LineLog log;
    QByteArray nick, user, realName, pass;
    // The three flags are independent: ircx may be set before registration, and authenticated
    // stands in for a missing USER in tryRegister.
    bool registered = false, ircx = false, authenticated = false;
};

class FakeIrcServer::Listener : public QTcpServer {
public:
    explicit Listener(FakeIrcServer* owner) : owner_(owner) {}

protected:
    // Overridden to hand the raw descriptor to accept, which wraps it in a QSslSocket. No pending
    // QTcpSocket is made, so nextPendingConnection has nothing to return.
    void incomingConnection(qintptr descriptor) override { owner_->accept(descriptor); }

private:
    FakeIrcServer* owner_;
};

FakeIrcServer::FakeIrcServer(QObject* parent) : QObject(parent) {}

FakeIrcServer::~FakeIrcServer() {
    if (listener_) listener_->close();
    for (auto& c : clients_) {
        if (c->socket) {
            // Cut the signals before abort, which can emit disconnected at once and would
            // otherwise run onDisconnected in the middle of destruction. The sockets themselves
            // are children of this object and are deleted with it.
            c->socket->disconnect(this);
            c->socket->abort();
        }
    }
}

// Port 0 lets the system choose a free port, so port_ is valid only after this has returned true.
// A second call replaces the earlier listener.
bool FakeIrcServer::listen() {
    listener_ = std::make_unique<Listener>(this);
    tls_ = false;
    if (!listener_->listen(QHostAddress::LocalHost, 0)) return false;
    port_ = listener_->serverPort();
    return true;
}

// A null certificate is replaced by a generated one with default options. It fails if that cannot
// be made or if the port cannot be opened.
bool FakeIrcServer::listenTls(const CertPair& cert) {
    cert_ = cert.isNull() ? makeSelfSignedCert() : cert;
    if (cert_.isNull()) return false;
    if (!listen()) return false;
    // Must come after listen(), which resets tls_ to false.
    tls_ = true;
    return true;
}

// Stops new connections; clients already accepted keep their sockets and go on being served.
void FakeIrcServer::stopListening() {
    if (listener_) listener_->close();
}

void FakeIrcServer::useScript(const FakeScript& script) {
    script_ = script;
}

// Returns the id that removeRule takes. Ids count upwards and are not reused after a removal.
int FakeIrcServer::addRule(const Rule& rule) {
    const int id = nextRule_++;
    rules_.insert(id, rule);
    return id;
}

int FakeIrcServer::addRule(const LineMatch& when, const QList<QByteArray>& reply, int times) {
    Rule r;
    r.when = when;
    r.reply = reply;
    r.times = times;
    return addRule(r);
}

void FakeIrcServer::removeRule(int id) {
    rules_.remove(id);
}

// Returns null for an id that has not connected yet, so callers must check. The pointer stays
// valid while more clients connect, because clients_ holds unique_ptrs and only those move when
// the vector grows.
FakeIrcServer::Client* FakeIrcServer::client(int id) const {
    if (id < 0 || id >= int(clients_.size())) return nullptr;
    return clients_[size_t(id)].get();
}

void FakeIrcServer::accept(qintptr descriptor) {
    auto* sock = new QSslSocket(this);
    if (!sock->setSocketDescriptor(descriptor)) {
        delete sock;
        return;
    }
    auto c = std::make_unique<Client>();
    c->socket = sock;
    // The size before push_back is the new entry's index. The entry is stored before any signal
    // goes out, so a slot can already use the id.
    const int id = int(clients_.size());
    clients_.push_back(std::move(c));

    if (acceptMode_ == AcceptMode::Close) {
        emit clientConnected(id);
        sock->abort();
        // The disconnected signal is not connected yet in this mode, so the bookkeeping is called
        // by hand. Tests still see clientConnected followed by clientDisconnected.
        onDisconnected(id);
        return;
    }
    connect(sock, &QAbstractSocket::disconnected, this, [this, id] { onDisconnected(id); });
    if (acceptMode_ == AcceptMode::Stall) {
        // With a one-byte read buffer and no readyRead connection, the server stops taking data,
        // and a client that keeps writing ends up with its output held back.
        sock->setReadBufferSize(1);
        emit clientConnected(id);
        return;
    }
    connect(sock, &QIODevice::readyRead, this, [this, id] { onReadyRead(id); });
    if (tls_) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(cert_.cert);
        conf.setPrivateKey(cert_.key);
        // QueryPeer asks the client for a certificate but lets the handshake go on without one;
        // peerCertificate then returns a null certificate.
        conf.setPeerVerifyMode(requestClientCert_ ? QSslSocket::QueryPeer : QSslSocket::VerifyNone);
        sock->setSslConfiguration(conf);
        // Connected before the handshake starts, so that a client certificate that does not
        // verify, such as a self-signed one, does not end the connection.
        connect(sock, &QSslSocket::sslErrors, sock, [sock](const QList<QSslError>&) { sock->ignoreSslErrors(); });
        // This only begins the handshake, so clientConnected below does not mean that encryption
        // is up.
        sock->startServerEncryption();
    }
    emit clientConnected(id);
}

// Turns new bytes into lines and runs them one at a time. If a handler waits for events and more
// data arrives, the nested call adds to the queue and returns, and the loop of the outer call
// picks the lines up after the current one.
void FakeIrcServer::onReadyRead(int id) {
    Client* c = client(id);
    if (!c || !c->socket) return;
    const QByteArray data = c->socket->readAll();
    c->raw += data;
    c->queue += splitLines(c->pending, data);
    if (c->busy) // a handler is pumping events: the outer call takes the new lines in order
        return;
    c->busy = true;
    while (!c->queue.isEmpty())
        processLine(id, c->queue.takeFirst());
    c->busy = false;
}

// Runs once for each client, whether the socket closed by itself, through dropClient or in Close
// mode.
void FakeIrcServer::onDisconnected(int id) {
    Client* c = client(id);
    if (!c || !c->connected) return;
    // Data can arrive together with the close, so read it while the client still counts as
    // connected; otherwise the last lines would be missing from the log.
    if (c->socket && c->socket->bytesAvailable() > 0) onReadyRead(id);
    c->connected = false;
    if (!c->pending.isEmpty()) {
        c->log.append(c->pending);
        c->pending.clear();
    }
    // Tells the channels about a client that vanished without QUIT. After a proper QUIT,
    // registered is already false and nothing is sent twice.
    if (c->registered) leaveAll(id, ":" + hostmask(id) + " QUIT :Connection closed");
    emit clientDisconnected(id);
}

// The line is logged and signalled before anything answers it, so it can be found in the log even
// when the handler consumes it. A handler that returns true keeps the line from the rules and the
// script; a matching rule keeps it from the script.
void FakeIrcServer::processLine(int id, const QByteArray& line) {
    Client* c = client(id);
    c->log.append(line);
    emit lineReceived(id, line);
    if (handler_ && handler_(*this, id, line)) return;
    if (applyRules(id, line)) return;
    if (script_) runScript(id, line);
}

// Runs all the rules that match, not just the first, and returns whether there was one.
bool FakeIrcServer::applyRules(int id, const QByteArray& line) {
    bool any = false;
    // Delivering a reply can emit signals whose slots add or remove rules, so the loop walks a
    // copy of the ids and looks each one up again.
    const QList<int> ids = rules_.keys();
    for (int rid : ids) {
        auto it = rules_.find(rid);
        if (it == rules_.end() || it->times == 0 || !it->when.matches(line)) continue;
        any = true;
        // times above zero counts down, zero means used up and a negative value never runs out.
        // With times 2 the rule answers two lines and ignores the third.
        if (it->times > 0) --it->times;
        const QList<QByteArray> groups = it->when.captures(line);
        QList<QByteArray> out;
        for (const QByteArray& t : it->reply)
            out.append(expand(t, id, line, groups));
        const bool closeAfter = it->closeAfter;
        // Captures copies, because the rule may be gone by the time a delayed reply is sent. The
        // text is expanded now, so {nick} is the nick at the time of the match, not at delivery.
        auto deliver = [this, id, out, closeAfter] {
            sendLines(id, out);
            if (closeAfter) closeClient(id);
        };
        if (it->delayMs > 0)
            QTimer::singleShot(it->delayMs, this, deliver);
        else
            deliver();
    }
    return any;
}

// Fills the placeholders in a rule's reply. A missing nick becomes "*", and a group that was not
// captured becomes empty text.
QByteArray FakeIrcServer::expand(const QByteArray& tmpl, int id, const QByteArray& line,
                                 const QList<QByteArray>& groups) const {
    if (!tmpl.contains('{')) return tmpl;
    QByteArray s = tmpl;
    const Client* c = client(id);
    s.replace("{nick}", c && !c->nick.isEmpty() ? c->nick : QByteArray("*"));
    s.replace("{user}", c ? c->user : QByteArray());
    s.replace("{server}", serverName_);
    for (int g = 0; g < 10; ++g)
        s.replace("{" + QByteArray::number(g) + "}", groups.value(g));
    // Done last, so that braces inside the received line stay as they are. Text put in by the
    // earlier steps is still searched by the later ones.
    s.replace("{line}", line);
    return s;
}

// Builds a numeric reply. The target is "*" until registration is complete, even if a nick has
// already been chosen.
QByteArray FakeIrcServer::reply(const QByteArray& numeric, int id, const QByteArray& rest) const {
    const Client* c = client(id);
    const QByteArray target = c && c->registered ? c->nick : QByteArray("*");
    return ":" + serverName_ + " " + numeric + " " + target + " " + rest;
}

// Called after each step that may complete the login, so NICK and USER can come in either order.
// It needs a nick plus either a user name or the authenticated flag, and does nothing until both
// are there. script_ must be set, which both runScript and setAuthenticated ensure.
void FakeIrcServer::tryRegister(int id) {
    Client* c = client(id);
    if (c->registered || c->nick.isEmpty() || (c->user.isEmpty() && !c->authenticated)) return;
    if (!script_->password.isEmpty() && c->pass != script_->password) {
        send(id, reply("464", id, ":Password incorrect"));
        send(id, "ERROR :Closing Link: 127.0.0.1 (Bad Password)");
        // closeClient lets pending writes go out first, so the client still receives the two lines
        // above.
        closeClient(id);
        return;
    }
    completeRegistration(id);
}

// Marks the client as registered and sends the welcome block without checking nick, user or
// password. It works without a script too, using the defaults of FakeScript.
void FakeIrcServer::completeRegistration(int id) {
    Client* c = client(id);
    if (!c) return;
    const FakeScript s = script_.value_or(FakeScript{});
    QByteArray version = s.version;
    if (version.isEmpty())
        version = s.kind == FakeServerKind::VarnelIrc ? "VARNELIRC1.2"
                  : s.kind == FakeServerKind::Quorvel ? "QUORVEL2.6"
                                                      : "fakeircd-1.0";
    const bool ircx = s.kind != FakeServerKind::Plain;
    // Set before the reply is built, so that numerics made by reply() from here on carry the nick.
    c->registered = true;
    const QByteArray& n = c->nick;
    const QByteArray srv = ":" + serverName_ + " ";
    QList<QByteArray> out = {
        srv + "001 " + n + " :Welcome to the " + s.network + " IRC Network " + hostmask(id),
        srv + "002 " + n + " :Your host is " + serverName_ + ", running version " + version,
        srv + "003 " + n + " :This server was created for a test",
        srv + "004 " + n + " " + serverName_ + " " + version + " aioswx abiklmnopqrstuv",
        srv + "005 " + n + (ircx ? " PREFIX=(qov).@+" : " PREFIX=(ov)@+") + " CHANTYPES=#&% NETWORK=" + s.network +
            " CASEMAPPING=ascii :are supported by this server",
    };
    if (s.motd) {
        out << srv + "375 " + n + " :- " + serverName_ + " Message of the Day -"
            << srv + "372 " + n + " :- A scripted server." << srv + "376 " + n + " :End of /MOTD command.";
    } else {
        out << srv + "422 " + n + " :MOTD File is missing";
    }
    sendLines(id, out);
}

QByteArray FakeIrcServer::hostmask(int id) const {
    const Client* c = client(id);
    if (!c) return QByteArray();
    return c->nick + "!" + (c->user.isEmpty() ? c->nick : c->user) + "@127.0.0.1";
}

// Removes the client from every channel and sends quitLine once to each remaining member, however
// many channels they shared. The client is taken out first, so it does not get its own line.
void FakeIrcServer::leaveAll(int id, const QByteArray& quitLine) {
    QList<int> told;
    for (auto it = channels_.begin(); it != channels_.end();) {
        if (it->removeAll(id) > 0) {
            for (int m : std::as_const(*it))
                if (!told.contains(m)) {
                    told.append(m);
                    send(m, quitLine);
                }
        }
        if (it->isEmpty()) {
            // The name must go before the erase, which would invalidate the iterator that holds
            // the key.
            channelNames_.remove(it.key());
            it = channels_.erase(it);
        } else {
            ++it;
        }
    }
}

// Answers one line as a small IRC server would. The order matters: commands handled above the
// registration check work before login, and those below it can rely on a nick and a registered
// client. Commands that no branch takes are ignored.
void FakeIrcServer::runScript(int id, const QByteArray& line) {
    Client* c = client(id);
    const FakeScript& s = *script_;
    const bool ircxKind = s.kind != FakeServerKind::Plain;
    const IrcMessage m = parseIrc(line);
    const QByteArray& cmd = m.command;
    const QByteArray p0 = m.params.value(0);
    // Sends numeric 800 with the client's mode, 1 for on and 0 for off. The line length part is
    // added only when the script gives one.
    auto ircx800 = [&](int state) {
        QByteArray r = reply("800", id, QByteArray::number(state) + " 0 " + s.packages);
        if (!s.maxLineLength.isEmpty()) r += " " + s.maxLineLength + " *";
        send(id, r);
    };

    // The probe is a MODE command, so it must be caught before the general MODE branch and before
    // the registration check. A plain server refuses it with 421 or 451, as the script's
    // probeReply chooses.
    if (cmd == "MODE" && p0.toUpper() == "ISIRCX") {
        if (ircxKind)
            ircx800(s.ircxAtOnce || c->ircx ? 1 : 0);
        else if (s.probeReply == "421")
            send(id, reply("421", id, "MODE :Unknown command"));
        else
            send(id, reply("451", id, "MODE :You have not registered"));
        if (ircxKind && s.ircxAtOnce) c->ircx = true;
        return;
    }
    if (cmd == "IRCX" || cmd == "ISIRCX") {
        if (!ircxKind) {
            send(id, reply(c->registered ? "421" : "451", id,
                           cmd + (c->registered ? " :Unknown command" : " :You have not registered")));
            return;
        }
        // IRCX switches the mode on, while ISIRCX just reports it.
        if (cmd == "IRCX") c->ircx = true;
        ircx800(c->ircx ? 1 : 0);
        return;
    }
    if (cmd == "PING") {
        send(id, ":" + serverName_ + " PONG " + serverName_ + " :" + p0);
        return;
    }
    // Empty lines stop here; otherwise they would get a 451 before registration.
    if (cmd == "PONG" || cmd.isEmpty()) return;
    if (cmd == "PASS") {
        if (c->registered)
            send(id, reply("462", id, ":You may not reregister"));
        else
            c->pass = p0;
        return;
    }
    if (cmd == "USER") {
        if (c->registered) {
            send(id, reply("462", id, ":You may not reregister"));
            return;
        }
        if (m.params.size() < 4) {
            send(id, reply("461", id, "USER :Not enough parameters"));
            return;
        }
        c->user = p0;
        c->realName = m.params.value(3);
        tryRegister(id);
        return;
    }
    if (cmd == "NICK") {
        if (p0.isEmpty()) {
            send(id, reply("431", id, ":No nickname given"));
            return;
        }
        // Nicks are compared without case, and clients that are still logging in also hold theirs.
        // The client's own entry is skipped, so it can change "bob" to "Bob".
        for (int other = 0; other < clientCount(); ++other) {
            const Client* o = client(other);
            if (other != id && o->connected && o->nick.toLower() == p0.toLower()) {
                send(id, reply("433", id, p0 + " :Nickname is already in use"));
                return;
            }
        }
        if (!c->registered) {
            c->nick = p0;
            tryRegister(id);
            return;
        }
        // Built before c->nick changes, because the prefix must show the old nick.
        const QByteArray changed = ":" + hostmask(id) + " NICK :" + p0;
        // Starts with the client itself, which has just been told even if it is in no channel.
        // Others who share several channels with it hear of the change once.
        QList<int> told{id};
        send(id, changed);
        for (const QList<int>& members : std::as_const(channels_))
            if (members.contains(id))
                for (int mbr : members)
                    if (!told.contains(mbr)) {
                        told.append(mbr);
                        send(mbr, changed);
                    }
        c->nick = p0;
        return;
    }
    if (cmd == "QUIT") {
        const QByteArray reason = m.params.value(0, "Client Quit");
        send(id, "ERROR :Closing Link: 127.0.0.1 (Quit: " + reason + ")");
        if (c->registered) leaveAll(id, ":" + hostmask(id) + " QUIT :Quit: " + reason);
        // Cleared before closing, so that onDisconnected does not announce a second QUIT.
        c->registered = false;
        closeClient(id);
        return;
    }
    if (!c->registered) {
        send(id, reply("451", id, cmd + " :You have not registered"));
        return;
    }

    const QByteArray me = ":" + hostmask(id);
    // Sends the member list and its end marker. No operator status is stored: the longest-standing
    // member gets the mark, "." if it uses IRCX and "@" if not. With A (IRCX) and then B the list
    // is ".A B"; once A leaves, it is "@B" if B does not use IRCX.
    auto names = [&](const QByteArray& key) {
        const QList<int> members = channels_.value(key);
        QList<QByteArray> nicks;
        for (int i = 0; i < members.size(); ++i) {
            const Client* mc = client(members[i]);
            const QByteArray owner = mc->ircx ? "." : "@";
            nicks.append((i == 0 ? owner : QByteArray()) + mc->nick);
        }
        const QByteArray name = channelNames_.value(key);
        send(id, reply("353", id, "= " + name + " :" + nicks.join(' ')));
        send(id, reply("366", id, name + " :End of /NAMES list."));
    };
    if (cmd == "JOIN") {
        for (const QByteArray& chan : p0.split(',')) {
            if (!isChannelName(chan)) {
                send(id, reply("403", id, chan + " :No such channel"));
                continue;
            }
            // Channels are keyed in lower case, while channelNames_ keeps the spelling of the
            // first to join. After "JOIN #Test", a later "JOIN #TEST" is announced as "#Test".
            const QByteArray key = chan.toLower();
            QList<int>& members = channels_[key];
            if (members.contains(id)) continue;
            if (members.isEmpty()) channelNames_[key] = chan;
            // Added before the announcement, so the joining client also receives its own JOIN.
            members.append(id);
            const QByteArray joined = me + " JOIN :" + channelNames_[key];
            for (int mbr : std::as_const(members))
                send(mbr, joined);
            names(key);
        }
        return;
    }
    if (cmd == "PART") {
        for (const QByteArray& chan : p0.split(',')) {
            const QByteArray key = chan.toLower();
            if (!channels_.value(key).contains(id)) {
                send(id, reply("442", id, chan + " :You're not on that channel"));
                continue;
            }
            const QByteArray parted =
                me + " PART " + channelNames_[key] + (m.params.size() > 1 ? " :" + m.params[1] : QByteArray());
            // Sent before the removal, so the leaving client sees its own PART as well.
            for (int mbr : channels_.value(key))
                send(mbr, parted);
            channels_[key].removeAll(id);
            // An empty channel is forgotten, so the next to join sets its spelling and takes the
            // mark in the name list.
            if (channels_[key].isEmpty()) {
                channels_.remove(key);
                channelNames_.remove(key);
            }
        }
        return;
    }
    if (cmd == "NAMES" && !p0.isEmpty()) {
        if (channels_.contains(p0.toLower()))
            names(p0.toLower());
        else
            send(id, reply("366", id, p0 + " :End of /NAMES list."));
        return;
    }
    if (cmd == "PRIVMSG" || cmd == "NOTICE") {
        const QByteArray text = m.params.value(1);
        for (const QByteArray& target : p0.split(',')) {
            const QByteArray out = me + " " + cmd + " " + target + " :" + text;
            if (isChannelName(target)) {
                // The sender gets no echo. Membership is not required, and a message to a channel
                // that does not exist is dropped without an answer.
                for (int mbr : channels_.value(target.toLower()))
                    if (mbr != id) send(mbr, out);
                continue;
            }
            int to = -1;
            for (int other = 0; other < clientCount(); ++other)
                if (client(other)->connected && client(other)->registered &&
                    client(other)->nick.toLower() == target.toLower())
                    to = other;
            if (to >= 0)
                send(to, out);
            else if (cmd == "PRIVMSG")
                send(id, reply("401", id, target + " :No such nick/channel"));
        }
        return;
    }
    if (cmd == "MODE" && !p0.isEmpty()) {
        if (isChannelName(p0)) {
            if (m.params.size() == 1)
                send(id, reply("324", id, p0 + " +tn"));
            else
                for (int mbr : channels_.value(p0.toLower()))
                    send(mbr, me + " MODE " + line.mid(line.toUpper().indexOf("MODE ") + 5));
        } else if (p0.toLower() == c->nick.toLower() && m.params.size() > 1) {
            send(id, ":" + c->nick + " MODE " + c->nick + " :" + m.params[1]);
        }
        return;
    }
    if (cmd == "AWAY") {
        if (m.params.isEmpty() || p0.isEmpty())
            send(id, reply("305", id, ":You are no longer marked as being away"));
        else
            send(id, reply("306", id, ":You have been marked as being away"));
        return;
    }
    if (cmd == "ISON") {
        QList<QByteArray> online;
        // Joining and splitting again treats "ISON a b" and "ISON :a b" alike. The answer follows
        // the order asked and uses each client's own spelling.
        for (const QByteArray& want : m.params.join(' ').split(' '))
            for (int other = 0; other < clientCount(); ++other)
                if (!want.isEmpty() && client(other)->connected && client(other)->registered &&
                    client(other)->nick.toLower() == want.toLower())
                    online.append(client(other)->nick);
        send(id, reply("303", id, ":" + online.join(' ')));
        return;
    }
    if (ircxKind && s.keepsLists && cmd == "ACCESS" && !p0.isEmpty()) {
        scriptAccess(id, m.params);
        return;
    }
    if (ircxKind && s.keepsLists && cmd == "PROP" && !p0.isEmpty()) {
        scriptProp(id, m.params);
        return;
    }
    // Anything else gets no answer: tests add rules for the replies they need.
}

// Handles ACCESS with the parameters object, operation, level, mask, minutes and reason. LIST and
// CLEAR come first because they need no mask; the operations after them need a known level and a
// mask, or get 903. Any other operation that passes this check gets no answer.
void FakeIrcServer::scriptAccess(int id, const QList<QByteArray>& params) {
    const QByteArray object = params.value(0);
    const QByteArray op = params.value(1).toUpper();
    // A reference, so that the changes below reach the stored list.
    QList<AccessRow>& rows = accessList(object);
    static const QByteArrayList levels = {"OWNER", "HOST",  "VOICE", "GRANT", "EXCEPT", "INVITE",
                                          "DENY",  "KLINE", "SHUN",  "ZLINE", "AKILL"};
    if (op.isEmpty() || op == "LIST") {
        send(id, reply("803", id, object + " :Start of access entries"));
        for (const AccessRow& r : std::as_const(rows))
            send(id, reply("804", id,
                           object + ' ' + r.level + ' ' + r.mask + ' ' + QByteArray::number(r.minutes) + ' ' + r.setBy +
                               " :" + r.reason));
        send(id, reply("805", id, object + " :End of access entries"));
        return;
    }
    if (op == "CLEAR") {
        const QByteArray level = params.value(2).toUpper();
        // Without a level every entry goes, and the reply shows "*" in its place.
        rows.removeIf([&](const AccessRow& r) { return level.isEmpty() || r.level == level; });
        send(id, reply("820", id, object + ' ' + (level.isEmpty() ? QByteArray("*") : level) + " :Clear"));
        return;
    }
    const QByteArray level = params.value(2).toUpper();
    const QByteArray mask = params.value(3);
    if (!levels.contains(level) || mask.isEmpty()) {
        send(id, reply("903", id, object + ' ' + params.value(2) + " :Bad level"));
        return;
    }
    // Two entries are the same when level and mask match, the mask without regard to case. Minutes
    // and reason do not count, so adding the pair again gives 914 instead of an update.
    auto find = [&] {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].level == level && rows[i].mask.compare(mask, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    if (op == "ADD") {
        if (find() >= 0) {
            send(id, reply("914", id, object + ' ' + level + ' ' + mask + " :Duplicate access entry"));
            return;
        }
        // "ACCESS #a ADD DENY *!*@x 60 :spam" stores 60 minutes and the reason "spam", with the
        // sender's nick as setter. Minutes that are missing or not a number become 0.
        AccessRow r{level, mask, params.value(5), client(id)->nick, params.value(4).toInt()};
        rows.append(r);
        send(id, reply("801", id,
                       object + ' ' + level + ' ' + mask + ' ' + QByteArray::number(r.minutes) + ' ' + r.setBy + " :" +
                           r.reason));
        return;
    }
    if (op == "DELETE") {
        const int at = find();
        if (at < 0) {
            send(id, reply("915", id, object + ' ' + level + ' ' + mask + " :Unknown access entry"));
            return;
        }
        rows.removeAt(at);
        send(id, reply("802", id, object + ' ' + level + ' ' + mask));
    }
}

// An empty value removes the property, and removing an unknown one does nothing. Names match
// without case; a new one is stored in upper case.
void FakeIrcServer::setChannelProperty(const QByteArray& channel, const QByteArray& name, const QByteArray& value) {
    auto& list = props_[channel.toLower()];
    for (int i = 0; i < list.size(); ++i)
        if (list[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            if (value.isEmpty())
                list.removeAt(i);
            else
                list[i].second = value;
            return;
        }
    if (!value.isEmpty()) list.append({name.toUpper(), value});
}

QByteArray FakeIrcServer::channelProperty(const QByteArray& channel, const QByteArray& name) const {
    for (const auto& [n, v] : props_.value(channel.toLower()))
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return QByteArray();
}

// Three or more parameters set a property, which sends no reply; fewer make it a query.
void FakeIrcServer::scriptProp(int id, const QList<QByteArray>& params) {
    const QByteArray channel = params.value(0);
    const QByteArray name = params.value(1);
    if (params.size() >= 3) {
        // A clearing value removes the property, as the servers do.
        const QByteArray value = params.value(2);
        // What clears depends on the name: "PROP #a LAG 0" removes LAG, whereas "PROP #a TOPIC 0"
        // stores "0".
        const bool clears = value.isEmpty() ||
                            ((name.compare("CLIENTGUID", Qt::CaseInsensitive) == 0 && value == "-1") ||
                             (value == "0" && QByteArrayList{"LAG", "RATE", "CAPS", "JOINS"}.contains(name.toUpper())));
        setChannelProperty(channel, name, clears ? QByteArray() : value);
        return;
    }
    const auto list = props_.value(channel.toLower());
    bool any = false;
    for (const auto& [n, v] : list) {
        if (name != "*" && !name.isEmpty() && n.compare(name, Qt::CaseInsensitive) != 0) continue;
        send(id, reply("818", id, channel + ' ' + n + " :" + v));
        any = true;
    }
    // A named property that is not set gets 924 in place of the 819 end line. Listing all of an
    // empty channel still ends with 819.
    if (!any && name != "*" && !name.isEmpty())
        send(id, reply("924", id, channel + ' ' + name + " :No such property"));
    else
        send(id, reply("819", id, channel + " :End of properties"));
}

bool FakeIrcServer::waitForClient(int count, int timeoutMs) {
    return waitFor([&] { return clientCount() >= count; }, timeoutMs);
}

bool FakeIrcServer::isConnected(int id) const {
    const Client* c = client(id);
    return c && c->connected;
}

bool FakeIrcServer::waitForDisconnect(int id, int timeoutMs) {
    // The client must exist, so waiting on an id that has not connected yet does not succeed at
    // once.
    return waitFor([&] { return client(id) && !isConnected(id); }, timeoutMs);
}

QSslCertificate FakeIrcServer::peerCertificate(int id) const {
    const Client* c = client(id);
    return c && c->socket ? c->socket->peerCertificate() : QSslCertificate();
}

QList<QByteArray> FakeIrcServer::received(int id) const {
    const Client* c = client(id);
    return c ? c->log.lines() : QList<QByteArray>();
}

QByteArray FakeIrcServer::receivedBytes(int id) const {
    const Client* c = client(id);
    return c ? c->raw : QByteArray();
}

LineLog& FakeIrcServer::log(int id) {
    // One shared log for all unknown ids, so that a reference can always be returned.
    static LineLog none;
    Client* c = client(id);
    return c ? c->log : none;
}

// Waits for the client and then for the line, each with the full timeout, so it can take up to
// about twice timeoutMs.
std::optional<QByteArray> FakeIrcServer::waitForLine(int id, const LineMatch& m, int timeoutMs) {
    if (!waitFor([&] { return client(id) != nullptr; }, timeoutMs)) return std::nullopt;
    return waitForLogLine(client(id)->log, m, timeoutMs);
}

::testing::AssertionResult FakeIrcServer::expectLine(int id, const LineMatch& m, int timeoutMs, QByteArray* matched) {
    const std::optional<QByteArray> got = waitForLine(id, m, timeoutMs);
    if (got) {
        if (matched) *matched = *got;
        return ::testing::AssertionSuccess();
    }
    if (!client(id))
        return ::testing::AssertionFailure() << "client " << id << " never connected within " << timeoutMs << " ms";
    return ::testing::AssertionFailure() << qPrintable(
               client(id)->log.failureText(m, timeoutMs, QStringLiteral("client %1").arg(id)));
}

::testing::AssertionResult FakeIrcServer::expectNoLine(int id, const LineMatch& m, int ms) {
    // The condition never holds, so this waits the whole time and gives an unwanted line its
    // chance to arrive. The search then starts at the log's cursor, so lines before it do not
    // count; a client that never connected passes.
    waitFor([] { return false; }, ms);
    const Client* c = client(id);
    if (!c) return ::testing::AssertionSuccess();
    const int i = c->log.find(m, c->log.cursor());
    if (i < 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "client " << id << " sent " << qPrintable(m.describe()) << ": "
                                         << c->log.lines()[i].constData();
}

bool FakeIrcServer::hasLine(int id, const LineMatch& m) const {
    const Client* c = client(id);
    return c && c->log.find(m) >= 0;
}

void FakeIrcServer::send(int id, const QByteArray& line) {
    sendRaw(id, line + "\r\n");
}

// Joins the lines into one write, so that a reply block is handed to the socket as a whole.
void FakeIrcServer::sendLines(int id, const QList<QByteArray>& lines) {
    QByteArray all;
    for (const QByteArray& l : lines)
        all += l + "\r\n";
    sendRaw(id, all);
}

// Output for an unknown or disconnected client is dropped quietly, so the script and delayed rules
// need no check of their own.
void FakeIrcServer::sendRaw(int id, const QByteArray& bytes) {
    Client* c = client(id);
    if (c && c->connected && c->socket) c->socket->write(bytes);
}

qint64 FakeIrcServer::bytesToWrite(int id) const {
    Client* c = client(id);
    return c && c->connected && c->socket ? c->socket->bytesToWrite() : 0;
}

void FakeIrcServer::broadcast(const QByteArray& line) {
    for (int i = 0; i < clientCount(); ++i)
        send(i, line);
}

// Ends the connection at once and discards unsent data. abort may already have run onDisconnected
// through the signal, in which case the direct call does nothing.
void FakeIrcServer::dropClient(int id) {
    Client* c = client(id);
    if (!c || !c->socket) return;
    c->socket->abort();
    onDisconnected(id);
}

// Closes gracefully: Qt writes out what is still buffered before it disconnects, so a final line
// sent just before arrives.
void FakeIrcServer::closeClient(int id) {
    Client* c = client(id);
    if (c && c->socket && c->connected) c->socket->disconnectFromHost();
}

QByteArray FakeIrcServer::nick(int id) const {
    const Client* c = client(id);
    return c ? c->nick : QByteArray();
}

QByteArray FakeIrcServer::user(int id) const {
    const Client* c = client(id);
    return c ? c->user : QByteArray();
}

bool FakeIrcServer::isRegistered(int id) const {
    const Client* c = client(id);
    return c && c->registered;
}

bool FakeIrcServer::isIrcx(int id) const {
    const Client* c = client(id);
    return c && c->ircx;
}

// Lets a client register without USER. If the nick is already known and a script is set,
// registration can complete inside this call; turning the flag off does not undo it.
void FakeIrcServer::setAuthenticated(int id, bool on) {
    if (Client* c = client(id)) {
        c->authenticated = on;
        if (on && script_) tryRegister(id);
    }
}

} // namespace zztest
