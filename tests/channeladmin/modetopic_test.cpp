// The channel mode and topic dialog with a main window signed on to the scripted server: the lines a
// create sends on an IRCX server (CREATE, the held TOPIC) and elsewhere (JOIN, TOPIC, MODE) for each
// kind of name, key, limit and mode; the checks that keep it open; a refused join; and the change
// use, which sends only what changed and enables what the user's standing allows.
#include "tests/replies/replyfixture.h"
#include "tests/support/scriptedadvisor.h"
#include "tests/support/testenv.h"

#include "pembrook/scrollbox.h"
#include "zuriziziz/channeladmin/frmchanmodetopic.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

using namespace zztest;

namespace {

// Each test signs on, fills the dialog, accepts it and compares the exact channel lines the
// scripted server then received. The dialog is reached through Instance() and Current(), and held
// topics live in the global State(), so both carry over from one case to the next unless a test
// resets them.
class ModeTopicTest : public ReplyTest {
protected:
    // The channel lines the program sent after the mark (not the window's own "MODE #x" query).
    QList<QByteArray> linesSince(qsizetype mark) const {
        QList<QByteArray> out;
        // Matches MODE followed by one word and nothing else. "MODE #room" is dropped, while "MODE
        // &local " with its trailing blank is kept, which the plain server test relies on.
        static const QRegularExpression query(QStringLiteral("^MODE \\S+$"));
        for (const QByteArray& l : server.received(0).mid(mark))
            if ((l.startsWith("CREATE ") || l.startsWith("JOIN ") || l.startsWith("TOPIC ") || l.startsWith("MODE ") ||
                 l.startsWith("PROP ")) &&
                !query.match(QString::fromLatin1(l)).hasMatch())
                out << l;
        return out;
    }
    // A fresh create dialog as the channel toolbar prepares it.
    static frmChanModeTopic* createDialog(const QString& name) {
        // FormMode(1) selects the create use; the change tests pass 2 for a host and 3 for someone
        // who is not. The name and modes are filled in afterwards, so each case starts from n and
        // t ticked.
        frmChanModeTopic* d = frmChanModeTopic::Instance();
        d->FormMode(1, QByteArray(), QByteArray());
        d->txtChannel->setText(name);
        d->setModes("nt");
        return d;
    }
    // Returns every channel line the click caused, in order, so comparing the result also proves
    // that nothing extra went out. Callers take a new pointer from Instance() for the next case
    // instead of going on with d.
    QList<QByteArray> press(frmChanModeTopic* d) {
        // Taken before the click, so that sign-on lines and those of earlier cases stay out of the
        // result.
        const qsizetype mark = server.received(0).size();
        d->CmdAccept_Click();
        settle();
        return linesSince(mark);
    }
    // The ASSERT leaves only this helper: on a timeout the failure is recorded, but the calling
    // test runs on.
    void waitForIrcx() { ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); })); }
};

// One row of a create table, shared by the IRCX and the plain server test.
struct CreateCase {
    const char* name;
    // Runs after createDialog, so it changes a dialog that already has its name and the modes n
    // and t.
    std::function<void(frmChanModeTopic*)> set;
    QList<QByteArray> lines;
    // Compared only by the IRCX test; the plain server test leaves it empty and checks directly
    // that nothing is held.
    QByteArray heldTopic;
};

