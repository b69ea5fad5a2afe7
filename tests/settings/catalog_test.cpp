// The catalogue against the settings as the program documents them, and what every key reads on
// an empty store.
#include "tests/settings/fixture.h"

#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/settingscatalog.h"

#include <QFile>
#include <QSet>

using namespace zz;

namespace {

// The loader's default of every catalogued key. "<...>" marks a default made at run time.
struct Expected {
    const char* section;
    const char* key;
    // What ReadCatalogSetting returns when no reader is named. A named reader may get another
    // value: SecurityPackage is "0" here but "1" for the options dialog.
    const char* loaderDefault;
};

// Must hold each catalogued key exactly once, so a setting added to the catalogue needs a row
// here. The tests below also use the table to write and read every key.
const Expected kExpected[] = {
    {"General", "ServerName", ""},
    {"General", "Port", "6667"},
    {"General", "SSL", "0"},
    {"General", "Nickname", "Guest"},
    {"General", "UserID", "<logon>"},
    {"General", "Password", ""},
    {"General", "SecurityPackage", "0"},
    {"General", "IdentdServer", "1"},
    {"General", "DCCPort", "0"},
    {"General", "AutoAway", "600"},
    {"General", "AutoJoin", ""},
    {"General", "ChannelWatch", ""},
    {"General", "BlockTypes", "bat;com;dll;exe;htm;html;ini;js;link;pif;scr;shs;vbs"},
    {"General", "ClearMessageBoxes", "0"},
    {"General", "Filter", "0"},
    {"General", "OnlyFromBuddy", "0"},
    {"General", "ServicesHost", "services.*"},
    {"General", "TabMessages", "1"},
    {"General", "Typing", "1"},
    {"General", "AwayMessage", "Be right back!"},
    {"General", "AcceptCert", ""},
    {"General", "AcceptCertFingerprint", ""},
    {"General", "Alternative", "Guest"},
    {"General", "ShowAll", "1"},
    {"General", "ShowGroups", "0"},
    {"Display", "FontSize", "1"},
    {"Display", "ColorTheme", "16761024"},
    {"Display", "MessageFormat", "-1"},
    {"Display", "Notices", "2"},
    {"Display", "NotifyJoin", "1"},
    {"Display", "NotifyPart", "1"},
    {"Display", "NotifyMode", "1"},
    {"Display", "NotifyNick", "1"},
    {"Display", "GestIcons", "1"},
    {"Display", "AlwaysOnTop", "0"},
    {"Display", "TimeStamp", "0"},
    {"Display", "DisableFormat", "0"},
    {"Display", "DisableURLs", "0"},
    {"Display", "ShowAlerts", "1"},
    {"Display", "KeepOpen", "0"},
    {"Display", "Flash", "1"},
    {"Display", "IdleMembers", "5"},
    {"Display", "FontName", "Arial"},
    {"Sound", "SoundEffects", "1"},
    {"Sound", "SoundRequests", "1"},
    {"Sound", "EffectCalling", "calling.wav"},
    {"Sound", "EffectFileSend", "filesend.wav"},
    {"Sound", "EffectInvite", "invite.wav"},
    {"Sound", "EffectJoin", "join.wav"},
    {"Sound", "EffectKick", "kick.wav"},
    {"Sound", "EffectLogOff", "logoff.wav"},
    {"Sound", "EffectLogOn", "logon.wav"},
    {"Sound", "EffectMessage", "message.wav"},
    {"Sound", "EffectNotice", "notice.wav"},
    {"Sound", "EffectPart", "part.wav"},
    {"Sound", "EffectSecureChat", "securechat.wav"},
    {"Sound", "EffectVoice", "ring.wav"},
    {"Sound", "MusicPath", "<program>Music/"},
    {"Sound", "PushToTalk", "0"},
    {"Sound", "PushToTalkHotKey", "6&0"},
    {"Logging", "LogChannel", "0"},
    {"Logging", "LogPrivate", "0"},
    {"Logging", "LogStatus", "0"},
    {"Logging", "LogPath", "<documents>Chat History/"},
    {"Logging", "StripFormatting", "0"},
    {"Firewall", "Firewall", "0"},
    {"Firewall", "Type", "1"},
    {"Firewall", "HostName", ""},
    {"Firewall", "UserID", ""},
    {"Firewall", "Password", ""},
    {"Firewall", "Port", "0"},
};

// Replaces the folder markers and adds no separator: "<program>Music/" becomes the program folder
// directly followed by "Music/". "<logon>" is not handled here and would come back unchanged, so
// callers deal with it first.
QString expand(const char* text) {
    QString t = QString::fromUtf8(text);
    t.replace(QStringLiteral("<program>"), ProgramFolder());
    t.replace(QStringLiteral("<documents>"), GetSpecialFolder(FolderDocuments));
    return t;
}

// Gives names such as "General/SSL", the form used in the sets and lock tables below. Case is
// kept, so these comparisons are exact even though the store's own lookups ignore case.
QString key(const char* section, const char* k) {
    return QString::fromLatin1(section) + u'/' + QString::fromLatin1(k);
}

class CatalogTest : public zztest::SettingsFixture {};

} // namespace

