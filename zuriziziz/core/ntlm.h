#pragma once
// Client side of the NTLM exchange that an IRCX server offers through AUTH, done through GSSAPI with the
// gss-ntlmssp mechanism. Tokens travel as "NTLM token text": the token's bytes with 0, TAB, LF, CR and
// backslash written as \0 \t \n \r \\, and one zero byte after the token.
//
// One object serves one exchange: SSPValidateUser gives the first token, SecondStage answers the server's
// challenge and releases everything; FreeResources (also run by the destructor) releases what is left.
// The password is handed to the mechanism and never kept in the object.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct gss_cred_id_struct;
struct gss_ctx_id_struct;

class NTLM {
public:
    // The largest token the exchange takes or gives (the NTLM package's maximum token size).
    static constexpr int MaxTokenSize = 2888;
    // Each of user name, domain and password may have at most this many characters.
    static constexpr int MaxFieldLength = 20;

    NTLM() = default;
    ~NTLM();
    NTLM(const NTLM&) = delete;
    NTLM& operator=(const NTLM&) = delete;

    // The second step: the response to the server's challenge (token text); empty on failure. Empties the
    // challenge, and releases the context and the credentials whatever the outcome.
    QByteArray SecondStage(QByteArray& challenge);
    // Releases the context and the credentials that are still held.
    void FreeResources();
    // The first step: the first token text; empty on failure. An empty password means the logged-on user's
    // own credentials; user name and domain are not used then.
    QByteArray SSPValidateUser(const QString& User, const QString& Domain, const QString& Password);

    // The number's four bytes, low byte first, into the first four elements (the array grows to four).
    static void LongToBytes(QByteArray& TheArray, int32_t TheLong);
    // The first four elements as a number, low byte first; missing elements count as zero.
    static int32_t BytesToLong(const QByteArray& TheArray);
    // Every byte of the array as token text.
    static QByteArray PrintArray(const QByteArray& MyArray);
    // Empties the array; when the address is not null and the 32-bit number stored there is above 0, the
    // array becomes that many bytes read from the address (the number's own bytes included).
    static void RestoreFromMemory(const void* Address, QByteArray& TheArray);
    // Token text back to bytes.
    static QByteArray DataToArray(const QByteArray& Text);
    // Whether the bytes are a challenge message the package can take: the signature and type 2, every
    // security buffer inside the message, a character set, and a target-info block of whole pairs that ends
    // with its end pair. The package trusts what it is given, so nothing else reaches it.
    static bool IsWellFormedChallenge(const QByteArray& Message);

    // For tests: whether a context or credentials are still held.
    bool holdsContext() const { return context_ != nullptr; }
    bool holdsCredentials() const { return credentials_ != nullptr; }

private:
    bool step(const QByteArray* input, QByteArray& output);
    bool acquire(const QString& user, const QString& domain, const QString& password);

    gss_cred_id_struct* credentials_ = nullptr;
    gss_ctx_id_struct* context_ = nullptr;
    bool contextStarted_ = false;
    bool loggedOn_ = false;
};
