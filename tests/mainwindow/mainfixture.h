#pragma once
// A main window in the test process, started from a settings file the test writes, with every box
// and modal dialog answered and "end the program" recorded instead of done.

#include "tests/support/answerer.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace zztest {

// "Section/Key" and value.
using SettingsList = QList<QPair<QString, QString>>;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file of the application name (the normal one unless given), replacing it.
    static void writeSettings(const SettingsList& values, const QString& app = QStringLiteral("VarnelIRC Zuriziziz"));
    // A value of the settings file as the program left it (after its store was closed); empty when absent.
    static QString storedValue(const QString& sectionKey, const QString& app = QStringLiteral("VarnelIRC Zuriziziz"));
    // The machine policy file the program reads in tests, and its contents.
    static QString policyPath();
    static void writePolicy(const QByteArray& text);
    static bool settingsFileExists(const QString& app = QStringLiteral("VarnelIRC Zuriziziz"));
    // The settings a configured user has: the server and a nickname.
    static SettingsList configured(quint16 port, const QByteArray& nick = "jane");

    // Makes the main window and runs its creation step; returns what Initialize returned.
    bool start();
    // Closes the settings store so that its file holds what the program wrote.
    static void flushSettings();
    // Runs the program's deferred menu command as a menu choice does.
    void choose(const QString& word);

    BoxAnswerer answerer;
    std::unique_ptr<frmMain> main;
    int endCalls = 0;
};

} // namespace zztest