TEST_F(CatalogTest, HoldsExactlyTheDocumentedKeys) {
    QSet<QString> documented, catalogued;
    for (const Expected& e : kExpected)
        documented.insert(key(e.section, e.key));
    for (const SettingInfo& s : settingsCatalog()) {
        // A set swallows repeats, so a key catalogued twice has to be caught before it is
        // inserted.
        EXPECT_FALSE(catalogued.contains(key(s.section, s.key))) << "twice: " << s.key;
        catalogued.insert(key(s.section, s.key));
    }
    EXPECT_EQ(catalogued, documented);
    // Catches a repeated row in kExpected: the set would hold it once and still equal the
    // catalogue's, but the array would be one longer than the catalogue.
    EXPECT_EQ(settingsCatalog().size(), std::size(kExpected));
}

TEST_F(CatalogTest, EveryKeyOnAnEmptyStoreReadsItsDefault) {
    for (const Expected& e : kExpected) {
        const QString section = QString::fromLatin1(e.section), k = QString::fromLatin1(e.key);
        SCOPED_TRACE(key(e.section, e.key).toStdString());
        // No reader is named, so this is the loader's value, the one the table lists.
        const QString got = ReadCatalogSetting(section, k);
        // The user id depends on the account running the test, so its shape is checked here and
        // the exact rule is left to the logon name test below.
        if (QByteArray(e.loaderDefault) == "<logon>")
            EXPECT_FALSE(got.isEmpty() || got.contains(u' '));
        else
            EXPECT_EQ(got, expand(e.loaderDefault));
        // Also in another case: names compare without regard to case.
        EXPECT_EQ(ReadCatalogSetting(section.toUpper(), k.toLower()), got);
    }
    // Reading wrote nothing.
    CloseSettingsStore();
    // Looked at after the store is closed, so a write held back until then would show as well.
    EXPECT_FALSE(QFile::exists(configPath()));
}

// An empty value counts as stored: General/Port then reads "" and not "6667". Two keys differ and
// fall back to their defaults, so an empty Alternative reads "Guest".
TEST_F(CatalogTest, PresentButEmptyReadsEmptyUnlessTheCatalogueSaysOtherwise) {
    const QSet<QString> emptyMeansDefault = {QStringLiteral("General/Alternative"), QStringLiteral("Logging/LogPath")};
    // Everything is written before anything is read, so each key is read with all the others
    // present and empty.
    for (const Expected& e : kExpected)
        ASSERT_TRUE(WriteSetting(QString::fromLatin1(e.section), QString::fromLatin1(e.key), QString()));
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(key(e.section, e.key).toStdString());
        const QString got = ReadCatalogSetting(QString::fromLatin1(e.section), QString::fromLatin1(e.key));
        if (emptyMeansDefault.contains(key(e.section, e.key)))
            EXPECT_EQ(got, expand(e.loaderDefault));
        else
            EXPECT_EQ(got, QString());
    }
}

