// The options dialog on its own: filling every page from the settings and the machine policy, the
// tree of pages, the port proposals, what OK writes and what Cancel leaves, and the keyboard's reach.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/testenv.h"

#include "pembrook/scrollbox.h"
#include "zuriziziz/chattext/colorpicker.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/options.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmoptions.h"
#include "zuriziziz/options/frmsounds.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

using namespace zztest;

namespace {

// Loads the dialog from chosen settings and a chosen policy, then reads its widgets or presses its
// buttons and reads the settings back. open() is the usual way in: it replaces the dialog held by
// the fixture, and the page helpers look at whichever dialog is held at that moment. A policy has
// to be written before open(), since the fields are filled while the dialog is constructed. The
// last test leaves the dialog out and works the sound picker by itself.
class OptionsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A fixed logon name makes the values derived from it predictable, such as the user ID
        // "jdoe" that OK is expected to store.
        const QString logon = QStringLiteral("jdoe");
        zz::SetLogonNameForTesting(&logon);
    }
    void TearDown() override {
        // The dialog goes first, while the test logon name and the main fixture are still in
        // place.
        dialog.reset();
        zz::SetLogonNameForTesting(nullptr);
        MainWindowTest::TearDown();
    }
    frmOptions& open(const SettingsList& settings = {
                         {QStringLiteral("General/ServerName"), QStringLiteral("irc.test")}}) {
        // The old dialog is destroyed before the new settings are written, so its unload cannot
        // disturb them. A reference from an earlier open() is dead from here on. The default
        // settings name a server, which keeps the load from counting as a first run.
        dialog.reset();
        writeSettings(settings);
        dialog = std::make_unique<frmOptions>();
        return *dialog;
    }
    // Text that is not a number reads as 0.
    static int number(const pembrook::ScrollBox* box) { return box->Text().toInt(); }
    QStringList pageNodes() const {
        QStringList names;
        QTreeWidgetItem* root = dialog->tvList->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            names << root->child(i)->text(0);
        return names;
    }
    // The one page shown, by its node text.
    QString shownPage() const {
        // The names of all pages not hidden are joined, so two pages shown together give a text
        // that equals no page name. isHidden() is used because isVisible() would be false for each
        // page while the dialog itself is not shown.
        QString shown;
        for (int i = 0; i < frmOptions::PageCount; ++i)
            if (!dialog->Frame[i]->isHidden()) shown += frmOptions::PageName(i);
        return shown;
    }
    QTreeWidgetItem* node(const QString& text) const {
        // The search is recursive because the pages sit below the root node. With no match the
        // result is null.
        const QList<QTreeWidgetItem*> found = dialog->tvList->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }

    std::unique_ptr<frmOptions> dialog;
};

// The setting is in seconds and the box in minutes. Halves round to the even number: 90 seconds
// are 1.5 minutes and show 2, and 150 seconds are 2.5 and also show 2. An absent value counts as
// 600. Zero and negative values leave the box unticked, though -60 still shows -1.
TEST_F(OptionsTest, AutoAwayShowsMinutesRoundedAndTheBoxFromTheSeconds) {
    struct Case {
        const char* stored; // nullptr: absent
        bool ticked;
        int minutes;
    };
    const Case cases[] = {{nullptr, true, 10}, {"90", true, 2},   {"150", true, 2},
                          {"0", false, 0},     {"600", true, 10}, {"-60", false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        SettingsList s = {{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")}};
        if (c.stored) s << QPair{QStringLiteral("General/AutoAway"), QString::fromLatin1(c.stored)};
        frmOptions& d = open(s);
        EXPECT_EQ(d.chkAutoAway->isChecked(), c.ticked);
        EXPECT_EQ(number(d.txtAutoAway), c.minutes);
    }
}

// A stored 0 means switched off: the tick goes, and the number box shows its proposal, 5 or 1240,
// in place of the 0. An absent idle limit is different, as it loads ticked.
TEST_F(OptionsTest, NumberBoxesFallBackToTheirProposals) {
    frmOptions& d = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")},
                          {QStringLiteral("Display/IdleMembers"), QStringLiteral("0")},
                          {QStringLiteral("General/DCCPort"), QStringLiteral("0")}});
    EXPECT_FALSE(d.chkIdleMembers->isChecked());
    EXPECT_EQ(number(d.txtIdleMembers), 5);
    EXPECT_FALSE(d.chkDCC->isChecked());
    EXPECT_EQ(number(d.txtDCC), 1240);
    frmOptions& e = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")},
                          {QStringLiteral("General/DCCPort"), QStringLiteral("5000")}});
    EXPECT_TRUE(e.chkIdleMembers->isChecked()) << "absent: ticked with 5";
    EXPECT_EQ(number(e.txtIdleMembers), 5);
    EXPECT_TRUE(e.chkDCC->isChecked());
    EXPECT_EQ(number(e.txtDCC), 5000);
}

