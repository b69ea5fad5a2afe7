// Saved contacts, expanded groups and the view switches in the settings, and the copy of the saved
// contacts in Contacts.dat.
#include "zuriziziz/contacts/contactmodel.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/settings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

using namespace zz;

namespace {

const QString kContacts = QStringLiteral("Contacts");
const QString kExpanded = QStringLiteral("Expanded");
const QString kGeneral = QStringLiteral("General");
const QString kDatFile = QStringLiteral("Contacts.dat");

// The values prefix1 .. prefixCount that are present, in number order. Only the keys the section
// holds are read, so a damaged Count of billions costs nothing.
QStringList storedList(const QString& section, const QString& prefix) {
    const int count = SettingNumber(ReadSetting(section, QStringLiteral("Count"), QStringLiteral("0"))).value_or(0);
    if (count <= 0) return {};
    std::vector<std::pair<int, QString>> found;
    for (const QString& key : SettingsStoreForApp().keys(section)) {
        if (key.size() <= prefix.size() || !key.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QStringView digits = QStringView(key).mid(prefix.size());
        if (digits.front() == u'0') continue; // the writer never puts leading zeros
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (!ok || n < 1 || n > count || digits.startsWith(u'+') || digits.startsWith(u'-')) continue;
        found.emplace_back(n, ReadSetting(section, key, QString()));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (auto& [n, value] : found)
        out.append(std::move(value));
    return out;
}

} // namespace

QString ContactListModel::LogFolder() {
    const QString folder = AppSettings.LogPath.isEmpty()
                               ? ReadCatalogSetting(QStringLiteral("Logging"), QStringLiteral("LogPath"))
                               : AppSettings.LogPath;
    return folder.isEmpty() ? QString() : AddTrailingBackslash(folder);
}

void ContactListModel::SaveContacts(bool WipeNonStaticHistory) {
    WriteSetting(kGeneral, QStringLiteral("ShowAll"), showOnline_ ? QStringLiteral("0") : QStringLiteral("1"));
    WriteSetting(kGeneral, QStringLiteral("ShowGroups"), showInGroups_ ? QStringLiteral("1") : QStringLiteral("0"));
    const QString folder = LogFolder();
    QStringList saved;
    QByteArray file;
    for (int i = 1; i <= TableSize(); ++i) {
        const ContactRecord& e = table_[size_t(i)];
        const IRCContact* row = Contact(i);
        if (e.Nickname.isEmpty() || !row) continue;
        if (!row->StaticContact) {
            if (WipeNonStaticHistory && !row->KeepHistory && !folder.isEmpty()) {
                const QString base = folder + TextToHex(e.Nickname);
                QFile::remove(base + QStringLiteral(".rtf"));
                QFile::remove(base + QStringLiteral("Z.rtf"));
            }
            continue;
        }
        const QString value = e.Nickname + u':' + e.Group;
        saved.append(value);
        file += NarrowChars(value) + "\r\n";
    }
    WriteSettingsList(kContacts, QStringLiteral("Nickname"), saved);
    if (!folder.isEmpty()) {
        const QString path = folder + kDatFile;
        if (!file.isEmpty()) {
            MakePrivateFolder(folder);
            WritePrivateTextFile(path, file + "\r\n");
        } else if (QFileInfo::exists(path)) {
            // An emptied list empties the copy too, or the deleted contacts would come back from it.
            WritePrivateTextFile(path, QByteArray());
        }
    }
    WriteSettingsList(kExpanded, kExpanded, ExpandedGroups);
    // On disk now: a program killed after this keeps what was saved.
    SettingsStoreForApp().sync();
}

void ContactListModel::addStored(const QString& value) {
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) {
        AddUser(value, true, true);
        return;
    }
    const QString group = value.mid(colon + 1);
    addName(Groups, group);
    addRow(value.left(colon), group, true, true, false);
}

bool ContactListModel::LoadContacts() {
    bool found = false;
    for (QString value : storedList(kContacts, QStringLiteral("Nickname"))) {
        if (value.isEmpty()) continue;
        found = true;
        if (value.contains(u':')) {
            addStored(value);
        } else {
            // An older form wrote "/" where ":" stands now.
            value.replace(u'/', u':');
            AddUser(value, true, true);
        }
    }
    if (!found) {
        // The folder as the settings name it now: the start reads this before the settings load.
        const QString setting = ReadCatalogSetting(QStringLiteral("Logging"), QStringLiteral("LogPath"));
        const QString folder = setting.isEmpty() ? QString() : AddTrailingBackslash(setting);
        QByteArray text;
        if (!folder.isEmpty()) {
            QFile f(folder + kDatFile);
            if (f.open(QIODevice::ReadOnly)) text = f.readAll();
        }
        // Text after the last line feed is not read.
        qsizetype from = 0, lf;
        while ((lf = text.indexOf('\n', from)) >= 0) {
            QByteArrayView line = QByteArrayView(text).sliced(from, lf - from);
            from = lf + 1;
            if (line.endsWith('\r')) line.chop(1);
            if (line.isEmpty()) continue;
            found = true;
            addStored(WidenBytes(line));
        }
    }
    for (const QString& group : storedList(kExpanded, kExpanded))
        Expand(group);
    showInGroups_ = ParseBool(ReadSetting(kGeneral, QStringLiteral("ShowGroups"), QStringLiteral("0")));
    showOnline_ = !ParseBool(ReadSetting(kGeneral, QStringLiteral("ShowAll"), QStringLiteral("1")));
    return found;
}
