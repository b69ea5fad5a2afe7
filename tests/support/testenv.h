#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QTimer;

namespace zztest {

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

// Handles the events that come, waiting at most maxMs for the first: the pace of a loop that looks at
// something no event announces (/proc, a file, another process).
void waitForEvents(int maxMs);

// Runs the event loop until `timer` has fired `ticks` more times or stopped (for "nothing happens at its
// ticks"); false when the time is up first.
bool waitForTicks(QTimer* timer, int ticks = 2, int timeoutMs = 5000);

template <typename Pred> bool waitFor(Pred pred, int timeoutMs) {
    return waitForImpl(pred, timeoutMs);
}

} // namespace zztest
