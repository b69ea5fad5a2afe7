#pragma once
// Helpers shared by the fuzz targets.
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <sanitizer/lsan_interface.h>

#include <cstdlib>

// For targets that keep state across inputs: nearly every input then ends with more heap blocks than it
// began with, and libFuzzer's leak check after such an input (a scan of the whole heap) costs far more than
// the input. Their options turn that check off (-detect_leaks=0), and they call this after each input: it
// scans the heap at every so many calls, and a leak is reported and fails the run.
inline void checkLeaksEvery(unsigned calls) {
    static unsigned count = 0;
    if (++count % calls == 0 && __lsan_do_recoverable_leak_check() != 0) std::abort();
}

// A template for a QTemporaryDir in memory where the machine has it: files written at every input, and
// the program's own synced writes, then cost no disk.
inline QString memoryTempDirTemplate() {
    const QString shm = QStringLiteral("/dev/shm");
    const QFileInfo info(shm);
    return (info.isDir() && info.isWritable() ? shm : QDir::tempPath()) + QStringLiteral("/zz-fuzz-XXXXXX");
}
