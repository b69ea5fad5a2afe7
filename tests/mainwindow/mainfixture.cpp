#include "tests/mainwindow/mainfixture.h"

#include "platform/commandline.h"
#include "platform/machinepolicy.h"
#include "platform/netstate.h"
#include "platform/settingsstore.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmstatus.h"
#include "zuriziziz/serverviews/frmwhois.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zztest {

void MainWindowTest::SetUp() {
    platform::setCommandLineForTesting(QString());
    platform::setInternetConnectedForTesting(true);
    // No policy of this machine reaches the test; tests that need one write this file.
    zz::SetMachinePolicy(std::make_unique<platform::MachinePolicy>(policyPath()));
    frmMain::setEndProgramHandler([this] { ++endCalls; });
}

QString MainWindowTest::policyPath() {
    return QDir::homePath() + QStringLiteral("/policy.conf");
}

void MainWindowTest::writePolicy(const QByteArray& text) {
    QFile f(policyPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

void MainWindowTest::TearDown() {
    // The program's own end: its unload closes the windows it opened (channels, conversations, the
    // status, report and links windows), which would otherwise outlive the test into the next one.
    if (main && !main->Ended()) main->CloseRequest(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
    // A test that ended a window of its own without the unload (main.reset() between its cases) left the
    // status window, lines and all, which the next test would take for its own.
    UnloadStatusForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Details windows outlive the unload (one still waiting for its answer is hidden); the state that
    // holds the last of them is reset next.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmWhois*>(w)) delete w;
    zz::CloseSettingsStore();
    zz::ResetProgramState();
    zz::AppSettings = zz::AppSettingsRecord();
    frmMain::setEndProgramHandler({});
    frmMain::timing() = frmMain::Timing();
    platform::setCommandLineForTesting(std::nullopt);
    // A policy one test wrote would otherwise decide the next test's start.
    QFile::remove(policyPath());
}

void MainWindowTest::writeSettings(const SettingsList& values, const QString& app) {
    zz::CloseSettingsStore();
    const QString path = platform::SettingsStore::defaultFilePath(app);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(platform::formatSettingsText(values));
    // Qt reads a settings file again only when its size or time changed: a file of the same size
    // written within the same moment would read as the old one.
    static int writes = 0;
    f.setFileTime(QDateTime::currentDateTime().addSecs(++writes), QFileDevice::FileModificationTime);
}

QString MainWindowTest::storedValue(const QString& sectionKey, const QString& app) {
    zz::CloseSettingsStore();
    QFile f(platform::SettingsStore::defaultFilePath(app));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const platform::ParsedSettings parsed = platform::parseSettingsText(f.readAll());
    for (const auto& [key, value] : parsed.values)
        if (key.compare(sectionKey, Qt::CaseInsensitive) == 0) return value;
    return QString();
}

bool MainWindowTest::settingsFileExists(const QString& app) {
    return QFileInfo::exists(platform::SettingsStore::defaultFilePath(app));
}

SettingsList MainWindowTest::configured(quint16 port, const QByteArray& nick) {
    return {{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("General/Port"), QString::number(port)},
            {QStringLiteral("General/Nickname"), QString::fromLatin1(nick)},
            {QStringLiteral("General/UserID"), QString::fromLatin1(nick)},
            {QStringLiteral("General/IdentdServer"), QStringLiteral("0")}};
}

bool MainWindowTest::start() {
    main = std::make_unique<frmMain>();
    return main->Initialize();
}

void MainWindowTest::flushSettings() {
    zz::CloseSettingsStore();
}

void MainWindowTest::choose(const QString& word) {
    QString w = word;
    emit main->BuddyList->MenuEvent(w);
}

} // namespace zztest
