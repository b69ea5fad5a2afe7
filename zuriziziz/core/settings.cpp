/*
 * Reads and writes settings as text, turns the text into typed fields and brings open windows into
 * line. A catalogue read picks the reader's default, fetches the stored text from a per-user store
 * opened on demand, and unseals protected values. Loading first seals passwords found in clear,
 * stops there in the first-run state, and otherwise fills the shared record; font size and skin
 * colour must be set before the windows are refreshed partway through. The store and the policy
 * each sit in a slot that is replaced whole, so don't keep references to them.
 */
#include "zuriziziz/core/settings.h"

#include "platform/messagebox.h"
#include "platform/protectedvalues.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/channels.h"
#include "zuriziziz/core/services/contacts.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/services/serverviews.h"

#include <QSet>

#include <cmath>
#include <limits>
#include <optional>

namespace zz {

namespace {

std::unique_ptr<platform::SettingsStore>& storeSlot() {
    static std::unique_ptr<platform::SettingsStore> store;
    return store;
}

std::unique_ptr<platform::MachinePolicy>& policySlot() {
    static std::unique_ptr<platform::MachinePolicy> policy;
    return policy;
}

// Sealing and unsealing both build their context here, so they agree. Lower case makes
// "General"/"Password" and "general"/"PASSWORD" give the same "general/password".
QString protectionContext(const QString& section, const QString& key) {
    return section.toLower() + u'/' + key.toLower();
}

// The leading number of a text, as the settings readers take numbers: blanks before it are
// skipped, then an optional sign, digits, a fraction and an exponent. `consumed` tells how far it read.
std::optional<double> scanNumber(const QString& text, qsizetype* consumed) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    const qsizetype digitsStart = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers, while a lone
    // sign or point is not.
    qsizetype digits = i - digitsStart;
    if (i < n && text[i] == u'.') {
        ++i;
        const qsizetype fracStart = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        digits += i - fracStart;
    }
    if (digits == 0) {
        if (consumed) *consumed = 0;
        return std::nullopt;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
        const qsizetype expStart = j;
        while (j < n && text[j] >= u'0' && text[j] <= u'9')
            ++j;
        // The exponent is taken only if it has digits. "12e" stops after "12": settingNumber gives
        // 12, but settingWholeNumber sees 2 of 3 characters consumed and gives nothing.
        if (j > expStart) i = j;
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    if (consumed) *consumed = i;
    if (!ok || !std::isfinite(value)) // too large for any field: toWhole refuses it
        return text[start] == u'-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return value;
}

// Rounds half to even, as the settings' whole numbers always have; nothing when out of range.
std::optional<int> toWhole(double value) {
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The range is tested while
    // the value is still a double, because converting one that does not fit to int is undefined;
    // this also turns away the infinities from scanNumber.
    const double r = std::nearbyint(value);
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max())) return std::nullopt;
    return int(r);
}

// "number": the leading number, 0 for empty or non-numeric text; nothing when it does not fit.
std::optional<int> settingNumber(const QString& text) {
    const std::optional<double> v = scanNumber(text, nullptr);
    // "12abc" gives 12 and "abc" gives 0, but "1e999" gives nothing, so a caller can tell a number
    // that is too large from a missing one.
    return toWhole(v.value_or(0.0));
}

// "whole number": the whole text must be a number; otherwise nothing (the field stays as it was).
std::optional<int> settingWholeNumber(const QString& text) {
    qsizetype consumed = 0;
    const QString trimmed = text.trimmed();
    const std::optional<double> v = scanNumber(trimmed, &consumed);
    // "12abc" is refused because 2 of its 5 characters were consumed; empty text is refused
    // because no number was found.
    if (!v || consumed != trimmed.size()) return std::nullopt;
    return toWhole(*v);
}

// A number that does not fit leaves the field with its earlier value. Text with no leading number
// sets it to 0.
void setNumber(int& field, const QString& section, const QString& key) {
    if (const auto v = settingNumber(ReadCatalogSetting(section, key))) field = *v;
}

// Unlike setNumber, this overwrites the field whatever the text is: anything ParseBool does not
// recognise becomes false.
void setTruth(bool& field, const QString& section, const QString& key) {
    field = ParseBool(ReadCatalogSetting(section, key));
}

void setText(QString& field, const QString& section, const QString& key) {
    field = ReadCatalogSetting(section, key);
}

