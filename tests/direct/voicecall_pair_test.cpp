// Two copies of the program, each in its own process with its own home and its own sound server,
// hold a voice call through ngircd: each side's microphone tone is heard on the other side's
// speakers, and hanging up on one side ends the call on both.
#include "tests/support/ircservers.h"
#include "tests/support/linematch.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace zztest;

namespace {

// Runs the voice call helper twice as child processes and drives both from one test, which checks
// the sound passing in each direction and then the end of the call. A Peer writes command lines to
// its child's standard input and gathers the report lines from its standard output into one log.
// expect() walks that log with a cursor, so expectations must follow the order of the reports,
// while received() and share() search it backwards from the end. The log grows through QProcess
// signals, so waiting has to let Qt events run.
class Peer {
public:
    Peer(const QString& nick, double toneHz, quint16 port) : nick_(nick) {
        const QString home = tempHome() + u'/' + nick;
        for (const char* sub : {"/.config", "/.local/share", "/.cache", "/runtime"})
            QDir().mkpath(home + QString::fromLatin1(sub));
        // The XDG rules want the runtime directory open to its owner alone (0700), which mkpath
        // does not ensure under an ordinary umask.
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        // An inherited PULSE_SERVER would take PulseAudio clients to the surrounding session's
        // server instead of the one under this home.
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.setReadChannel(QProcess::StandardOutput);
        // canReadLine() leaves a half-arrived line in the buffer until its newline comes, so
        // lines_ holds whole reports.
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] {
            while (proc_.canReadLine())
                lines_ << QString::fromUtf8(proc_.readLine()).trimmed();
        });
        QObject::connect(&proc_, &QProcess::readyReadStandardError, [this] { errors_ += proc_.readAllStandardError(); });
        proc_.start(QStringLiteral(ZZ_VOICECALL_PEER),
                    {QString::number(port), nick, QString::number(toneHz)});
    }
    // End of input tells the child to quit; kill() is for one that has not done so after five
    // seconds. The waits come first because lines_ and errors_ are destroyed before proc_, whose
    // handlers append to them.
    ~Peer() {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    void send(const QString& command) { proc_.write((command + u'\n').toUtf8()); }
    // Waits for a report line from the cursor on, and moves the cursor past it.
    ::testing::AssertionResult expect(const QString& line, int timeoutMs = 10000) {
        if (waitFor([&] { return find(line) >= 0; }, timeoutMs)) {
            cursor_ = find(line) + 1;
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << nick_.toStdString() << " never reported \"" << line.toStdString()
                                             << "\"; last lines: " << lines_.mid(qMax(0, int(lines_.size()) - 8)).join(u'|').toStdString()
                                             << "; errors: " << errors_.right(600).toStdString();
    }
    // The child reports a running total, so the newest line is enough: "received 650" gives 650.
    // Callers wanting one stretch of speech must subtract an earlier value.
    qint64 received() const {
        for (qsizetype i = lines_.size() - 1; i >= 0; --i)
            if (lines_[i].startsWith(QLatin1String("received "))) return lines_[i].mid(9).toLongLong();
        return 0;
    }
    // The tone shares of the last measure report.
    double share(double hz) const {
        for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
            const QStringList w = lines_[i].split(u' ');
            if (w.value(0) != u"share") continue;
            // In "share 500 0.9 1200 0.02 samples 8000" the frequencies stand at k = 1 and 3;
            // "samples" converts to 0 and so matches no real tone.
            for (qsizetype k = 1; k + 1 < w.size(); k += 2)
                if (w[k].toDouble() == hz) return w[k + 1].toDouble();
        }
        // Minus one tells a missing report from a measured share of zero.
        return -1;
    }
    QString lastShare() const {
        for (qsizetype i = lines_.size() - 1; i >= 0; --i)
            if (lines_[i].startsWith(QLatin1String("share"))) return lines_[i];
        return QString();
    }

private:
    qsizetype find(const QString& line) const {
        for (qsizetype i = cursor_; i < lines_.size(); ++i)
            if (lines_[i] == line) return i;
        return -1;
    }
    QString nick_;
    QProcess proc_;
    QStringList lines_;
    qsizetype cursor_ = 0;
    QByteArray errors_;
};

// One side talks until the other has received enough of it, and the listener's speaker output is
// measured for both tones.
void talkAndHear(Peer& talker, Peer& listener, const QString& talkerNick, double ownHz, double otherHz) {
    // Recording starts before the talker does, so the beginning of the speech is in it.
    listener.send(QStringLiteral("capture"));
    const qint64 before = listener.received();
    talker.send(QStringLiteral("talk"));
    ASSERT_TRUE(talker.expect(QStringLiteral("status You are transmitting...")));
    ASSERT_TRUE(listener.expect(QStringLiteral("status ") + talkerNick + QStringLiteral(" is talking..."), 15000));
    // Two seconds of speech (ten chunks of 325 bytes) reach the other side.
    ASSERT_TRUE(waitFor([&] { return listener.received() - before >= 10 * 325; }, 15000));
    talker.send(QStringLiteral("release"));
    ASSERT_TRUE(talker.expect(QStringLiteral("status You have stopped transmitting.")));
    ASSERT_TRUE(listener.expect(QStringLiteral("status ") + talkerNick + QStringLiteral(" stopped talking."), 15000));
    // measure also ends the capture, so it waits until the listener has shown the end of the
    // speech. The child echoes the frequencies as sent, which lets share() compare them exactly.
    listener.send(QStringLiteral("measure %1 %2").arg(ownHz).arg(otherHz));
    ASSERT_TRUE(waitFor([&] { return !listener.lastShare().isEmpty() && listener.share(ownHz) >= 0; }));
    ::testing::Test::RecordProperty(("heard_from_" + talkerNick).toStdString(), listener.lastShare().toStdString());
    EXPECT_GT(listener.share(ownHz), 0.5) << qPrintable(listener.lastShare());
    // The listener's own microphone tone must be nearly absent, or its speakers could merely be
    // playing itself.
    EXPECT_LT(listener.share(otherHz), 0.1) << qPrintable(listener.lastShare());
}

TEST(VoiceCallPair, EachSidesToneIsHeardOnTheOtherAndHangingUpEndsBoth) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    constexpr double aliceHz = 500, bobHz = 1200;
    // Declared after the server, both peers are destroyed before it.
    Peer alice(QStringLiteral("alice"), aliceHz, ngircd.port());
    Peer bob(QStringLiteral("bob"), bobHz, ngircd.port());
    ASSERT_TRUE(alice.expect(QStringLiteral("ready"), 15000));
    ASSERT_TRUE(bob.expect(QStringLiteral("ready"), 15000));

    alice.send(QStringLiteral("call bob"));
    ASSERT_TRUE(alice.expect(QStringLiteral("status Waiting for acknowledgement...")));
    // The child remembers the nick and looks for the offer on each timer tick, so this command may
    // arrive before the offer does.
    bob.send(QStringLiteral("accept alice"));
    ASSERT_TRUE(bob.expect(QStringLiteral("status DCC Voice connection established.")));
    ASSERT_TRUE(alice.expect(QStringLiteral("status DCC Voice connection established.")));

    talkAndHear(alice, bob, QStringLiteral("alice"), aliceHz, bobHz);
    talkAndHear(bob, alice, QStringLiteral("bob"), bobHz, aliceHz);

    bob.send(QStringLiteral("hangup"));
    ASSERT_TRUE(bob.expect(QStringLiteral("closed")));
    ASSERT_TRUE(alice.expect(QStringLiteral("status DCC Voice connection closed.")));
}

} // namespace
