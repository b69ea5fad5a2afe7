#pragma once
// Sound and music playback by named devices. A medium is opened under an alias ("WAV", "MIDI",
// "MP3"); at most one medium is open per alias; it plays asynchronously until it ends or its alias is
// closed. A medium that ends by itself stays open, silent, until it is closed.
//
// The program's player is built on Qt Multimedia; tests install a recording stand-in.

#include <QString>

namespace platform {

class MediaInterface {
public:
    virtual ~MediaInterface() = default;
    // Opens the file under the alias. False when the alias is already open or the file cannot be read.
    virtual bool Open(const QString& alias, const QString& deviceType, const QString& path) = 0;
    // Starts the medium open under the alias; false when none is open or it cannot play.
    virtual bool Play(const QString& alias) = 0;
    // Closes the alias (stopping its medium); false when it was not open.
    virtual bool Close(const QString& alias) = 0;
    // Closes every open alias.
    virtual bool CloseAll() = 0;
};

// The interface in use: the Qt Multimedia player unless a stand-in is installed.
MediaInterface& Media();
// Installs a stand-in (nullptr goes back to the Qt player). The caller keeps ownership.
void setMediaForTesting(MediaInterface* media);

} // namespace platform
