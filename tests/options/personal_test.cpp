// The personal dialogs with a main window signed on to the scripted server: the password prompt's
// three forms and its refusals, the profile's fields and their settings, the About box; then a
// second client on ngircd asks for the profile.
#include "tests/replies/replyfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmabout.h"
#include "zuriziziz/options/frmauth.h"
#include "zuriziziz/options/frmprofile.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zztest;
using zz::State;

namespace {

// Drives the password prompt, the profile dialog and the About box through their widgets and
// judges them by what leaves the program or lands in the settings. The prompt tests note how many
// lines the scripted server has received, act on the form, then compare only the lines after that
// mark. AuthForm() and AboutForm() hand out shared forms, so their state between uses matters,
// while frmProfile is built anew in local scopes and reads the stored values again each time. The
// answerer records message boxes and plays the user in modal dialogs. PersonalPeerTest uses a real
// ngircd instead, with a raw client as the second user.
class PersonalTest : public ReplyTest {
protected:
    // The lines the program sent after the mark, once settled.
    QList<QByteArray> sentSince(qsizetype mark) {
        // Settling comes first because lines still under way would be missing from the copy taken
        // below. It leaves a PONG :settle of its own among the received lines, which is dropped so
        // that callers can compare with exact lists.
        settle();
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(0).mid(mark))
            if (!l.startsWith("PONG :settle")) out << l;
        return out;
    }
    // Sets the prompt up for a channel key, as the properties window does.
    frmAuth* keyPrompt(const QByteArray& channel) {
        // The caption, the text and the Clear button have to be set on every use, because
        // AuthForm() puts a closed prompt back to its defaults. The caption is not mere
        // decoration: the register case below changes nothing else and expects REGISTER instead of
        // PASS.
        frmAuth* auth = AuthForm();
        auth->setWindowTitle(QStringLiteral("Owner Password"));
        auth->Label1->setText(QStringLiteral("You can clear, set or change the channel password."));
        auth->cmdAccept->setText(QStringLiteral("&Change"));
        auth->cmdClear->setVisible(true);
        // The prefix ends in the colon that opens the last parameter, so accepting only has to
        // append the password: #room with grün gives PROP #room OWNERKEY :grün.
        auth->irc_command = "PROP " + channel + " OWNERKEY :";
        return auth;
    }
};

