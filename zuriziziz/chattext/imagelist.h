#pragma once
// ImageList: numbered pictures with a key and a tag each. Icon menus find a menu item's picture by
// the tag that equals the item's caption.

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

class ImageList {
public:
    struct ListImage {
        QString Key;
        QString Tag;
        QPixmap Picture;
    };

    explicit ImageList(QSize imageSize = QSize(16, 16)) : size_(imageSize) {}

    // Appends a picture and returns its index (from 0).
    int Add(const QPixmap& picture, const QString& key = QString(), const QString& tag = QString());
    int count() const { return int(images_.size()); }
    bool isEmpty() const { return images_.isEmpty(); }
    // Index from 0; out of range gives an empty image.
    const ListImage& image(int index) const;
    void setTag(int index, const QString& tag);
    // The index of the image with this key, compared without regard to case, or -1.
    int indexOfKey(const QString& key) const;
    QSize imageSize() const { return size_; }
    void clear() { images_.clear(); }

private:
    QList<ListImage> images_;
    QSize size_;
};
