/*
 * Keeps named text settings, grouped in sections, in a UTF-8 text file that QSettings reads and
 * writes through the parser and formatter here. Opening parses the text first; if it is good, qs_
 * serves the values, otherwise qs_ stays null and held_ keeps new values in memory, so the bad
 * file is left as it is. Names match without regard to case: keyIndex_ and sectionIndex_ map
 * lower-case names to stored spellings and must change with each write or removal. Only
 * saveReplacingDamaged leaves the in-memory mode, moving the bad file aside before it writes a
 * fresh one.
 */
#include "platform/settingsstore.h"

#include <QFileDevice>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace platform {

namespace {

// Undoes escapeValue in one pass from the left. Each recognised pair is consumed whole, so two
// backslashes followed by n read as one backslash and a plain n, not as a line break.
QString unescapeValue(QStringView raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // The bound check lets a backslash at the very end of the value fall through as a plain
        // character.
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar n = raw[i + 1];
            if (n == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
            if (n == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (n == u'r') {
                out += u'\r';
                ++i;
                continue;
            }
        }
        // Any other backslash is a plain character (a hand-typed path, say).
        out += c;
    }
    return out;
}

// Keeps a value on one line, since the parser splits at line breaks before it looks at anything
// else. Backslashes are doubled so that a value such as C:\new does not come back with a line
// break where \n stood.
QString escapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Orders keys as a person expects a list: Mask2 before Mask10.
bool naturalLess(const QString& a, const QString& b) {
    // Cuts a name before its trailing digits: Mask10 gives "Mask" and "10", while a name without a
    // number gives an empty second part. The views point into the caller's strings, so nothing is
    // copied.
    auto split = [](const QString& s) {
        qsizetype i = s.size();
        while (i > 0 && s[i - 1].isDigit())
            --i;
        return std::make_pair(QStringView(s).left(i), QStringView(s).mid(i));
    };
    const auto [ta, na] = split(a);
    const auto [tb, nb] = split(b);
    const int c = ta.compare(tb, Qt::CaseInsensitive);
    if (c != 0) return c < 0;
    if (na.size() != nb.size() && !na.isEmpty() && !nb.isEmpty()) {
        // Strip leading zeros for a numeric comparison of any length.
        auto trimmed = [](QStringView v) {
            while (v.size() > 1 && v.front() == u'0')
                v = v.mid(1);
            return v;
        };
        const QStringView va = trimmed(na), vb = trimmed(nb);
        // Without leading zeros the longer number is the larger one: "2" has one digit and "10"
        // has two, so Mask2 comes first. No conversion to an integer means no overflow on long
        // digit runs.
        if (va.size() != vb.size()) return va.size() < vb.size();
    }
    const int d = na.compare(nb);
    if (d != 0) return d < 0;
    // Reached when the names differ at most in the case of their text part; the exact comparison
    // still gives such keys a fixed order.
    return a < b;
}

// The read callback for QSettings. Returning false makes QSettings report a format error, which
// openFile checks for, and the map is untouched in that case because the parse is finished before
// anything is inserted.
bool readSettingsDevice(QIODevice& device, QSettings::SettingsMap& map) {
    const ParsedSettings parsed = parseSettingsText(device.readAll());
    if (!parsed.ok) return false;
    for (const auto& [key, value] : parsed.values)
        map.insert(key, value);
    return true;
}

// The write callback for QSettings. It gets the complete map, so the text it produces replaces the
// whole file; a short write returns false.
bool writeSettingsDevice(QIODevice& device, const QSettings::SettingsMap& map) {
    QList<QPair<QString, QString>> values;
    values.reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        values.append({it.key(), it.value().toString()});
    const QByteArray text = formatSettingsText(values);
    if (device.write(text) != text.size()) return false;
    // A write the disk refuses may show only at the flush; the file must not be committed then.
    if (auto* file = qobject_cast<QFileDevice*>(&device)) return file->flush();
    return true;
}

// The one folding used for index keys and for look-ups alike. Both sides have to go through it, or
// a stored name would no longer be found.
QString lower(const QString& s) {
    return s.toLower();
}

// The settings are the user's own, as a per-user registry key is: the folder the store makes is
// 0700 and the file 0600, whatever the umask.
void makeFolderFor(const QString& filePath) {
    // Only the last folder gets the narrow mode; parents that mkpath has to create keep the
    // default one. A folder that already exists is left with the mode its owner gave it.
    const QString dir = QFileInfo(filePath).absolutePath();
    if (QFileInfo::exists(dir)) return;
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Narrows a plain file to owner read and write if any other permission bit is set: 0644 becomes
// 0600, while 0400 stays. Links are skipped because a permission change would reach the file they
// point to.
void keepFilePrivate(const QString& filePath) {
    const QFileInfo info(filePath);
    if (!info.exists() || info.isSymLink() || !info.isFile()) return;
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if ((info.permissions() & ~(own | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        QFile::setPermissions(filePath, own);
}

} // namespace

// Reads the text line by line and gives up at the first bad line, reporting its number counted
// from 1. Blank lines and lines starting with ; or # are skipped. Results keep the order of the
// text, with each name as "section/key".
ParsedSettings parseSettingsText(const QByteArray& text) {
    ParsedSettings result;
    // Positions rather than pointers are stored, because the list may move its elements as it
    // grows.
    QHash<QString, qsizetype> seen;       // lower-case full key -> index in values
    QHash<QString, QString> sectionNames; // lower-case section -> first spelling
    QString section;
    QByteArray body = text;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    const QList<QByteArray> lines = body.split('\n');
    // Drops the values gathered so far, so a caller never gets half of a damaged text.
    auto fail = [&](int line, const QString& why) {
        result.ok = false;
        result.errorLine = line;
        result.error = why;
        result.values.clear();
        return result;
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNo = int(n) + 1;
        QByteArray raw = lines[n];
        if (raw.endsWith('\r')) raw.chop(1);
        if (raw.contains('\0')) return fail(lineNo, QStringLiteral("it holds a NUL byte"));
        // Each line is decoded on its own: a multi-byte character cut off at the line's end counts
        // as an error instead of waiting for more bytes. A byte order mark here is kept as a
        // character, as the one at the start of the text has already been removed.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString line = decoder(raw);
        if (decoder.hasError()) return fail(lineNo, QStringLiteral("it is not valid UTF-8 text"));
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) continue;
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']'))
                return fail(lineNo, QStringLiteral("a section header does not end with \"]\""));
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // The slash separates section from key in a full name, so neither part may contain
            // one.
            if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(u'[') ||
                name.contains(u']'))
                return fail(lineNo, QStringLiteral("a section name is empty or not allowed"));
            // A section may appear more than once: [Colors] followed later by [COLORS] continues
            // the first, under the spelling "Colors".
            auto it = sectionNames.constFind(lower(name));
            section = it != sectionNames.constEnd() ? *it : name;
            sectionNames.insert(lower(name), section);
            continue;
        }
        // The first equals sign splits the line, so "a=b=c" gives key "a" and value "b=c". The
        // search runs on the untrimmed line because spaces around a value belong to it; only the
        // key is trimmed.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) return fail(lineNo, QStringLiteral("the line is neither a section header nor a key=value line"));
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty() || key.contains(u'/') || key.contains(u'\\'))
            return fail(lineNo, QStringLiteral("a key name is empty or not allowed"));
        if (section.isEmpty()) return fail(lineNo, QStringLiteral("a value stands before the first section header"));
        const QString full = section + u'/' + key;
        const QString value = unescapeValue(QStringView(line).mid(eq + 1));
        auto it = seen.constFind(lower(full));
        if (it != seen.constEnd()) {
            result.values[*it].second = value; // the later line wins, the first spelling stays
        } else {
            seen.insert(lower(full), result.values.size());
            result.values.append({full, value});
        }
    }
    return result;
}

