#pragma once
// Helpers shared by the fuzz targets.
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <sanitizer/lsan_interface.h>

#include <cstdlib>

// For targets that keep state across inputs: nearly every input then ends with more heap blocks than it
// began with, and libFuzzer's leak check after such an input (a scan of the whole heap) costs far more than
// the input. Their options turn that check off (-detect_leaks=0), and they scan the heap themselves, now
// and then: a leak is reported and fails the run.
inline void checkLeaks() {
    if (__lsan_do_recoverable_leak_check() != 0) std::abort();
}

// The scan at every so many calls, for targets that call this after each input.
inline void checkLeaksEvery(unsigned calls) {
    static unsigned count = 0;
    if (++count % calls == 0) checkLeaks();
}

// A template for a QTemporaryDir in memory where the machine has it: files written at every input, and
// the program's own synced writes, then cost no disk.
inline QString memoryTempDirTemplate() {
    const QString shm = QStringLiteral("/dev/shm");
    const QFileInfo info(shm);
    return (info.isDir() && info.isWritable() ? shm : QDir::tempPath()) + QStringLiteral("/zz-fuzz-XXXXXX");
}
