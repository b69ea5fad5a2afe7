/*
 * Logs each request as text before judging it, so refused requests appear in the log too, then
 * answers from two sets of upper-cased aliases, open and playing. The constructor installs the
 * object as the platform's player and the destructor clears it, so two must not overlap.
 */
#include "tests/support/fakemedia.h"

#include <QFileInfo>

namespace zztest {

RecordingMedia::RecordingMedia() {
    platform::setMediaForTesting(this);
}

RecordingMedia::~RecordingMedia() {
    platform::setMediaForTesting(nullptr);
}

bool RecordingMedia::Open(const QString& alias, const QString& deviceType, const QString& path) {
    commands_ << QStringLiteral("open \"%1\" type %2 alias %3").arg(path, deviceType, alias);
    const QString key = alias.toUpper();
    // A second open of "wav" while "WAV" is open fails and leaves the first one as it was.
    if (open_.contains(key) || !QFileInfo(path).isFile()) return false;
    open_.insert(key);
    return true;
}

bool RecordingMedia::Play(const QString& alias) {
    commands_ << QStringLiteral("play ") + alias;
    const QString key = alias.toUpper();
    if (playFails_ || !open_.contains(key)) return false;
    playing_.insert(key);
    return true;
}

bool RecordingMedia::Close(const QString& alias) {
    commands_ << QStringLiteral("close ") + alias;
    const QString key = alias.toUpper();
    playing_.remove(key);
    return open_.remove(key);
}

bool RecordingMedia::CloseAll() {
    commands_ << QStringLiteral("close all");
    open_.clear();
    playing_.clear();
    return true;
}

} // namespace zztest

namespace zztest {

bool RecordingMedia::failPlaying(const QString& alias, const QString& reason) {
    const QString key = alias.toUpper();
    if (!playing_.remove(key)) return false;
    // The alias is already out of the playing set, so a listener that asks IsPlaying() during the
    // report gets false.
    platform::reportMediaFailure(key, reason);
    return true;
}

} // namespace zztest