// Views may have no such control and return null, as the default StatusWindow does, so null is
// skipped here.
void applyFontSize(services::FontSizable* control, int size) {
    if (control) ApplyFontSize(*control, size);
}

// Works from AppSettings.FontSize and whatever colour the windows pick up in UpdateColor, so
// LoadSettings has to set both FontSize and SkinColor before calling it.
void pushToOpenWindows() {
    const int size = AppSettings.FontSize;
    services::BuddyList().FontSizeChange();
    services::BuddyList().UpdateColor();
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        // Re-read each time: a window may close while it repaints.
        const ChannelSlot* slot = State().ChannelSlots.Slot(n);
        if (!slot || !slot->InUse) continue;
        services::GuardedPtr<services::ChannelWindow> window = slot->Window;
        if (!window) continue;
        // The unread mark is taken before the fonts and colours change and put back afterwards, so
        // a settings refresh does not alter it.
        const bool unread = window->NewMsg();
        // The guarded pointer is tested again before each step because the step before it may have
        // closed the window. The slot pointer is not used after the window has been copied out of
        // it.
        applyFontSize(window ? window->IRCMembers() : nullptr, size);
        applyFontSize(window ? window->IRCHistory() : nullptr, size);
        applyFontSize(window ? window->IRCSender() : nullptr, size);
        if (window) window->UpdateColor();
        if (window) window->setNewMsg(unread);
    }
    services::frmMain().UpdateColor();
    applyFontSize(services::frmMain().IRCChannels(), size);
    // This first mention of the status window may load it, hidden, if a loader is set and none is
    // plugged in.
    applyFontSize(services::frmStatus().IRCHistory(), size);
    applyFontSize(services::frmStatus().IRCSender(), size);
    services::frmStatus().UpdateColor();
}

} // namespace

bool ParseBool(const QString& text) {
    return text == QStringLiteral("1") || text.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
}

int ParseWholeNumber(const QString& text, int fallback) {
    bool ok = false;
    // Here a half rounds away from zero, unlike in the settings readers: "2.5" gives 3, where
    // SettingWholeNumber gives 2. The limit is exclusive, so "2147483647" itself yields the
    // fallback.
    const double v = text.trimmed().toDouble(&ok);
    // A number too large for a whole number, or not a number at all ("inf", "nan"), is no number.
    return ok && std::abs(v) < 2147483647.0 ? int(std::lround(v)) : fallback;
}

QString ReadRegistryValue(uint32_t root, const QString& keyPath, const QString& valueName) {
    const std::optional<platform::RegistryValue> v = MachinePolicyInForce().query(root, keyPath, valueName);
    // The registry reader's buffer holds 2048 bytes; a longer value counts as unreadable.
    if (!v || v->byteLength() > 2048) return QString();
    switch (v->type) {
    case platform::RegistryValue::Dword:
        // 1 becomes "001" and 6667 stays "6667". ParseBool takes "001" as false, so a truth policy
        // stored as a 32-bit number does not count as set.
        return QString::number(v->number).rightJustified(3, u'0');
    case platform::RegistryValue::Binary:
        return QString::fromLatin1(v->bytes.toHex().toUpper());
    case platform::RegistryValue::Sz:
        break;
    }
    return v->text;
}

QString ReadPolicy(const QString& valueName) {
    return ReadRegistryValue(platform::HKEY_LOCAL_MACHINE, platform::MachinePolicy::programKeyPath(), valueName);
}

void SetMachinePolicy(std::unique_ptr<platform::MachinePolicy> policy) {
    // The earlier policy object is destroyed here, and references from MachinePolicyInForce die
    // with it. Passing null makes the next use create the standard policy again.
    policySlot() = std::move(policy);
}

const platform::MachinePolicy& MachinePolicyInForce() {
    if (!policySlot()) policySlot() = std::make_unique<platform::MachinePolicy>();
    return *policySlot();
}

platform::SettingsStore& SettingsStoreForApp() {
    std::unique_ptr<platform::SettingsStore>& store = storeSlot();
    // The main window names the application before the first read; until then the normal name holds.
    const QString name =
        State().SettingsAppName.isEmpty() ? QStringLiteral("VarnelIRC Zuriziziz") : State().SettingsAppName;
    const QString path = platform::SettingsStore::defaultFilePath(name);
    // The path is worked out on each call, so a change of SettingsAppName switches to the other
    // file by itself. The old store is synced before it is replaced, which also ends references
    // handed out earlier.
    if (store && store->filePath() == path) return *store;
    if (store) store->sync();
    store = std::make_unique<platform::SettingsStore>(path);
    static QSet<QString> told; // once per file and run, also when the store is opened again at the end
    if (store->isDamaged() && !told.contains(path)) {
        told.insert(path);
        // The box may pump events, so the store is in place before it shows.
        const QString text =
            QStringLiteral("Your settings could not be read from \"%1\": %2.\n\n"
                           "The program is using its default settings for now. The file is left as it is; it is "
                           "replaced only when you save your options, and then kept beside the new one.")
                .arg(store->filePath(), store->problem());
        platform::MsgBox(text, platform::MbExclamation);
    }
    return *storeSlot();
}

