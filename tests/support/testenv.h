#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace zztest {

// How long a real peer may take to start; under the sanitizers the harness itself runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kPeerStartLimitMs = 6000;
#else
inline constexpr int kPeerStartLimitMs = 1500;
#endif

// The per-process temporary home made by the test main; every test process gets its own.
QString tempHome();
// A file's path in the temporary home.
QString homeFile(const char* name);
// Writes or reads a whole file; reading one that cannot be opened gives an empty array.
bool writeWholeFile(const QString& path, const QByteArray& bytes);
QByteArray readWholeFile(const QString& path);

// The source and build trees, for fixtures and data files.
QString sourceDir();
QString buildDir();

// Resident memory of this process in KiB.
long residentKiB();

// Runs the event loop until pred() is true or the time is up; returns pred()'s last value.
template <typename Pred> bool waitFor(Pred pred, int timeoutMs = 5000);

bool waitForImpl(const std::function<bool()>& pred, int timeoutMs);

template <typename Pred> bool waitFor(Pred pred, int timeoutMs) {
    return waitForImpl(pred, timeoutMs);
}

} // namespace zztest
