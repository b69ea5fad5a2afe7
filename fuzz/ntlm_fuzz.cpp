// The NTLM token text an IRCX server sends in AUTH, read back to bytes, and the server's challenge
// answered by a started exchange, for any input: token text reads back to the bytes written, and an
// answer, when there is one, is token text again and leaves nothing held.
#include "fuzz/support.h"
#include "zuriziziz/core/ntlm.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool isTokenText(const QByteArray& text) {
    for (char c : text)
        if (c == '\0' || c == '\t' || c == '\n' || c == '\r') return false;
    return true;
}

} // namespace

// gss-ntlmssp leaks at every exchange (see tests/lsan-suppressions.txt). Its leaks are allocated inside
// libcrypto, which has no frame pointers, so the fast unwinder stops there before it reaches the library the
// shared suppression names; unwinding slowly at every allocation would cost most of each exchange. Nothing of
// this program calls libcrypto in this target, so every libcrypto block here is the mechanism's: they are
// named by libcrypto itself. Blocks that the mechanism glue or this program allocate are still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcrypto.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The mechanism and OpenSSL build their caches at the first exchange; the leak check of each input
    // must not count them.
    NTLM warm;
    QByteArray challenge;
    (void)warm.SSPValidateUser(QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("s3cret!"));
    (void)warm.SecondStage(challenge);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (mode & 1) {
        // Token text both ways.
        const QByteArray bytes = NTLM::DataToArray(text);
        check(bytes.size() <= text.size());
        const QByteArray printed = NTLM::PrintArray(text);
        check(isTokenText(printed));
        check(NTLM::DataToArray(printed) == text);
        QByteArray number = text.left(4);
        NTLM::LongToBytes(number, NTLM::BytesToLong(text));
        check(number.size() >= 4 && NTLM::BytesToLong(number) == NTLM::BytesToLong(text));
        return 0;
    }
    // A challenge whose structure the check refuses never reaches the package: only the check runs, so the
    // inputs that the package would see get the time.
    if (!NTLM::IsWellFormedChallenge(NTLM::DataToArray(text))) return 0;
    // The challenge, after a first step with a name, domain and password (no server needed for that).
    NTLM ntlm;
    const QByteArray first =
        ntlm.SSPValidateUser(QStringLiteral("alice"), QStringLiteral("CORP"), QStringLiteral("s3cret!"));
    if (first.isEmpty()) return 0;
    check(isTokenText(first));
    const QByteArray answer = ntlm.SecondStage(text);
    check(text.isEmpty());
    check(!ntlm.holdsContext() && !ntlm.holdsCredentials());
    check(isTokenText(answer));
    // The mechanism's leak at every exchange would make libFuzzer scan the heap after each one, which costs
    // more than the exchange: the heap is scanned every so many exchanges instead.
    checkLeaksEvery(16);
    return 0;
}
