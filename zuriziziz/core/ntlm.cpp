/*
 * Makes the client's two messages of an NTLM sign-on through GSSAPI and passes them as escaped
 * text. SSPValidateUser drops any earlier state, gets credentials and returns the first message;
 * SecondStage decodes the server's challenge, checks its layout and returns the answer. The stages
 * share the credentials and the context, so the second needs a successful first, and it releases
 * both whatever the outcome. An empty result from either stage means failure.
 */
#include "zuriziziz/core/ntlm.h"

#include "zuriziziz/core/codecs.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>

#include <pwd.h>
#include <unistd.h>

#include <cstring>

namespace {

// gss-ntlmssp's mechanism, 1.3.6.1.4.1.311.2.2.10.
gss_OID_desc NtlmMech = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};
gss_OID_set_desc NtlmMechSet = {1, &NtlmMech};

// GSSAPI insists on a target; NTLM only echoes it back to the server, which does not check it.
const char TargetService[] = "irc";

struct OwnedName {
    gss_name_t name = GSS_C_NO_NAME;
    OwnedName() = default;
    OwnedName(const OwnedName&) = delete;
    OwnedName& operator=(const OwnedName&) = delete;
    ~OwnedName() {
        OM_uint32 minor = 0;
        if (name != GSS_C_NO_NAME) gss_release_name(&minor, &name);
    }
    bool import(const QByteArray& text, gss_OID type) {
        gss_buffer_desc buffer{size_t(text.size()), const_cast<char*>(text.constData())};
        OM_uint32 minor = 0;
        return !GSS_ERROR(gss_import_name(&minor, &buffer, type, &name));
    }
};

// Memory filled in by GSSAPI has to go back through its own release call. Copying is deleted
// because two owners would release it twice.
struct OwnedBuffer {
    gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
    OwnedBuffer() = default;
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    ~OwnedBuffer() {
        OM_uint32 minor = 0;
        if (buffer.value) gss_release_buffer(&minor, &buffer);
    }
};

// The identity's fields are fixed 21-byte buffers of ANSI bytes in the protocol's own client, so a longer
// text or a character without a one-byte ANSI code cannot be handed on.
bool fitsField(const QString& text) {
    // Counts UTF-16 units, which equal ANSI bytes for text that also passes the loop below.
    if (text.size() > NTLM::MaxFieldLength) return false;
    for (QChar ch : text) {
        if (zz::AnsiCode(ch) < 0) return false;
    }
    return true;
}