// Writes text that parseSettingsText reads back to the same values. Sections come out sorted by
// lower-case name with an empty line between them, so the same values give the same layout however
// they were set.
QByteArray formatSettingsText(const QList<QPair<QString, QString>>& values) {
    // Group by section (without regard to case), sections and keys in a stable, readable order.
    QMap<QString, QString> sectionSpelling;               // lower -> spelled
    QMap<QString, QList<QPair<QString, QString>>> groups; // lower section -> (key, value)
    for (const auto& [full, value] : values) {
        const qsizetype slash = full.indexOf(u'/');
        if (slash <= 0) continue; // not a section/key pair; the store never makes one
        const QString sec = full.left(slash);
        const QString key = full.mid(slash + 1);
        // The first spelling met names the header for the whole group, matching what the parser
        // does with repeated headers.
        if (!sectionSpelling.contains(lower(sec))) sectionSpelling.insert(lower(sec), sec);
        groups[lower(sec)].append({key, value});
    }
    QByteArray out;
    bool first = true;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        auto& entries = it.value();
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return naturalLess(a.first, b.first); });
        if (!first) out += '\n';
        first = false;
        out += '[' + sectionSpelling.value(it.key()).toUtf8() + "]\n";
        for (const auto& [key, value] : entries)
            out += key.toUtf8() + '=' + escapeValue(value).toUtf8() + '\n';
    }
    return out;
}