bool SaveSettingsForUser() {
    platform::SettingsStore& store = SettingsStoreForApp();
    // A damaged file may be replaced on this path because the user asked for the save; the
    // ordinary sync on switching or closing does not ask for that.
    if (store.saveReplacingDamaged()) return true;
    platform::MsgBox(QStringLiteral("Your settings could not be saved to \"%1\": %2.")
                         .arg(store.filePath(), store.problem().isEmpty()
                                                    ? QStringLiteral("the file could not be written")
                                                    : store.problem()),
                     platform::MbExclamation);
    return false;
}

void CloseSettingsStore() {
    // Pending changes are written before the store is destroyed. Calling this with no store open
    // does nothing.
    if (storeSlot()) storeSlot()->sync();
    storeSlot().reset();
}

QString ReadSetting(const QString& section, const QString& key, const QString& defaultText) {
    const std::optional<QString> stored = SettingsStoreForApp().value(section, key);
    if (!stored) return defaultText;
    if (!isProtectedSetting(section, key)) return *stored;
    // A protected value that cannot be opened counts as absent; an older clear one reads as it is.
    const std::optional<QString> clear =
        platform::ProtectedValues().unprotect(*stored, protectionContext(section, key));
    return clear ? *clear : defaultText;
}

QString ReadCatalogSetting(const QString& section, const QString& key, SettingReader reader) {
    // The default is resolved before the read because it may serve twice: for an absent value, and
    // for a stored empty one if alsoForEmpty is set. A stored empty LogPath therefore reads as the
    // Chat History folder, while a stored empty AutoJoin stays empty.
    const SettingDefault d = settingDefaultFor(section, key, reader);
    const QString dflt = resolveDefault(d);
    const QString value = ReadSetting(section, key, dflt);
    return value.isEmpty() && d.alsoForEmpty ? dflt : value;
}

bool WriteSetting(const QString& section, const QString& key, const QString& text) {
    // Protection follows from the catalogue row alone, so callers cannot forget it. If sealing
    // fails, the function returns before the store is touched and the earlier value stays.
    if (!isProtectedSetting(section, key)) return SettingsStoreForApp().write(section, key, text);
    QString error;
    const std::optional<QString> sealed =
        platform::ProtectedValues().protect(text, protectionContext(section, key), &error);
    if (!sealed) {
        platform::MsgBox(
            QStringLiteral("Your password could not be stored protected, so it was not saved.\n\n%1").arg(error),
            platform::MbExclamation);
        return false;
    }
    return SettingsStoreForApp().write(section, key, *sealed);
}

void DeleteSettingsSection(const QString& section) {
    SettingsStoreForApp().deleteSection(section);
}

QStringList ReadSettingsList(const QString& section, const QString& prefix) {
    return SettingsStoreForApp().readList(section, prefix);
}

bool WriteSettingsList(const QString& section, const QString& prefix, const QStringList& entries) {
    return SettingsStoreForApp().writeList(section, prefix, entries);
}

std::optional<int> SettingNumber(const QString& text) {
    return settingNumber(text);
}

std::optional<int> SettingWholeNumber(const QString& text) {
    return settingWholeNumber(text);
}

bool IsFirstRunState() {
    // The Start reader is needed because its default for ServerName is empty. The catalogue's own
    // default is a host name, which would make an absent server look configured.
    return ReadCatalogSetting(QStringLiteral("General"), QStringLiteral("ServerName"), SettingReader::Start)
               .isEmpty() &&
           ReadPolicy(QStringLiteral("ServerName")).isEmpty() && !ParseBool(ReadPolicy(QStringLiteral("HideGeneral")));
}

