#pragma once
// Sound and music playback for the program's sounds, through the platform's media player. Each kind
// of medium has one fixed alias, so at most one medium of a kind is open at a time and closing the
// kind stops whatever of that kind plays. The main window's PlaySound picks the file and decides
// what to close first.

#include <QObject>
#include <QString>

namespace zz {

enum MediaKinds : int { MediaNone = 0, MediaMidi = 1, MediaMp3 = 2, MediaWav = 4 };

struct MediaRecord {
    QString FileName; // full path of the file
    int Kind = MediaNone;
    int State = 0;
};

// The kind's alias ("MIDI", "MP3", "WAV") and device type ("sequencer", "MPEGVideo", "waveaudio");
// empty for a kind that is not used.
QString MediaAlias(int kind);
QString MediaDeviceType(int kind);

// Opens the record's file under its kind's alias; a failure shows only in the play that follows.
void OpenMedia(const MediaRecord& record);
// Starts the medium open under the record's kind; true when the player accepted it.
bool PlayMedia(const MediaRecord& record);
// Closes the record's kind; nothing for a record without a medium. Errors are ignored.
void CloseMedia(MediaRecord& record);
// Closes every open medium, which stops all playback. Errors are ignored.
void StopAllSounds();
// The record's medium is open under its kind and still sounding.
bool MediaPlaying(const MediaRecord& record);

// Where a sound that started but failed while playing is reported, when it fails.
class MediaReports : public QObject {
    Q_OBJECT
signals:
    void PlaybackFailed(int Kind, const QString& Reason);
};
MediaReports& MediaFailures();

} // namespace zz
