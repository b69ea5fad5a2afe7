/*
 * Picks the data folder afresh on each call, testing the disk for the first two candidates and
 * returning the last one unchecked.
 */
#include "zuriziziz/core/programfolder.h"

#include "zuriziziz/core/module1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zz {

QString ProgramFolder() {
    // applicationDirPath needs an application object, so without one the current directory stands
    // in.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QString installed = QDir::cleanPath(appDir + QStringLiteral("/../share/zuriziziz"));
    if (QFileInfo(installed).isDir()) return AddTrailingBackslash(installed);
    const QString shared = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("zuriziziz"),
                                                  QStandardPaths::LocateDirectory);
    if (!shared.isEmpty()) return AddTrailingBackslash(shared);
    return AddTrailingBackslash(appDir);
}

} // namespace zz