// The same key can have a different default for each reader. With nothing stored, Firewall/Port
// reads 1080 for Dialog and 0 for Connect. With an empty Nickname stored, Connect falls back to
// "Guest" while Dialog keeps the empty text.
TEST_F(CatalogTest, ReadersThatNameTheirOwnDefault) {
    struct Case {
        const char* section;
        const char* key;
        // Selects the default to use; a stored value that isn't empty plays no part in these
        // cases.
        SettingReader reader;
        bool storedEmpty; // else absent
        QString expect;
    };
    // The dialog's default for ColorTheme is the current skin colour, so it is set before the
    // reads. 0x123456 is expected back as the decimal text "1193046"; Start ignores it and has a
    // fixed number.
    State().SkinColor = 0x123456;
    const std::vector<Case> cases = {
        {"General", "ServerName", SettingReader::Dialog, false, DefaultServerHost()},
        {"General", "ServerName", SettingReader::Connect, false, DefaultServerHost()},
        {"General", "ServerName", SettingReader::Connect, true, DefaultServerHost()},
        // Stored empty, the options dialog shows an empty field rather than the built-in server.
        {"General", "ServerName", SettingReader::Dialog, true, QString()},
        {"General", "ServerName", SettingReader::Start, false, QString()},
        {"General", "Nickname", SettingReader::Connect, true, QStringLiteral("Guest")},
        {"General", "Nickname", SettingReader::Dialog, true, QString()},
        {"General", "SecurityPackage", SettingReader::Dialog, false, QStringLiteral("1")},
        {"General", "SecurityPackage", SettingReader::Connect, false, QStringLiteral("0")},
        {"Firewall", "Port", SettingReader::Dialog, false, QStringLiteral("1080")},
        {"Firewall", "Port", SettingReader::Connect, false, QStringLiteral("0")},
        {"Display", "ColorTheme", SettingReader::Dialog, false, QString::number(0x123456)},
        {"Display", "ColorTheme", SettingReader::Start, false, QStringLiteral("-2147483633")},
        {"Sound", "MusicPath", SettingReader::Dialog, false, GetSpecialFolder(FolderMusic)},
        {"General", "AutoAway", SettingReader::Dialog, false, QStringLiteral("600")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + (c.storedEmpty ? " stored empty" : " absent"));
        const QString section = QString::fromLatin1(c.section), k = QString::fromLatin1(c.key);
        // Makes the key absent for this case. Without it the empty ServerName written for the
        // third and fourth cases would still be there for the fifth, which needs it absent.
        DeleteSettingsSection(section);
        if (c.storedEmpty) WriteSetting(section, k, QString());
        EXPECT_EQ(ReadCatalogSetting(section, k, c.reader), c.expect);
    }
}

TEST_F(CatalogTest, UserIdDefaultIsTheLogonNameMadeIntoAUserId) {
    // The same rule as the connection's own default, so the options dialog shows what is sent.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("jane doe"), QStringLiteral("jane_doe")},
        {QString(), QStringLiteral("VarnelIRC")},
        {QStringLiteral("Administrator"), QStringLiteral("Administrator")},
        {QString::fromUtf8("zo\u00eb x"), QString::fromUtf8("zo\u00eb x")},
    };
    // A space becomes an underscore, an empty logon name gives the built-in name, and the 13
    // letters of "Administrator" are not cut. The name with the ë comes back unchanged, space
    // included.
    for (const auto& [logon, expected] : cases) {
        // The pointer refers to a string inside cases, which outlives the loop and the reset after
        // it, so it stays valid for as long as the override is set.
        SetLogonNameForTesting(&logon);
        EXPECT_EQ(ReadCatalogSetting(QStringLiteral("General"), QStringLiteral("UserID")), expected)
            << logon.toStdString();
        // The dialog's default text is compared with the function that makes the name, under the
        // same override, so the two can't drift apart.
        EXPECT_EQ(settingDefaultText(QStringLiteral("General"), QStringLiteral("UserID"), SettingReader::Dialog),
                  MakeDefaultName(false));
    }
    // Ends the override, so later tests see the real logon name again. The checks in the loop are
    // EXPECTs and don't return early, so this line is reached even when one fails.
    SetLogonNameForTesting(nullptr);
}

