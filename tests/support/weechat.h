#pragma once
// weechat-headless as a real second client, driven through its FIFO and read through its log files.

#include "tests/support/linematch.h"
#include "tests/support/peerfixture.h"

#include <QByteArray>
#include <QString>

namespace zztest {

class WeechatClient : public PeerFixture {
public:
    WeechatClient() : PeerFixture(QStringLiteral("weechat"), QStringLiteral("weechat-headless")) {}
    ~WeechatClient() { stop(); }

    // A private weechat home; DCC chats and files are accepted at once, files into downloadDir() under
    // their own names.
    ::testing::AssertionResult start();
    void stop();

    // Writes "<buffer> *<text>" to the FIFO: a command ("/join #a") or text for that buffer.
    bool command(const QByteArray& buffer, const QByteArray& text);
    bool core(const QByteArray& text) { return command("core.weechat", text); }
    static QByteArray serverBuffer(const QByteArray& server) { return "irc.server." + server; }
    static QByteArray channelBuffer(const QByteArray& server, const QByteArray& channel) {
        return "irc." + server + "." + channel;
    }

    // Adds a server named `server` for 127.0.0.1:port and connects; waits until the server welcomed weechat.
    ::testing::AssertionResult connect(const QByteArray& server, quint16 port, const QByteArray& nick, bool tls = false,
                                       int timeoutMs = 5000);
    // Joins and waits until weechat logs the channel.
    ::testing::AssertionResult join(const QByteArray& server, const QByteArray& channel, int timeoutMs = 5000);
    bool say(const QByteArray& server, const QByteArray& target, const QByteArray& text) {
        return command(channelBuffer(server, target), text);
    }

    // The lines weechat logged for a buffer (date, prefix and message separated by tabs).
    QList<QByteArray> logLines(const QByteArray& buffer) const;
    // Waits until a logged line of the buffer matches.
    ::testing::AssertionResult expectLog(const QByteArray& buffer, const LineMatch& m, int timeoutMs = 5000) const;
    QString downloadDir() const;

private:
    void closeFifo();
    QString home_;
    int fifoRead_ = -1;
    int fifoWrite_ = -1;
};

} // namespace zztest
