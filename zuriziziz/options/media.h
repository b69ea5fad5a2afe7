#pragma once
// Sound and music playback for the program's sounds. For now it plays nothing: stopping is the
// only request made of it, and with nothing playing there is nothing to stop.

#include <QString>

namespace zz {

struct MediaRecord {
    QString FileName;
    int Kind = 0; // 1 MIDI, 2 MP3, 4 WAV; 0 no medium
    int State = 0;
};

// Closes every open medium; errors are ignored.
void StopAllSounds();
// Closes the medium of the record.
void CloseMedia(MediaRecord& record);

} // namespace zz
