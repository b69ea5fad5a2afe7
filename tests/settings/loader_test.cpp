// ParseBool, ParseWholeNumber, the policy reader, the first-run state, LoadSettings and the store as the program
// uses it (lists, protected passwords, damaged files, the debug run's own settings).
#include "tests/settings/fixture.h"

#include "platform/protectedvalues.h"
#include "tests/support/answerer.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/services/channels.h"
#include "zuriziziz/core/services/contacts.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/services/serverviews.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace zz;

namespace {

using Log = QStringList;

// Records font calls instead of drawing. All three size calls end in font(), which adds one entry
// such as "Lobby.IRCHistory.Large". The log is held by reference and shared by all fakes of a
// test, so it shows the order of calls across windows and must outlive them.
struct FakeControl : services::FontSizable {
    FakeControl(Log& log, QString name, std::function<void()> onFont = {})
        : log_(log), name_(std::move(name)), onFont_(std::move(onFont)) {}
    void LargeFont() override { font(QStringLiteral("Large")); }
    void NormalFont() override { font(QStringLiteral("Normal")); }
    void SmallFont() override { font(QStringLiteral("Small")); }
    void font(const QString& size) {
        log_ << name_ + u'.' + size;
        // Most controls are given no callback, and calling an empty std::function throws, hence
        // the check.
        if (onFont_) onFont_();
    }
    Log& log_;
    QString name_;
    std::function<void()> onFont_;
};

// A channel window whose three controls log under the channel's own name, so two channels can be
// told apart in one log. The history callback captures this, so a copy of the object would clear
// the mark of the original.
struct FakeChannel : services::ChannelWindow {
    FakeChannel(Log& log, const QString& name)
        : log_(log), name_(name), members(log, name + QStringLiteral(".IRCMembers")),
          // A transcript repaint may touch the unread mark; the loader must put it back.
          history(log, name + QStringLiteral(".IRCHistory"), [this] { mark = false; }),
          sender(log, name + QStringLiteral(".IRCSender")) {}
    bool NewMsg() const override { return mark; }
    void setNewMsg(bool v) override { mark = v; }
    void UpdateColor() override { log_ << name_ + QStringLiteral(".UpdateColor"); }
    services::FontSizable* IRCMembers() override { return &members; }
    services::FontSizable* IRCHistory() override { return &history; }
    services::FontSizable* IRCSender() override { return &sender; }
    Log& log_;
    QString name_;
    bool mark = false;
    FakeControl members, history, sender;
};

struct FakeContacts : services::ContactList {
    explicit FakeContacts(Log& log) : log_(log) {}
    // This call carries no size, so the log can show only that the list was told of a change, not
    // which size it would pick.
    void FontSizeChange() override { log_ << QStringLiteral("BuddyList.FontSizeChange"); }
    void UpdateColor() override { log_ << QStringLiteral("BuddyList.UpdateColor"); }
    Log& log_;
};

struct FakeMain : services::MainWindow {
    explicit FakeMain(Log& log) : log_(log), channels(log, QStringLiteral("IRCChannels")) {}
    void UpdateColor() override { log_ << QStringLiteral("frmMain.UpdateColor"); }
    // On and off log different words, so a test can tell a window that was taken off the top from
    // one that was never told anything.
    void SetTopmost(bool on) override {
        log_ << (on ? QStringLiteral("frmMain.Topmost") : QStringLiteral("frmMain.NotTopmost"));
    }
    services::FontSizable* IRCChannels() override { return &channels; }
    Log& log_;
    FakeControl channels;
};

struct FakeStatus : services::StatusWindow {
    explicit FakeStatus(Log& log)
        : log_(log), history(log, QStringLiteral("frmStatus.IRCHistory")),
          sender(log, QStringLiteral("frmStatus.IRCSender")) {}
    void UpdateColor() override { log_ << QStringLiteral("frmStatus.UpdateColor"); }
    services::FontSizable* IRCHistory() override { return &history; }
    services::FontSizable* IRCSender() override { return &sender; }
    Log& log_;
    FakeControl history, sender;
};

class LoaderTest : public zztest::SettingsFixture {
protected:
    void setUser(const char* section, const char* key, const QString& value) {
        ASSERT_TRUE(WriteSetting(QString::fromLatin1(section), QString::fromLatin1(key), value));
    }
};

// The case tables hold plain const char pointers, which QStringLiteral cannot take, so the
// conversion happens at run time.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

TEST(ParseBool, OnlyOneAndTrueInAnyCase) {
    for (const char* yes : {"1", "TRUE", "tRuE", "true"})
        EXPECT_TRUE(ParseBool(S(yes))) << yes;
    // The near misses are the point: neither " 1" nor "TRUE " is trimmed into a match, and "-1"
    // and "001" are not read as numbers. The last one matters because a numeric policy value of 1
    // reads as "001".
    for (const char* no : {"-1", "yes", "001", "", "2", "0", " 1", "TRUE ", "on"})
        EXPECT_FALSE(ParseBool(S(no))) << no;
}

TEST(ParseWholeNumber, RoundsADecimalAndFallsBackOnAnythingElse) {
    struct Case {
        const char* text;
        int expected;
    };
    // Halves round away from zero here: 2.5 gives 3 and -2.5 gives -3. Spaces around the number
    // are accepted, trailing letters are not. The fallback 7 also covers numbers that do not fit
    // an int, such as -3e9, which lies below -2147483648, and the words inf and nan.
    for (const Case& c : {Case{"925", 925}, Case{" 12 ", 12}, Case{"-3", -3}, Case{"2.5", 3}, Case{"-2.5", -3},
                          Case{"1e3", 1000}, Case{"", 7}, Case{"abc", 7}, Case{"12px", 7},
                          Case{"1e30", 7}, Case{"-3e9", 7}, Case{"inf", 7}, Case{"nan", 7}})
        EXPECT_EQ(ParseWholeNumber(S(c.text), 7), c.expected) << c.text;
}

TEST_F(LoaderTest, PolicyValuesReadAsRegistryText) {
    // The lengths sit on both sides of the limit: a text of 2047 characters is returned whole, one
    // of 2048 reads as empty. The blob has 4098 hex digits, so 2049 bytes, and reads as empty too.
    // The bracketed key must stay last, because the lines after its heading belong to that key and
    // not to the program's own.
    setPolicy("One=dword:1\nZero=dword:0\nSmall=dword:994\nPort=dword:6667\nMax=dword:4294967295\n"
              "Bytes=hex:0a,ff,10\nServer=irc.example.org\nSwitch=1\nWord=TRUE\n"
              "Fits=" +
              QByteArray(2047, 'x') + "\nTooLong=" + QByteArray(2048, 'x') +
              "\n"
              "Blob=hex:" +
              QByteArray(2049 * 2, 'a') +
              "\n"
              "[SOFTWARE\\Elsewhere]\nServer=other\n");
    struct Case {
        const char* name;
        QString expect;
    };
    // A dword becomes decimal text padded with zeros to at least three digits: 1 gives "001",
    // while 6667 stays as it is. Hex bytes become upper-case pairs without commas. The lower-case
    // "server" finds "Server", so names match in any case, and the other key's "Server" does not
    // replace it.
    const std::vector<Case> cases = {
        {"One", S("001")},
        {"Zero", S("000")},
        {"Small", S("994")},
        {"Port", S("6667")},
        {"Max", S("4294967295")},
        {"Bytes", S("0AFF10")},
        {"server", S("irc.example.org")},
        {"Fits", QString(2047, u'x')},
        {"TooLong", QString()},
        {"Blob", QString()},
        {"Missing", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPolicy(S(c.name)), c.expect) << c.name;
    // The closing backslash of the key path makes no difference to the lookup.
    EXPECT_EQ(ReadRegistryValue(platform::HKEY_LOCAL_MACHINE, S("SOFTWARE\\Elsewhere\\"), S("Server")), S("other"));
    // The same key and name under the current user give nothing, since the policy file answers for
    // the machine only.
    EXPECT_EQ(ReadRegistryValue(platform::HKEY_CURRENT_USER, platform::MachinePolicy::programKeyPath(), S("Server")),
              QString());
    // A numeric 1 is no switch; the text "1" or "TRUE" is.
    EXPECT_FALSE(ParseBool(ReadPolicy(S("One"))));
    EXPECT_TRUE(ParseBool(ReadPolicy(S("Switch"))));
    EXPECT_TRUE(ParseBool(ReadPolicy(S("Word"))));
}

TEST_F(LoaderTest, FirstRunStateAndWhatTheLoaderDoesInIt) {
    struct Case {
        const char* userServer; // nullptr: absent
        QByteArray policy;
        bool firstRun;
    };
    // A user server of one space counts as a server, but an empty one does not, and neither does
    // an empty policy server. A true HideGeneral in the policy ends the first-run state even
    // without any server.
    const std::vector<Case> cases = {
        {nullptr, "", true},
        {"", "", true},
        {"irc.example.org", "", false},
        {" ", "", false},
        {nullptr, "ServerName=irc.policy.org\n", false},
        {"", "ServerName=\n", true},
        {nullptr, "HideGeneral=1\n", false},
        {nullptr, "HideGeneral=TRUE\n", false},
        {nullptr, "HideGeneral=dword:1\n", true}, // reads "001": not true
        {nullptr, "HideGeneral=0\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.userServer ? c.userServer : "(absent)") + " / " + c.policy.toStdString());
        // All rows share one store, so the section is removed first. Otherwise a row with an
        // absent server would still see the one written by the row before it.
        DeleteSettingsSection(S("General"));
        if (c.userServer) WriteSetting(S("General"), S("ServerName"), S(c.userServer));
        setPolicy(c.policy);
        // These starting values all differ from what a load gives: a fresh record has FontSize 0
        // and NotifyAway off, a load makes them 1 and on. The skin colour 7 likewise becomes
        // 16761024, so each check can tell a load from none.
        AppSettings = AppSettingsRecord();
        State().UiFontName.clear();
        State().SkinColor = 7;
        EXPECT_EQ(IsFirstRunState(), c.firstRun);
        LoadSettings();
        // In the first-run state nothing at all is loaded, not even NotifyAway.
        EXPECT_EQ(AppSettings.NotifyAway, !c.firstRun);
        EXPECT_EQ(AppSettings.FontSize, c.firstRun ? 0 : 1);
        EXPECT_EQ(State().UiFontName, c.firstRun ? QString() : S("Arial"));
        EXPECT_EQ(State().SkinColor, c.firstRun ? 7 : 16761024);
    }
}

TEST_F(LoaderTest, EmptyStoreLoadsEveryDefault) {
    // Without a server the loader would take this for a first run and leave the record as it was,
    // and the checks below would fail.
    configureServerByPolicy();
    LoadSettings();
    const AppSettingsRecord& a = AppSettings;
    EXPECT_EQ(a.IdleMembers, 5);
    EXPECT_EQ(a.DCCPort, 0);
    EXPECT_EQ(a.FontSize, 1);
    EXPECT_EQ(a.BlockTypes, S("bat;com;dll;exe;htm;html;ini;js;link;pif;scr;shs;vbs"));
    EXPECT_TRUE(a.SoundEffects);
    EXPECT_TRUE(a.SoundRequests);
    EXPECT_EQ(a.MusicPath, ProgramFolder() + S("Music/"));
    EXPECT_TRUE(a.TabMessages);
    EXPECT_TRUE(a.Typing);
    EXPECT_TRUE(a.NotifyJoin);
    EXPECT_TRUE(a.NotifyPart);
    EXPECT_FALSE(a.PushToTalk);
    // This default pair of 163 and 0 is the same as the stored text "6&0" gives.
    EXPECT_EQ(a.PushToTalkModifier, 163);
    EXPECT_EQ(a.PushToTalkKey, 0);
    EXPECT_TRUE(a.NotifyMode);
    EXPECT_TRUE(a.NotifyNick);
    EXPECT_TRUE(a.NotifyAway);
    EXPECT_EQ(a.MessageFormat, -1);
    EXPECT_TRUE(a.GestIcons);
    EXPECT_EQ(a.Notices, 2);
    // The effects default to bare file names, while MusicPath above is a full folder.
    const std::vector<std::pair<QString, const char*>> effects = {
        {a.EffectFileSend, "filesend.wav"}, {a.EffectVoice, "ring.wav"},  {a.EffectCalling, "calling.wav"},
        {a.EffectInvite, "invite.wav"},     {a.EffectJoin, "join.wav"},   {a.EffectKick, "kick.wav"},
        {a.EffectLogOff, "logoff.wav"},     {a.EffectLogOn, "logon.wav"}, {a.EffectMessage, "message.wav"},
        {a.EffectNotice, "notice.wav"},     {a.EffectPart, "part.wav"},   {a.EffectSecureChat, "securechat.wav"},
    };
    for (const auto& [value, file] : effects)
        EXPECT_EQ(value, S(file));
    EXPECT_FALSE(a.StripFormatting);
    EXPECT_TRUE(a.Flash);
    EXPECT_FALSE(a.Filter);
    EXPECT_FALSE(a.DisableFormat);
    EXPECT_EQ(a.AutoJoin, QString());
    EXPECT_FALSE(a.KeepOpen);
    EXPECT_TRUE(a.ShowAlerts);
    EXPECT_FALSE(a.DisableURLs);
    EXPECT_FALSE(a.TimeStamp);
    EXPECT_FALSE(a.ClearMessageBoxes);
    EXPECT_FALSE(a.LogStatus);
    EXPECT_FALSE(a.LogChannel);
    EXPECT_FALSE(a.LogPrivate);
    EXPECT_EQ(a.LogPath, GetSpecialFolder(FolderDocuments) + S("Chat History/"));
    EXPECT_FALSE(a.OnlyFromBuddy);
    EXPECT_EQ(a.AutoAway, 600);
    EXPECT_EQ(a.ChannelWatch, QString());
    EXPECT_EQ(State().SkinColor, 16761024);
    EXPECT_EQ(State().UiFontName, S("Arial"));
    // Loading wrote nothing.
    CloseSettingsStore();
    // The store is closed before this look at the disk, so that a change it still held could not
    // go unnoticed.
    EXPECT_FALSE(QFile::exists(configPath()));
}

TEST_F(LoaderTest, DirectConnectionPortFromPolicyFirst) {
    struct Case {
        QByteArray policy;
        const char* user; // nullptr: absent
        int expect;
    };
    // A policy text that is not empty wins over the user's 5000, even when it is no number: "none"
    // gives 0 and does not fall back. An empty policy text counts as absent, and with no user
    // value either the port is 0.
    const std::vector<Case> cases = {
        {"DCCPort=dword:6667\n", "5000", 6667},
        {"DCCPort=1240\n", "5000", 1240},
        {"DCCPort=\n", "5000", 5000},
        {"", "5000", 5000},
        {"", nullptr, 0},
        {"DCCPort=none\n", "5000", 0}, // set but not a number: its number is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy.toStdString());
        // setPolicy replaces the whole file, so the server line has to be repeated in each row to
        // keep the loader out of the first-run state.
        setPolicy("ServerName=irc.example.org\n" + c.policy);
        DeleteSettingsSection(S("General"));
        if (c.user) WriteSetting(S("General"), S("DCCPort"), S(c.user));
        // No row expects -5, so a port that the loader failed to set cannot pass as a right
        // answer.
        AppSettings.DCCPort = -5;
        LoadSettings();
        EXPECT_EQ(AppSettings.DCCPort, c.expect);
    }
}

TEST_F(LoaderTest, PushToTalkKeysFromTheHotKeyText) {
    configureServerByPolicy();
    struct Case {
        const char* text;
        int modifier, key;
    };
    // The text is a modifier index, an ampersand and a key index. Modifiers 1 to 6 give 160, 161,
    // 164, 165, 162 and 163, anything else 0. Key indexes are mapped in runs: 1 to 12 add 111, 18
    // to 27 add 30, 28 to 53 add 37, so 47 gives 84; 13 to 17 have values of their own and 54 is
    // past the end. In "2.6&3" the modifier rounds to 3, hence 164, and the key is 3 + 111 = 114.
    const std::vector<Case> cases = {
        {"6&0", 163, 0},    {"1&47", 160, 84}, {"3&17", 164, 42}, {"2", 161, 0},       {"4&1", 165, 112},
        {"5&12", 162, 123}, {"0&13", 0, 9},    {"7&14", 0, 20},   {"1&15", 160, 144},  {"1&16", 160, 45},
        {"1&18", 160, 48},  {"1&27", 160, 57}, {"1&28", 160, 65}, {"1&53", 160, 90},   {"1&54", 160, 0},
        {"x&y", 0, 0},      {"", 0, 0},        {"6&", 163, 0},    {"2.6&3", 164, 114},
    };
    for (const Case& c : cases) {
        // A stored empty text is not the same as an absent setting: it gives modifier 0, where the
        // absent one gives 163.
        WriteSetting(S("Sound"), S("PushToTalkHotKey"), S(c.text));
        LoadSettings();
        EXPECT_EQ(AppSettings.PushToTalkModifier, c.modifier) << c.text;
        EXPECT_EQ(AppSettings.PushToTalkKey, c.key) << c.text;
    }
}

TEST_F(LoaderTest, MessageFormatWordsAndOtherTextKeepsTheEarlierValue) {
    configureServerByPolicy();
    struct Step {
        const char* stored;
        int expect;
    };
    // The steps build on each other, so their order matters. TRUE in any case and "-1" give -1,
    // FALSE in any case gives 0. The "2" is none of the known words and leaves the 1 of the step
    // before it.
    const std::vector<Step> steps = {{"1", 1}, {"2", 1},     {"TRUE", -1}, {"0", 0}, {"true", -1},
                                     {"", -1}, {"FALSE", 0}, {"-1", -1},   {"1", 1}, {"False", 0}};
    for (const Step& s : steps) {
        WriteSetting(S("Display"), S("MessageFormat"), S(s.stored));
        LoadSettings();
        EXPECT_EQ(AppSettings.MessageFormat, s.expect) << s.stored;
    }
}

TEST_F(LoaderTest, NumbersWholeNumbersAndTruthValues) {
    configureServerByPolicy();
    struct Step {
        const char* section;
        const char* key;
        const char* stored;
        // The field is read through a function because its value is needed after the load, not
        // when the table is built.
        std::function<int()> field;
        int expect;
    };
    auto fontSize = [] { return AppSettings.FontSize; };
    auto idle = [] { return AppSettings.IdleMembers; };
    auto away = [] { return AppSettings.AutoAway; };
    auto skin = [] { return int(State().SkinColor); };
    auto flash = [] { return int(AppSettings.Flash); };
    // Rows marked unchanged depend on the row before them. For FontSize and IdleMembers halves go
    // to the even neighbour, so 1.5 and 2.5 both give 2 and 7.5 gives 8, unlike ParseWholeNumber.
    // IdleMembers takes the leading number of "12 minutes" and turns "abc" into 0, where FontSize
    // would keep its old value. Flash follows ParseBool, so "-1" and "2" are false.
    const std::vector<Step> steps = {
        {"Display", "FontSize", "2", fontSize, 2},
        {"Display", "FontSize", "abc", fontSize, 2}, // not a number: unchanged
        {"Display", "FontSize", " 0 ", fontSize, 0},
        {"Display", "FontSize", "", fontSize, 0},
        {"Display", "FontSize", "1.5", fontSize, 2},
        {"Display", "FontSize", "2.5", fontSize, 2},
        {"Display", "FontSize", "3", fontSize, 3},
        {"Display", "IdleMembers", "12 minutes", idle, 12},
        {"Display", "IdleMembers", "abc", idle, 0},
        {"Display", "IdleMembers", "7.5", idle, 8},
        {"General", "AutoAway", "300", away, 300},
        {"General", "AutoAway", "99999999999", away, 300}, // does not fit: unchanged
        {"Display", "ColorTheme", "255", skin, 255},
        {"Display", "ColorTheme", "red", skin, 255},
        {"Display", "ColorTheme", "-2147483633", skin, -2147483633},
        {"Display", "Flash", "True", flash, 1},
        {"Display", "Flash", "-1", flash, 0},
        {"Display", "Flash", "TRUE", flash, 1},
        {"Display", "Flash", "2", flash, 0},
    };
    for (const Step& s : steps) {
        WriteSetting(S(s.section), S(s.key), S(s.stored));
        LoadSettings();
        EXPECT_EQ(s.field(), s.expect) << s.key << " = " << s.stored;
    }
}

TEST_F(LoaderTest, FoldersLogPathGetsItsSeparatorMusicPathAsStored) {
    configureServerByPolicy();
    const QString docs = GetSpecialFolder(FolderDocuments) + S("Chat History/");
    struct Case {
        const char* log;
        QString expectLog;
    };
    // A separator is added only where it is missing. An empty path is replaced by the default
    // folder before that, since adding a separator to it would give "/".
    const std::vector<Case> cases = {
        {"/srv/logs", S("/srv/logs/")}, {"/srv/logs/", S("/srv/logs/")}, {"", docs}, // never the file system's root
    };
    for (const Case& c : cases) {
        WriteSetting(S("Logging"), S("LogPath"), S(c.log));
        WriteSetting(S("Sound"), S("MusicPath"), S("/srv/music"));
        LoadSettings();
        EXPECT_EQ(AppSettings.LogPath, c.expectLog) << c.log;
        // The music folder gets no separator, although its default value ends with one.
        EXPECT_EQ(AppSettings.MusicPath, S("/srv/music"));
    }
}

TEST_F(LoaderTest, PushesFontsAndColoursToOpenWindowsInOrderAndKeepsUnreadMarks) {
    configureServerByPolicy();
    Log log;
    FakeContacts contacts(log);
    FakeMain mainWindow(log);
    FakeStatus status(log);
    // The services are given the addresses of locals, so they must be set back to null before this
    // test returns.
    services::SetBuddyList(&contacts);
    services::SetMainWindow(&mainWindow);
    services::SetStatusWindow(&status);
    FakeChannel lobby(log, S("Lobby")), quiet(log, S("Quiet"));
    // One channel starts marked and the other unmarked. Each history font call clears the mark, so
    // the loader has to restore the earlier value and may not simply set or clear it for everyone.
    lobby.mark = true;
    auto open = [](int n, const char* name, services::ChannelWindow* w) {
        ChannelSlot& s = State().ChannelSlots[n];
        s.ChannelName = name;
        s.InUse = true;
        s.Window = w;
    };
    open(2, "#lobby", &lobby);
    open(3, "#gone", nullptr); // its window is already gone
    open(5, "#quiet", &quiet);
    {
        // This window ends with the block while its slot keeps the pointer. The loader must
        // therefore look at InUse before it uses Window.
        FakeChannel closed(log, S("Closed"));
        State().ChannelSlots[4].Window = &closed; // not in use: never touched
    }
    WriteSetting(S("Display"), S("FontSize"), S("2"));
    WriteSetting(S("Display"), S("AlwaysOnTop"), S("1"));
    LoadSettings();
    // The full order is fixed here: topmost first, then the contact list, the channels by slot
    // number, the main window and the status window. Slot 3 has no window and is passed over.
    // Channels and the status window get fonts before colours, the main window gets its colour
    // before its channel list's font.
    const Log expected = {
        S("frmMain.Topmost"),        S("BuddyList.FontSizeChange"),   S("BuddyList.UpdateColor"),
        S("Lobby.IRCMembers.Large"), S("Lobby.IRCHistory.Large"),     S("Lobby.IRCSender.Large"),
        S("Lobby.UpdateColor"),      S("Quiet.IRCMembers.Large"),     S("Quiet.IRCHistory.Large"),
        S("Quiet.IRCSender.Large"),  S("Quiet.UpdateColor"),          S("frmMain.UpdateColor"),
        S("IRCChannels.Large"),      S("frmStatus.IRCHistory.Large"), S("frmStatus.IRCSender.Large"),
        S("frmStatus.UpdateColor"),
    };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(lobby.mark);
    EXPECT_FALSE(quiet.mark);

    // Size 0 and 1 choose the other calls; size 3 makes no font call at all, colours still go.
    const std::vector<std::pair<const char*, const char*>> sizes = {{"0", "Small"}, {"1", "Normal"}};
    for (const auto& [stored, call] : sizes) {
        log.clear();
        WriteSetting(S("Display"), S("FontSize"), S(stored));
        LoadSettings();
        // One entry is enough here, because the order of the calls was already checked with size
        // 2.
        EXPECT_TRUE(log.contains(S("Quiet.IRCHistory.") + S(call))) << stored;
    }
    log.clear();
    WriteSetting(S("Display"), S("FontSize"), S("3"));
    WriteSetting(S("Display"), S("AlwaysOnTop"), S("0"));
    LoadSettings();
    EXPECT_EQ(AppSettings.FontSize, 3);
    // The contact list is still told of the font change at size 3; only the calls that name a size
    // are left out.
    EXPECT_EQ(log, (Log{S("frmMain.NotTopmost"), S("BuddyList.FontSizeChange"), S("BuddyList.UpdateColor"),
                        S("Lobby.UpdateColor"), S("Quiet.UpdateColor"), S("frmMain.UpdateColor"),
                        S("frmStatus.UpdateColor")}));
    EXPECT_TRUE(lobby.mark);
    services::SetBuddyList(nullptr);
    services::SetMainWindow(nullptr);
    services::SetStatusWindow(nullptr);
}

TEST_F(LoaderTest, ListRewriteOfTwoAfterFiveLeavesExactlyTwo) {
    WriteSettingsList(S("Ignore"), S("Mask"), {S("a!*@*"), S("b!*@*"), S("c!*@*"), S("d!*@*"), S("e!*@*")});
    WriteSettingsList(S("Ignore"), S("Mask"), {S("x!*@*"), S("*!*@host.example")});
    CloseSettingsStore();
    // The comparison covers the whole file, so entries Mask3 to Mask5 of the longer list would
    // show. The count comes first and the entries are numbered from 1.
    EXPECT_EQ(configBytes(), QByteArray("[Ignore]\nCount=2\nMask1=x!*@*\nMask2=*!*@host.example\n"));
    // This read opens the closed store again, so the list comes from the file. The lower-case
    // section and key still find it.
    EXPECT_EQ(ReadSettingsList(S("ignore"), S("mask")), (QStringList{S("x!*@*"), S("*!*@host.example")}));
}

TEST_F(LoaderTest, DebugRunKeepsItsOwnSettingsUnderTheSamePolicy) {
    setPolicy("Port=dword:7000\n");
    WriteSetting(S("General"), S("Nickname"), S("normal"));
    // configPath() follows the current application name, so the normal path has to be taken before
    // the name changes.
    const QString normalFile = configPath();
    State().SettingsAppName = S("VarnelIRC Zuriziziz Debug");
    // The debug settings are still empty, so the catalogue's default comes back and not the
    // "normal" just written under the other name.
    EXPECT_EQ(ReadCatalogSetting(S("General"), S("Nickname")), S("Guest"));
    WriteSetting(S("General"), S("Nickname"), S("debug"));
    EXPECT_EQ(ReadPolicy(S("Port")), S("7000"));
    State().SettingsAppName = S("VarnelIRC Zuriziziz");
    // Changing the name back is enough to reach the first store again, with its value untouched by
    // the debug write. The policy does not depend on the name and reads 7000 under both.
    EXPECT_EQ(ReadSetting(S("General"), S("Nickname"), QString()), S("normal"));
    EXPECT_EQ(ReadPolicy(S("Port")), S("7000"));
    CloseSettingsStore();
    auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString debugFile = platform::SettingsStore::defaultFilePath(S("VarnelIRC Zuriziziz Debug"));
    // With one shared path the two comparisons below could not show that the runs are kept apart.
    ASSERT_NE(debugFile, normalFile);
    EXPECT_EQ(bytesOf(normalFile), QByteArray("[General]\nNickname=normal\n"));
    EXPECT_EQ(bytesOf(debugFile), QByteArray("[General]\nNickname=debug\n"));
}

TEST_F(LoaderTest, DamagedSettingsFileGivesDefaultsOneMessageAndStaysUntilTheUserSaves) {
    // The user is told once per file and run: a file of its own, which no other test of this process (nor an
    // earlier repeat of this one) told about.
    static int repeat = 0;
    State().SettingsAppName = S("VarnelIRC Zuriziziz Damaged %1").arg(++repeat);
    configureServerByPolicy();
    // The damage comes after a valid FontSize=2. A loader that kept what it had read before the
    // bad line would end with 2 and not with the default 1.
    const QByteArray garbage("[Display]\nFontSize=2\n\x01\x02 garbage without a key\n");
    putConfig(garbage);
    // The answerer must exist before the load, since the message appears during it. It lives to
    // the end of the test, so its list counts the messages of all later loads as well.
    zztest::BoxAnswerer boxes;
    LoadSettings();
    ASSERT_EQ(boxes.boxes().size(), 1);
    const QString text = boxes.boxes()[0].text;
    EXPECT_TRUE(text.contains(configPath())) << text.toStdString();
    EXPECT_TRUE(text.contains(S("default settings")));
    // Lines are counted from 1, and the third is the first one that is neither a section nor a key
    // with a value.
    EXPECT_TRUE(text.contains(S("line 3")));
    EXPECT_EQ(AppSettings.FontSize, 1); // the default, not the damaged file's 2
    EXPECT_TRUE(AppSettings.NotifyAway);

    // The windows go on saving their state during the run; the file stays as it was.
    WriteSetting(S("Settings"), S("Status"), S("A"));
    WriteSettingsList(S("Messages"), S("Message"), {S("bob PRIVMSG me hi")});
    // The new value can be read back while the store is open, although the damaged file on disk
    // does not receive it.
    EXPECT_EQ(ReadSetting(S("Settings"), S("Status"), QString()), S("A"));
    CloseSettingsStore();
    EXPECT_EQ(configBytes(), garbage);

    // Opened again in the same run, the user is not told twice; saving the options replaces the
    // file and keeps the old one.
    LoadSettings();
    EXPECT_EQ(boxes.boxes().size(), 1);
    WriteSetting(S("Display"), S("FontSize"), S("0"));
    // Ordinary writes leave a damaged file alone; this call, made when the user saves, is what
    // lets the store replace it.
    ASSERT_TRUE(SaveSettingsForUser());
    // The path of the old file is asked of the store that moved it, before that store is closed.
    const QString aside = SettingsStoreForApp().movedAsidePath();
    QFile old(aside);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), garbage);
    CloseSettingsStore();
    LoadSettings();
    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(AppSettings.FontSize, 0);
    // The store opened after the save reads the new file, which is whole, so the damaged state has
    // not been carried over.
    EXPECT_FALSE(SettingsStoreForApp().isDamaged());
}

TEST_F(LoaderTest, UnreadableSettingsFileGivesDefaultsAndAMessage) {
    // Told once per file and run, as above.
    static int repeat = 0;
    State().SettingsAppName = S("VarnelIRC Zuriziziz Unreadable %1").arg(++repeat);
    configureServerByPolicy();
    // A folder cannot be read as a file even by root, whereas removed read permission would not
    // stop root.
    QDir().mkpath(configPath()); // a folder where the file should be
    zztest::BoxAnswerer boxes;
    LoadSettings();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(S("could not be read")));
    EXPECT_EQ(AppSettings.AutoAway, 600);
    WriteSetting(S("General"), S("Nickname"), S("bob"));
    CloseSettingsStore();
    // Neither the write nor the close may remove or replace what stands at the path, even though
    // the store could not use it.
    EXPECT_TRUE(QFileInfo(configPath()).isDir());
}

