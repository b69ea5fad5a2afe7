#pragma once
// The per-user settings store: text values addressed by section and key, kept in one file per
// application name ($XDG_CONFIG_HOME/VarnelIRC/<name>.conf) through QSettings with our own format.
//
// Section and key names compare without regard to case; a name keeps the spelling it was first
// stored with. Values are raw text: nothing is split at commas or quoted; only "\", CR and LF are
// escaped in the file so that a value stays on one line.
//
// A file that cannot be read or parsed is never overwritten behind the user's back: the store then
// starts empty (every read gives its default), keeps all writes in memory, and only replaces the
// file when saveReplacingDamaged() is called, moving the old file aside first.

#include <QHash>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

// The result of parsing settings text: section/key -> value, keys as first spelled.
struct ParsedSettings {
    bool ok = true;
    int errorLine = 0;                     // 1-based line of the first fault
    QString error;                         // what is wrong there (never quotes a value)
    QList<QPair<QString, QString>> values; // "Section/Key" and value, in file order, case duplicates merged
};

// The file format, usable on its own (the store's QSettings format uses these).
ParsedSettings parseSettingsText(const QByteArray& text);
QByteArray formatSettingsText(const QList<QPair<QString, QString>>& values);

// Registered once per process.
QSettings::Format settingsFileFormat();

class SettingsStore {
public:
    enum class State {
        Ok,         // read (or absent, so a new file), written back as usual
        Corrupt,    // the file is there but is not a settings file we can parse
        Unreadable, // the file is there but could not be read
    };

    // $XDG_CONFIG_HOME/VarnelIRC/<appName>.conf (a "/" in the name becomes "_").
    static QString defaultFilePath(const QString& appName);

    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString filePath() const { return path_; }
    State state() const { return state_; }
    bool isDamaged() const { return state_ != State::Ok; }
    // What went wrong with the file, for a message to the user; empty when nothing did.
    QString problem() const { return problem_; }

    // The stored text, or nothing when the value is absent. A stored empty text is returned as such.
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString read(const QString& section, const QString& key, const QString& defaultText) const;
    bool contains(const QString& section, const QString& key) const { return value(section, key).has_value(); }

    // Stores the text, creating the section as needed. False for a name that cannot be stored
    // (empty, or holding "/", "\", "=", "[", "]", CR or LF).
    bool write(const QString& section, const QString& key, const QString& text);
    // Removes a whole section; an absent section is no error.
    void deleteSection(const QString& section);

    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Lists: a "Count" value plus values prefix1 .. prefixN. Reading stops at Count; an absent
    // entry reads as empty. Writing deletes the section first, so no entry of a longer list survives.
    QStringList readList(const QString& section, const QString& prefix) const;
    bool writeList(const QString& section, const QString& prefix, const QStringList& entries);

    // Writes pending changes to the file now. False when the file could not be written
    // (problem() says why) or while the store is damaged (nothing is written then).
    bool sync();

    // The user chose to save: a damaged file is moved aside (to <file>.damaged-<time>) and the
    // store's current values become the file. On an undamaged store this is sync().
    bool saveReplacingDamaged();
    // Where the damaged file went, once saveReplacingDamaged() moved it.
    QString movedAsidePath() const { return movedAside_; }

private:
    static bool validName(const QString& name);
    QString fullKey(const QString& section, const QString& key) const; // existing spelling or new
    void reindex();
    void setRaw(const QString& full, const QString& text);
    std::optional<QString> getRaw(const QString& full) const;
    void openFile();

    QString path_;
    State state_ = State::Ok;
    QString problem_;
    QString movedAside_;
    std::unique_ptr<QSettings> qs_;        // null while damaged
    QMap<QString, QString> held_;          // the values while damaged ("Section/Key" as spelled)
    QHash<QString, QString> keyIndex_;     // lower-case "section/key" -> spelled
    QHash<QString, QString> sectionIndex_; // lower-case section -> spelled
};

} // namespace platform
