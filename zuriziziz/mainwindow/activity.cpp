// The activity check (when the user last touched keyboard or mouse) and the program's sounds.
#include "zuriziziz/mainwindow/frmmain.h"

#include "platform/inputactivity.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>

using namespace zz;

namespace {

// The kind of medium a file name's last four characters choose.
int mediaKindOf(const QString& name) {
    const QString ending = name.right(4).toUpper();
    if (ending == QLatin1String(".WAV")) return MediaWav;
    if (ending == QLatin1String(".MID")) return MediaMidi;
    if (ending == QLatin1String(".MP3") || ending == QLatin1String(".WMA")) return MediaMp3;
    return MediaNone;
}

// Sound names reach here from other users' sound requests: only a file inside the sound folders may
// play, named plainly or one folder down ("folder\\name"), never a path that leads elsewhere.
bool isSoundFileName(const QString& name) {
    if (name.isEmpty() || name.contains(QChar(0)) || name.contains(QLatin1String(".."))) return false;
    // A drive path such as "C:x.wav".
    if (name.size() >= 2 && name[1] == u':') return false;
    QString path = name;
    path.replace(u'\\', u'/');
    const QStringList parts = path.split(u'/');
    if (parts.size() > 2) return false;
    for (const QString& part : parts)
        if (part.isEmpty()) return false; // also an absolute path
    return true;
}

// The file's real path when it exists and, links followed, lies inside the folder; else empty.
QString fileInside(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return QString();
    const QString path = AddTrailingBackslash(folder) + name;
    if (!FileExists(path)) return QString();
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty() || !real.startsWith(AddTrailingBackslash(root))) return QString();
    return real;
}

} // namespace

void frmMain::movementTick() {
    const QPoint at = QCursor::pos();
    ++ReconnectTicks;
    // The desktop's own report covers input to other programs too; without one, this program's
    // input events stand in. A failed query is no activity.
    const bool keys = platform::InputSincePreviousQuery().value_or(false) || keyActivity_;
    keyActivity_ = false;
    if (keys || at.x() != LastCursorX || at.y() != LastCursorY) LastInputTime = std::floor(UnixTimeNow());
    LastCursorX = at.x();
    LastCursorY = at.y();
    if (channelList->isVisible()) {
        bool any = false;
        for (int n = 1; n <= ChannelSlotTable::Count; ++n)
            any = any || State().ChannelSlots[n].InUse;
        ChanToolbar->setEnablePart(any);
    }
}

QString frmMain::findSoundFile(const QString& Filename) {
    // A name that was not found is looked up again after a while; a found one until its folder
    // setting changes or it fails to open.
    constexpr qint64 missingRetryMs = 1000;
    const QString& soundFolder = AppSettings.MusicPath;
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (const auto it = soundFiles_.constFind(Filename); it != soundFiles_.constEnd() && it->Folder == soundFolder &&
                                                           (!it->Path.isEmpty() || now - it->MissingSince < missingRetryMs))
        return it->Path;
    QString path = fileInside(AddTrailingBackslash(ProgramFolder()) + QStringLiteral("Music"), Filename);
    if (path.isEmpty()) path = fileInside(soundFolder, Filename);
    if (path.isEmpty()) path = fileInside(soundFolder, QString(Filename).replace(u' ', u'_'));
    if (path.isEmpty()) path = fileInside(soundFolder, QString(Filename).replace(u'_', u' '));
    // Names come from other users too: keep the table small.
    if (soundFiles_.size() >= 64) soundFiles_.clear();
    soundFiles_.insert(Filename, SoundFile{path, soundFolder, now});
    return path;
}

int16_t frmMain::PlaySound(const QString& Filename, bool System) {
    int16_t result = 0;
    try {
        const int kind = mediaKindOf(Filename);
        const QString path =
            kind != MediaNone && isSoundFileName(Filename) ? findSoundFile(QString(Filename).replace(u'\\', u'/')) : QString();
        // A burst of one event (a hundred joins) sounds once: the event sound that is still playing
        // goes on rather than starting again for every line.
        if (System && !path.isEmpty() && CurrentSystemSound.Kind == kind && CurrentSystemSound.FileName == path &&
            MediaPlaying(CurrentSystemSound))
            return -1;
        if (System)
            CloseMedia(CurrentSystemSound);
        else
            StopAllSounds();
        if (kind == MediaNone) {
            if (System) CurrentSystemSound = MediaRecord();
            return 0;
        }
        if (path.isEmpty()) return 0;
        MediaRecord record;
        record.FileName = path;
        record.Kind = kind;
        OpenMedia(record);
        result = PlayMedia(record) ? -1 : 0;
        // A file that went away or was replaced is looked up afresh next time.
        if (result == 0) soundFiles_.remove(Filename);
        if (System) CurrentSystemSound = record;
    } catch (...) {
        if (System) StopAllSounds();
    }
    return result;
}
