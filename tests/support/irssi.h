#pragma once
// irssi as a real second client, run in a tmux server of the test's own (tmux in the foreground under
// ScopedProcess, so irssi goes with it), driven by keys and read through irssi's own log of every window.

#include "tests/support/linematch.h"
#include "tests/support/netutil.h"
#include "tests/support/process.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace zztest {

class IrssiClient {
public:
    IrssiClient() = default;
    ~IrssiClient() { stop(); }
    IrssiClient(const IrssiClient&) = delete;
    IrssiClient& operator=(const IrssiClient&) = delete;

    // Starts irssi connected to 127.0.0.1:port as nick, accepting every DCC chat offer at once; returns
    // once the server's welcome is in the log.
    ::testing::AssertionResult start(quint16 port, const QByteArray& nick, int timeoutMs = 8000);
    void stop();
    // Types a line (a command or text) into irssi's current window.
    bool type(const QByteArray& line);
    // Every line irssi showed in any window, as logged ("HH:MM text").
    QList<QByteArray> logLines() const;
    ::testing::AssertionResult expectLog(const LineMatch& m, int timeoutMs = 5000) const;

private:
    std::unique_ptr<TempDir> dir_;
    ScopedProcess tmux_;
    QString socket_;
};

} // namespace zztest
