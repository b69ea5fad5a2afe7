// Stands in for a test process that is killed hard: starts a process group through ScopedProcess,
// writes its pids to the file named by argv[1], and waits until it is killed. The watcher's cleanup
// creates the file argv[2].
#include "tests/support/process.h"

#include <QString>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    zztest::ScopedProcess p;
    zztest::ScopedProcess::Options o;
    o.cleanup = {QStringLiteral("touch"), QString::fromLocal8Bit(argv[2])};
    if (!p.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $$ $! > %1.tmp; mv %1.tmp %1; wait").arg(out)},
                 o))
        return 1;
    // Until a signal ends it; a bound of its own in case none comes.
    ::alarm(60);
    for (;;)
        ::pause();
}