void wipe(QByteArray& bytes) {
    // A plain memset just before the clear could be optimised away. data() detaches a shared
    // array, so this erases only bytes that no other QByteArray shares.
    if (!bytes.isEmpty()) explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// The name the logged-on user signs on with when no user name is given.
QString loginName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

NTLM::~NTLM() {
    FreeResources();
}

QByteArray NTLM::SecondStage(QByteArray& challenge) {
    const QByteArray input = DataToArray(challenge);
    // The caller's challenge is emptied even when the answer fails.
    challenge.clear();
    QByteArray output;
    // A challenge that would not fit the package's token buffer is refused, not passed on.
    const bool ok = contextStarted_ && credentials_ && input.size() <= MaxTokenSize &&
                    IsWellFormedChallenge(input) && step(&input, output);
    // Has to follow step, which uses the context, and precede the test, so that a failure releases
    // it too.
    FreeResources();
    if (!ok) return QByteArray();
    // The zero byte is escaped with the rest, so a successful result ends in the characters \0 and
    // is never empty.
    output.append('\0');
    return PrintArray(output);
}

namespace {

constexpr uint32_t NegotiateUnicode = 0x00000001;
constexpr uint32_t NegotiateOem = 0x00000002;
constexpr uint32_t NegotiateTargetInfo = 0x00800000;
constexpr uint32_t NegotiateVersion = 0x02000000;

// Little-endian read of up to four bytes: 30 00 (hex) gives 48. It checks no bounds, so callers
// first make sure the message is long enough.
uint32_t readLe(const QByteArray& m, qsizetype at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(uchar(m[at + i])) << (8 * i);
    return value;
}

// A security buffer's length and offset, checked to lie inside the message after its fixed header.
bool bufferInside(const QByteArray& m, qsizetype field, qsizetype headerEnd, qsizetype* offset, qsizetype* length) {
    *length = qsizetype(readLe(m, field, 2));
    const uint32_t maxLength = readLe(m, field + 2, 2);
    *offset = qsizetype(readLe(m, field + 4, 4));
    if (maxLength < uint32_t(*length)) return false;
    // An empty buffer passes whatever its offset; callers that need content test the length
    // themselves.
    if (*length == 0) return true;
    // The offset is compared first so the subtraction cannot go negative. In a 100-byte message,
    // offset 90 with length 12 fails because only 10 bytes remain.
    return *offset >= headerEnd && *offset <= m.size() && *length <= m.size() - *offset;
}

} // namespace

bool NTLM::IsWellFormedChallenge(const QByteArray& Message) {
    constexpr qsizetype FixedHeader = 48; // signature, type, target name, flags, challenge, reserved, target info
    constexpr qsizetype VersionEnd = 56;
    const QByteArray& m = Message;
    // The size test comes first because readLe relies on it. The explicit 8 makes the signature's
    // closing zero byte part of the comparison.
    if (m.size() < FixedHeader || !m.startsWith(QByteArrayView("NTLMSSP\0", 8)) || readLe(m, 8, 4) != 2)
        return false;
    const uint32_t flags = readLe(m, 20, 4);
    if (!(flags & (NegotiateUnicode | NegotiateOem)) || !(flags & NegotiateTargetInfo)) return false;
    // With the version flag set the header is 8 bytes longer, so a buffer at offset 50 is accepted
    // without the flag and refused with it.
    const qsizetype headerEnd = (flags & NegotiateVersion) ? VersionEnd : FixedHeader;
    if (m.size() < headerEnd) return false;
    qsizetype offset = 0;
    qsizetype length = 0;
    // The package writes through a null pointer on an empty target name.
    if (!bufferInside(m, 12, headerEnd, &offset, &length) || length == 0) return false;
    // Unicode names use two bytes per unit, so an odd length is malformed.
    if ((flags & NegotiateUnicode) && (length % 2) != 0) return false;
    if (!bufferInside(m, 40, headerEnd, &offset, &length) || length < 4) return false;
    // The target-info pairs: a 16-bit id and a 16-bit length each, the end pair (id 0, length 0) last.
    const qsizetype end = offset + length;
    // With offset 60 and length 12, a pair with a 4-byte value moves the position to 64 and then
    // 68, where the end pair just fits before 72. Running out of data without an end pair is a
    // refusal.
    for (qsizetype at = offset; at + 4 <= end;) {
        const uint32_t id = readLe(m, at, 2);
        const qsizetype valueLength = qsizetype(readLe(m, at + 2, 2));
        at += 4;
        if (id == 0) return valueLength == 0;
        if (valueLength > end - at) return false;
        at += valueLength;
    }
    return false;
}

// Can be called in any state and repeatedly, since each handle is cleared once released.
void NTLM::FreeResources() {
    OM_uint32 minor = 0;
    if (context_) {
        gss_ctx_id_t context = context_;
        gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
        context_ = nullptr;
    }
    if (credentials_) {
        gss_cred_id_t credentials = credentials_;
        gss_release_cred(&minor, &credentials);
        credentials_ = nullptr;
    }
    contextStarted_ = false;
}

QByteArray NTLM::SSPValidateUser(const QString& User, const QString& Domain, const QString& Password) {
    FreeResources();
    // An empty password selects the logged-on user's own credentials; acquire then ignores the
    // user and domain, though both must still pass the length check.
    loggedOn_ = Password.isEmpty();
    if (!fitsField(User) || !fitsField(Domain) || !fitsField(Password)) return QByteArray();
    QByteArray output;
    // step uses the credentials acquire stores. It can leave a context behind even when it fails,
    // hence the release.
    if (!acquire(User, Domain, Password) || !step(nullptr, output)) {
        FreeResources();
        return QByteArray();
    }
    contextStarted_ = true;
    output.append('\0');
    return PrintArray(output);
}

bool NTLM::acquire(const QString& user, const QString& domain, const QString& password) {
    OM_uint32 minor = 0;
    OM_uint32 major = 0;
    gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
    if (loggedOn_) {
        major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &NtlmMechSet, GSS_C_INITIATE, &credentials,
                                 nullptr, nullptr);
    } else {
        QString account = user.isEmpty() ? loginName() : user;
        // Domain "ZZ" and user "bob" become ZZ\bob.
        if (!domain.isEmpty()) account = domain + QLatin1Char('\\') + account;
        OwnedName name;
        if (!name.import(account.toUtf8(), GSS_C_NT_USER_NAME)) return false;
        QByteArray secret = password.toUtf8();
        gss_buffer_desc secretBuffer{size_t(secret.size()), secret.data()};
        major = gss_acquire_cred_with_password(&minor, name.name, &secretBuffer, GSS_C_INDEFINITE, &NtlmMechSet,
                                               GSS_C_INITIATE, &credentials, nullptr, nullptr);
        // Wiped only after the call, since secretBuffer points into it, but before the error
        // check, so failure erases it too.
        wipe(secret);
    }
    if (GSS_ERROR(major)) {
        if (credentials != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &credentials);
        return false;
    }
    // Overwrites the member without releasing an old handle, so FreeResources must have run
    // before.
    credentials_ = credentials;
    return true;
}

