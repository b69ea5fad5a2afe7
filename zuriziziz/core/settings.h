#pragma once
// The settings every part of the program reads: the per-user store under SettingsAppName, the
// machine policy, and AppSettings, filled by LoadSettings.
//
// Reading a setting:      ReadSetting("Display", "FontSize", "1"), or with the catalogue's default for
//                         a reader: ReadCatalogSetting("General", "ServerName", SettingReader::Connect).
// Writing:                WriteSetting(section, key, text); the passwords of the catalogue are protected
//                         on the way in and read back clear, without the caller doing anything.
// A list:                 ReadSettingsList("Ignore", "Mask"), WriteSettingsList("Ignore", "Mask", masks).
// A machine policy value: ReadPolicy("ServerName"), i.e. ReadRegistryValue(HKEY_LOCAL_MACHINE, ...).

#include "platform/machinepolicy.h"
#include "platform/settingsstore.h"
#include "zuriziziz/core/settingscatalog.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace zz {

// True for "1" or "TRUE" in any case; everything else is false ("-1", "yes", "001", "").
bool ParseBool(const QString& text);
// A whole number stored as text, rounded from a decimal; the fallback when the text is no number or
// out of a whole number's range.
int ParseWholeNumber(const QString& text, int fallback);

// A machine policy value as text: text as stored, a 32-bit number in decimal with at least three
// digits (1 reads "001"), raw bytes as upper-case hexadecimal pairs. Empty when it cannot be read
// (also when the value is longer than 2048 bytes).
QString ReadRegistryValue(uint32_t root, const QString& keyPath, const QString& valueName);
// The program's policy value of that name.
QString ReadPolicy(const QString& valueName);

// The per-user store. A read names its default, which is returned when the value is absent
// (a stored empty text is returned as the empty text). Nothing is written on a read.
QString ReadSetting(const QString& section, const QString& key, const QString& defaultText);
// The same with the catalogue's default for that reader (and its rule for empty values).
QString ReadCatalogSetting(const QString& section, const QString& key, SettingReader reader = SettingReader::Loader);
// False when nothing was stored: a name that cannot be stored, or a password that could not be
// protected (the user is told; the clear text is never written).
bool WriteSetting(const QString& section, const QString& key, const QString& text);
void DeleteSettingsSection(const QString& section);
// Count plus prefix1..prefixN. Writing deletes the section first.
QStringList ReadSettingsList(const QString& section, const QString& prefix);
bool WriteSettingsList(const QString& section, const QString& prefix, const QStringList& entries);

// The store of the current SettingsAppName, opened on first use. When its file cannot be read the
// user is told once, the program runs on defaults, and the file stays untouched until
// SaveSettingsForUser().
platform::SettingsStore& SettingsStoreForApp();
// Writes the settings to the file now, because the user saved them (the options dialog's OK). A file
// that could not be read is replaced only here, and kept beside the new one. Tells the user on failure.
bool SaveSettingsForUser();
// Writes pending changes and closes the store (at the end of the run); the next use opens it again.
void CloseSettingsStore();

// The machine policy in force; tests give another file to the constructor and install it here.
void SetMachinePolicy(std::unique_ptr<platform::MachinePolicy> policy);
const platform::MachinePolicy& MachinePolicyInForce();

// No server configured by the user or by policy, and policy does not hide the General page.
bool IsFirstRunState();

// Numbers as the settings readers take them. A "number" is the leading number of the text (0 for an
// empty or non-numeric text); a "whole number" must be the whole text. Both round a half to the even
// neighbour; nothing when the text does not qualify or the number does not fit.
std::optional<int> SettingNumber(const QString& text);
std::optional<int> SettingWholeNumber(const QString& text);

// The loaded settings, in their declared order. Before the first load every field is zero,
// false or empty.
struct AppSettingsRecord {
    int IdleMembers = 0; // minutes
    int DCCPort = 0;
    int FontSize = 0; // 0 small, 1 normal, 2 large
    QString BlockTypes;
    bool SoundEffects = false;
    bool SoundRequests = false;
    QString MusicPath;
    bool TabMessages = false;
    bool Typing = false;
    bool NotifyJoin = false;
    bool NotifyPart = false;
    bool PushToTalk = false;
    int PushToTalkModifier = 0; // virtual-key code
    int PushToTalkKey = 0;      // virtual-key code
    bool NotifyMode = false;
    bool NotifyNick = false;
    bool NotifyAway = false;
    int MessageFormat = 0; // -1, 0 or 1
    bool GestIcons = false;
    int Notices = 0; // 0 contacts, 1 status window, 2 active window
    QString EffectFileSend;
    QString EffectVoice;
    QString EffectCalling;
    QString EffectInvite;
    QString EffectJoin;
    QString EffectKick;
    QString EffectLogOff;
    QString EffectLogOn;
    QString EffectMessage;
    QString EffectNotice;
    bool StripFormatting = false;
    QString EffectPart;
    QString EffectSecureChat;
    bool Flash = false;
    bool Filter = false;
    bool DisableFormat = false;
    QString AutoJoin;
    bool KeepOpen = false;
    bool ShowAlerts = false;
    bool DisableURLs = false;
    bool TimeStamp = false;
    bool ClearMessageBoxes = false;
    bool LogStatus = false;
    bool LogChannel = false;
    bool LogPrivate = false;
    QString LogPath; // ends with the path separator
    bool OnlyFromBuddy = false;
    int AutoAway = 0; // seconds; 0 off
    QString ChannelWatch;
};

inline AppSettingsRecord AppSettings;

// Fills AppSettings (unless the first-run state holds), sets SkinColor and UiFontName, applies
// AlwaysOnTop to the main window and pushes fonts and colours to the open windows.
void LoadSettings();

// The font call a FontSize value chooses: 0 small, 1 normal, 2 large; any other value makes none.
template <class Control> void ApplyFontSize(Control& control, int size) {
    switch (size) {
    case 0:
        control.SmallFont();
        break;
    case 1:
        control.NormalFont();
        break;
    case 2:
        control.LargeFont();
        break;
    default:
        break;
    }
}

// The push-to-talk key table: the options dialog's list indexes to virtual-key codes.
int PushToTalkModifierFor(int index);
int PushToTalkKeyFor(int index);

} // namespace zz