int PushToTalkModifierFor(int index) {
    // Left Shift, Right Shift, Left Alt, Right Alt, Left Ctrl, Right Ctrl.
    static constexpr int codes[] = {160, 161, 164, 165, 162, 163};
    // Indexes count from 1, so 6 gives 163, Right Ctrl. The codes do not rise with the index (165
    // is followed by 162), hence a table and not a sum. Index 0 or one past the end gives 0, no
    // key.
    return index >= 1 && index <= 6 ? codes[index - 1] : 0;
}

int PushToTalkKeyFor(int index) {
    // 1 gives 112 and 12 gives 123. The digits run from 18 (48) to 27 (57) and the letters from 28
    // (65) to 53 (90). These indexes are what the settings file stores, so moving an entry would
    // change the meaning of saved hot keys.
    if (index >= 1 && index <= 12) return 111 + index; // F1 to F12
    switch (index) {
    case 13:
        return 9; // Tab
    case 14:
        return 20; // Caps Lock
    case 15:
        return 144; // Num Lock
    case 16:
        return 45; // Insert
    case 17:
        return 42; // Print
    default:
        break;
    }
    if (index >= 18 && index <= 27) return 48 + index - 18; // the digits 0 to 9
    if (index >= 28 && index <= 53) return 65 + index - 28; // the letters A to Z
    return 0;
}

// A password that was written into the file in clear (by hand, or by an older version) is stored
// protected at once, rather than when the program next happens to write that key.
static void protectClearPasswords() {
    for (const SettingInfo& s : settingsCatalog()) {
        // Besides the two passwords the catalogue marks AutoJoin as protected, since it can hold
        // channel keys.
        if (!s.isProtected) continue;
        const QString section = QLatin1String(s.section), key = QLatin1String(s.key);
        const std::optional<QString> stored = SettingsStoreForApp().value(section, key);
        // Text that is already protected must be skipped, or it would be sealed a second time and
        // one unsealing would no longer give the password back.
        if (!stored || stored->isEmpty() || platform::ProtectedValues::isProtectedText(*stored)) continue;
        WriteSetting(section, key, *stored);
    }
}