TEST_F(OptionsTest, FirewallProtocolSelectsByTypeAndKeepsTheStoredPort) {
    struct Case {
        const char* type; // nullptr: absent
        const char* port; // nullptr: absent
        int option;       // 1 Socks4, 2 Socks5, 3 Proxy
        int shownPort;
    };
    // Types 7 and 2 both select Socks4, 3 selects Socks5, and 1 or no type selects Proxy. The last
    // row shows 1080 with Proxy, although choosing Proxy by hand proposes 80: without a stored
    // port the load uses its own default.
    const Case cases[] = {{"7", "3128", 1, 3128},
                          {"2", "1085", 1, 1085},
                          {"3", nullptr, 2, 1080},
                          {"1", "8080", 3, 8080},
                          {nullptr, nullptr, 3, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "absent");
        SettingsList s = {{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")}};
        if (c.type) s << QPair{QStringLiteral("Firewall/Type"), QString::fromLatin1(c.type)};
        if (c.port) s << QPair{QStringLiteral("Firewall/Port"), QString::fromLatin1(c.port)};
        frmOptions& d = open(s);
        EXPECT_EQ(d.Option1->isChecked(), c.option == 1);
        EXPECT_EQ(d.Option2->isChecked(), c.option == 2);
        EXPECT_EQ(d.Option3->isChecked(), c.option == 3);
        EXPECT_EQ(number(d.txtFireport), c.shownPort);
    }
}

TEST_F(OptionsTest, PolicyValuesShowAndLockTheirFields) {
    // The policy's package 5 is not in the list, so nothing is selected, and the stored 2 is not
    // used in its place. The ident value 2 shows as the half-ticked state.
    writePolicy("SSL=1\nSecurityPackage=5\nIdentdServer=dword:2\nNTLogonNick=1\n");
    frmOptions& d = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")},
                          {QStringLiteral("General/Nickname"), QStringLiteral("jane")},
                          {QStringLiteral("General/SecurityPackage"), QStringLiteral("2")}});
    EXPECT_TRUE(d.chkSSL->isChecked());
    EXPECT_FALSE(d.chkSSL->isEnabled());
    EXPECT_EQ(number(d.txtPort), 6667) << "the stored port, not the 994 the box proposed";
    EXPECT_TRUE(d.txtPort->Enabled());
    EXPECT_EQ(d.cboSecurityPackage->currentIndex(), -1);
    EXPECT_FALSE(d.cboSecurityPackage->isEnabled());
    EXPECT_EQ(d.chkIdentd->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(d.chkIdentd->isEnabled());
    EXPECT_EQ(d.txtNickname->text(), zz::MakeDefaultName(true));
    EXPECT_FALSE(d.txtNickname->isEnabled());
    EXPECT_TRUE(d.txtServer->isEnabled());

    // The new policy replaces the whole of the earlier one, so the package and the ident box are
    // back at their defaults below.
    writePolicy("ServerName=policy.example\nPort=dword:7000\n");
    frmOptions& e = open({{QStringLiteral("General/ServerName"), QStringLiteral("mine.example")}});
    EXPECT_EQ(e.txtServer->text(), QStringLiteral("policy.example"));
    EXPECT_FALSE(e.txtServer->isEnabled());
    EXPECT_EQ(number(e.txtPort), 7000);
    EXPECT_FALSE(e.txtPort->Enabled());
    EXPECT_EQ(e.cboSecurityPackage->currentIndex(), 1) << "the dialog's own default";
    EXPECT_TRUE(e.chkIdentd->isChecked());
    // A locked field's policy value is stored like any other.
    e.accept();
    EXPECT_EQ(storedValue(QStringLiteral("General/ServerName")), QStringLiteral("policy.example"));
    EXPECT_EQ(storedValue(QStringLiteral("General/Port")), QStringLiteral("7000"));
}

// A box greyed by a policy shows the policy, not the user's choice: OK keeps the user's own value,
// and once the policy goes the box shows that value again.
TEST_F(OptionsTest, ABoxGreyedByAPolicyKeepsTheUsersOwnValue) {
    writePolicy("IdentdServer=dword:2\n");
    frmOptions& d = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")},
                          {QStringLiteral("General/IdentdServer"), QStringLiteral("0")}});
    // The half-ticked state proves that the policy is in force; without it the check after OK
    // would say nothing.
    ASSERT_EQ(d.chkIdentd->checkState(), Qt::PartiallyChecked);
    d.accept();
    EXPECT_EQ(storedValue(QStringLiteral("General/IdentdServer")), QStringLiteral("0"));
    writePolicy("");
    dialog.reset();
    // The dialog is made here without open(), which would write the settings anew and cover up
    // what OK has stored.
    dialog = std::make_unique<frmOptions>();
    EXPECT_EQ(dialog->chkIdentd->checkState(), Qt::Unchecked);
}