TEST_F(LoaderTest, PasswordsAreStoredProtectedAndReadBackClear) {
    const QString secret = S("hunter2-Geheimnis");
    const QString proxySecret = S("proxy-pass-42");
    ASSERT_TRUE(WriteSetting(S("General"), S("Password"), secret));
    ASSERT_TRUE(WriteSetting(S("Firewall"), S("Password"), proxySecret));
    EXPECT_EQ(ReadSetting(S("General"), S("Password"), QString()), secret);
    // The connecting reader gets the clear text too, and the proxy password is kept apart from the
    // server's although both keys are called Password.
    EXPECT_EQ(ReadCatalogSetting(S("Firewall"), S("Password"), SettingReader::Connect), proxySecret);
    CloseSettingsStore();
    const QByteArray file = configBytes();
    // Only the start of each password is searched for, so a part of it left in clear would be
    // found as well.
    EXPECT_FALSE(file.contains("hunter2"));
    EXPECT_FALSE(file.contains("proxy-pass"));
    EXPECT_TRUE(file.contains("Password={protected:v1}"));
    // Read again after a restart.
    EXPECT_EQ(ReadSetting(S("General"), S("Password"), QString()), secret);
    // The raw store does not give the clear text away either.
    EXPECT_NE(SettingsStoreForApp().read(S("General"), S("Password"), QString()), secret);
}

