/*
 * Describes the settings in constant tables: the user's keys with their defaults, the defaults
 * that differ by reader, the machine policies, the store's sections and the sound events. Lookups
 * ignore case and search the tables from the top. A default is found in two steps: the reader's
 * own entry or else the catalogue row gives a description, which is then resolved to text, since
 * some defaults depend on folders, the logon name or the current skin colour. Protection and
 * policy locks also follow from the catalogue row, so changing a row changes how its key is stored
 * and read.
 */
#include "zuriziziz/core/settingscatalog.h"

#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/programstate.h"

#ifndef ZZ_DEFAULT_SERVER_HOST
// A build may define another host. It has to be a string literal, because DefaultServerHost passes
// it to QStringLiteral.
#define ZZ_DEFAULT_SERVER_HOST "localhost"
#endif

namespace zz {

namespace {

// The text is later decoded as Latin-1 in resolveDefault, so write it in plain ASCII. With the
// flag false, an empty text the user stored stays empty instead of giving way to this default.
constexpr SettingDefault fixed(const char* text) {
    return {DefaultSource::Fixed, text, false};
}
// For sources worked out at run time. The empty text is a filler: resolveDefault returns from the
// source's own case before it would read it.
constexpr SettingDefault from(DefaultSource source) {
    return {source, "", false};
}
// Wraps fixed or from, and makes a stored empty text count like an absent one. Alternative stored
// as "" therefore reads as "Guest", while AwayMessage, which lacks the wrapper, reads as "".
constexpr SettingDefault orEmpty(SettingDefault d) {
    d.alsoForEmpty = true;
    return d;
}

using F = SettingForm;
// Names for the last flag of a row, marking the keys the options dialog handles. This flag and the
// one before it are both plain bools, so swapping the two in a row would still compile.
constexpr bool shown = true;
constexpr bool hidden = false;
// With this flag WriteSetting seals the value, ReadSetting unseals it, and LoadSettings seals a
// clear one it finds. Taking it off a key already in use would make readers receive the sealed
// text as it stands.
constexpr bool prot = true;
constexpr bool clear = false;

// clang-format off
constexpr SettingInfo kCatalog[] = {
    // General: the first eighteen are the options dialog's.
    {"General", "ServerName", F::Text, from(DefaultSource::DefaultServerHost), "ServerName", clear, shown,
     "host name or address of the chat server"},
    {"General", "Port", F::Number, fixed("6667"), "Port", clear, shown, "server port"},
    {"General", "SSL", F::Truth, fixed("0"), "SSL", clear, shown, "connect with TLS"},
    {"General", "Nickname", F::Text, fixed("Guest"), "NTLogonNick", clear, shown, "nickname"},
    {"General", "UserID", F::Text, from(DefaultSource::LogonUserId), nullptr, clear, shown,
     "user id for registration and the NTLM user name; connect uses \"VarnelIRC\" for a value that is empty or "
     "holds a blank, and only the part before the first \"@\""},
    {"General", "Password", F::Text, fixed(""), nullptr, prot, shown, "server password"},
    {"General", "SecurityPackage", F::Number, fixed("0"), "SecurityPackage", clear, shown,
     "index into \"ANON\", \"NTLM;ANON\", \"NTLM\": 0 no NTLM, 1 NTLM when offered, 2 NTLM required"},
    {"General", "IdentdServer", F::Truth, fixed("1"), "IdentdServer", clear, shown,
     "run the ident responder on TCP port 113"},
    {"General", "DCCPort", F::Number, fixed("0"), nullptr, clear, shown,
     "fixed local TCP port for direct connections, 0 for any port"},
    {"General", "AutoAway", F::Number, fixed("600"), nullptr, clear, shown,
     "idle seconds before the status turns Away by itself; 0 for never"},
    {"General", "AutoJoin", F::Text, fixed(""), nullptr, prot, shown,
     "channels to enter after sign-on, separated by \",\", optionally a blank and their keys separated by \",\""},
    {"General", "ChannelWatch", F::Text, fixed(""), nullptr, clear, shown,
     "channels to watch for activity, separated by \",\""},
    {"General", "BlockTypes", F::Text, fixed("bat;com;dll;exe;htm;html;ini;js;link;pif;scr;shs;vbs"), nullptr, clear,
     shown, "file name extensions, separated by \";\", that incoming file transfers refuse"},
    {"General", "ClearMessageBoxes", F::Truth, fixed("0"), nullptr, clear, shown,
     "clear a conversation window's transcript when it closes"},
    {"General", "Filter", F::Truth, fixed("0"), nullptr, clear, shown,
     "on an IRCX server, ask for the profanity filter (user mode L)"},
    {"General", "OnlyFromBuddy", F::Truth, fixed("0"), nullptr, clear, shown,
     "accept private messages and notices from saved contacts only"},
    {"General", "ServicesHost", F::Text, fixed("services.*"), nullptr, clear, hidden,
     "host mask of the network's nickname and memo services; their notices count as services text only from a "
     "matching host (or the server's own name)"},
    {"General", "TabMessages", F::Truth, fixed("1"), nullptr, clear, shown,
     "show conversation and channel windows as tabs of one window"},
    {"General", "Typing", F::Truth, fixed("1"), nullptr, clear, shown,
     "tell the other side that a message is being typed"},
    {"General", "AwayMessage", F::Text, fixed("Be right back!"), nullptr, clear, hidden, "the away text"},
    {"General", "AcceptCert", F::Text, fixed(""), nullptr, clear, hidden,
     "the server certificate the user chose to accept always"},
    {"General", "AcceptCertFingerprint", F::Text, fixed(""), nullptr, clear, hidden,
     "SHA-256 fingerprint of that certificate, upper-case hexadecimal; both must match"},
    {"General", "Alternative", F::Text, orEmpty(fixed("Guest")), nullptr, clear, hidden,
     "alternative nickname given to the connection"},
    {"General", "ShowAll", F::Truth, fixed("1"), nullptr, clear, hidden,
     "the contact list shows offline contacts too"},
    {"General", "ShowGroups", F::Truth, fixed("0"), nullptr, clear, hidden, "the contact list shows its groups"},

    // Display: every key but FontName is the options dialog's.
    {"Display", "FontSize", F::Number, fixed("1"), nullptr, clear, shown,
     "text size of lists and transcripts: 0 small (8 pt), 1 medium (9 pt), 2 large (11.5 pt)"},
    {"Display", "ColorTheme", F::Colour, fixed("16761024"), nullptr, clear, shown, "skin colour of every window"},
    {"Display", "MessageFormat", F::Number, fixed("-1"), nullptr, clear, shown,
     "how a private message line shows: -1 Nick says \"msg\", 0 Nick says: msg, 1 <Nick> msg; "
     "\"TRUE\" reads as -1 and \"FALSE\" as 0"},
    {"Display", "Notices", F::Number, fixed("2"), nullptr, clear, shown,
     "where notices show: 0 contacts, 1 status window, 2 active window"},
    {"Display", "NotifyJoin", F::Truth, fixed("1"), nullptr, clear, shown, "show members entering a channel"},
    {"Display", "NotifyPart", F::Truth, fixed("1"), nullptr, clear, shown, "show members leaving a channel"},
    {"Display", "NotifyMode", F::Truth, fixed("1"), nullptr, clear, shown, "show topic and mode changes"},
    {"Display", "NotifyNick", F::Truth, fixed("1"), nullptr, clear, shown, "show nickname changes"},
    {"Display", "GestIcons", F::Truth, fixed("1"), nullptr, clear, shown, "show emoticons as pictures"},
    {"Display", "AlwaysOnTop", F::Truth, fixed("0"), nullptr, clear, shown,
     "the main window stays above other windows"},
    {"Display", "TimeStamp", F::Truth, fixed("0"), nullptr, clear, shown, "time stamp on every transcript line"},
    {"Display", "DisableFormat", F::Truth, fixed("0"), nullptr, clear, shown,
     "strip formatting codes from received lines"},
    {"Display", "DisableURLs", F::Truth, fixed("0"), nullptr, clear, shown,
     "web addresses in transcripts are not turned into links"},
    {"Display", "ShowAlerts", F::Truth, fixed("1"), nullptr, clear, shown, "show the alert pop-up on new events"},
    {"Display", "KeepOpen", F::Truth, fixed("0"), nullptr, clear, shown,
     "the alert pop-up stays up instead of closing after its display time"},
    {"Display", "Flash", F::Truth, fixed("1"), nullptr, clear, shown,
     "flash a channel or conversation window on a new message"},
    {"Display", "IdleMembers", F::Number, fixed("5"), nullptr, clear, shown,
     "show channel members as quiet after so many idle minutes; 0 for never"},
    {"Display", "FontName", F::Text, fixed("Arial"), nullptr, clear, hidden,
     "font face; the options dialog writes it back unchanged"},

    // Sound.
    {"Sound", "SoundEffects", F::Truth, fixed("1"), nullptr, clear, shown, "play the event sounds"},
    {"Sound", "SoundRequests", F::Truth, fixed("1"), nullptr, clear, shown, "play the sounds that others request"},
    {"Sound", "EffectCalling", F::FileName, fixed("calling.wav"), nullptr, clear, shown,
     "sound of an outgoing voice call ringing"},
    {"Sound", "EffectFileSend", F::FileName, fixed("filesend.wav"), nullptr, clear, shown, "sound of a file offer"},
    {"Sound", "EffectInvite", F::FileName, fixed("invite.wav"), nullptr, clear, shown, "sound of an invitation"},
    {"Sound", "EffectJoin", F::FileName, fixed("join.wav"), nullptr, clear, shown,
     "sound of a member entering a channel"},
    {"Sound", "EffectKick", F::FileName, fixed("kick.wav"), nullptr, clear, shown, "sound of a kick"},
    {"Sound", "EffectLogOff", F::FileName, fixed("logoff.wav"), nullptr, clear, shown,
     "sound of a contact going offline"},
    {"Sound", "EffectLogOn", F::FileName, fixed("logon.wav"), nullptr, clear, shown,
     "sound of a contact coming online"},
    {"Sound", "EffectMessage", F::FileName, fixed("message.wav"), nullptr, clear, shown,
     "sound of a queued private message"},
    {"Sound", "EffectNotice", F::FileName, fixed("notice.wav"), nullptr, clear, shown, "sound of a notice"},
    {"Sound", "EffectPart", F::FileName, fixed("part.wav"), nullptr, clear, shown,
     "sound of a member leaving a channel"},
    {"Sound", "EffectSecureChat", F::FileName, fixed("securechat.wav"), nullptr, clear, shown,
     "sound of a secure chat offer"},
    {"Sound", "EffectVoice", F::FileName, fixed("ring.wav"), nullptr, clear, shown, "sound of a voice chat offer"},
    {"Sound", "MusicPath", F::Folder, from(DefaultSource::ProgramMusicFolder), nullptr, clear, shown,
     "second folder searched for sound files, after the program's own Music folder"},
    {"Sound", "PushToTalk", F::Truth, fixed("0"), nullptr, clear, shown,
     "send channel voice only while the push-to-talk keys are held"},
    {"Sound", "PushToTalkHotKey", F::Text, fixed("6&0"), nullptr, clear, shown,
     "the push-to-talk keys as two list indexes joined by \"&\": the modifier and the key"},

    // Logging.
    {"Logging", "LogChannel", F::Truth, fixed("0"), nullptr, clear, shown, "write chat log files for channels"},
    {"Logging", "LogPrivate", F::Truth, fixed("0"), nullptr, clear, shown,
     "write chat log files for conversations"},
    {"Logging", "LogStatus", F::Truth, fixed("0"), nullptr, clear, shown,
     "write a chat log file for the status window"},
    // An empty folder would put the logs at the file system's root: it reads as the default instead.
    {"Logging", "LogPath", F::Folder, orEmpty(from(DefaultSource::DocumentsChatHistory)), nullptr, clear, shown,
     "folder of the chat log files, saved conversations and Contacts.dat; the loader adds the final separator"},
    {"Logging", "StripFormatting", F::Truth, fixed("0"), nullptr, clear, shown,
     "remove formatting codes from chat log files"},

    // Firewall: read by the connection set-up only when Firewall is true.
    {"Firewall", "Firewall", F::Truth, fixed("0"), nullptr, clear, shown, "connect through a proxy or firewall"},
    {"Firewall", "Type", F::Number, fixed("1"), nullptr, clear, shown, "1 proxy (tunnelling), 2 Socks4, 3 Socks5"},
    {"Firewall", "HostName", F::Text, fixed(""), nullptr, clear, shown, "proxy host"},
    {"Firewall", "UserID", F::Text, fixed(""), nullptr, clear, shown, "proxy user"},
    {"Firewall", "Password", F::Text, fixed(""), nullptr, prot, shown, "proxy password"},
    {"Firewall", "Port", F::Number, fixed("0"), nullptr, clear, shown, "proxy port"},
};

// Exceptions, searched before the catalogue row. An absent Firewall/Port reads as "1080" in the
// dialog and as "0" for the other readers. An entry replaces the whole default, including its rule
// for empty values, so one that needs orEmpty must say so itself even if the catalogue row has it.
constexpr ReaderDefault kReaderDefaults[] = {
    // The loader and the start-up test the server as configured: absent or empty is "not configured".
    {"General", "ServerName", SettingReader::Loader, fixed("")},
    {"General", "ServerName", SettingReader::Start, fixed("")},
    {"General", "ServerName", SettingReader::Connect, orEmpty(from(DefaultSource::DefaultServerHost))},
    {"General", "Nickname", SettingReader::Connect, orEmpty(fixed("Guest"))},
    {"General", "SecurityPackage", SettingReader::Dialog, fixed("1")},
    {"Display", "ColorTheme", SettingReader::Dialog, from(DefaultSource::CurrentSkinColor)},
    {"Display", "ColorTheme", SettingReader::Start, from(DefaultSource::ButtonFaceColor)},
    {"Sound", "MusicPath", SettingReader::Dialog, from(DefaultSource::UserMusicFolder)},
    {"Firewall", "Port", SettingReader::Dialog, fixed("1080")},
};

// Two kinds of row: the Hide ones name a page of the options dialog, the others give a value.
// Where a row names a section and key, that setting's catalogue row names the policy in return, as
// Nickname does with NTLogonNick. Both ends have to be changed together, since policyLocking
// follows the link from the catalogue side.
constexpr PolicyInfo kPolicies[] = {
    {"HideGeneral", PolicyForm::Truth, nullptr, nullptr, "General",
     "no General page (Alerts becomes the start page); the first-run state never holds"},
    {"HideDisplay", PolicyForm::Truth, nullptr, nullptr, "Display", "no Display page"},
    {"HideSound", PolicyForm::Truth, nullptr, nullptr, "Sounds", "no Sounds page"},
    {"HideLogging", PolicyForm::Truth, nullptr, nullptr, "Logging", "no Logging page"},
    {"HideFirewall", PolicyForm::Truth, nullptr, nullptr, "Firewall", "no Firewall page"},
    {"HideContent", PolicyForm::Truth, nullptr, nullptr, "Content", "no Content page"},
    {"ServerName", PolicyForm::Text, "General", "ServerName", nullptr,
     "the chat server, in place of the user's; set, the first-run state never holds"},
    {"SSL", PolicyForm::Number, "General", "SSL", nullptr, "the TLS setting"},
    {"Port", PolicyForm::Number, "General", "Port", nullptr, "the server port"},
    {"SecurityPackage", PolicyForm::Number, "General", "SecurityPackage", nullptr, "the security package index"},
    {"IdentdServer", PolicyForm::Number, "General", "IdentdServer", nullptr,
     "the ident responder runs when the number is 1; empty, the user's setting decides"},
    {"NTLogonNick", PolicyForm::Truth, "General", "Nickname", nullptr,
     "the nickname is the logon name made into a nickname"},
    // Forces the port without locking a field: the options dialog does not show it.
    {"DCCPort", PolicyForm::Number, nullptr, nullptr, nullptr,
     "the direct-connection port, in place of General/DCCPort"},
};

// The second column is the entry prefix of a section that holds a numbered list: "Mask" stands for
// Mask1, Mask2 and so on under Ignore. The rows with true are the five sections that have keys in
// kCatalog; the others hold data with no catalogue row, and so no catalogue default or protection.
constexpr SettingsSectionInfo kSections[] = {
    {"General", nullptr, true, "options dialog and the readers in the catalogue"},
    {"Display", nullptr, true, "options dialog"},
    {"Sound", nullptr, true, "options dialog"},
    {"Logging", nullptr, true, "options dialog"},
    {"Firewall", nullptr, true, "options dialog"},
    {"Profile", nullptr, false, "profile dialog"},
    {"Ignore", "Mask", false, "ignore list dialog and the main window's ignore command"},
    {"Contacts", "Nickname", false, "contact list"},
    {"Expanded", "Expanded", false, "contact list"},
    {"Messages", "Message", false, "main window (pending events kept between runs)"},
    {"Settings", nullptr, false, "the windows' own geometry and state; the options dialog's reset deletes it"},
};

// Links an event name to its key in the Sound section. The key cannot be derived from the name:
// VOICECHAT goes with EffectVoice. A new event also needs a Sound row in kCatalog for its default
// file, and a line in LoadSettings to be loaded.
constexpr SoundEffectInfo kSoundEffects[] = {
    {"CALLING", "EffectCalling", "an outgoing voice call ringing"},
    {"FILESEND", "EffectFileSend", "a file offer"},
    {"INVITE", "EffectInvite", "invitations"},
    {"JOIN", "EffectJoin", "a member entering a channel"},
    {"KICK", "EffectKick", "a kick"},
    {"LOGOFF", "EffectLogOff", "a contact going offline"},
    {"LOGON", "EffectLogOn", "a contact coming online"},
    {"MESSAGE", "EffectMessage", "a queued private message"},
    {"NOTICE", "EffectNotice", "a notice"},
    {"PART", "EffectPart", "a member leaving a channel"},
    {"SECURECHAT", "EffectSecureChat", "a secure chat offer"},
    {"VOICECHAT", "EffectVoice", "a voice chat offer"},
};
// clang-format on

bool same(const char* a, const QString& b) {
    // Ignoring case lets a caller's spelling differ from the table's. It also means that two rows
    // differing only in case would be one key, and the lookups would return the first.
    return b.compare(QLatin1String(a), Qt::CaseInsensitive) == 0;
}

} // namespace

std::span<const SettingInfo> settingsCatalog() {
    // The spans returned here and below view constant arrays that live as long as the program, so
    // they can be kept, and they run in table order.
    return kCatalog;
}
std::span<const ReaderDefault> readerDefaults() {
    return kReaderDefaults;
}
std::span<const PolicyInfo> policyCatalog() {
    return kPolicies;
}
std::span<const SettingsSectionInfo> settingsSections() {
    return kSections;
}
std::span<const SoundEffectInfo> soundEffectKeys() {
    return kSoundEffects;
}

const SettingInfo* findSetting(const QString& section, const QString& key) {
    for (const SettingInfo& s : kCatalog) {
        // Section and key must both match, since keys repeat across sections: UserID, Password and
        // Port occur under General and under Firewall.
        if (same(s.section, section) && same(s.key, key)) return &s;
    }
    // Null is an ordinary answer here, for example for keys of the Profile or Contacts sections. A
    // pointer that is returned leads into the constant table and must not be freed.
    return nullptr;
}

const PolicyInfo* findPolicy(const QString& name) {
    for (const PolicyInfo& p : kPolicies) {
        // Searches by the policy's own name, which may differ from the setting's: the nickname's
        // policy is found as "NTLogonNick", not "Nickname".
        if (same(p.name, name)) return &p;
    }
    return nullptr;
}

// Tells which policy can lock a setting, not whether it is in force; the caller still has to read
// its value. General/Nickname gives NTLogonNick, while General/DCCPort gives null because its
// policy replaces the port without locking a field.
const PolicyInfo* policyLocking(const QString& section, const QString& key) {
    const SettingInfo* s = findSetting(section, key);
    // Null covers three cases: an unknown setting, one without a policy, and a policy name missing
    // from kPolicies.
    return s && s->lockedBy ? findPolicy(QLatin1String(s->lockedBy)) : nullptr;
}

bool isProtectedSetting(const QString& section, const QString& key) {
    const SettingInfo* s = findSetting(section, key);
    // A key without a row counts as unprotected and is stored as given, so a new secret needs its
    // prot row before the first write.
    return s && s->isProtected;
}

SettingDefault settingDefaultFor(const QString& section, const QString& key, SettingReader reader) {
    for (const ReaderDefault& r : kReaderDefaults) {
        // The reader's own entry wins. General/SecurityPackage gives "1" for the dialog, while the
        // loader finds no entry here and goes on to the catalogue row with "0".
        if (r.reader == reader && same(r.section, section) && same(r.key, key)) return r.value;
    }
    const SettingInfo* s = findSetting(section, key);
    // An unknown key gets an empty-initialised default and no error, so a misspelt name goes
    // unreported here.
    return s ? s->byDefault : SettingDefault{};
}

QString resolveDefault(const SettingDefault& value) {
    // Worked out on each call and not cached, because the skin colour can change during a run. The
    // switch has no default label, which lets a compiler warn when a new source is left without a
    // case.
    switch (value.source) {
    case DefaultSource::Fixed:
        break;
    case DefaultSource::DefaultServerHost:
        return DefaultServerHost();
    case DefaultSource::LogonUserId:
        return MakeDefaultName(false);
    case DefaultSource::DocumentsChatHistory:
        // No separator is added between the two parts, so this relies on the folder text already
        // ending with one. The Music folder below relies on the same of ProgramFolder.
        return GetSpecialFolder(FolderDocuments) + QStringLiteral("Chat History/");
    case DefaultSource::ProgramMusicFolder:
        return ProgramFolder() + QStringLiteral("Music/");
    case DefaultSource::UserMusicFolder:
        return GetSpecialFolder(FolderMusic);
    case DefaultSource::CurrentSkinColor:
        // Given as decimal text because a default takes the same way as a stored value and is
        // parsed by the reader afterwards.
        return QString::number(State().SkinColor);
    case DefaultSource::ButtonFaceColor:
        // Just inside the int range, whose lowest value is -2147483648, so SettingWholeNumber
        // accepts it.
        return QStringLiteral("-2147483633");
    }
    // Reached by the Fixed source, whose case leaves the switch without returning.
    return QString::fromLatin1(value.text);
}

QString settingDefaultText(const QString& section, const QString& key, SettingReader reader) {
    // Gives the default alone and does not look at the store, so it suits showing or restoring a
    // default. ReadCatalogSetting takes the same two steps itself, because it also needs the rule
    // for empty values that is lost once the default has become text.
    return resolveDefault(settingDefaultFor(section, key, reader));
}

// The single place where the build's host becomes a QString. It is the catalogue's default for
// ServerName and the Connect reader's replacement for an empty one, while the loader and the
// start-up test see empty text instead.
QString DefaultServerHost() {
    return QStringLiteral(ZZ_DEFAULT_SERVER_HOST);
}

} // namespace zz
