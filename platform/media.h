#pragma once
// Sound and music playback by named devices. A medium is opened under an alias ("WAV", "MIDI",
// "MP3"); at most one medium is open per alias; it plays asynchronously until it ends or its alias is
// closed. A medium that ends by itself stays open, silent, until it is closed.
//
// The program's player is built on Qt Multimedia; tests install a recording stand-in.

#include <QString>

#include <functional>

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
    // The medium open under the alias was played and is still sounding (not ended, failed or closed).
    virtual bool IsPlaying(const QString& alias) const = 0;
};

// A medium whose play was accepted can still fail while it plays (a file the player cannot decode, a
// device that goes away). Such a failure is reported once, when it happens, to the handler set here;
// the alias stays open until it is closed, as after a medium that ended.
using MediaFailureHandler = std::function<void(const QString& alias, const QString& reason)>;
void setMediaFailureHandler(MediaFailureHandler handler);
// Called by players (and stand-ins) when a playing medium fails.
void reportMediaFailure(const QString& alias, const QString& reason);

// The interface in use: the Qt Multimedia player unless a stand-in is installed.
MediaInterface& Media();
// Installs a stand-in (nullptr goes back to the Qt player). The caller keeps ownership.
void setMediaForTesting(MediaInterface* media);

} // namespace platform