// On IRCX one CREATE line carries name, modes, limit and key, and the topic waits in State(). A
// name typed without a prefix gets "%#", and a blank in it becomes a backslash and a b.
TEST_F(ModeTopicTest, CreateOnIrcxSendsCreateAndHoldsTheTopic) {
    script = varnelIrcScript();
    signOn();
    waitForIrcx();
    // The "c" in the expected modes depends on this level; at level 1 the same dialog sends none.
    ASSERT_EQ(zz::State().ServerLevel, 2);
    const CreateCase cases[] = {
        {"Planning", [](frmChanModeTopic*) {}, {"CREATE %#Planning ctn"}, "TOPIC %#Planning :"},
        {"my room",
         [](frmChanModeTopic* d) {
             d->txtTopic->setPlainText(QStringLiteral("Caf\u00e9 plans"));
             // Index 3 is the secret mode. With M ticked as well the modes read "csmtn": c first,
             // then s, m, t and n, whatever order the boxes were set in.
             d->cboViewMode->setCurrentIndex(3);
             d->chkModeM->setChecked(true);
         },
         {"CREATE %#my\\broom csmtn"},
         "TOPIC %#my\\broom :Caf\xc3\xa9 plans"},
        // A typed IRCX name is escaped too, and keeps its own prefix.
        {"%&two words", [](frmChanModeTopic*) {}, {"CREATE %&two\\bwords ctn"}, "TOPIC %&two\\bwords :"},
        {"#std",
         [](frmChanModeTopic* d) {
             // The parameters follow the order of their letters: "lk" is followed by 25 and then
             // sesame. Swapped, the server would take the key for the limit.
             d->chkLimit->setChecked(true);
             d->txtMemberLimit->setText(25);
             d->chkPassword->setChecked(true);
             d->txtPassword->setText(QStringLiteral("sesame"));
         },
         {"CREATE #std ctnlk 25 sesame"},
         "TOPIC #std :"},
        // A limit of 0 or an empty key adds no letter.
        {"quiet",
         [](frmChanModeTopic* d) {
             d->chkLimit->setChecked(true);
             d->chkPassword->setChecked(true);
             // Takes n out of the default "tn", which leaves "ct" once the create flag is in
             // front.
             d->chkModeN->setChecked(false);
         },
         {"CREATE %#quiet ct"},
         "TOPIC %#quiet :"},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values outlive a case, so a leftover from the previous one could satisfy the checks
        // below. No rule here answers CREATE with a JOIN, which is why the topic is still held
        // when it is read.
        zz::State().PendingTopicCommand.clear();
        zz::State().OwnTopicPending = false;
        frmChanModeTopic* d = createDialog(QString::fromUtf8(c.name));
        c.set(d);
        // linesSince also collects TOPIC lines, so this equality fails if the topic goes out
        // before the channel is entered.
        EXPECT_EQ(press(d), c.lines);
        EXPECT_EQ(zz::State().PendingTopicCommand, c.heldTopic) << "held until the channel is entered";
        EXPECT_TRUE(zz::State().OwnTopicPending);
    }
}

TEST_F(ModeTopicTest, TheHeldTopicGoesOutWhenTheCreatedChannelIsEntered) {
    script = varnelIrcScript();
    // Echoes the created name back as the user's own JOIN: "CREATE %#Planning ctn" is answered
    // with "JOIN :%#Planning". That entry is what releases the held topic.
    server.addRule(regex("^CREATE (\\S+) "), {":{nick}!{user}@127.0.0.1 JOIN :{1}"});
    signOn();
    waitForIrcx();
    frmChanModeTopic* d = createDialog(QStringLiteral("Planning"));
    d->txtTopic->setPlainText(QStringLiteral("Quarter"));
    d->CmdAccept_Click();
    ASSERT_TRUE(server.expectLine(0, exact("CREATE %#Planning ctn")));
    ASSERT_TRUE(server.expectLine(0, exact("TOPIC %#Planning :Quarter")));
    // The held command is emptied once sent, so entering another channel does not send it again.
    EXPECT_TRUE(zz::State().PendingTopicCommand.isEmpty());
}

TEST_F(ModeTopicTest, TheOlderQuorvelServerGetsNoCreateOnlyFlag) {
    script = quorvelScript("QUORVEL1.9");
    signOn();
    waitForIrcx();
    ASSERT_EQ(zz::State().ServerLevel, 1);
    EXPECT_EQ(press(createDialog(QStringLiteral("Planning"))), QList<QByteArray>{"CREATE %#Planning tn"});
    // Everything cleared: the line still goes out, with its blank.
    frmChanModeTopic* d = createDialog(QStringLiteral("bare"));
    // Unticks the default n and t, so nothing follows the name except the separating blank.
    d->setModes(QByteArray());
    EXPECT_EQ(press(d), QList<QByteArray>{"CREATE %#bare "});
}

// Without IRCX the same input takes three lines, with JOIN first because topic and modes apply to
// a channel the user is in. A bare name gets "#" here, not "%#".
TEST_F(ModeTopicTest, CreateOnAPlainServerJoinsThenSetsTopicAndModes) {
    signOn();
    ASSERT_FALSE(main->IRCChat()->IRCX());
    const CreateCase cases[] = {
        {"Planning",
         [](frmChanModeTopic* d) {
             d->txtTopic->setPlainText(QStringLiteral("Quarter"));
             d->chkLimit->setChecked(true);
             d->txtMemberLimit->setText(25);
             d->chkPassword->setChecked(true);
             d->txtPassword->setText(QStringLiteral("sesame"));
         },
         {"JOIN #Planning", "TOPIC #Planning :Quarter", "MODE #Planning tnlk 25 sesame"},
         ""},
        {"&local", [](frmChanModeTopic* d) { d->setModes(QByteArray()); }, {"JOIN &local", "TOPIC &local :", "MODE &local "},
         ""},
        // A "%" name is escaped and UTF-8 whatever the server, its topic UTF-8 too.
        {"%#Caf\u00e9 bar",
         [](frmChanModeTopic* d) { d->txtTopic->setPlainText(QStringLiteral("gr\u00fcn")); },
         {"JOIN %#Caf\xc3\xa9\\bbar", "TOPIC %#Caf\xc3\xa9\\bbar :gr\xc3\xbcn", "MODE %#Caf\xc3\xa9\\bbar tn"},
         ""},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        frmChanModeTopic* d = createDialog(QString::fromUtf8(c.name));
        c.set(d);
        EXPECT_EQ(press(d), c.lines);
        EXPECT_TRUE(zz::State().PendingTopicCommand.isEmpty()) << "nothing held on a plain server";
    }
}