void LoadSettings() {
    // Comes before the first-run test so that clear passwords are sealed even when the rest of the
    // load is skipped.
    protectClearPasswords();
    // In this state AppSettings keeps what it held and no window is refreshed.
    if (IsFirstRunState()) return;
    const QString general = QStringLiteral("General"), display = QStringLiteral("Display"),
                  sound = QStringLiteral("Sound"), logging = QStringLiteral("Logging");
    AppSettingsRecord& a = AppSettings;

    const QString policyPort = ReadPolicy(QStringLiteral("DCCPort"));
    // The presence of the policy decides, not its quality. Text such as "abc" sets port 0, and a
    // number that does not fit leaves DCCPort as it was; neither falls back to the user's setting.
    if (!policyPort.isEmpty()) {
        if (const auto v = settingNumber(policyPort)) a.DCCPort = *v;
    } else {
        setNumber(a.DCCPort, general, QStringLiteral("DCCPort"));
    }

    // Read as a whole number, so "2x" keeps the earlier size where setNumber would have taken 2.
    if (const auto v = settingWholeNumber(ReadCatalogSetting(display, QStringLiteral("FontSize")))) a.FontSize = *v;
    setTruth(a.NotifyJoin, display, QStringLiteral("NotifyJoin"));
    setTruth(a.NotifyPart, display, QStringLiteral("NotifyPart"));
    setTruth(a.NotifyMode, display, QStringLiteral("NotifyMode"));
    setTruth(a.NotifyNick, display, QStringLiteral("NotifyNick"));
    setText(a.BlockTypes, general, QStringLiteral("BlockTypes"));
    setTruth(a.TimeStamp, display, QStringLiteral("TimeStamp"));

    // Text other than the five forms tested below leaves MessageFormat unchanged.
    const QString format = ReadCatalogSetting(display, QStringLiteral("MessageFormat")).toUpper();
    if (format == QStringLiteral("TRUE") || format == QStringLiteral("-1"))
        a.MessageFormat = -1;
    else if (format == QStringLiteral("FALSE") || format == QStringLiteral("0"))
        a.MessageFormat = 0;
    else if (format == QStringLiteral("1"))
        a.MessageFormat = 1;

    // The catalogue has no key for this, so every completed load turns it on.
    a.NotifyAway = true;
    setTruth(a.GestIcons, display, QStringLiteral("GestIcons"));

    // Goes straight to the main window; AppSettings has no field for it.
    services::frmMain().SetTopmost(ParseBool(ReadCatalogSetting(display, QStringLiteral("AlwaysOnTop"))));

    setNumber(a.Notices, display, QStringLiteral("Notices"));
    setNumber(a.IdleMembers, display, QStringLiteral("IdleMembers"));
    setText(a.EffectCalling, sound, QStringLiteral("EffectCalling"));
    setText(a.EffectVoice, sound, QStringLiteral("EffectVoice"));
    setText(a.EffectFileSend, sound, QStringLiteral("EffectFileSend"));
    setText(a.EffectInvite, sound, QStringLiteral("EffectInvite"));
    setText(a.EffectJoin, sound, QStringLiteral("EffectJoin"));
    setText(a.EffectKick, sound, QStringLiteral("EffectKick"));
    setText(a.EffectLogOff, sound, QStringLiteral("EffectLogOff"));
    setText(a.EffectLogOn, sound, QStringLiteral("EffectLogOn"));
    setText(a.EffectMessage, sound, QStringLiteral("EffectMessage"));
    setText(a.EffectNotice, sound, QStringLiteral("EffectNotice"));
    setText(a.EffectPart, sound, QStringLiteral("EffectPart"));
    setText(a.EffectSecureChat, sound, QStringLiteral("EffectSecureChat"));
    setText(a.MusicPath, sound, QStringLiteral("MusicPath"));
    setTruth(a.SoundEffects, sound, QStringLiteral("SoundEffects"));
    setTruth(a.SoundRequests, sound, QStringLiteral("SoundRequests"));
    State().UiFontName = QStringLiteral("Arial");
    setTruth(a.PushToTalk, sound, QStringLiteral("PushToTalk"));

    const QString hotKey = ReadCatalogSetting(sound, QStringLiteral("PushToTalkHotKey"));
    // The default "6&0" splits into "6", which gives modifier 163, and "0", which gives key 0.
    // Without an "&" the whole text is the modifier index and the key is 0.
    const qsizetype amp = hotKey.indexOf(u'&');
    const QString first = amp < 0 ? hotKey : hotKey.left(amp);
    const QString second = amp < 0 ? QString() : hotKey.mid(amp + 1);
    a.PushToTalkModifier = PushToTalkModifierFor(settingNumber(first).value_or(0));
    a.PushToTalkKey = PushToTalkKeyFor(settingNumber(second).value_or(0));

    // Must come before the windows are refreshed below, which is when they are told to update
    // their colours. Text that is not wholly a number keeps the earlier colour.
    if (const auto v = settingWholeNumber(ReadCatalogSetting(display, QStringLiteral("ColorTheme"))))
        State().SkinColor = int32_t(*v);

    // The fields set after this call still hold their earlier values while the windows refresh, so
    // a setting that the refresh depends on has to be read above it.
    pushToOpenWindows();

    setTruth(a.ShowAlerts, display, QStringLiteral("ShowAlerts"));
    setTruth(a.KeepOpen, display, QStringLiteral("KeepOpen"));
    setTruth(a.Flash, display, QStringLiteral("Flash"));
    setTruth(a.OnlyFromBuddy, general, QStringLiteral("OnlyFromBuddy"));
    setNumber(a.AutoAway, general, QStringLiteral("AutoAway"));
    setTruth(a.Filter, general, QStringLiteral("Filter"));
    setTruth(a.LogChannel, logging, QStringLiteral("LogChannel"));
    setTruth(a.LogPrivate, logging, QStringLiteral("LogPrivate"));
    setTruth(a.LogStatus, logging, QStringLiteral("LogStatus"));
    // An empty stored path has already become the default folder through the catalogue, so the
    // separator is not added to empty text because of it.
    a.LogPath = AddTrailingBackslash(ReadCatalogSetting(logging, QStringLiteral("LogPath")));
    setTruth(a.StripFormatting, logging, QStringLiteral("StripFormatting"));
    setText(a.AutoJoin, general, QStringLiteral("AutoJoin"));
    setText(a.ChannelWatch, general, QStringLiteral("ChannelWatch"));
    setTruth(a.TabMessages, general, QStringLiteral("TabMessages"));
    setTruth(a.Typing, general, QStringLiteral("Typing"));
    setTruth(a.DisableFormat, display, QStringLiteral("DisableFormat"));
    setTruth(a.DisableURLs, display, QStringLiteral("DisableURLs"));
    setTruth(a.ClearMessageBoxes, general, QStringLiteral("ClearMessageBoxes"));
}

} // namespace zz