// Registers the format on the first call and hands out the same one afterwards; each registration
// would otherwise take another of the few custom format slots Qt has.
QSettings::Format settingsFileFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readSettingsDevice, writeSettingsDevice);
    return format;
}

// Turns the program name into a single file name: "a/b" becomes a_b.conf. An empty name and the
// two folder names "." and ".." fall back to settings.conf.
QString SettingsStore::defaultFilePath(const QString& appName) {
    QString name = appName;
    name.replace(u'/', u'_');
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("settings");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/VarnelIRC/") +
           name + QStringLiteral(".conf");
}

SettingsStore::SettingsStore(const QString& filePath) : path_(filePath) {
    openFile();
}

// Writes explicitly instead of leaving it to QSettings' own destructor, so that the file's mode
// can be checked after the last write. Values in held_ are lost here unless saveReplacingDamaged
// ran before.
SettingsStore::~SettingsStore() {
    if (qs_) {
        qs_->sync();
        keepFilePrivate(path_);
    }
}

// Decides between the two modes. A path with nothing there is a good, empty store; a file that
// cannot be opened, read or parsed leaves qs_ null, with state_ and problem_ saying why.
void SettingsStore::openFile() {
    qs_.reset();
    held_.clear();
    state_ = State::Ok;
    problem_.clear();
    QFileInfo info(path_);
    // exists() follows links, so a link to nothing looks like a missing file. The second test
    // sends it on to the open, which fails and marks the store unreadable.
    if (info.exists() || info.isSymLink()) {
        QFile file(path_);
        if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
            state_ = State::Unreadable;
            problem_ = info.isDir() ? QStringLiteral("it is a folder, not a file")
                                    : QStringLiteral("it could not be opened (%1)").arg(file.errorString());
        } else {
            const QByteArray text = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                state_ = State::Unreadable;
                problem_ = QStringLiteral("it could not be read (%1)").arg(file.errorString());
            } else {
                // Parsed here ahead of QSettings because its status says only that the format is
                // wrong, without the line or the reason.
                const ParsedSettings parsed = parseSettingsText(text);
                if (!parsed.ok) {
                    state_ = State::Corrupt;
                    problem_ = QStringLiteral("line %1 is damaged: %2").arg(parsed.errorLine).arg(parsed.error);
                }
            }
        }
    }
    if (state_ == State::Ok) {
        makeFolderFor(path_);
        keepFilePrivate(path_);
        qs_ = std::make_unique<QSettings>(path_, settingsFileFormat());
        if (qs_->status() != QSettings::NoError) {
            // Changed between our look and QSettings' own read: treat it as damaged all the same.
            state_ = qs_->status() == QSettings::FormatError ? State::Corrupt : State::Unreadable;
            problem_ = QStringLiteral("it could not be read as a settings file");
            qs_.reset();
        }
    }
    reindex();
}

// Rebuilds both indexes from the keys of whichever store is in use. Sections are known only
// through their keys, so a header with no values under it is not listed.
void SettingsStore::reindex() {
    keyIndex_.clear();
    sectionIndex_.clear();
    const QStringList all = qs_ ? qs_->allKeys() : QStringList(held_.keys());
    for (const QString& full : all) {
        keyIndex_.insert(lower(full), full);
        const QString sec = full.section(u'/', 0, 0);
        if (!sectionIndex_.contains(lower(sec))) sectionIndex_.insert(lower(sec), sec);
    }
}

