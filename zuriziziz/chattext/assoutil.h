#pragma once
// File-type icons by file name or extension; the file need not exist.

#include <QIcon>
#include <QPixmap>
#include <QString>

// Flag for GetFileTypeIcon: the small (16-pixel) icon instead of the large (32-pixel) one.
constexpr int FileIconSmall = 1;

// The icon of the file's type, from a file name ("song.wav") or a bare extension ("wav", ".wav");
// a null picture on any failure.
QPixmap GetFileTypeIcon(const QString& fileName, int flags);
// The icon as a picture of the size, or a null picture for a null icon.
QPixmap IconToPicture(const QIcon& icon, int size = 32);