// A content advisor that switches as asked.
struct ScriptedAdvisor : zz::services::Options {
    // The dialog sees just what RatingsEnabled() reports, so a test can steer the button's caption
    // through this flag.
    bool enabled = false;
    bool refuseSwitch = false;
    int settingsShown = 0;
    bool RatingsEnabled() override { return enabled; }
    // With refuseSwitch set, a request to enable leaves the ratings off, and a request to disable
    // leaves them on.
    void EnableRatings(QWidget*) override { enabled = !refuseSwitch; }
    void DisableRatings(QWidget*) override { enabled = refuseSwitch; }
    void ShowRatingsSettings(QWidget*) override { ++settingsShown; }
};

TEST_F(OptionsTest, RatingsButtonFollowsWhatTheAdvisorReports) {
    ScriptedAdvisor advisor;
    // The advisor is put in place before the dialog opens, because the caption is already read at
    // the load.
    zz::services::SetOptions(&advisor);
    frmOptions& d = open();
    EXPECT_EQ(d.cmdEnableRatings->text(), QStringLiteral("Enable Ratings..."));
    d.cmdEnableRatings->click();
    EXPECT_TRUE(advisor.enabled);
    EXPECT_EQ(d.cmdEnableRatings->text(), QStringLiteral("Disble Ratings..."));
    d.cmdEnableRatings->click();
    EXPECT_FALSE(advisor.enabled);
    EXPECT_EQ(d.cmdEnableRatings->text(), QStringLiteral("Enable Ratings..."));
    advisor.refuseSwitch = true;
    d.cmdEnableRatings->click();
    EXPECT_EQ(d.cmdEnableRatings->text(), QStringLiteral("Enable Ratings...")) << "the caption follows the advisor";
    d.cmdSettings->click();
    EXPECT_EQ(advisor.settingsShown, 1);
    d.reject();
    // The advisor lives on this function's stack, so its registration is taken back before the
    // function ends.
    zz::services::SetOptions(nullptr);
}

TEST_F(OptionsTest, ListsAndOptionsTakeOnlyWholeNumbersTheyHold) {
    struct Case {
        const char* fontSize;
        int sizeIndex;
        const char* format;
        int formatOption; // 0 none
        const char* hotKey;
        int first, second;
    };
    // A value is used when it is a whole number within the list: "7" and "x" select no font size,
    // while "1.0" counts as 1. For the format, "true" and "-1" pick the first option, "FALSE" the
    // second and "1" the third; "2" picks none. The hot key is split at the ampersand and each
    // half is judged alone: "9&1" loses its first key and keeps the second, and "3" has no second
    // key.
    const Case cases[] = {{"7", -1, "2", 0, "6&0", 6, 0},
                          {"x", -1, "true", 1, "1&53", 1, 53},
                          {"2", 2, "FALSE", 2, "9&1", -1, 1},
                          {"0", 0, "1", 3, "3", 3, -1},
                          {"1.0", 1, "-1", 1, "2&54", 2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        frmOptions& d = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")},
                              {QStringLiteral("Display/FontSize"), QString::fromLatin1(c.fontSize)},
                              {QStringLiteral("Display/MessageFormat"), QString::fromLatin1(c.format)},
                              {QStringLiteral("Sound/PushToTalkHotKey"), QString::fromLatin1(c.hotKey)}});
        EXPECT_EQ(d.cboTextSize->currentIndex(), c.sizeIndex);
        EXPECT_EQ(d.optSay1->isChecked(), c.formatOption == 1);
        EXPECT_EQ(d.optSay2->isChecked(), c.formatOption == 2);
        EXPECT_EQ(d.optSay3->isChecked(), c.formatOption == 3);
        EXPECT_EQ(d.cboFirst->currentIndex(), c.first);
        EXPECT_EQ(d.cboSecond->currentIndex(), c.second);
    }
    frmOptions& d = open();
    EXPECT_EQ(d.cboFirst->currentText(), QStringLiteral("Right Ctl"));
    EXPECT_EQ(d.cboSecond->currentText(), QStringLiteral("None"));
    // With 54 entries the last index is 53, which is why "1&53" is taken above and "2&54" loses
    // its second key.
    EXPECT_EQ(d.cboSecond->count(), 54);
    EXPECT_EQ(d.cboSecond->itemText(53), QStringLiteral("Z"));
    EXPECT_EQ(d.cboEvent->currentText(), QStringLiteral("CALLING"));
    EXPECT_EQ(d.lblSoundSet->text(), QStringLiteral("calling.wav"));
}

