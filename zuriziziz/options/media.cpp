/*
 * Translates a record's kind into the alias and device type the platform player works with, then
 * hands the request on. A kind without an alias, such as MediaNone or a sum of kinds, never
 * reaches the player through the functions that take a record. Playback errors come back the other
 * way, from alias to kind, as a signal.
 */
#include "zuriziziz/options/media.h"

#include "platform/media.h"

namespace zz {

QString MediaAlias(int kind) {
    switch (kind) {
    case MediaMidi:
        return QStringLiteral("MIDI");
    case MediaMp3:
        return QStringLiteral("MP3");
    case MediaWav:
        return QStringLiteral("WAV");
    default:
        return QString();
    }
}

QString MediaDeviceType(int kind) {
    switch (kind) {
    case MediaMidi:
        return QStringLiteral("sequencer");
    case MediaMp3:
        return QStringLiteral("MPEGVideo");
    case MediaWav:
        return QStringLiteral("waveaudio");
    default:
        return QString();
    }
}

// The first call creates the reporter and registers the handler; later calls return the same
// object. It is never deleted, because the handler keeps a pointer to it.
MediaReports& MediaFailures() {
    static MediaReports* reports = [] {
        auto* r = new MediaReports;
        platform::setMediaFailureHandler([r](const QString& alias, const QString& reason) {
            for (int kind : {MediaMidi, MediaMp3, MediaWav})
                if (MediaAlias(kind).compare(alias, Qt::CaseInsensitive) == 0) emit r->PlaybackFailed(kind, reason);
        });
        return r;
    }();
    return *reports;
}

void OpenMedia(const MediaRecord& record) {
    // Called for its side effect: the failure handler is registered before anything is opened.
    MediaFailures();
    const QString alias = MediaAlias(record.Kind);
    if (alias.isEmpty()) return;
    platform::Media().Open(alias, MediaDeviceType(record.Kind), record.FileName);
}

bool PlayMedia(const MediaRecord& record) {
    const QString alias = MediaAlias(record.Kind);
    if (alias.isEmpty()) return false;
    return platform::Media().Play(alias);
}

void CloseMedia(MediaRecord& record) {
    const QString alias = MediaAlias(record.Kind);
    if (alias.isEmpty()) return;
    platform::Media().Close(alias);
    record.State = 0;
}

void StopAllSounds() {
    platform::Media().CloseAll();
}

bool MediaPlaying(const MediaRecord& record) {
    const QString alias = MediaAlias(record.Kind);
    return !alias.isEmpty() && platform::Media().IsPlaying(alias);
}

} // namespace zz