TEST_F(CatalogTest, PolicyLocksProtectionSectionsAndSoundList) {
    // Each setting with the policy that locks it. The names agree except for Nickname, which is
    // locked by NTLogonNick.
    const std::vector<std::pair<QString, QString>> locks = {
        {QStringLiteral("General/ServerName"), QStringLiteral("ServerName")},
        {QStringLiteral("General/SSL"), QStringLiteral("SSL")},
        {QStringLiteral("General/Port"), QStringLiteral("Port")},
        {QStringLiteral("General/SecurityPackage"), QStringLiteral("SecurityPackage")},
        {QStringLiteral("General/IdentdServer"), QStringLiteral("IdentdServer")},
        {QStringLiteral("General/Nickname"), QStringLiteral("NTLogonNick")},
    };
    // The loop shows that every locked setting is in the table; comparing the count afterwards
    // shows that no entry of the table was left unlocked.
    int locked = 0;
    QStringList protectedKeys;
    for (const SettingInfo& s : settingsCatalog()) {
        const QString k = key(s.section, s.key);
        if (s.lockedBy) {
            ++locked;
            // lockedBy is plain text, so a misspelt policy name would compile; looking it up ties
            // it to an entry that exists.
            ASSERT_NE(findPolicy(QString::fromLatin1(s.lockedBy)), nullptr) << s.lockedBy;
            const auto it = std::find_if(locks.begin(), locks.end(), [&](const auto& p) { return p.first == k; });
            // Has to stop the test, because the next line reads through the iterator.
            ASSERT_NE(it, locks.end()) << k.toStdString();
            EXPECT_EQ(QString::fromLatin1(s.lockedBy), it->second);
        }
        // Gathered in catalogue order and compared as a list, so moving one of these keys in the
        // catalogue changes the result too.
        if (s.isProtected) protectedKeys << k;
    }
    EXPECT_EQ(locked, int(locks.size()));
    // The automatic join holds channel keys.
    EXPECT_EQ(protectedKeys, (QStringList{QStringLiteral("General/Password"), QStringLiteral("General/AutoJoin"),
                                          QStringLiteral("Firewall/Password")}));
    // Both lookups ignore case, here with the section in lower case and the key in capitals.
    EXPECT_TRUE(isProtectedSetting(QStringLiteral("firewall"), QStringLiteral("PASSWORD")));
    EXPECT_EQ(policyLocking(QStringLiteral("general"), QStringLiteral("nickname"))->name, std::string("NTLogonNick"));
    // DCCPort is also the name of a policy, as the list below shows, but that policy locks no
    // setting, so the lookup gives null.
    EXPECT_EQ(policyLocking(QStringLiteral("General"), QStringLiteral("DCCPort")), nullptr);

    // The order counts: the six Hide policies come first, then those that lock settings, then
    // DCCPort.
    QStringList policies;
    for (const PolicyInfo& p : policyCatalog())
        policies << QString::fromLatin1(p.name);
    EXPECT_EQ(policies,
              (QStringList{"HideGeneral", "HideDisplay", "HideSound", "HideLogging", "HideFirewall", "HideContent",
                           "ServerName", "SSL", "Port", "SecurityPackage", "IdentdServer", "NTLogonNick", "DCCPort"}));

    // More sections than the catalogue uses: kExpected has keys in the first five, and the six
    // from Profile on have none there.
    QStringList sections;
    for (const SettingsSectionInfo& s : settingsSections())
        sections << QString::fromLatin1(s.name);
    EXPECT_EQ(sections, (QStringList{"General", "Display", "Sound", "Logging", "Firewall", "Profile", "Ignore",
                                     "Contacts", "Expanded", "Messages", "Settings"}));

    // The dialog's event list: twelve keys of section Sound, each with its default file.
    ASSERT_EQ(soundEffectKeys().size(), 12u);
    // The size was asserted just before, so indexes 0 and 11 are in range.
    EXPECT_EQ(std::string(soundEffectKeys()[0].listItem), "CALLING");
    EXPECT_EQ(std::string(soundEffectKeys()[11].listItem), "VOICECHAT");
    for (const SoundEffectInfo& e : soundEffectKeys()) {
        // The event list names the key while the default file is kept in the settings catalogue,
        // so each event must find its setting there.
        const SettingInfo* s = findSetting(QStringLiteral("Sound"), QString::fromLatin1(e.key));
        ASSERT_NE(s, nullptr) << e.key;
        EXPECT_EQ(s->form, SettingForm::FileName);
        EXPECT_TRUE(QString::fromLatin1(s->byDefault.text).endsWith(QStringLiteral(".wav")));
    }
    // The dialog shows the first eighteen General keys and not the five after them; FontName is kept out.
    int generalShown = 0;
    // Of the 25 General rows in kExpected, 18 carry shownInDialog. Another General setting shown
    // in the dialog raises the number expected here.
    for (const SettingInfo& s : settingsCatalog())
        generalShown += (QByteArray(s.section) == "General" && s.shownInDialog) ? 1 : 0;
    EXPECT_EQ(generalShown, 18);
    EXPECT_FALSE(findSetting(QStringLiteral("Display"), QStringLiteral("FontName"))->shownInDialog);
}