TEST_F(OptionsTest, ServerFieldAndFirstRunState) {
    // With no server name stored, the field proposes the default host. A name stored as empty also
    // counts as a first run, but the field then stays empty.
    frmOptions& d = open({});
    EXPECT_TRUE(d.FirstRunAtLoad());
    EXPECT_EQ(d.txtServer->text(), zz::DefaultServerHost());
    EXPECT_EQ(shownPage(), QStringLiteral("General"));
    frmOptions& e = open({{QStringLiteral("General/ServerName"), QString()}});
    EXPECT_TRUE(e.FirstRunAtLoad());
    EXPECT_EQ(e.txtServer->text(), QString()) << "a stored empty name stays empty";
    frmOptions& f = open();
    EXPECT_FALSE(f.FirstRunAtLoad());
    EXPECT_TRUE(zz::State().OptionsOpenFlag);
    // The dialog is destroyed without OK or Cancel, so this shows that its unload clears the flag.
    dialog.reset();
    EXPECT_FALSE(zz::State().OptionsOpenFlag);
}

TEST_F(OptionsTest, TreeListsThePagesThePolicyLeavesAndStartsOnTheRightOne) {
    frmOptions& d = open();
    EXPECT_EQ(pageNodes(),
              QStringList({"General", "Alerts", "Display", "Sounds", "Logging", "Firewall", "Content", "Other"}));
    EXPECT_EQ(d.tvList->topLevelItem(0)->text(0), QStringLiteral("Settings"));
    EXPECT_EQ(d.CurrentPageNode()->text(0), QStringLiteral("General"));

    writePolicy("HideGeneral=1\n");
    // The result of open() is not needed, as pageNodes() and shownPage() read the dialog held by
    // the fixture.
    open();
    EXPECT_EQ(pageNodes().value(0), QStringLiteral("Alerts"));
    EXPECT_EQ(shownPage(), QStringLiteral("Alerts"));

    // Both "1" and "TRUE" hide a page. Alerts and Other are named by none of these values, so they
    // remain.
    writePolicy("HideGeneral=1\nHideDisplay=TRUE\nHideSound=1\nHideLogging=1\nHideFirewall=1\nHideContent=1\n");
    // No server name is stored here, which would be a first run if the General page were shown.
    frmOptions& e = open({{QStringLiteral("General/Nickname"), QStringLiteral("kept")}});
    EXPECT_EQ(pageNodes(), QStringList({"Alerts", "Other"}));
    EXPECT_EQ(shownPage(), QStringLiteral("Alerts"));
    EXPECT_FALSE(e.FirstRunAtLoad()) << "a hidden General page rules the first run out";
    // A hidden page is still filled and stored.
    EXPECT_EQ(e.txtNickname->text(), QStringLiteral("kept"));
    e.txtNickname->setText(QStringLiteral("changed"));
    e.accept();
    EXPECT_EQ(storedValue(QStringLiteral("General/Nickname")), QStringLiteral("changed"));
}

