/*
 * Resets the program state around each test and points settings and policy at files of the test's
 * own. SetUp fixes the application name first, because configPath() derives the store's file from
 * it. The policy file is written before the policy object is made on its path.
 */
#include "tests/settings/fixture.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zztest {

void SettingsFixture::SetUp() {
    zz::ResetProgramState();
    zz::State().SettingsAppName = QStringLiteral("VarnelIRC Zuriziziz");
    zz::AppSettings = zz::AppSettingsRecord();
    policyPath_ = tempHome() + QStringLiteral("/policy.conf");
    setPolicy(QByteArray());
    zz::SetMachinePolicy(std::make_unique<platform::MachinePolicy>(policyPath_));
    zz::CloseSettingsStore();
}

void SettingsFixture::TearDown() {
    zz::CloseSettingsStore();
    zz::ResetProgramState();
}

void SettingsFixture::setPolicy(const QByteArray& text) {
    QFile f(policyPath_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QString SettingsFixture::configPath() const {
    return platform::SettingsStore::defaultFilePath(zz::State().SettingsAppName);
}

QByteArray SettingsFixture::configBytes() const {
    QFile f(configPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SettingsFixture::putConfig(const QByteArray& bytes) const {
    // Opening a file for writing does not create missing parent folders, so the folder must be
    // made first.
    QDir().mkpath(QFileInfo(configPath()).absolutePath());
    QFile f(configPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace zztest
