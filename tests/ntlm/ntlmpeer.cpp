#include "tests/ntlm/ntlmpeer.h"

#include <QFile>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>

#include <cstdlib>
#include <map>

namespace zztest {

namespace {
gss_OID_desc NtlmOid = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};
gss_OID_set_desc NtlmOidSet = {1, &NtlmOid};
} // namespace

bool useNtlmUsers(const QString& path, const QList<QByteArray>& lines) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const QByteArray& l : lines)
        f.write(l + "\n");
    f.close();
    return setenv("NTLM_USER_FILE", QFile::encodeName(path).constData(), 1) == 0;
}

QByteArray ntlmTextFromBytes(const QByteArray& bytes) {
    static const std::map<char, const char*> escapes = {
        {'\0', "\\0"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\\', "\\\\"}};
    QByteArray out;
    for (char c : bytes) {
        auto it = escapes.find(c);
        if (it != escapes.end())
            out += it->second;
        else
            out += c;
    }
    return out;
}

QByteArray ntlmBytesFromText(const QByteArray& text) {
    static const std::map<char, char> unescapes = {{'0', '\0'}, {'t', '\t'}, {'n', '\n'}, {'r', '\r'}, {'\\', '\\'}};
    QByteArray out;
    int i = 0;
    while (i < text.size()) {
        if (text[i] == '\\' && i + 1 < text.size() && unescapes.count(text[i + 1])) {
            out += unescapes.at(text[i + 1]);
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

struct NtlmAcceptor::Handles {
    gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
    ~Handles() {
        OM_uint32 minor;
        if (ctx != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &ctx, GSS_C_NO_BUFFER);
        if (cred != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &cred);
    }
};

NtlmAcceptor::NtlmAcceptor() : h_(std::make_unique<Handles>()) {}
NtlmAcceptor::~NtlmAcceptor() = default;

NtlmAcceptor::Result NtlmAcceptor::step(const QByteArray& token, QByteArray* reply) {
    OM_uint32 minor = 0;
    if (h_->cred == GSS_C_NO_CREDENTIAL) {
        lastMajor_ = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &NtlmOidSet, GSS_C_ACCEPT, &h_->cred,
                                      nullptr, nullptr);
        if (GSS_ERROR(lastMajor_)) return Failed;
    }
    QByteArray in = token;
    gss_buffer_desc input{size_t(in.size()), in.data()};
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
    gss_name_t source = GSS_C_NO_NAME;
    lastMajor_ = gss_accept_sec_context(&minor, &h_->ctx, h_->cred, &input, GSS_C_NO_CHANNEL_BINDINGS, &source, nullptr,
                                        &output, nullptr, nullptr, nullptr);
    if (reply) *reply = QByteArray(static_cast<const char*>(output.value), qsizetype(output.length));
    gss_release_buffer(&minor, &output);
    Result r = GSS_ERROR(lastMajor_) ? Failed : (lastMajor_ & GSS_S_CONTINUE_NEEDED) ? Continue : Complete;
    if (r == Complete && source != GSS_C_NO_NAME) {
        gss_buffer_desc shown = GSS_C_EMPTY_BUFFER;
        if (!GSS_ERROR(gss_display_name(&minor, source, &shown, nullptr)))
            source_ = QString::fromUtf8(static_cast<const char*>(shown.value), qsizetype(shown.length));
        // gss-ntlmssp counts the name's terminating zero.
        while (source_.endsWith(QChar(0)))
            source_.chop(1);
        gss_release_buffer(&minor, &shown);
    }
    if (source != GSS_C_NO_NAME) gss_release_name(&minor, &source);
    return r;
}

void installNtlmAuth(FakeIrcServer& server, std::shared_ptr<NtlmServerLog> log,
                     std::function<bool(const QByteArray&)> challengeFilter) {
    auto acceptors = std::make_shared<std::map<int, std::unique_ptr<NtlmAcceptor>>>();
    server.setHandler([log, acceptors, challengeFilter](FakeIrcServer& s, int client, const QByteArray& line) {
        if (!line.startsWith("AUTH NTLM ")) return false;
        const QByteArray refusal = ":" + s.serverName() + " 910 * NTLM :Authentication failed";
        const QByteArray step = line.mid(10, 1);
        const int colon = line.indexOf(':');
        const QByteArray token = colon >= 0 ? ntlmBytesFromText(line.mid(colon + 1)) : QByteArray();
        if (step == "I") {
            log->clientTokens.append(token);
            QByteArray challenge;
            for (int tries = 0; tries < 500; ++tries) {
                auto acceptor = std::make_unique<NtlmAcceptor>();
                if (acceptor->step(token, &challenge) != NtlmAcceptor::Continue) {
                    (*acceptors)[client].reset();
                    ++log->refusals;
                    s.send(client, refusal);
                    return true;
                }
                (*acceptors)[client] = std::move(acceptor);
                if (!challengeFilter || challengeFilter(challenge)) break;
            }
            log->challenges.append(challenge);
            // The challenge goes out as this family of servers sends it: the bytes and one zero byte.
            s.send(client, "AUTH NTLM S :" + ntlmTextFromBytes(challenge + QByteArray(1, '\0')));
            return true;
        }
        if (step == "S") {
            log->clientTokens.append(token);
            auto it = acceptors->find(client);
            NtlmAcceptor* acceptor = it != acceptors->end() ? it->second.get() : nullptr;
            if (acceptor && acceptor->step(token, nullptr) == NtlmAcceptor::Complete) {
                log->authenticatedAs = acceptor->sourceName();
                s.send(client, "AUTH NTLM * " + acceptor->sourceName().toUtf8() + " 0");
                s.setAuthenticated(client);
            } else {
                ++log->refusals;
                s.send(client, refusal);
            }
            acceptors->erase(client);
            return true;
        }
        // "AUTH NTLM * :" gives the exchange up.
        acceptors->erase(client);
        ++log->refusals;
        s.send(client, refusal);
        return true;
    });
}

} // namespace zztest
