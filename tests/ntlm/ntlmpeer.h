#pragma once
// The server side of NTLM for tests: a real GSSAPI acceptor (gss-ntlmssp) checking tokens against a users
// file made by the test, and a handler that plugs it into the fake IRC server's AUTH command.

#include "tests/support/fakeircserver.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zztest {

// Writes the users file ("DOMAIN:user:password" lines) and points gss-ntlmssp at it. Call before the first
// GSSAPI call of the process: the mechanism may read the variable only once.
bool useNtlmUsers(const QString& path, const QList<QByteArray>& lines);

// Token text of the AUTH lines, written here on its own so the client's codec is checked against it.
QByteArray ntlmTextFromBytes(const QByteArray& bytes);
QByteArray ntlmBytesFromText(const QByteArray& text);

class NtlmAcceptor {
public:
    enum Result { Continue, Complete, Failed };
    NtlmAcceptor();
    ~NtlmAcceptor();
    NtlmAcceptor(const NtlmAcceptor&) = delete;
    NtlmAcceptor& operator=(const NtlmAcceptor&) = delete;

    // One accept step on the client's token bytes; the token to send back goes to reply.
    Result step(const QByteArray& token, QByteArray* reply);
    // The authenticated name ("DOMAIN\user") once complete.
    QString sourceName() const { return source_; }
    // The GSSAPI major status of the last step.
    unsigned lastMajor() const { return lastMajor_; }

private:
    struct Handles;
    std::unique_ptr<Handles> h_;
    QString source_;
    unsigned lastMajor_ = 0;
};

// What the fake IRCX server saw of each client's AUTH exchange.
struct NtlmServerLog {
    QList<QByteArray> clientTokens; // the decoded tokens (I, then S), trailing zero byte included
    QList<QByteArray> challenges;   // the challenge bytes sent
    QString authenticatedAs;        // after success
    int refusals = 0;               // 910 replies sent
};

// Plugs the AUTH NTLM exchange into the server (as its handler): "AUTH NTLM I" is answered with a challenge
// ("AUTH NTLM S :..."), "AUTH NTLM S" with "AUTH NTLM * <name> 0" when the acceptor completes, otherwise with
// reply 910. After success the client may register with NICK alone. challengeFilter, when set, picks a
// challenge: the acceptor is asked again (fresh context, same first token) until the filter takes one.
void installNtlmAuth(FakeIrcServer& server, std::shared_ptr<NtlmServerLog> log,
                     std::function<bool(const QByteArray&)> challengeFilter = {});

} // namespace zztest
