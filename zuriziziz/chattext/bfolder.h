#pragma once
// The folder browser the options dialog uses to pick the music and log folders.

#include <QString>
#include <QVariant>

class QWidget;

// Shows a folder browser titled with the prompt and returns the chosen folder's path, or empty text
// when the user cancels or the choice has no path on disk. The start folder and the root are each
// a path or a special-folder number (as GetSpecialFolder takes); a missing start folder starts at
// the root, a missing root (or the desktop's number) leaves the whole file system open.
QString BrowseForFolder(QWidget* owner, const QString& prompt, const QVariant& startFolder = QVariant(),
                        const QVariant& root = QVariant());
