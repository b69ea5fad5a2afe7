/*
 * Finds a picture for a type of file from its name alone, falling back from the theme's exact icon
 * to its generic one and then to the plain file icon.
 */
#include "zuriziziz/chattext/assoutil.h"

#include <QFileIconProvider>
#include <QMimeDatabase>

QPixmap GetFileTypeIcon(const QString& fileName, int flags) {
    QString name = fileName.trimmed();
    if (name.isEmpty()) return QPixmap();
    // A bare extension stands for any file of that type.
    if (name.startsWith(u'.'))
        name.prepend(u'x');
    else if (!name.contains(u'.') && !name.contains(u'/'))
        name = QStringLiteral("x.") + name;
    // Matching by extension never opens the file. "wav" and ".wav" arrive here as "x.wav".
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon;
    if (mime.isValid()) {
        icon = QIcon::fromTheme(mime.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    }
    if (icon.isNull()) icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    // Only the small flag's bit is tested; other bits have no effect.
    return IconToPicture(icon, (flags & FileIconSmall) ? 16 : 32);
}

QPixmap IconToPicture(const QIcon& icon, int size) {
    if (icon.isNull()) return QPixmap();
    return icon.pixmap(size, size);
}