// Accepts only names that survive a trip through the file: the parser trims outer spaces, ends a
// key at the equals sign and skips lines starting with ; or #.
bool SettingsStore::validName(const QString& name) {
    if (name.trimmed().isEmpty() || name.trimmed() != name) return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u'=' || c == u'[' || c == u']' || c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    }
    return !name.startsWith(u';') && !name.startsWith(u'#');
}

// Picks the spelling to store under. With Window/SizeX present, asking for window and sizex gives
// Window/SizeX, and window with a new key Left gives Window/Left. QSettings tells case apart in
// this format, so without this one setting could be stored twice.
QString SettingsStore::fullKey(const QString& section, const QString& key) const {
    const QString asked = section + u'/' + key;
    auto it = keyIndex_.constFind(lower(asked));
    if (it != keyIndex_.constEnd()) return *it;
    auto sit = sectionIndex_.constFind(lower(section));
    return (sit != sectionIndex_.constEnd() ? *sit : section) + u'/' + key;
}

std::optional<QString> SettingsStore::getRaw(const QString& full) const {
    if (qs_) {
        const QVariant v = qs_->value(full);
        // An invalid variant means the key is absent, which callers must be able to tell from a
        // stored empty text.
        if (!v.isValid()) return std::nullopt;
        return v.toString();
    }
    auto it = held_.constFind(full);
    if (it == held_.constEnd()) return std::nullopt;
    return *it;
}

void SettingsStore::setRaw(const QString& full, const QString& text) {
    if (qs_) {
        // Any value set rewrites the whole file at the next turn of the event loop; one that is already
        // there (a window's sizes saved at every message) leaves it alone.
        const QVariant now = qs_->value(full);
        if (now.isValid() && now.toString() == text) return;
        // Made private before anything is written: the file keeps its mode when it is rewritten.
        if (!QFileInfo::exists(path_)) {
            QFile file(path_);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                file.close();
        }
        qs_->setValue(full, text);
    } else
        held_.insert(full, text);
    // Both stores end up here, so a new key is found by the next look-up without a full reindex.
    keyIndex_.insert(lower(full), full);
    const QString sec = full.section(u'/', 0, 0);
    if (!sectionIndex_.contains(lower(sec))) sectionIndex_.insert(lower(sec), sec);
}

std::optional<QString> SettingsStore::value(const QString& section, const QString& key) const {
    if (!validName(section) || !validName(key)) return std::nullopt;
    auto it = keyIndex_.constFind(lower(section + u'/' + key));
    if (it == keyIndex_.constEnd()) return std::nullopt;
    return getRaw(*it);
}

// The default stands in only for a missing key or a name that is not allowed; a stored empty text
// is returned as it is.
QString SettingsStore::read(const QString& section, const QString& key, const QString& defaultText) const {
    const std::optional<QString> v = value(section, key);
    return v ? *v : defaultText;
}

bool SettingsStore::write(const QString& section, const QString& key, const QString& text) {
    if (!validName(section) || !validName(key)) return false;
    setRaw(fullKey(section, key), text);
    return true;
}

void SettingsStore::deleteSection(const QString& section) {
    auto sit = sectionIndex_.constFind(lower(section));
    if (sit == sectionIndex_.constEnd()) return;
    // A copy, since the index entry it comes from is removed at the end while the name is still
    // needed.
    const QString spelled = *sit;
    if (qs_) {
        qs_->remove(spelled);
    } else {
        const QString prefix = spelled + u'/';
        for (auto it = held_.begin(); it != held_.end();) {
            if (it.key().startsWith(prefix))
                it = held_.erase(it);
            else
                ++it;
        }
    }
    // The slash closes the section name, so deleting "Mask" leaves the keys of "Masks" alone.
    const QString lowPrefix = lower(spelled) + u'/';
    for (auto it = keyIndex_.begin(); it != keyIndex_.end();) {
        if (it.key().startsWith(lowPrefix))
            it = keyIndex_.erase(it);
        else
            ++it;
    }
    sectionIndex_.remove(lower(spelled));
}

QStringList SettingsStore::sections() const {
    QStringList out(sectionIndex_.begin(), sectionIndex_.end());
    out.sort(Qt::CaseInsensitive);
    return out;
}

