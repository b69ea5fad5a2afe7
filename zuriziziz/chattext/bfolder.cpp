/*
 * Lets the user pick an existing folder, optionally kept below a root. Both the start folder and
 * the root are first resolved to clean absolute paths, and the same inside test then serves the
 * start folder, the browsing and the final choice. An empty result means cancelled or not usable.
 */
#include "zuriziziz/chattext/bfolder.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/module1.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

// A folder given as a path or a special-folder number, as an existing absolute path; empty text when
// it cannot be found. `desktop` is set for the desktop's number.
QString resolveFolder(const QVariant& folder, bool* desktop = nullptr) {
    if (desktop) *desktop = false;
    if (!folder.isValid() || folder.isNull()) return QString();
    bool numeric = false;
    // Text made only of digits counts as a folder number too, so a relative folder named "5"
    // cannot be given by name.
    const int id = folder.toString().trimmed().toInt(&numeric);
    QString path;
    if (numeric) {
        if (id == zz::FolderDesktop && desktop) *desktop = true;
        path = zz::GetSpecialFolder(id);
    } else {
        path = folder.toString();
    }
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    if (!info.isDir()) return QString();
    return QDir::cleanPath(info.absoluteFilePath());
}

bool isInside(const QString& path, const QString& root) {
    if (root.isEmpty() || root == QLatin1String("/")) return true;
    const QString p = QDir::cleanPath(path);
    // The added slash keeps "/home/ab" from passing as inside "/home/a".
    return p == root || p.startsWith(root + u'/');
}

} // namespace

QString BrowseForFolder(QWidget* owner, const QString& prompt, const QVariant& startFolder, const QVariant& root) {
    bool rootIsDesktop = false;
    QString rootPath = resolveFolder(root, &rootIsDesktop);
    // The desktop as root means no limit, so the path is cleared.
    if (rootIsDesktop) rootPath.clear();
    QString start = resolveFolder(startFolder);
    // A start folder that is missing or outside the root gives way to the root, or to the home
    // folder when there is none.
    if (start.isEmpty() || !isInside(start, rootPath)) start = rootPath.isEmpty() ? QDir::homePath() : rootPath;

    // The owner may be destroyed while the dialog runs and take the dialog with it; the guarded
    // pointer then turns null, the result stays empty and the delete below does nothing.
    QPointer<QFileDialog> dialog = new QFileDialog(owner, prompt);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!rootPath.isEmpty()) {
        // Browsing stays below the root.
        dialog->setSidebarUrls({QUrl::fromLocalFile(rootPath)});
        QObject::connect(dialog.data(), &QFileDialog::directoryEntered, dialog.data(),
                         [d = dialog.data(), rootPath](const QString& dir) {
                             if (!isInside(dir, rootPath)) d->setDirectory(rootPath);
                         });
    }
    dialog->setDirectory(start);

    const int answer = platform::ExecModal(dialog);
    QString result;
    if (dialog && answer == QDialog::Accepted) {
        const QString chosen = dialog->selectedFiles().value(0);
        const QFileInfo info(chosen);
        // A choice with no folder on disk behind it gives nothing.
        if (!chosen.isEmpty() && info.isDir() && isInside(info.absoluteFilePath(), rootPath))
            result = QDir::cleanPath(info.absoluteFilePath());
    }
    delete dialog.data();
    return result;
}