TEST_F(OptionsTest, NodesSwitchPagesTheRootKeepsOneAndStaysExpanded) {
    frmOptions& d = open();
    // The dialog has to be shown so that the tree is laid out and the click below finds the root's
    // rectangle.
    d.show();
    for (const char* page : {"Alerts", "Display", "Sounds", "Logging", "Firewall", "Content", "Other", "General"}) {
        d.tvList->setCurrentItem(node(QLatin1String(page)));
        EXPECT_EQ(shownPage(), QLatin1String(page));
    }
    d.tvList->setCurrentItem(node(QStringLiteral("Sounds")));
    QTreeWidgetItem* root = d.tvList->topLevelItem(0);
    const QRect at = d.tvList->visualItemRect(root);
    // The root has no page of its own: the click leaves Sounds shown, and the selection goes back
    // to its node.
    QTest::mouseClick(d.tvList->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(shownPage(), QStringLiteral("Sounds"));
    EXPECT_EQ(d.tvList->currentItem(), node(QStringLiteral("Sounds")));
    // Collapsing is undone at once, so the page nodes cannot be folded away.
    d.tvList->collapseItem(root);
    EXPECT_TRUE(root->isExpanded());
    // Arrow keys walk the pages.
    d.tvList->setFocus();
    QTest::keyClick(d.tvList, Qt::Key_Down);
    EXPECT_EQ(shownPage(), QStringLiteral("Logging"));
}

TEST_F(OptionsTest, SslAndProtocolProposePortsWhateverWasTyped) {
    frmOptions& d = open();
    // 7000 is neither of the two proposals, so the change to 994 proves that a typed port is
    // overwritten. It is typed again before the box is cleared for the same reason.
    d.txtPort->setText(7000);
    d.chkSSL->setChecked(true);
    EXPECT_EQ(number(d.txtPort), 994);
    d.txtPort->setText(7000);
    d.chkSSL->setChecked(false);
    EXPECT_EQ(number(d.txtPort), 6667);
    // With no stored type the dialog loads with Option3 selected. Another option has to be chosen
    // first, or setting Option3 below would be no change and would propose nothing.
    d.Option1->setChecked(true);
    d.txtFireport->setText(1);
    d.Option3->setChecked(true);
    EXPECT_EQ(number(d.txtFireport), 80);
    d.Option2->setChecked(true);
    EXPECT_EQ(number(d.txtFireport), 1080);
    d.Option1->setChecked(true);
    EXPECT_EQ(number(d.txtFireport), 1080);
}

TEST_F(OptionsTest, OkWritesTheNumberBoxesByTheirTicks) {
    struct Case {
        bool awayTicked;
        int awayMinutes;
        bool idleTicked;
        int idle;
        bool dccTicked;
        const char* away;
        const char* idleStored;
        const char* dcc;
    };
    // The columns are the ticks and numbers entered, then the three stored texts. A ticked box
    // stores its number, minutes as seconds, so 10 becomes 600 and 1 becomes 60. An unticked box
    // stores 0 whatever its number: the idle 9 in the last row is dropped. The DCC number is not
    // touched, so its tick stores the proposed 1240.
    const Case cases[] = {{true, 10, true, 0, false, "600", "0", "0"},
                          {false, 10, true, 7, true, "0", "7", "1240"},
                          {true, 1, false, 9, true, "60", "0", "1240"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.away);
        frmOptions& d = open();
        d.chkAutoAway->setChecked(c.awayTicked);
        d.txtAutoAway->setText(c.awayMinutes);
        d.chkIdleMembers->setChecked(c.idleTicked);
        d.txtIdleMembers->setText(c.idle);
        d.chkDCC->setChecked(c.dccTicked);
        d.accept();
        EXPECT_EQ(storedValue(QStringLiteral("General/AutoAway")), QLatin1String(c.away));
        EXPECT_EQ(storedValue(QStringLiteral("Display/IdleMembers")), QLatin1String(c.idleStored));
        EXPECT_EQ(storedValue(QStringLiteral("General/DCCPort")), QLatin1String(c.dcc));
    }
}

TEST_F(OptionsTest, OkWritesEveryFieldInItsForm) {
    frmOptions& d = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")},
                          {QStringLiteral("Display/FontName"), QStringLiteral("Tahoma")}});
    d.txtPassword->setText(QStringLiteral("s3cret!"));
    d.txtFirepass->setText(QStringLiteral("proxy-pass"));
    d.Option2->setChecked(true);
    d.optSay3->setChecked(true);
    d.cboTextSize->setCurrentIndex(2);
    d.cboFirst->setCurrentIndex(3);
    d.cboSecond->setCurrentIndex(28);
    d.chkFirewall->setChecked(true);
    // cmdClear_Click() works on the event selected in the list, so the choice comes first. The
    // calling effect keeps its file, as the expected values show.
    d.cboEvent->setCurrentText(QStringLiteral("VOICECHAT"));
    d.cmdClear_Click();
    EXPECT_EQ(d.lblSoundSet->text(), QStringLiteral("None"));
    // This sets the system's button face colour, which is stored as a signed number: 0x8000000F
    // reads as -2147483633.
    d.CmdOSDefault_Click();
    const QString logs = tempHome() + QStringLiteral("/logs/");
    d.txtLogFolder->setText(logs);
    d.accept();
    // The list mixes fields changed above with untouched ones, because OK writes the defaults too.
    // Option2 appears as type 3 with its port 1080, and the two key lists as their indexes joined,
    // "3&28".
    const QList<QPair<const char*, const char*>> expected = {
        {"General/ServerName", "irc.test"},
        {"General/Port", "6667"},
        {"General/SSL", "0"},
        {"General/Nickname", "Guest"},
        {"General/UserID", "jdoe"},
        {"General/SecurityPackage", "1"},
        {"General/IdentdServer", "1"},
        {"General/BlockTypes", "bat;com;dll;exe;htm;html;ini;js;link;pif;scr;shs;vbs"},
        {"General/TabMessages", "1"},
        {"General/Typing", "1"},
        {"Display/FontSize", "2"},
        {"Display/Notices", "2"},
        {"Display/MessageFormat", "1"},
        {"Display/FontName", "Tahoma"},
        {"Display/ColorTheme", "-2147483633"},
        {"Display/NotifyJoin", "1"},
        {"Sound/PushToTalkHotKey", "3&28"},
        {"Sound/EffectVoice", ""},
        {"Sound/EffectCalling", "calling.wav"},
        {"Firewall/Firewall", "1"},
        {"Firewall/Type", "3"},
        {"Firewall/Port", "1080"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(storedValue(QLatin1String(key)), QString::fromUtf8(value)) << key;
    // An empty text from storedValue() could also mean an absent key, so this reads again with a
    // default that would give the absence away.
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Sound"), QStringLiteral("EffectVoice"), QStringLiteral("absent")),
              QString())
        << "a cleared effect is stored as an empty text";
    // The passwords are not kept in the clear, and read back as typed.
    const QByteArray file =
        readWholeFile(platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz")));
    EXPECT_FALSE(file.contains("s3cret!"));
    EXPECT_FALSE(file.contains("proxy-pass"));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("General"), QStringLiteral("Password"), QString()),
              QStringLiteral("s3cret!"));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Firewall"), QStringLiteral("Password"), QString()),
              QStringLiteral("proxy-pass"));
    EXPECT_TRUE(QDir(logs).exists()) << "the log folder is made";
}