bool NTLM::step(const QByteArray* input, QByteArray& output) {
    OwnedName target;
    if (!target.import(QByteArray(TargetService), GSS_C_NT_HOSTBASED_SERVICE)) return false;
    gss_buffer_desc inputBuffer = GSS_C_EMPTY_BUFFER;
    if (input) {
        inputBuffer.length = size_t(input->size());
        inputBuffer.value = const_cast<char*>(input->constData());
    }
    OwnedBuffer out;
    OM_uint32 minor = 0;
    gss_ctx_id_t context = context_;
    const OM_uint32 major = gss_init_sec_context(
        &minor, credentials_, &context, target.name, &NtlmMech, 0, GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS,
        input ? &inputBuffer : GSS_C_NO_BUFFER, nullptr, &out.buffer, nullptr, nullptr);
    // Stored before the error check because the call may have created or deleted the context; a
    // stale handle here would later be deleted again.
    context_ = context;
    // GSS_ERROR does not count "continue needed" as an error, which is the normal result while the
    // server's reply is awaited.
    if (GSS_ERROR(major) || out.buffer.length > size_t(MaxTokenSize)) return false;
    output = QByteArray(static_cast<const char*>(out.buffer.value), qsizetype(out.buffer.length));
    return true;
}

// Low byte first: 258 becomes 02 01 00 00. A longer array keeps its bytes after the fourth.
void NTLM::LongToBytes(QByteArray& TheArray, int32_t TheLong) {
    if (TheArray.size() < 4) TheArray.resize(4);
    const uint32_t value = uint32_t(TheLong);
    for (int i = 0; i < 4; ++i)
        TheArray[i] = char((value >> (8 * i)) & 0xff);
}

// Missing bytes count as zero, so 02 01 alone gives 258.
int32_t NTLM::BytesToLong(const QByteArray& TheArray) {
    uint32_t value = 0;
    for (int i = 0; i < 4 && i < TheArray.size(); ++i)
        value |= uint32_t(uchar(TheArray[i])) << (8 * i);
    return int32_t(value);
}

// Escapes the bytes that could end or split a protocol line. Doubling the backslash keeps the text
// unambiguous for DataToArray.
QByteArray NTLM::PrintArray(const QByteArray& MyArray) {
    QByteArray text;
    text.reserve(MyArray.size() + MyArray.size() / 4);
    for (char c : MyArray) {
        switch (c) {
        case '\0':
            text += "\\0";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            text += c;
        }
    }
    return text;
}

// The block starts with its total size as a 32-bit number that counts itself: 12 yields those 4
// bytes plus the 8 after them. The caller must guarantee that many readable bytes.
void NTLM::RestoreFromMemory(const void* Address, QByteArray& TheArray) {
    TheArray.clear();
    if (!Address) return;
    int32_t count = 0;
    std::memcpy(&count, Address, sizeof count);
    if (count > 0) TheArray = QByteArray(static_cast<const char*>(Address), count);
}

// Reverses PrintArray. An unknown escape or a lone backslash at the end is kept unchanged.
QByteArray NTLM::DataToArray(const QByteArray& Text) {
    QByteArray bytes;
    bytes.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\\' && i + 1 < Text.size()) {
            char decoded = 0;
            bool known = true;
            switch (Text[i + 1]) {
            case '0':
                decoded = '\0';
                break;
            case 't':
                decoded = '\t';
                break;
            case 'n':
                decoded = '\n';
                break;
            case 'r':
                decoded = '\r';
                break;
            case '\\':
                decoded = '\\';
                break;
            default:
                known = false;
            }
            if (known) {
                bytes += decoded;
                // Skips the second character so it cannot start another escape: two backslashes
                // and a 0 decode to one backslash and the digit 0.
                ++i;
                continue;
            }
        }
        bytes += c;
    }
    return bytes;
}
