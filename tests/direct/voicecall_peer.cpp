// One copy of the program for the two-party call test: a main window signed on to the given server,
// with a PulseAudio server of its own whose microphone plays a tone and whose speaker output can be
// recorded. It takes commands on standard input, one a line, and reports on standard output:
//   call NICK | accept NICK | talk | release | capture | measure HZ... | hangup
//   -> "ready", "status TEXT" on every change of the call window's status, "received N" (bytes of
//      the link), "closed" once the window is gone, "share HZ VALUE ..." after measure.
// It ends when its input closes, and after two minutes at most.
#include "tests/lumenfold/soundcheck.h"
#include "tests/support/answerer.h"
#include "tests/support/pulseaudio.h"

#include "kit/ipdaemons.h"
#include "kit/ipports.h"
#include "lumenfold/lumenfold.h"
#include "platform/commandline.h"
#include "platform/machinepolicy.h"
#include "platform/netstate.h"
#include "platform/settingsstore.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/direct/frmvoicechat.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString port = QString::fromLocal8Bit(argv[1]);
    const QString nick = QString::fromLocal8Bit(argv[2]);
    const double tone = QString::fromLocal8Bit(argv[3]).toDouble();

    zztest::PulseAudioServer pulse(zztest::PulseAudioServer::Source::Pipe);
    if (!pulse.start() || !pulse.startFeedingTone(tone, 9000)) {
        say(QStringLiteral("error ") + pulse.error());
        return 1;
    }
    zztest::BoxAnswerer answerer;
    platform::setCommandLineForTesting(QString());
    platform::setInternetConnectedForTesting(true);
    zz::SetMachinePolicy(std::make_unique<platform::MachinePolicy>(QDir::homePath() + QStringLiteral("/policy.conf")));
    frmMain::setEndProgramHandler([] {});
    {
        const QString path = platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz"));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        f.write(platform::formatSettingsText({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                                              {QStringLiteral("General/Port"), port},
                                              {QStringLiteral("General/Nickname"), nick},
                                              {QStringLiteral("General/UserID"), nick},
                                              {QStringLiteral("General/IdentdServer"), QStringLiteral("0")}}));
    }
    auto main = std::make_unique<frmMain>();
    main->Initialize();

    QPointer<frmVoiceChat> window;
    bool hadWindow = false;
    QString shown;
    qint64 received = 0;
    bool ready = false;
    QString accepting;
    auto findWindow = [&]() -> frmVoiceChat* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<frmVoiceChat*>(w); v && v->isVisible()) return v;
        return nullptr;
    };
    auto count = [&](const QByteArray& block) {
        received += block.size();
        say(QStringLiteral("received ") + QString::number(received));
    };

    // What the window shows, as it changes; offers waiting to be accepted.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!ready && main->IRCChat()->Status() == 3) {
            ready = true;
            zz::AppSettings.SoundEffects = false;
            zz::AppSettings.DCCPort = 0;
            zz::State().ExternalAddress.clear();
            say(QStringLiteral("ready"));
        }
        if (!accepting.isEmpty()) {
            IRCContact* row = main->BuddyList->Contact(accepting);
            if (row && !row->EventLines().filter(QStringLiteral(" DCCVOICE ")).isEmpty()) {
                accepting.clear();
                row->OpenEvent();
                if (frmVoiceChat* v = findWindow()) v->CmdAccept->click();
            }
        }
        if (!window) {
            if (hadWindow) {
                hadWindow = false;
                say(QStringLiteral("closed"));
            }
            window = findWindow();
            if (window) {
                hadWindow = true;
                shown.clear();
                QObject::connect(window->IPPortS, &kit::IPPortS::DataIn, window,
                                 [&](const QByteArray&, bool) { count(window->IPPortS->DataInTextB()); });
                QObject::connect(window->IPDaemonS, &kit::IPDaemonS::DataIn, window,
                                 [&](int, const QByteArray&, bool) { count(window->IPDaemonS->DataInTextB()); });
            }
        }
        if (window && window->StatusText() != shown) {
            shown = window->StatusText();
            say(QStringLiteral("status ") + shown);
        }
    });
    watch.start();

    auto run = [&](const QString& line) {
        const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
        if (w.isEmpty()) return;
        const QString& c = w.first();
        if (c == u"call" && w.size() > 1) {
            main->Voice(w[1]);
        } else if (c == u"accept" && w.size() > 1) {
            accepting = w[1];
        } else if (c == u"talk" && window) {
            // Once the other side's speech that is still coming in has played: the control records
            // only when it does not play.
            auto* poll = new QTimer(window);
            poll->setInterval(10);
            QObject::connect(poll, &QTimer::timeout, window, [&window, poll] {
                if (!window->Lumenfold->CanRecord()) return;
                poll->deleteLater();
                QTimer::singleShot(0, window, [&window] { QTest::mousePress(window->cmdTalk, Qt::LeftButton); });
            });
            poll->start();
        } else if (c == u"release" && window) {
            QTest::mouseRelease(window->cmdTalk, Qt::LeftButton);
        } else if (c == u"capture") {
            pulse.startCapture();
        } else if (c == u"measure") {
            const std::vector<int16_t> heard = soundcheck::loudPart(soundcheck::toSamples(pulse.stopCapture()));
            QString out = QStringLiteral("share");
            for (int i = 1; i < w.size(); ++i)
                out += u' ' + w[i] + u' ' + QString::number(soundcheck::toneShare(heard, w[i].toDouble()), 'f', 3);
            out += QStringLiteral(" samples ") + QString::number(heard.size());
            say(out);
        } else if (c == u"hangup" && window) {
            window->close();
        }
    };

    // Commands arrive inside a recording too; each runs from its own timer, so a talk command that
    // records until its release never holds up the next one.
    QByteArray input;
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            stdinReady.setEnabled(false);
            if (window) window->close();
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
            // A recording further up the stack ends first.
            return;
        }
        input.append(buf, n);
        qsizetype nl;
        while ((nl = input.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(input.left(nl)).trimmed();
            input.remove(0, nl + 1);
            QTimer::singleShot(0, &app, [&run, line] { run(line); });
        }
    });
    QTimer::singleShot(120000, &app, [&] {
        if (window) window->close();
        QCoreApplication::exit(3);
    });
    const int rc = app.exec();
    watch.stop();
    if (main && !main->Ended()) main->CloseRequest(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
    pulse.stopFeeding();
    return rc;
}
