#pragma once
// Client side of the NTLM exchange that an IRCX server offers through AUTH. Tokens travel as "NTLM token
// text": the token's bytes with 0, TAB, LF, CR and backslash written as \0 \t \n \r \\.

#include <QByteArray>
#include <QString>

class NTLM {
public:
    NTLM() = default;
    ~NTLM();
    NTLM(const NTLM&) = delete;
    NTLM& operator=(const NTLM&) = delete;

    // The second step: the response to the server's challenge; empty on failure. Empties the challenge.
    QByteArray SecondStage(QByteArray& challenge);
    // Releases whatever the exchange still holds.
    void FreeResources();
    // The first step: the first token; empty on failure. An empty password means the logged-on user.
    QByteArray SSPValidateUser(const QString& User, const QString& Domain, const QString& Password);
};