TEST_F(OptionsTest, OkReloadsTheSettingsExceptAfterAFirstRunLoad) {
    // With nothing stored the load is a first run, and CancelToEnd is set by hand as the main
    // window would have it. OK still writes the settings but leaves AppSettings alone.
    open({});
    dialog->CancelToEnd = true;
    dialog->accept();
    EXPECT_EQ(zz::AppSettings.AutoAway, 0) << "not reloaded";
    EXPECT_EQ(storedValue(QStringLiteral("General/ServerName")), zz::DefaultServerHost());
    open();
    dialog->accept();
    // 600 seconds is the default of 10 minutes, so the value shows that OK has written the
    // settings and loaded them again.
    EXPECT_EQ(zz::AppSettings.AutoAway, 600);
}

TEST_F(OptionsTest, CancelWritesNothing) {
    frmOptions& d = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")}});
    d.txtNickname->setText(QStringLiteral("nobody"));
    d.chkAutoAway->setChecked(false);
    d.reject();
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    // Both keys were absent before the dialog opened, and an absent key reads as a null text here.
    EXPECT_EQ(storedValue(QStringLiteral("General/Nickname")), QString());
    EXPECT_EQ(storedValue(QStringLiteral("General/AutoAway")), QString());
    EXPECT_FALSE(zz::State().OptionsOpenFlag);
}

TEST_F(OptionsTest, PickerTakesItsColourBeforeAnythingIsSaved) {
    // The running colour is made different from the stored 255, so the sample shows which of the
    // two the dialog loads.
    zz::State().SkinColor = 0x00FF00;
    frmOptions& d = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")},
                          {QStringLiteral("Display/ColorTheme"), QStringLiteral("255")}});
    EXPECT_EQ(d.SampleColor(), 255);
    d.show();
    d.cmdChangeColor_Click();
    EXPECT_TRUE(d.Picker->isVisible());
    EXPECT_EQ(d.cmdOk->text(), QStringLiteral("&Pick"));
    // The signal is sent directly in place of a choice in the picker. It marks the colour without
    // closing the picker.
    emit d.Picker->ColorSelected(0x123456);
    // OK has two meanings. While the picker is up it takes the colour and closes the picker; the
    // next OK stores the settings. Until then the new colour is just a preview, so the setting
    // still holds 255.
    d.accept();
    EXPECT_TRUE(d.isVisible()) << "the first OK only takes the colour";
    EXPECT_FALSE(d.Picker->isVisible());
    EXPECT_EQ(d.cmdOk->text(), QStringLiteral("&OK"));
    EXPECT_EQ(zz::State().SkinColor, 0x123456);
    EXPECT_EQ(d.palette().color(QPalette::Window), zz::ToQColor(0x123456));
    EXPECT_EQ(storedValue(QStringLiteral("Display/ColorTheme")), QStringLiteral("255"));
    d.accept();
    EXPECT_EQ(storedValue(QStringLiteral("Display/ColorTheme")), QString::number(0x123456));

    // A page change closes the picker without its colour; Cancel restores the stored colour.
    frmOptions& e = open({{QStringLiteral("General/ServerName"), QStringLiteral("irc.test")},
                          {QStringLiteral("Display/ColorTheme"), QStringLiteral("255")}});
    e.show();
    // The first dialog left 0x123456 as the running colour. It is put back to 255 so that the
    // checks below can tell a restored colour from a previewed one.
    zz::State().SkinColor = 255;
    e.cmdChangeColor_Click();
    emit e.Picker->ColorSelected(0x00AA00);
    e.tvList->setCurrentItem(node(QStringLiteral("Other")));
    EXPECT_FALSE(e.Picker->isVisible());
    EXPECT_EQ(zz::State().SkinColor, 255);
    e.cmdChangeColor_Click();
    e.reject();
    EXPECT_TRUE(e.isVisible()) << "Cancel first closes the picker";
    // The picker is closed by now, so this previews a new colour directly, and the second Cancel
    // has something to undo.
    e.CmdOSDefault_Click();
    EXPECT_EQ(zz::State().SkinColor, zz::SystemButtonFace);
    e.reject();
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(zz::State().SkinColor, 255) << "a previewed colour goes at the unload";
}

