// The enter dialog with a main window signed on to the scripted server: the JOIN or IDENTIFY line
// each kind of name and key gives, the checks that keep the dialog open, its keys, the content
// advisor's refusal, and the key prompt that reply 475 opens; then entering a keyed channel on ngircd.
#include "tests/replies/replyfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/scriptedadvisor.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channeladmin/frmenter.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace zztest;

namespace {

// Common ground for the dialog tests: a test notes how many lines the server has received, acts,
// lets the traffic settle and compares only what was appended after that mark. Sign-on lines and
// the lines of earlier cases therefore never enter a comparison. The name checks, keys, toolbar,
// key prompt and advisor tests all measure the dialog by these lines rather than by its inner
// state.
class EnterTest : public ReplyTest {
protected:
    // The lines the program sent after the mark.
    QList<QByteArray> sentSince(qsizetype mark) const { return server.received(0).mid(mark); }
    // Keeps the order of sending, so a test can demand that PROP comes before JOIN. Unrelated
    // traffic is dropped, which lets the tests compare whole lists. The space in each prefix ties
    // the match to the complete command word.
    QList<QByteArray> joinsSince(qsizetype mark) const {
        QList<QByteArray> out;
        for (const QByteArray& l : sentSince(mark))
            if (l.startsWith("JOIN ") || l.startsWith("IDENTIFY ") || l.startsWith("PROP ")) out << l;
        return out;
    }
    // Fills a fresh dialog as the caller would, presses OK and returns the lines it caused.
    QList<QByteArray> enter(const QString& typed, const QString& key, const QByteArray& channel = QByteArray(),
                            bool identify = false) {
        // Taken before the dialog exists, so anything sent while it is built or filled would show
        // up in the result too.
        const qsizetype mark = server.received(0).size();
        frmEnter dialog(main.get());
        // Channel is the raw name the caller knows, while the text field is what the user sees. An
        // empty Channel means the line can only be built from the text.
        dialog.Channel = channel;
        dialog.txtChannel->setText(typed);
        dialog.txtPassword->setText(key);
        // The mode lives in the shared program state and not in the dialog, so it is set on every
        // call; a value left by an earlier call would otherwise turn a JOIN into an IDENTIFY.
        zz::State().IdentifyMode = identify;
        dialog.accept();
        // An EXPECT and not an ASSERT, because googletest's ASSERT macros return without a value
        // and do not compile in a function that returns a list.
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
        settle();
        return joinsSince(mark);
    }
};

// Runs the same helpers against the script that brings IRCX. Tests wait for IRCX() after signOn(),
// since the switch may come after signing on has finished.
class IrcxEnterTest : public EnterTest {
protected:
    // The script is exchanged before a test body can call signOn(), so no test here ever signs on
    // to the plain server.
    void SetUp() override {
        script = varnelIrcScript();
        EnterTest::SetUp();
    }
};

// One row of a table. The typed name and key are UTF-8 text that becomes a QString, as a user
// would type it; the channel and the expected line are raw bytes as they travel.
struct LineCase {
    const char* typed;
    const char* key;
    // The caller's raw name for the dialog's Channel field, empty when the user starts from a
    // blank dialog.
    QByteArray channel;
    // The whole expected line. With an empty key the space after the name remains, so "room" gives
    // "JOIN #room " with a blank at the end.
    QByteArray line;
};

TEST_F(EnterTest, LinesOnAServerWithoutIrcx) {
    signOn();
    // The table holds only without IRCX: a bare "room" becomes "#room" here but "%#room" on an
    // IRCX server, so the test stops if the mode is wrong.
    ASSERT_FALSE(main->IRCChat()->IRCX());
    // A name with a known prefix keeps it and a bare one gets "#". In "%" names a space is written
    // as a backslash and b, and a backslash is doubled, so "%&a\b" goes out as "%&a\\b". The rows
    // with a channel test whether the text still equals the shown form of that name: "Café" does
    // and sends "%#Café", "Cafe" does not and becomes "#Cafe".
    const LineCase cases[] = {
        {"room", "", "", "JOIN #room "},
        {"#room", "sesame", "", "JOIN #room sesame"},
        {"&local", "", "", "JOIN &local "},
        {"+modeless", "", "", "JOIN +modeless "},
        // The system's UTF-8 for a standard channel, key included.
        {"#caf\u00e9", "gr\u00fcn", "", "JOIN #caf\xc3\xa9 gr\xc3\xbcn"},
        // A "%" channel is escaped and UTF-8 whatever the server, its key UTF-8.
        {"%#Caf\u00e9 bar", "gr\u00fcn", "", "JOIN %#Caf\xc3\xa9\\bbar gr\xc3\xbcn"},
        {"%&a\\b", "", "", "JOIN %&a\\\\b "},
        // A name the user left as shown goes out as the caller gave it.
        {"Caf\u00e9", "", "%#Caf\xc3\xa9", "JOIN %#Caf\xc3\xa9 "},
        // Edited: built from the text.
        {"Cafe", "", "%#Caf\xc3\xa9", "JOIN #Cafe "},
    };
    for (const LineCase& c : cases) {
        // All rows share one assertion, so the typed name is added to a failure message to tell
        // which row broke.
        SCOPED_TRACE(c.typed);
        // The one-element list also demands that nothing else was sent: a second JOIN or a PROP
        // query would make the lists differ.
        EXPECT_EQ(enter(QString::fromUtf8(c.typed), QString::fromUtf8(c.key), c.channel), QList<QByteArray>{c.line});
    }
    EXPECT_FALSE(zz::State().AutoJoining);
}

TEST_F(IrcxEnterTest, LinesOnAnIrcxServer) {
    signOn();
    // Waiting matters because the default prefix depends on the mode; a name entered too early
    // would still get "#" instead of "%#".
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    // A bare name defaults to "%#" and is escaped, while an explicit "#" is respected and stays a
    // standard channel. "Lobby2" no longer matches the caller's "%#Lobby", so it is built from the
    // text and takes the default prefix.
    const LineCase cases[] = {
        {"Caf\u00e9 bar", "k", "", "JOIN %#Caf\xc3\xa9\\bbar k"},
        {"room", "", "", "JOIN %#room "},
        {"#room", "", "", "JOIN #room "},
        {"Lobby", "", "%#Lobby", "JOIN %#Lobby "},
        {"Lobby2", "", "%#Lobby", "JOIN %#Lobby2 "},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(enter(QString::fromUtf8(c.typed), QString::fromUtf8(c.key), c.channel), QList<QByteArray>{c.line});
    }
}

// With the advisor enabled a join would first ask for a PROP label and a check, as the refusal
// test below shows. The single IDENTIFY line and the empty list of checks prove that this path
// skips both.
TEST_F(IrcxEnterTest, IdentifyGoesStraightOutWithoutTheRatingCheck) {
    ScriptedAdvisor advisor;
    advisor.enabled = true;
    signOn();
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    // Set beforehand so that its survival means something: accepting a join clears this flag, and
    // identifying must leave it alone.
    zz::State().AutoJoining = true;
    EXPECT_EQ(enter(QStringLiteral("Lobby"), QStringLiteral("secret"), "%#Lobby", true),
              QList<QByteArray>{"IDENTIFY %#Lobby secret"});
    EXPECT_TRUE(zz::State().AutoJoining) << "identifying is no join";
    EXPECT_TRUE(advisor.calls().filter(QStringLiteral("check")).isEmpty());
}

// One dialog goes through all four names, so it also shows that a refused OK leaves the dialog
// usable for the next try.
TEST_F(EnterTest, BadNamesKeepTheDialogOpen) {
    signOn();
    const qsizetype mark = server.received(0).size();
    frmEnter dialog(main.get());
    zz::State().IdentifyMode = false;
    for (const char* typed : {"#two words", "&a b", "+x y", ""}) {
        SCOPED_TRACE(typed);
        // Forgets the box of the previous name, so the count of one below belongs to this name
        // alone.
        answerer.clear();
        dialog.txtChannel->setText(QString::fromLatin1(typed));
        dialog.accept();
        // Stops the test before boxes()[0] is read from an empty list.
        ASSERT_EQ(answerer.boxes().size(), 1);
        // For the empty name *typed is the terminating zero, which selects the message about a
        // missing name; the other three names all contain a space after a standard prefix.
        EXPECT_EQ(answerer.boxes()[0].text, *typed ? QStringLiteral("Standard channels cannot contain spaces.")
                                                   : QStringLiteral("You have not specified a channel name."));
        EXPECT_EQ(answerer.boxes()[0].icon(), int(platform::MbCritical));
        // A QDialog's result starts as Rejected, and only a successful accept would change it.
        EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    }
    settle();
    EXPECT_TRUE(joinsSince(mark).isEmpty());
}

TEST_F(EnterTest, FieldsAndKeys) {
    signOn();
    frmEnter dialog(main.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter Channel"));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Enter the name of a new or existing channel:"));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("Optional Password:"));
    EXPECT_EQ(dialog.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.txtPassword->maxLength(), 32);
    EXPECT_EQ(dialog.txtChannel->maxLength(), 50);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Key events and focusWidget() depend on the window being active, and activation is
    // asynchronous, so the typing waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.txtChannel->setFocus();
    // A comma never gets into the name.
    QTest::keyClicks(dialog.txtChannel, QStringLiteral("a,b"));
    // The name left here, "ab", is the one that appears as "#ab" in the JOIN at the end.
    EXPECT_EQ(dialog.txtChannel->text(), QStringLiteral("ab"));
    // Enter in the name field moves on to the key field, sending nothing.
    const qsizetype mark = server.received(0).size();
    QTest::keyClick(dialog.txtChannel, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Focus has to land in the key field before the next keys are typed there; the dialog must
    // still be open at this point.
    EXPECT_EQ(QApplication::focusWidget(), dialog.txtPassword);
    // Enter in the key field is OK.
    zz::State().IdentifyMode = false;
    QTest::keyClicks(dialog.txtPassword, QStringLiteral("pw"));
    QTest::keyClick(dialog.txtPassword, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    settle();
    // The mark was taken before the first Enter, so finding exactly one line also proves that
    // Enter in the name field sent nothing.
    EXPECT_EQ(joinsSince(mark), QList<QByteArray>{"JOIN #ab pw"});
}

TEST_F(EnterTest, TheChannelToolbarFillsTheDialogFromTheChannelList) {
    signOn();
    // The three replies are the start, one entry and the end of a channel listing. The entry's raw
    // name has to survive in the list, because the text alone would lose the "%#".
    run({fromServer("321 jane Channel :Users Name"), fromServer("322 jane %#Caf\xc3\xa9 3 :hello"),
         fromServer("323 jane :End of /LIST")});
    ASSERT_TRUE(main->channelList->selectChannel("%#Caf\xc3\xa9"));
    QString shown;
    QByteArray given;
    QString keyLabel;
    // The handler stands in for the user while the modal dialog is up. It copies what it sees into
    // locals, which are checked after Press() has returned and the dialog may be gone.
    answerer.onModal([&](QDialog* d) {
        auto* enter = qobject_cast<frmEnter*>(d);
        // Any other modal dialog is dismissed, which leaves the copied values empty and makes the
        // checks below fail.
        if (!enter) return int(QDialog::Rejected);
        shown = enter->txtChannel->text();
        given = enter->Channel;
        keyLabel = enter->Label2->text();
        enter->accept();
        return int(QDialog::Accepted);
    });
    const qsizetype mark = server.received(0).size();
    zz::State().IdentifyMode = true;
    main->ChanToolbar->Press(QStringLiteral("Enter"));
    // The field shows the name without its prefix while Channel keeps the raw bytes. On this plain
    // server a JOIN rebuilt from "Café" would name "#Café", so the "%#" in the final line can only
    // come from Channel.
    EXPECT_EQ(shown, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(given, QByteArray("%#Caf\xc3\xa9"));
    EXPECT_EQ(keyLabel, QStringLiteral("Optional Password:"));
    // It was true before the button was pressed, so false shows that opening the dialog from the
    // toolbar resets the mode.
    EXPECT_FALSE(zz::State().IdentifyMode);
    settle();
    EXPECT_EQ(joinsSince(mark), QList<QByteArray>{"JOIN %#Caf\xc3\xa9 "});
}

TEST_F(IrcxEnterTest, AChannelTheAdvisorRefusesIsNotJoined) {
    ScriptedAdvisor advisor;
    advisor.enabled = true;
    const QByteArray label = "(PICS-1.1 \"http://www.rsac.org/ratingsv01.html\" labels on \"x\" r (n 4 s 4 v 4 l 4))";
    // The label arrives in reply 818 and 819 ends the answer; the second rule sends only 819,
    // which stands for a channel that has no label.
    server.addRule(exact("PROP %#bad PICS"),
                   {":{server} 818 {nick} %#bad PICS :" + label, ":{server} 819 {nick} %#bad :End"});
    server.addRule(exact("PROP %#good PICS"), {":{server} 819 {nick} %#good :End"});
    signOn();
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    const QByteArray server_ = main->IRCChat()->ServerName();
    // The advisor is asked about an address made from the server's name and the channel without
    // its prefix, so "%#bad" is looked up as "/bad". A result of 1 is a refusal.
    advisor.results.insert("irc://" + server_ + "/bad", 1);

    // Refused: the label was asked for, the advisor's refusal shown over the dialog, no JOIN; the dialog closes.
    advisor.clear();
    // enter() also expects the dialog to end as Accepted, so a refusal is told apart from a bad
    // name: the dialog closes and only the JOIN is missing.
    EXPECT_EQ(enter(QStringLiteral("bad"), QString()), QList<QByteArray>{"PROP %#bad PICS"});
    // The order is part of the contract: ask whether the advisor is on, check the address with the
    // label, show the refusal with a window as its owner, and release the details last.
    EXPECT_EQ(advisor.calls(), (QStringList{"query",
                                            "check irc://" + QString::fromLatin1(server_) +
                                                "/bad label=" + QString::fromLatin1(label) + " user= data=0",
                                            "denied2 owner=window user=", "free 1"}));
    // Details handed out by a check have to be freed by the program; zero means none were left
    // open.
    EXPECT_EQ(advisor.openDetails(), 0);
    // A supervisor who allows it in the denial dialog lets the join through.
    advisor.denied2Answer = 0;
    // The PROP line appears again, so an earlier refusal is not remembered and each attempt is
    // judged anew. The JOIN follows only after the supervisor's answer and still carries the key.
    EXPECT_EQ(enter(QStringLiteral("bad"), QStringLiteral("k")),
              (QList<QByteArray>{"PROP %#bad PICS", "JOIN %#bad k"}));
    // A channel without a label is judged with none and allowed.
    advisor.clear();
    EXPECT_EQ(enter(QStringLiteral("good"), QString()), (QList<QByteArray>{"PROP %#good PICS", "JOIN %#good "}));
    EXPECT_TRUE(
        advisor.calls().contains("check irc://" + QString::fromLatin1(server_) + "/good label=none user= data=0"));
}

TEST_F(EnterTest, TheChannelListLeavesOutWhatTheAdvisorRefuses) {
    ScriptedAdvisor advisor;
    signOn();
    const QByteArray name = main->IRCChat()->ServerName();
    // The three outcomes side by side: 1 refuses, -1 is undecided, and "#kids" has no entry and
    // passes.
    advisor.results.insert("irc://" + name + "/adults", 1);
    advisor.results.insert("irc://" + name + "/unknown", -1);
    run({fromServer("321 jane Channel :Users Name"), fromServer("322 jane #adults 3 :x"),
         fromServer("322 jane #kids 5 :y"), fromServer("322 jane #unknown 1 :z"), fromServer("323 jane :End")});
    // Both the refused and the undecided channel are left out, so one of three entries remains.
    EXPECT_EQ(main->channelList->count(), 1);
    EXPECT_TRUE(main->channelList->selectChannel("#kids"));
    // A refusal is never shown there; an undecided check asks without an owner window.
    EXPECT_TRUE(advisor.calls().filter(QStringLiteral("denied2")).isEmpty());
    // The blank after the word keeps "denied2" calls out of this filter, so the two kinds of
    // question are counted apart.
    EXPECT_EQ(advisor.calls().filter(QStringLiteral("denied ")),
              QStringList{"denied owner=none irc://" + QString::fromLatin1(name) + "/unknown user="});
    EXPECT_EQ(advisor.openDetails(), 0);
}

// The server's refusal reopens the same dialog class in another form: the name becomes a label,
// only the key can be typed, and OK repeats the JOIN with it.
TEST_F(EnterTest, ReplyFourSevenFiveAsksForTheKeyAndSendsItOnce) {
    signOn();
    zz::State().IdentifyMode = true;
    int prompts = 0;
    answerer.onModal([&](QDialog* d) {
        auto* enter = qobject_cast<frmEnter*>(d);
        if (!enter) return int(QDialog::Rejected);
        ++prompts;
        EXPECT_EQ(enter->windowTitle(), QStringLiteral("Channel Password"));
        // isHidden() tells whether the widget itself was hidden, whatever the state of its parent,
        // which makes it fit for checks inside the handler.
        EXPECT_TRUE(enter->txtChannel->isHidden());
        EXPECT_FALSE(enter->Label3->isHidden());
        EXPECT_FALSE(enter->Image1->isHidden());
        // The escaped spaces are undone for display and the "&" is shown as it is, not taken as a
        // shortcut mark.
        EXPECT_EQ(enter->Label3->text(), QStringLiteral("Caf\u00e9 & Co"));
        // Channel names come from the network; plain text keeps any markup in them from being
        // rendered.
        EXPECT_EQ(enter->Label3->textFormat(), Qt::PlainText);
        EXPECT_EQ(enter->Label1->text(), QStringLiteral("Channel has an entrance password."));
        EXPECT_EQ(enter->Label2->text(), QStringLiteral("Enter Password:"));
        EXPECT_TRUE(enter->txtPassword->text().isEmpty());
        // The test switched the mode on beforehand. The prompt has to clear it, or the key would
        // go out with IDENTIFY.
        EXPECT_FALSE(zz::State().IdentifyMode);
        enter->txtPassword->setText(QStringLiteral("sesame"));
        enter->accept();
        // A second OK while it closes sends nothing more.
        enter->accept();
        return int(QDialog::Accepted);
    });
    const qsizetype mark = server.received(0).size();
    run({fromServer("475 jane %#Caf\xc3\xa9\\b&\\bCo :Cannot join channel (+k)")});
    EXPECT_EQ(prompts, 1);
    // The name goes back exactly as the reply spelled it, escapes included, and is not rebuilt
    // from the label. One line for two accepts shows that the second did nothing.
    EXPECT_EQ(joinsSince(mark), QList<QByteArray>{"JOIN %#Caf\xc3\xa9\\b&\\bCo sesame"});
    // Cancel sends nothing.
    answerer.onModal([](QDialog* d) {
        d->reject();
        return int(QDialog::Rejected);
    });
    const qsizetype mark2 = server.received(0).size();
    run({fromServer("475 jane #other :Cannot join channel (+k)")});
    EXPECT_TRUE(joinsSince(mark2).isEmpty());
}

// On a real server: a channel with a key refuses the first try, the prompt takes the key and the
// program is in.
TEST_F(EnterTest, EnteringAKeyedChannelOnNgircd) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    // Joining first creates the channel and makes bob its operator, which he must be to set a key.
    ASSERT_TRUE(bob.join("#vault"));
    bob.send("MODE #vault +k sesame");
    // The key must be in force before the program tries to enter, otherwise the first JOIN would
    // succeed and no prompt would come.
    ASSERT_TRUE(bob.expectLine(regex("MODE #vault \\+k")));

    writeSettings(configured(ngircd.port()) << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")});
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 8000));
    QStringList titles;
    answerer.onModal([&](QDialog* d) {
        auto* enter = qobject_cast<frmEnter*>(d);
        if (!enter) return int(QDialog::Rejected);
        titles << enter->windowTitle();
        // The title is added before the count is read, so a size of 1 means the first dialog,
        // where the name is typed without a key. The next one is the prompt caused by 475 and gets
        // the key.
        if (titles.size() == 1) {
            enter->txtChannel->setText(QStringLiteral("#vault"));
        } else {
            enter->txtPassword->setText(QStringLiteral("sesame"));
        }
        enter->accept();
        return int(QDialog::Accepted);
    });
    main->ChanToolbar->Press(QStringLiteral("Enter"));
    // Seen from bob's side, the JOIN proves that the server accepted the key. Some servers put a
    // colon before the channel, so the pattern allows both forms.
    EXPECT_TRUE(bob.expectLine(regex("^:jane!\\S+ JOIN :?#vault$"), 8000));
    EXPECT_EQ(titles, (QStringList{"Enter Channel", "Channel Password"}));
    // The JOIN bob saw may reach the program a little later, so its own channel window is waited
    // for.
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#vault") > 0; }));
    EXPECT_TRUE(bob.expectNoLine(regex(" JOIN "), 500)) << "one join";
}

} // namespace
