#pragma once
// irssi as a real second client: it runs in a tmux server of its own (irssi needs a terminal), is
// typed to with send-keys and read through its screen, its log of every window and its raw log of the
// server traffic. It accepts every DCC chat offer at once.

#include "tests/support/linematch.h"
#include "tests/support/netutil.h"
#include "tests/support/process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace zztest {

class IrssiClient {
public:
    IrssiClient() = default;
    ~IrssiClient();
    IrssiClient(const IrssiClient&) = delete;
    IrssiClient& operator=(const IrssiClient&) = delete;

    // Starts irssi with a UTF-8 terminal, connected to 127.0.0.1:port as nick, and waits until the
    // server welcomed it; from then on irssi logs the raw server traffic (see rawLog).
    ::testing::AssertionResult start(quint16 port, const QByteArray& nick, int timeoutMs = 10000);
    void stop();

    // Types a line into irssi's active window and presses Enter.
    bool type(const QString& line);
    bool type(const QByteArray& line) { return type(QString::fromUtf8(line)); }
    bool type(const char* line) { return type(QString::fromUtf8(line)); }
    // Every line irssi showed in any window, as logged ("HH:MM text").
    QList<QByteArray> logLines() const;
    ::testing::AssertionResult expectLog(const LineMatch& m, int timeoutMs = 5000) const;
    // The text irssi's terminal shows now.
    QString screen() const;
    ::testing::AssertionResult expectScreen(const QString& text, int timeoutMs = 5000) const;
    // The bytes of every line irssi received from or sent to the server since it signed on, as irssi
    // logged them before any recoding.
    QByteArray rawLog() const;
    // irssi writes its raw log out in bursts, some seconds apart.
    ::testing::AssertionResult expectRaw(const QByteArray& bytes, int timeoutMs = 15000) const;

private:
    bool tmux(const QStringList& args, QByteArray* out = nullptr) const;

    std::unique_ptr<TempDir> dir_;
    ScopedProcess server_;
    QString socket_;
};

} // namespace zztest
