#pragma once
// The main window's tests on the plain scripted server, with jdoe as the system's logon name.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"

#include "zuriziziz/core/commands.h"

namespace zztest {

class PlainServerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        server.useScript(plainScript());
        const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        zz::SetLogonNameForTesting(nullptr);
    }

    FakeIrcServer server;
};

} // namespace zztest