TEST_F(LoaderTest, OlderClearPasswordStillReadsAndIsProtectedOnItsNextWrite) {
    // Writing the file directly goes round WriteSetting, which would have protected the passwords.
    // The store is still closed at this point, so the reads below open this file.
    putConfig("[General]\nPassword=old clear one\n[Firewall]\nPassword=proxy clear\n");
    EXPECT_EQ(ReadSetting(S("General"), S("Password"), QString()), S("old clear one"));
    EXPECT_EQ(ReadSetting(S("Firewall"), S("Password"), QString()), S("proxy clear"));
    // Reading wrote nothing.
    CloseSettingsStore();
    EXPECT_TRUE(configBytes().contains("old clear one"));
    // The same text is written again on purpose: a write skipped because the value had not changed
    // would leave the clear password in the file.
    ASSERT_TRUE(WriteSetting(S("General"), S("Password"), S("old clear one")));
    CloseSettingsStore();
    EXPECT_FALSE(configBytes().contains("old clear one"));
    EXPECT_EQ(ReadSetting(S("General"), S("Password"), QString()), S("old clear one"));
}

TEST_F(LoaderTest, LoadingProtectsAClearPasswordAtOnce) {
    // The server name in the file keeps this from being a first run, so the load goes ahead
    // without any policy. The user writes nothing before the file is checked.
    putConfig("[General]\nServerName=irc.example.org\nPassword=typed by hand\n[Firewall]\nPassword=proxy clear\n");
    LoadSettings();
    CloseSettingsStore();
    const QByteArray file = configBytes();
    EXPECT_FALSE(file.contains("typed by hand"));
    EXPECT_FALSE(file.contains("proxy clear"));
    // Both sections must carry the mark; a loader that handled only the server's password would
    // give 1.
    EXPECT_EQ(file.count("Password={protected:v1}"), 2);
    EXPECT_EQ(ReadSetting(S("General"), S("Password"), QString()), S("typed by hand"));
    EXPECT_EQ(ReadSetting(S("Firewall"), S("Password"), QString()), S("proxy clear"));
}