TEST_F(PersonalTest, EachFormOfThePromptSendsItsLine) {
    // The address has to be in the settings beforehand: the register line takes it from there, as
    // the prompt itself asks only for a password.
    signOn({{QStringLiteral("Profile/Email"), QStringLiteral("jane@example.org")}});
    struct Case {
        const char* what;
        // A function rather than a ready form, since the prompt is shared: if the set-ups ran
        // while the table is built, the later ones would change the form meant for the earlier
        // cases.
        std::function<frmAuth*()> setUp;
        QString password;
        QList<QByteArray> lines;
    };
    // The ü is one character in the QString and must leave as the two bytes C3 BC, so grün takes
    // five bytes on the wire. The two key cases differ in the kind of channel name, which decides
    // the encoding rule, though both rules give the same bytes here.
    const QList<Case> cases = {
        {"identify (the system's code page, UTF-8)", [] { return AuthForm(); }, QStringLiteral("gr\u00fcn"), {"PASS gr\xc3\xbcn"}},
        {"register with the e-mail address",
         [] {
             frmAuth* a = AuthForm();
             a->cmdAccept->setText(QStringLiteral("&Register"));
             return a;
         },
         QStringLiteral("secret"),
         {"REGISTER secret jane@example.org"}},
        {"IRCX channel key in UTF-8",
         [&] { return keyPrompt("%#Caf\xc3\xa9"); },
         QStringLiteral("gr\u00fcn"),
         {"PROP %#Caf\xc3\xa9 OWNERKEY :gr\xc3\xbcn"}},
        {"standard channel key in the system's code page, UTF-8",
         [&] { return keyPrompt("#room"); },
         QStringLiteral("gr\u00fcn"),
         {"PROP #room OWNERKEY :gr\xc3\xbcn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the set-up, so that a line sent by merely opening the prompt would fail the
        // comparison too.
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
    // A fresh mark leaves the four lines above out of the comparison. Prompt() is not called this
    // time: clicking the button sends the line without it.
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
    // An ASSERT, because the next lines index the first box and must not run without one.
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("You have not entered a password."));
    EXPECT_EQ(answerer.boxes()[0].icon(), int(platform::MbCritical));
    EXPECT_TRUE(AuthPromptOpen());
    // While the prompt is open, AuthForm() returns it untouched. A reset here would turn &Change
    // back into &OK and lose the purpose the user opened it for.
    EXPECT_EQ(AuthForm(), auth);
    EXPECT_EQ(auth->cmdAccept->text(), QStringLiteral("&Change"));
    EXPECT_TRUE(sentSince(mark).isEmpty());

    // Cancel marks the request; the close box does not, and neither sends anything.
    auth->CmdCancel->click();
    EXPECT_TRUE(State().AuthCancelled);
    EXPECT_FALSE(AuthPromptOpen());
    // With the prompt closed, the same call restores the defaults and lowers AuthCancelled, so a
    // cancellation can be read only until the form is next asked for.
    auth = AuthForm();
    EXPECT_FALSE(State().AuthCancelled) << "a new prompt starts afresh";
    EXPECT_EQ(auth->cmdAccept->text(), QStringLiteral("&OK"));
    // isHidden() rather than !isVisible(): the prompt has not been opened yet, so isVisible()
    // would be false for the button whether or not it had been hidden.
    EXPECT_TRUE(auth->cmdClear->isHidden());
    auth->Prompt();
    auth->txtPassword->setText(QStringLiteral("typed"));
    auth->close();
    EXPECT_FALSE(State().AuthCancelled);
    EXPECT_FALSE(AuthPromptOpen());
    EXPECT_TRUE(sentSince(mark).isEmpty());
    // The field takes 32 characters, no more.
    auth = AuthForm();
    // Forty key presses against a limit of 32, so the last eight must be dropped.
    QTest::keyClicks(auth->txtPassword, QString(40, u'x'));
    EXPECT_EQ(auth->txtPassword->text().size(), 32);
    EXPECT_EQ(auth->txtPassword->echoMode(), QLineEdit::Password);
}

TEST_F(PersonalTest, RegisteringATemporaryNicknameIsRefused) {
    signOn();
    // The prefix carries the old nickname, which is how the program can tell that the change is
    // its own. The assertion below makes sure the new name was taken on, since the refusal depends
    // on it.
    run({":jane!jane@127.0.0.1 NICK :Guest7x"});
    ASSERT_EQ(main->IRCChat()->MyNickname(), QByteArray("Guest7x"));
    const qsizetype mark = server.received(0).size();
    choose(QStringLiteral("Register"));
    ASSERT_TRUE(waitFor([&] { return answerer.boxes().size() == 1; }));
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("You cannot register a temporary nickname.  Change your "
                                                       "nickname from options and try again."));
    // No modal dialog ran, so the refusal comes before the password prompt and not after a
    // password was typed.
    EXPECT_EQ(answerer.modalCount(), 0);
    EXPECT_TRUE(sentSince(mark).isEmpty());
}

TEST_F(PersonalTest, RegisterCommandRunsTheSharedPrompt) {
    signOn({{QStringLiteral("Profile/Email"), QStringLiteral("j@e.org")}});
    const qsizetype mark = server.received(0).size();
    // Plays the user while the modal prompt runs: it checks that the command has set the title and
    // caption, types the password and accepts. A dialog of another type is turned down, and the
    // test then fails because no REGISTER line goes out.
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
    // Returning true for these lines without sending anything back keeps the sign-on from
    // completing, which holds the client in the state this test needs.
    server.setHandler([](FakeIrcServer&, int, const QByteArray& line) {
        // Never welcomes: the client stays unregistered.
        return line.startsWith("NICK") || line.startsWith("USER") || line.startsWith("MODE");
    });
    startConnecting();
    ASSERT_TRUE(server.waitForClient(1));
    // Status 3 is signed on, as the ngircd test below also uses it. Above 0 but not 3 therefore
    // means that a connection exists and the sign-on is still unfinished.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() > 0; }));
    ASSERT_NE(main->IRCChat()->Status(), 3);
    frmAuth* auth = AuthForm();
    auth->Prompt();
    auth->txtPassword->setText(QStringLiteral("early"));
    auth->cmdAccept->click();
    EXPECT_TRUE(server.expectLine(0, exact("PASS early")));
}

// --- the profile ---

TEST_F(PersonalTest, TheProfileShowsAndStoresEveryField) {
    // The odd spelling feMALE checks that the gender is matched without regard to case. In the
    // comments " - " stands for a line break and " ~ " for a typed " - ", so the stored text shows
    // as the three lines "a", "b - c" and "d".
    signOn({{QStringLiteral("Profile/FullName"), QStringLiteral("Jane Doe")},
            {QStringLiteral("Profile/Email"), QStringLiteral("jane@example.org")},
            {QStringLiteral("Profile/Age"), QStringLiteral("33")},
            {QStringLiteral("Profile/Website"), QStringLiteral("http://example.org")},
            {QStringLiteral("Profile/Gender"), QStringLiteral("feMALE")},
            {QStringLiteral("Profile/Country"), QStringLiteral("Norway")},
            {QStringLiteral("Profile/Comments"), QStringLiteral("a - b ~ c - d")}});
    {
        // The scope ends the dialog before the settings are checked, and the later blocks build
        // new ones that load whatever is stored by then.
        frmProfile dialog;
        EXPECT_EQ(dialog.txtFullName->text(), QStringLiteral("Jane Doe"));
        EXPECT_EQ(dialog.txtEMail->text(), QStringLiteral("jane@example.org"));
        EXPECT_EQ(dialog.txtAge->text(), QStringLiteral("33"));
        EXPECT_EQ(dialog.txtWebSite->text(), QStringLiteral("http://example.org"));
        EXPECT_EQ(dialog.cboGender->currentText(), QStringLiteral("Female"));
        EXPECT_EQ(dialog.cboCountry->currentText(), QStringLiteral("Norway"));
        // The count includes the blank entry at index 0, which makes 240 the last index.
        EXPECT_EQ(dialog.cboCountry->count(), 241);
        EXPECT_EQ(dialog.cboCountry->itemText(0), QStringLiteral(" "));
        EXPECT_EQ(dialog.cboCountry->itemText(240), QStringLiteral("Zimbabwe"));
        EXPECT_EQ(dialog.txtComments->toPlainText(), QStringLiteral("a\nb - c\nd"));
        EXPECT_EQ(dialog.txtAge->maxLength(), 3);
        EXPECT_EQ(dialog.txtEMail->maxLength(), 100);
        EXPECT_EQ(dialog.txtWebSite->maxLength(), 100);
        dialog.cboGender->setCurrentIndex(1);
        // The reverse of loading: the typed " - " becomes " ~ " first and only then the line break
        // becomes " - ", giving "x ~ y - z". In the other order both would end up as " ~ " and the
        // line break would be lost.
        dialog.txtComments->setPlainText(QStringLiteral("x - y\nz"));
        // Enter in a one-line field is OK.
        QTest::keyClick(dialog.txtAge, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    }
    // The list shows words but the setting holds a letter: index 1 is stored as M.
    EXPECT_EQ(storedValue(QStringLiteral("Profile/Gender")), QStringLiteral("M"));
    EXPECT_EQ(storedValue(QStringLiteral("Profile/Comments")), QStringLiteral("x ~ y - z"));
    EXPECT_EQ(storedValue(QStringLiteral("Profile/Country")), QStringLiteral("Norway"));

    // Values that are no entry: nothing selected, and OK stores them empty.
    writeSettings({{QStringLiteral("Profile/Gender"), QStringLiteral("other")},
                   {QStringLiteral("Profile/Country"), QStringLiteral("Atlantis")}});
    {
        frmProfile dialog;
        // The two lists fall back differently: an unknown gender selects entry 0, while an unknown
        // country selects nothing at all, not even the blank entry. Both are stored as empty, so
        // OK replaces the unknown values.
        EXPECT_EQ(dialog.cboGender->currentIndex(), 0);
        EXPECT_EQ(dialog.cboCountry->currentIndex(), -1);
        dialog.cmdOK->click();
    }
    EXPECT_TRUE(storedValue(QStringLiteral("Profile/Gender")).isEmpty());
    EXPECT_TRUE(storedValue(QStringLiteral("Profile/Country")).isEmpty());
    // Cancel writes nothing.
    {
        frmProfile dialog;
        dialog.txtFullName->setText(QStringLiteral("Changed"));
        dialog.cmdCancel->click();
    }
    // Empty rather than Jane Doe, because the second writeSettings() call left a set of settings
    // without a full name. Had Cancel saved the field, Changed would be found here.
    EXPECT_TRUE(storedValue(QStringLiteral("Profile/FullName")).isEmpty());
}

TEST_F(PersonalTest, TheProfileCommandShowsOneDialog) {
    signOn();
    int shown = 0;
    answerer.onModal([&](QDialog* d) {
        if (!qobject_cast<frmProfile*>(d)) return int(QDialog::Rejected);
        ++shown;
        EXPECT_EQ(d->parent(), nullptr);
        // Asked again while it is open: it only comes forward.
        ShowProfileDialog();
        d->reject();
        return int(QDialog::Rejected);
    });
    choose(QStringLiteral("Profile"));
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    // The wait above ends at the first dialog, so settling gives a late second one time to appear
    // before the count is checked again.
    settle();
    EXPECT_EQ(shown, 1);
}

// --- the About box ---

TEST_F(PersonalTest, TheAboutBoxShowsTheVersionAndIsShared) {
    // The numbers are printed as plain integers: a minor version of 10 stays 2.10 and is not
    // shortened to 2.1, and a build of 0 is still shown.
    EXPECT_EQ(frmAbout::VersionLine(1, 5, 1047), QStringLiteral("Version 1.5 Build 1047"));
    EXPECT_EQ(frmAbout::VersionLine(2, 10, 0), QStringLiteral("Version 2.10 Build 0"));
    signOn();
    choose(QStringLiteral("About"));
    ASSERT_TRUE(waitFor([] { return AboutForm()->isVisible(); }));
    frmAbout* about = AboutForm();
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About VarnelIRC Zuriziziz"));
    // A part absent from the version string counts as 0, since value() then yields an empty string
    // and toInt() makes 0 of it: 1.5 would expect Version 1.5 Build 0.
    const QStringList v = QStringLiteral(ZZ_TEST_VERSION).split(u'.');
    EXPECT_EQ(about->lblVersion->text(),
              frmAbout::VersionLine(v.value(0).toInt(), v.value(1).toInt(), v.value(2).toInt()));
    EXPECT_EQ(answerer.modalCount(), 0) << "not modal";
    choose(QStringLiteral("About"));
    settle();
    EXPECT_EQ(AboutForm(), about) << "one box";
    about->CmdCancel->click();
    // The box is hidden and not destroyed by closing, as the shared pointer is still read here
    // afterwards.
    ASSERT_TRUE(waitFor([&] { return !about->isVisible(); }));
}

// --- real peers ---

class PersonalPeerTest : public MainWindowTest {};

// A second client on ngircd asks for the profile: every filled field comes back in order. The
// channel's access list, which only IRCX servers have, stays out of reach there.
TEST_F(PersonalPeerTest, AUserinfoRequestOnNgircdGetsTheProfile) {
    NgircdServer ngircd;
    NgircdServer::Options o;
    o.tls = false;
    ASSERT_TRUE(ngircd.start(o));
    SettingsList s = configured(ngircd.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 15000)) << "no sign-on";
    {
        // The dialog is gone before bob asks, so the answer has to come from what accept() stored.
        // Index 2 is the entry that the reply names Female.
        frmProfile dialog;
        dialog.txtFullName->setText(QStringLiteral("Jane Doe"));
        dialog.txtAge->setText(QStringLiteral("33"));
        dialog.cboGender->setCurrentIndex(2);
        dialog.txtEMail->setText(QStringLiteral("jane@example.org"));
        dialog.txtWebSite->setText(QStringLiteral("http://example.org"));
        dialog.cboCountry->setCurrentIndex(dialog.cboCountry->findText(QStringLiteral("Norway")));
        dialog.txtComments->setPlainText(QStringLiteral("hello\nthere"));
        dialog.accept();
    }
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    // The \x01 at both ends marks the message as a CTCP request, which is answered by a NOTICE in
    // the same wrapping.
    bob.send("PRIVMSG jane :\x01USERINFO\x01");
    // Anchored at both ends, so an extra, missing or reordered field fails. The two comment lines
    // arrive as "hello - there", because a line break cannot travel inside an IRC message.
    EXPECT_TRUE(bob.expectLine(regex(QStringLiteral("^:jane!\\S+ NOTICE bob :\x01USERINFO -V-Age: 33 - Gender: "
                                                    "Female - Email Address: mailto:jane@example.org - Web Page: "
                                                    "http://example.org - Location: Norway - Comments: hello - "
                                                    "there\x01$")),
                               8000));

    // The channel operator on ngircd: no access list, no properties.
    zz::State().AutoJoining = false;
    main->IRCChat()->Send("JOIN #room");
    // Looked up anew on every call, because the window exists only after the server has confirmed
    // the join. Index 0 counts as not found, and the cast gives null if the slot holds another
    // kind of window.
    auto window = [] {
        const int n = zz::FindWindowIndex("#room");
        return n > 0 ? dynamic_cast<frmChannel*>(zz::State().ChannelSlots[n].Window.get()) : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return window() && window()->members()->MemberCount() > 0; }));
    // As the first to join, jane becomes operator. This has to hold before the menu is checked, or
    // the disabled entries could be put down to missing rights instead of the server.
    ASSERT_NE(window()->members()->GetStatus("jane") & zz::MemberHost, 0);
    // A picker that chooses nothing lets PopupChannel() prepare the menu and return without
    // waiting for a user. The setting is static, so it is cleared right after the call to keep it
    // from reaching other tests.
    IRCMembers::SetMenuPickerForTesting([](QMenu*) -> QAction* { return nullptr; });
    window()->members()->PopupChannel();
    IRCMembers::SetMenuPickerForTesting({});
    EXPECT_FALSE(window()->members()->mnuAccess->isEnabled());
    EXPECT_FALSE(window()->members()->mnuProp->isEnabled());
}

} // namespace
