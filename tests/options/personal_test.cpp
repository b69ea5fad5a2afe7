// The personal dialogs with a main window signed on to the scripted server: the password prompt's
// three forms and its refusals, the profile's fields and their settings, the About box; then a
// second client on ngircd asks for the profile.
#include "tests/replies/replyfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmauth.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zztest;
using zz::State;

namespace {

class PersonalTest : public ReplyTest {
protected:
    // The lines the program sent after the mark, once settled.
    QList<QByteArray> sentSince(qsizetype mark) {
        settle();
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(0).mid(mark))
            if (!l.startsWith("PONG :settle")) out << l;
        return out;
    }
    // Sets the prompt up for a channel key, as the properties window does.
    frmAuth* keyPrompt(const QByteArray& channel) {
        frmAuth* auth = AuthForm();
        auth->setWindowTitle(QStringLiteral("Owner Password"));
        auth->Label1->setText(QStringLiteral("You can clear, set or change the channel password."));
        auth->cmdAccept->setText(QStringLiteral("&Change"));
        auth->cmdClear->setVisible(true);
        auth->irc_command = "PROP " + channel + " OWNERKEY :";
        return auth;
    }
};

TEST_F(PersonalTest, EachFormOfThePromptSendsItsLine) {
    signOn({{QStringLiteral("Profile/Email"), QStringLiteral("jane@example.org")}});
    struct Case {
        const char* what;
        std::function<frmAuth*()> setUp;
        QString password;
        QList<QByteArray> lines;
    };
    const QList<Case> cases = {
        {"identify (ANSI)", [] { return AuthForm(); }, QStringLiteral("gr\u00fcn"), {"PASS gr\xfcn"}},
        {"register with the e-mail address",
         [] {
             frmAuth* a = AuthForm();
             a->cmdAccept->setText(QStringLiteral("&Register"));
             return a;
         },
         QStringLiteral("secret"),
         {"REGISTER secret jane@example.org"}},
        {"IRCX channel key in UTF-8", [&] { return keyPrompt("%#Caf\xc3\xa9"); }, QStringLiteral("gr\u00fcn"),
         {"PROP %#Caf\xc3\xa9 OWNERKEY :gr\xc3\xbcn"}},
        {"standard channel key in ANSI", [&] { return keyPrompt("#room"); }, QStringLiteral("gr\u00fcn"),
         {"PROP #room OWNERKEY :gr\xfcn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype mark = server.received(0).size();
        frmAuth* auth = c.setUp();
        auth->Prompt();
        auth->txtPassword->setText(c.password);
        // Enter in the field accepts.
        QTest::keyClick(auth->txtPassword, Qt::Key_Return);
        EXPECT_FALSE(AuthPromptOpen());
        EXPECT_FALSE(State().AuthCancelled);
        EXPECT_EQ(sentSince(mark), c.lines);
    }
    // An empty e-mail address still leaves the blank.
    zz::WriteSetting(QStringLiteral("Profile"), QStringLiteral("Email"), QString());
    const qsizetype mark = server.received(0).size();
    frmAuth* auth = AuthForm();
    auth->cmdAccept->setText(QStringLiteral("&Register"));
    auth->txtPassword->setText(QStringLiteral("pw"));
    auth->cmdAccept->click();
    EXPECT_EQ(sentSince(mark), QList<QByteArray>{"REGISTER pw "});
    // The password never reaches the status window.
    for (const QString& line : StatusForm()->lines())
        EXPECT_FALSE(line.contains(QStringLiteral("secret")) || line.contains(QStringLiteral("gr\u00fcn")));
}

TEST_F(PersonalTest, ClearEmptyPasswordCancelAndTheCloseBox) {
    signOn();
    qsizetype mark = server.received(0).size();
    // Clear sends the prefix alone, whatever the field holds.
    frmAuth* auth = keyPrompt("%#room");
    auth->Prompt();
    auth->txtPassword->setText(QStringLiteral("typed"));
    auth->cmdClear->click();
    EXPECT_EQ(sentSince(mark), QList<QByteArray>{"PROP %#room OWNERKEY :"});

    // An empty password: the box, the prompt stays open as it was, nothing is sent.
    mark = server.received(0).size();
    auth = keyPrompt("%#room");
    auth->Prompt();
    auth->cmdAccept->click();
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("You have not entered a password."));
    EXPECT_EQ(answerer.boxes()[0].icon(), int(platform::MbCritical));
    EXPECT_TRUE(AuthPromptOpen());
    EXPECT_EQ(AuthForm(), auth);
    EXPECT_EQ(auth->cmdAccept->text(), QStringLiteral("&Change"));
    EXPECT_TRUE(sentSince(mark).isEmpty());

    // Cancel marks the request; the close box does not, and neither sends anything.
    auth->CmdCancel->click();
    EXPECT_TRUE(State().AuthCancelled);
    EXPECT_FALSE(AuthPromptOpen());
    auth = AuthForm();
    EXPECT_FALSE(State().AuthCancelled) << "a new prompt starts afresh";
    EXPECT_EQ(auth->cmdAccept->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(auth->cmdClear->isHidden());
    auth->Prompt();
    auth->txtPassword->setText(QStringLiteral("typed"));
    auth->close();
    EXPECT_FALSE(State().AuthCancelled);
    EXPECT_FALSE(AuthPromptOpen());
    EXPECT_TRUE(sentSince(mark).isEmpty());
    // The field takes 32 characters, no more.
    auth = AuthForm();
    QTest::keyClicks(auth->txtPassword, QString(40, u'x'));
    EXPECT_EQ(auth->txtPassword->text().size(), 32);
    EXPECT_EQ(auth->txtPassword->echoMode(), QLineEdit::Password);
}

TEST_F(PersonalTest, RegisteringATemporaryNicknameIsRefused) {
    signOn();
    run({":jane!jane@127.0.0.1 NICK :Guest7x"});
    ASSERT_EQ(main->IRCChat()->MyNickname(), QByteArray("Guest7x"));
    const qsizetype mark = server.received(0).size();
    choose(QStringLiteral("Register"));
    ASSERT_TRUE(waitFor([&] { return answerer.boxes().size() == 1; }));
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("You cannot register a temporary nickname.  Change your "
                                                       "nickname from options and try again."));
    EXPECT_EQ(answerer.modalCount(), 0);
    EXPECT_TRUE(sentSince(mark).isEmpty());
}

TEST_F(PersonalTest, RegisterCommandRunsTheSharedPrompt) {
    signOn({{QStringLiteral("Profile/Email"), QStringLiteral("j@e.org")}});
    const qsizetype mark = server.received(0).size();
    answerer.onModal([](QDialog* d) {
        auto* auth = qobject_cast<frmAuth*>(d);
        if (!auth) return int(QDialog::Rejected);
        EXPECT_EQ(auth->windowTitle(), QStringLiteral("Register Nickname"));
        EXPECT_EQ(auth->cmdAccept->text(), QStringLiteral("&Register"));
        auth->txtPassword->setText(QStringLiteral("pw"));
        auth->accept();
        return int(QDialog::Accepted);
    });
    choose(QStringLiteral("Register"));
    ASSERT_TRUE(waitFor([&] { return answerer.modalCount() == 1; }));
    EXPECT_EQ(sentSince(mark), QList<QByteArray>{"REGISTER pw j@e.org"});
}

// PASS goes out as a raw command: also while the connection is still signing on.
TEST_F(PersonalTest, IdentifyingWorksBeforeSignOn) {
    server.setHandler([](FakeIrcServer&, int, const QByteArray& line) {
        // Never welcomes: the client stays unregistered.
        return line.startsWith("NICK") || line.startsWith("USER") || line.startsWith("MODE");
    });
    startConnecting();
    ASSERT_TRUE(server.waitForClient(1));
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() > 0; }));
    ASSERT_NE(main->IRCChat()->Status(), 3);
    frmAuth* auth = AuthForm();
    auth->Prompt();
    auth->txtPassword->setText(QStringLiteral("early"));
    auth->cmdAccept->click();
    EXPECT_TRUE(server.expectLine(0, exact("PASS early")));
}

} // namespace