TEST_F(OptionsTest, SoundPickerChoosesTheEffectFileByName) {
    const QString folder = tempHome() + QStringLiteral("/sounds");
    QDir().mkpath(folder);
    // The picker takes lower-case endings from its own set: "SONG.MP3" is passed over for its
    // capitals and "tune.midi" for its ending.
    for (const char* f : {"bell.wav", "SONG.MP3", "tune.midi", "song.mp3"})
        writeWholeFile(folder + u'/' + QLatin1String(f), "x");
    frmOptions& d = open();
    // The folder is typed and not saved, so the picker has to take it from the field.
    d.txtMusicFolder->setText(folder);
    d.cboEvent->setCurrentText(QStringLiteral("JOIN"));
    QStringList listed;
    answerer.onModal([&](QDialog* dlg) {
        auto* sounds = qobject_cast<frmSounds*>(dlg);
        if (!sounds) return int(QDialog::Rejected);
        // Opened from the options, the picker chooses a file alone, so its message field is
        // locked.
        EXPECT_FALSE(sounds->txtMessage->isEnabled());
        for (int i = 0; i < sounds->lvFiles->count(); ++i)
            listed << sounds->lvFiles->item(i)->text();
        // The row is looked up by name, so the choice does not depend on the order of the list.
        sounds->lvFiles->setCurrentRow(int(listed.indexOf(QStringLiteral("song.mp3"))));
        sounds->accept();
        return int(QDialog::Accepted);
    });
    d.cmdSet_Click();
    EXPECT_EQ(listed, QStringList({"bell.wav", "song.mp3"}));
    EXPECT_EQ(d.lblSoundSet->text(), QStringLiteral("song.mp3"));
    // Effect 3 is the JOIN event chosen above; OK stores it under Sound/EffectJoin.
    EXPECT_EQ(d.EffectFile(3), QStringLiteral("song.mp3"));
    // A cancelled picker changes nothing.
    answerer.onModal([](QDialog* dlg) {
        dlg->reject();
        return int(QDialog::Rejected);
    });
    d.cmdSet_Click();
    EXPECT_EQ(d.EffectFile(3), QStringLiteral("song.mp3"));
    d.accept();
    EXPECT_EQ(storedValue(QStringLiteral("Sound/EffectJoin")), QStringLiteral("song.mp3"));
}

TEST_F(OptionsTest, FolderBrowserStartsInTheFieldOrTheHomeFolder) {
    frmOptions& d = open();
    d.txtLogFolder->clear();
    QString startedIn;
    answerer.onModal([&](QDialog* dlg) {
        if (auto* files = qobject_cast<QFileDialog*>(dlg)) startedIn = files->directory().absolutePath();
        dlg->reject();
        return int(QDialog::Rejected);
    });
    // Argument 1 browses for the log folder and 0 for the music folder. With the field empty the
    // browser starts in the home folder.
    d.cmdSetFolder_Click(1);
    EXPECT_EQ(startedIn, QDir::homePath());
    EXPECT_EQ(d.txtLogFolder->text(), QString()) << "a cancelled browse leaves the field";
    const QString chosen = tempHome() + QStringLiteral("/music");
    QDir().mkpath(chosen);
    answerer.onModal([&](QDialog* dlg) {
        auto* files = qobject_cast<QFileDialog*>(dlg);
        if (files) files->selectFile(chosen);
        dlg->accept();
        return int(QDialog::Accepted);
    });
    d.cmdSetFolder_Click(0);
    EXPECT_EQ(d.txtMusicFolder->text(), chosen);
}