// A blank is refused after the standard prefixes #, & and +, since it would end the name in the
// protocol line. The IRCX test shows names where it is escaped instead.
TEST_F(ModeTopicTest, BadNamesKeepTheDialogOpen) {
    signOn();
    for (const char* typed : {"#two words", "&a b", "+x y", ""}) {
        SCOPED_TRACE(typed);
        // Drops the message boxes of the previous name, so the count of one below belongs to this
        // name alone.
        answerer.clear();
        frmChanModeTopic* d = createDialog(QString::fromLatin1(typed));
        EXPECT_TRUE(press(d).isEmpty());
        ASSERT_EQ(answerer.boxes().size(), 1);
        // The first character is zero only for the empty string, which selects the message about
        // the missing name.
        EXPECT_EQ(answerer.boxes()[0].text, *typed ? QStringLiteral("Standard channels cannot contain spaces.")
                                                   : QStringLiteral("You have not specified a channel name."));
        EXPECT_EQ(answerer.boxes()[0].icon(), int(platform::MbCritical));
        EXPECT_EQ(frmChanModeTopic::Current(), d) << "still open";
    }
}

TEST_F(ModeTopicTest, AChannelTheAdvisorRefusesIsNotCreatedAndNoTopicWaits) {
    ScriptedAdvisor advisor;
    advisor.enabled = true;
    script = varnelIrcScript();
    // Ends the property listing without giving a PICS value, so the refusal comes from the
    // advisor's scripted result and not from a label on the channel.
    server.addRule(exact("PROP %#bad PICS"), {":{server} 819 {nick} %#bad :End"});
    signOn();
    waitForIrcx();
    // The advisor is keyed by an address that holds the bare name, "bad", without "%#". The server
    // name is read after the sign-on.
    advisor.results.insert("irc://" + main->IRCChat()->ServerName() + "/bad", 1);
    zz::State().OwnTopicPending = false;
    frmChanModeTopic* d = createDialog(QStringLiteral("bad"));
    // The rating query is the only line: no CREATE follows it once the advisor has refused.
    EXPECT_EQ(press(d), QList<QByteArray>{"PROP %#bad PICS"});
    EXPECT_TRUE(zz::State().PendingTopicCommand.isEmpty());
    EXPECT_FALSE(zz::State().OwnTopicPending);
    EXPECT_EQ(frmChanModeTopic::Current(), nullptr) << "closed all the same";
    EXPECT_EQ(advisor.calls().filter(QStringLiteral("denied2 owner=window")).size(), 1);
}

// One edit of an existing channel: the modes it has, the change made in the dialog, and the lines
// expected. An empty list means that accepting sends nothing.
struct ChangeCase {
    const char* what;
    QByteArray modes;
    std::function<void(frmChanModeTopic*)> change;
    QList<QByteArray> lines;
};

