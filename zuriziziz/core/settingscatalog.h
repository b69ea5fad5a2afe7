#pragma once
// The one table of every per-user setting and every machine policy value: section, key, form,
// defaults (per reader where readers differ), the policy value that locks it, protection, and
// whether the options dialog shows it. The loader, the options dialog and the tests read it;
// no other code spells a default.

#include <QString>

#include <span>

namespace zz {

enum class SettingForm {
    Truth,    // "1"/"0"; true only for "1" or "TRUE" in any case
    Number,   // decimal text, read as its leading number
    Colour,   // decimal text of a 32-bit colour (or the button-face reference -2147483633)
    Text,     // stored as typed
    FileName, // a sound file name; empty for none
    Folder,   // a folder; the loader adds the final separator where the row says so
};

// Who reads a setting: a few readers name their own default.
enum class SettingReader {
    Loader,  // LoadSettings
    Dialog,  // the options dialog's load
    Connect, // the status selector's connection path and the connection set-up
    Start,   // the main window's start-up (and the first-run state)
};

// Where a default comes from when it is not a fixed text.
enum class DefaultSource {
    Fixed,                // SettingDefault::text
    DefaultServerHost,    // the build's default chat server
    LogonUserId,          // the logon name made into a user id (MakeDefaultName)
    DocumentsChatHistory, // the documents folder followed by "Chat History/"
    ProgramMusicFolder,   // the program's data folder followed by "Music/"
    UserMusicFolder,      // the user's music folder
    CurrentSkinColor,     // the skin colour in force
    ButtonFaceColor,      // the system button-face colour reference
};

struct SettingDefault {
    DefaultSource source = DefaultSource::Fixed;
    const char* text = "";
    bool alsoForEmpty = false; // an empty stored value reads as the default too
};

struct SettingInfo {
    const char* section;
    const char* key;
    SettingForm form;
    SettingDefault byDefault; // for every reader without its own below
    const char* lockedBy;     // the machine policy value that locks the field, or nullptr
    bool isProtected;         // stored protected for the current user (passwords)
    bool shownInDialog;       // a field of the options dialog, written by its OK
    const char* meaning;
};

// A reader that names a default of its own.
struct ReaderDefault {
    const char* section;
    const char* key;
    SettingReader reader;
    SettingDefault value;
};

enum class PolicyForm { Truth, Number, Text };

struct PolicyInfo {
    const char* name;
    PolicyForm form;
    const char* locksSection; // the setting the value forces and locks, or nullptr
    const char* locksKey;
    const char* hidesPage; // the options dialog page it hides, or nullptr
    const char* meaning;
};

// A section kept by the window or dialog that owns it; lists are Count plus prefix1..prefixN.
struct SettingsSectionInfo {
    const char* name;
    const char* listPrefix; // nullptr when the section is not one list
    bool catalogued;        // its keys are in settingsCatalog()
    const char* owner;
};

// The sound events in the order of the options dialog's event list.
struct SoundEffectInfo {
    const char* listItem; // "CALLING", ...
    const char* key;      // its key in section Sound
    const char* playedBy;
};

std::span<const SettingInfo> settingsCatalog();
std::span<const ReaderDefault> readerDefaults();
std::span<const PolicyInfo> policyCatalog();
std::span<const SettingsSectionInfo> settingsSections();
std::span<const SoundEffectInfo> soundEffectKeys();

// The entry of a section and key (without regard to case), or nullptr.
const SettingInfo* findSetting(const QString& section, const QString& key);
const PolicyInfo* findPolicy(const QString& name);
// The policy value that locks a setting, or nullptr.
const PolicyInfo* policyLocking(const QString& section, const QString& key);
bool isProtectedSetting(const QString& section, const QString& key);

// The default a reader uses for a setting, its source resolved to text. An unknown key gives "".
SettingDefault settingDefaultFor(const QString& section, const QString& key, SettingReader reader);
QString resolveDefault(const SettingDefault& value);
QString settingDefaultText(const QString& section, const QString& key, SettingReader reader = SettingReader::Loader);

// The built-in default chat server host (a setting of the build).
QString DefaultServerHost();

} // namespace zz