TEST_F(OptionsTest, EveryFieldOfEveryPageIsReachedByTheTabKey) {
    frmOptions& d = open();
    d.show();
    // Tab moves the focus properly just in an active window, so the test waits for activation
    // before it sends any key.
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    for (int page = 0; page < frmOptions::PageCount; ++page) {
        const QString name = frmOptions::PageName(page);
        SCOPED_TRACE(name.toStdString());
        d.tvList->setCurrentItem(node(name));
        ASSERT_EQ(shownPage(), name);
        d.tvList->setFocus();
        // A number field is reached through its box.
        auto owner = [](QWidget* w) -> QWidget* {
            // The focus lands on the edit field inside a ScrollBox. It is counted as the ScrollBox
            // itself, which is what the fields below are compared with.
            return w && qobject_cast<pembrook::ScrollBox*>(w->parentWidget()) ? w->parentWidget() : w;
        };
        QSet<QWidget*> reached;
        // Sixty presses are a generous limit meant to take the focus right round the dialog; the
        // set absorbs widgets met more than once.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* w = QApplication::focusWidget();
            if (!w) break;
            reached.insert(owner(w));
        }
        EXPECT_TRUE(reached.contains(d.cmdOk));
        EXPECT_TRUE(reached.contains(d.cmdCancel));
        EXPECT_TRUE(reached.contains(d.tvList));
        int radiosReached = 0, radios = 0, fields = 0;
        for (QWidget* f : d.Frame[page]->findChildren<QWidget*>()) {
            // The inner parts of a ScrollBox are skipped, as they are recorded under their owner
            // and would look unreached.
            if (qobject_cast<pembrook::ScrollBox*>(f->parentWidget())) continue;
            // Tab passes over disabled and hidden widgets, so these are not expected in the set.
            if (!f->isEnabled() || !f->isVisibleTo(&d)) continue;
            if (qobject_cast<QRadioButton*>(f)) {
                ++radios;
                if (reached.contains(f)) ++radiosReached;
                continue;
            }
            if (!qobject_cast<QLineEdit*>(f) && !qobject_cast<QCheckBox*>(f) && !qobject_cast<QComboBox*>(f) &&
                !qobject_cast<QPushButton*>(f) && !qobject_cast<pembrook::ScrollBox*>(f))
                continue;
            ++fields;
            EXPECT_TRUE(reached.contains(f)) << f->objectName().toStdString();
        }
        // This guards the loop above: if the filters passed over every widget, it would otherwise
        // succeed without checking any.
        EXPECT_GE(fields, 2);
        // A group of options is entered once; its arrows move within it.
        if (radios) {
            EXPECT_GE(radiosReached, 1);
        }
    }
}

} // namespace

namespace {

TEST_F(OptionsTest, SoundPickerListsEachFolderOnceAndNeedsASelection) {
    const QString folder = tempHome() + QStringLiteral("/music/");
    QDir().mkpath(folder);
    for (const char* f : {"a.wav", "b.wma", "c.mid", "clip.wave", "SONG.MP3"})
        writeWholeFile(folder + QLatin1String(f), "x");
    // A leftover result is planted so that the empty value after construction proves the reset.
    zz::State().ChosenSoundFile = QStringLiteral("old");
    frmSounds sounds;
    EXPECT_EQ(zz::State().ChosenSoundFile, QString()) << "the load empties the results";
    sounds.RefreshData(folder, folder);
    // Of the five files a.wav, b.wma and c.mid qualify. The same folder is given twice, so listing
    // it twice would make six.
    EXPECT_EQ(sounds.lvFiles->count(), 3) << "one folder is not listed twice";
    // With no row selected, OK shows a message box and chooses nothing; the same dialog can then
    // be used again with a selection.
    sounds.accept();
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("No audio file selected."));
    EXPECT_EQ(zz::State().ChosenSoundFile, QString());
    // Row 2 is the third entry, c.mid.
    sounds.lvFiles->setCurrentRow(2);
    sounds.txtMessage->setText(QStringLiteral("listen"));
    sounds.accept();
    EXPECT_EQ(zz::State().ChosenSoundFile, QStringLiteral("c.mid"));
    EXPECT_EQ(zz::State().ChosenSoundMessage, QStringLiteral("listen"));
}

} // namespace