// Accepting compares the dialog with what it was given. Replacing a key removes the old one by
// value and adds the new one, "-k+k old new", while a new limit simply overwrites: "+l 20".
TEST_F(ModeTopicTest, TheChangeUseSendsOnlyWhatChanged) {
    signOn();
    const ChangeCase cases[] = {
        {"nothing", "tnlk 10 old", [](frmChanModeTopic*) {}, {}},
        {"key replaced", "tnk old",
         [](frmChanModeTopic* d) { d->txtPassword->setText(QStringLiteral("new")); }, {"MODE #room -k+k old new"}},
        {"limit raised", "tnl 10", [](frmChanModeTopic* d) { d->txtMemberLimit->setText(20); }, {"MODE #room +l 20"}},
        {"limit cleared", "tnl 10", [](frmChanModeTopic* d) { d->chkLimit->setChecked(false); }, {"MODE #room -l"}},
        {"key cleared", "tnk old", [](frmChanModeTopic* d) { d->chkPassword->setChecked(false); },
         {"MODE #room -k old"}},
        {"private to secret", "ptn", [](frmChanModeTopic* d) { d->cboViewMode->setCurrentIndex(3); },
         {"MODE #room -p+s"}},
        {"key and limit added", "tn",
         [](frmChanModeTopic* d) {
             // The key is ticked before the limit, yet the line reads "+lk 5 k1": the dialog fixes
             // the order, not the user.
             d->chkPassword->setChecked(true);
             d->txtPassword->setText(QStringLiteral("k1"));
             d->chkLimit->setChecked(true);
             d->txtMemberLimit->setText(5);
         },
         {"MODE #room +lk 5 k1"}},
        {"letters it does not show stay", "tnTE", [](frmChanModeTopic* d) { d->chkModeM->setChecked(true); },
         {"MODE #room +m"}},
        {"topic", "tn", [](frmChanModeTopic* d) { d->txtTopic->setPlainText(QStringLiteral("fresh")); },
         {"TOPIC #room :fresh"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        frmChanModeTopic* d = frmChanModeTopic::Instance();
        d->FormMode(2, "#room", c.modes);
        d->setModes(c.modes);
        // The topic arrives with a backslash and an n, and is shown as a real line break. That
        // conversion must not count as an edit, or each case would send a TOPIC line too.
        d->setTopic(QStringLiteral("first\\nsecond"));
        EXPECT_EQ(d->txtTopic->toPlainText(), QStringLiteral("first\nsecond"));
        EXPECT_EQ(d->Modes(), c.modes) << "shown as given";
        c.change(d);
        EXPECT_EQ(press(d), c.lines);
    }
}

// Level, channel prefix and modes together decide. For level 3 the letter t closes the topic and
// its absence opens it; for level 2 "+room" allows nothing and "%+room" the topic only.
TEST_F(ModeTopicTest, TheUsersStandingDecidesWhatCanChange) {
    signOn();
    struct Case {
        int level;
        QByteArray channel, modes;
        const char* info;
        bool modesEditable, topicEditable;
    } cases[] = {
        {2, "#room", "nt", "You are a host, and can change these channel settings.", true, true},
        {2, "+room", "t", "You are a host, and you cannot change any settings.", false, false},
        {2, "%+room", "n", "You are a host, and can only change the topic.", false, true},
        {3, "#room", "nt", "You are not a host in this channel, and you cannot change any settings.", false, false},
        {3, "#room", "n", "You are not a host in this channel, and can only change the topic.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        frmChanModeTopic* d = frmChanModeTopic::Instance();
        d->FormMode(c.level, c.channel, c.modes);
        d->setModes(c.modes);
        d->setTopic(QStringLiteral("t"));
        EXPECT_EQ(d->lblInfo->text(), QString::fromLatin1(c.info));
        EXPECT_FALSE(d->lblInfo->isHidden());
        EXPECT_TRUE(d->txtChannel->isHidden());
        EXPECT_EQ(d->chkModeM->isEnabled(), c.modesEditable);
        EXPECT_EQ(d->cboViewMode->isEnabled(), c.modesEditable);
        EXPECT_EQ(d->txtPassword->isEnabled(), c.modesEditable);
        // These two boxes stay disabled even in the row where a host may edit the modes, because
        // they depend on the server and not on the user's standing.
        EXPECT_FALSE(d->chkModeW->isEnabled()) << "no IRCX";
        EXPECT_FALSE(d->chkModeD->isEnabled()) << "no voice relay";
        EXPECT_EQ(d->txtTopic->isReadOnly(), !c.topicEditable);
        EXPECT_TRUE(press(d).isEmpty()) << "nothing changed, nothing sent";
    }
}

TEST_F(ModeTopicTest, CommasNeverEnterTheNameNorLineBreaksTheTopic) {
    signOn();
    frmChanModeTopic* d = createDialog(QString());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Channel Mode/Topic"));
    EXPECT_EQ(d->txtChannel->maxLength(), 50);
    EXPECT_EQ(d->txtPassword->maxLength(), 32);
    EXPECT_EQ(d->txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d->chkModeN->isChecked());
    EXPECT_TRUE(d->chkModeT->isChecked());
    EXPECT_EQ(d->cboViewMode->currentText(), QStringLiteral("Public"));
    d->show();
    // Keyboard focus needs an active window, so the test waits for that before it types.
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    d->txtChannel->setFocus();
    // Typed key by key, since setText would bypass the handling of key presses. A comma separates
    // channel names in JOIN, so one inside a name would split it.
    QTest::keyClicks(d->txtChannel, QStringLiteral("a,b"));
    EXPECT_EQ(d->txtChannel->text(), QStringLiteral("ab"));
    d->txtTopic->setFocus();
    QTest::keyClicks(d->txtTopic, QStringLiteral("one"));
    // Return is swallowed rather than turned into a blank, hence "onetwo".
    QTest::keyClick(d->txtTopic, Qt::Key_Return);
    QTest::keyClicks(d->txtTopic, QStringLiteral("two"));
    EXPECT_EQ(d->txtTopic->toPlainText(), QStringLiteral("onetwo"));
    d->reject();
}

} // namespace