TEST_F(LoaderTest, RefusedKeyFileKeepsThePasswordOutOfTheFileAndTellsTheUser) {
    const QString secret = S("never-in-clear");
    // This first write makes sure that there is a key file whose mode can be changed, and an older
    // protected password to compare with later.
    ASSERT_TRUE(WriteSetting(S("General"), S("Password"), S("first-one")));
    CloseSettingsStore();
    const QByteArray before = configBytes();
    const QByteArray keyFile = QFile::encodeName(platform::ProtectedValues::defaultKeyFilePath());
    // Mode 0644 lets the group and everyone else read the key, and the program refuses a key file
    // with that mode.
    ASSERT_EQ(::chmod(keyFile.constData(), 0644), 0);

    zztest::BoxAnswerer boxes;
    // The write fails as a whole: it returns false and tells the user, and does not fall back to
    // storing the password in clear.
    EXPECT_FALSE(WriteSetting(S("General"), S("Password"), secret));
    ASSERT_EQ(boxes.boxes().size(), 1);
    const QString text = boxes.boxes()[0].text;
    EXPECT_TRUE(text.contains(S("not saved"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("0644")));
    // The message may name the file mode but neither the new password nor the one stored earlier.
    EXPECT_FALSE(text.contains(secret));
    EXPECT_FALSE(text.contains(S("first-one")));
    // A refused key reads as no password at all, never as the stored text.
    EXPECT_EQ(ReadSetting(S("General"), S("Password"), S("dflt")), S("dflt"));
    CloseSettingsStore();
    // The file is the same byte for byte, so the failed write has not damaged the older protected
    // entry.
    EXPECT_EQ(configBytes(), before);
    EXPECT_FALSE(configBytes().contains(secret.toUtf8()));
}
