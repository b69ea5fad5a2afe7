#pragma once
// A stand-in for the media player that records every request as a command line ("open "path" type
// waveaudio alias WAV", "play WAV", "close WAV", "close all") and keeps which aliases are open, as
// the real player does. Installed while the object lives.

#include "platform/media.h"

#include <QSet>
#include <QStringList>

namespace zztest {

class RecordingMedia : public platform::MediaInterface {
public:
    RecordingMedia();
    ~RecordingMedia() override;
    RecordingMedia(const RecordingMedia&) = delete;
    RecordingMedia& operator=(const RecordingMedia&) = delete;

    bool Open(const QString& alias, const QString& deviceType, const QString& path) override;
    bool Play(const QString& alias) override;
    bool Close(const QString& alias) override;
    bool CloseAll() override;
    bool IsPlaying(const QString& alias) const override { return isPlaying(alias); }

    // The requests so far, oldest first, and the aliases open now (upper case).
    const QStringList& commands() const { return commands_; }
    void clear() { commands_.clear(); }
    QSet<QString> openAliases() const { return open_; }
    // The alias that is playing: opened, played and not closed since.
    bool isPlaying(const QString& alias) const { return playing_.contains(alias.toUpper()); }
    // The medium playing under the alias comes to its end by itself; the alias stays open.
    void endPlaying(const QString& alias) { playing_.remove(alias.toUpper()); }
    // Makes every play fail (a device that refuses).
    void setPlayFails(bool on) { playFails_ = on; }
    // The medium playing under the alias fails now, as a file the player cannot decode would: it
    // stops, and the failure is reported. False when nothing plays there.
    bool failPlaying(const QString& alias, const QString& reason = QStringLiteral("cannot decode"));

private:
    QStringList commands_;
    QSet<QString> open_;
    QSet<QString> playing_;
    bool playFails_ = false;
};

} // namespace zztest