QStringList SettingsStore::keys(const QString& section) const {
    QStringList out;
    const QString lowPrefix = lower(section) + u'/';
    for (auto it = keyIndex_.constBegin(); it != keyIndex_.constEnd(); ++it) {
        if (it.key().startsWith(lowPrefix)) out.append(it.value().mid(lowPrefix.size()));
    }
    // The index is ordered by lower-case text, which puts Mask10 before Mask2, hence the second
    // sort.
    std::sort(out.begin(), out.end(), naturalLess);
    return out;
}

// Reads entries numbered from 1 up to the smaller of Count and the highest number stored. With
// Count=5 and Mask1, Mask2 and Mask4 present, the result has four entries, the third empty.
// Without a Count the list is empty.
QStringList SettingsStore::readList(const QString& section, const QString& prefix) const {
    // Count is read as its leading number; a damaged Count cannot make us build a huge list, since
    // entries past the highest one stored would all be absent (empty) anyway.
    const QString countText = read(section, QStringLiteral("Count"), QStringLiteral("0")).trimmed();
    qint64 count = 0;
    for (const QChar c : countText) {
        // Checked before each multiplication, so count ends no higher than 1000000009 and cannot
        // overflow, however many digits the text has.
        if (!c.isDigit() || count > 100000000) break;
        count = count * 10 + c.digitValue();
    }
    qint64 highest = 0;
    const QString lowPrefix = lower(section) + u'/' + lower(prefix);
    for (auto it = keyIndex_.constBegin(); it != keyIndex_.constEnd(); ++it) {
        if (!it.key().startsWith(lowPrefix)) continue;
        bool ok = false;
        const qint64 n = QStringView(it.key()).mid(lowPrefix.size()).toLongLong(&ok);
        if (ok && n > highest) highest = n;
    }
    QStringList out;
    const qint64 last = std::min(count, highest);
    for (qint64 n = 1; n <= last; ++n)
        out.append(read(section, prefix + QString::number(n), QString()));
    return out;
}

// Replaces the whole section, including keys that are not part of the list. The names are checked
// before the deletion, so a refused call loses nothing; deleting first keeps entries of a longer
// old list from staying behind.
bool SettingsStore::writeList(const QString& section, const QString& prefix, const QStringList& entries) {
    if (!validName(section) || !validName(prefix + QStringLiteral("1"))) return false;
    deleteSection(section);
    for (qsizetype n = 0; n < entries.size(); ++n)
        write(section, prefix + QString::number(n + 1), entries[n]);
    write(section, QStringLiteral("Count"), QString::number(entries.size()));
    return true;
}

// Pushes pending changes to disk now. It returns false in the in-memory mode, where there is no
// file it may write to.
bool SettingsStore::sync() {
    if (!qs_) return false;
    qs_->sync();
    keepFilePrivate(path_);
    if (qs_->status() != QSettings::NoError) {
        problem_ = QStringLiteral("the file could not be written");
        return false;
    }
    return true;
}

// Starts a new file from the values set since the damaged one was found; nothing is salvaged from
// the old text, which stays under its new name. With an undamaged store this is a plain sync.
bool SettingsStore::saveReplacingDamaged() {
    if (!isDamaged()) return sync();
    QFileInfo info(path_);
    if (info.exists() || info.isSymLink()) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = path_ + QStringLiteral(".damaged-") + stamp;
        // Two saves within one second would get the same stamp, so a taken name gets -2, -3 and so
        // on.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = path_ + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
        // Must succeed before anything else changes: on failure the damaged file is still in
        // place, held_ is intact and the call can be repeated.
        if (!QFile::rename(path_, aside)) {
            problem_ = QStringLiteral("the damaged settings file could not be moved aside");
            return false;
        }
        movedAside_ = aside;
    }
    const QMap<QString, QString> values = held_;
    held_.clear();
    makeFolderFor(path_);
    qs_ = std::make_unique<QSettings>(path_, settingsFileFormat());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        qs_->setValue(it.key(), it.value());
    state_ = State::Ok;
    problem_.clear();
    // The indexes must now describe what qs_ holds instead of held_, before any further look-up.
    reindex();
    return sync();
}

} // namespace platform
