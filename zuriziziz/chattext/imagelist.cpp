/*
 * Stores pictures in the order added, so an index stays valid until the list is cleared; lookups
 * scan from the front, and the first of several equal keys wins.
 */
#include "zuriziziz/chattext/imagelist.h"

int ImageList::Add(const QPixmap& picture, const QString& key, const QString& tag) {
    images_.append(ListImage{key, tag, picture});
    return int(images_.size()) - 1;
}

const ImageList::ListImage& ImageList::image(int index) const {
    // Shared by all lists, so a bad index still yields a valid reference.
    static const ListImage none;
    return index >= 0 && index < images_.size() ? images_[index] : none;
}

void ImageList::setTag(int index, const QString& tag) {
    if (index >= 0 && index < images_.size()) images_[index].Tag = tag;
}

int ImageList::indexOfKey(const QString& key) const {
    for (int i = 0; i < images_.size(); ++i)
        if (images_[i].Key.compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}
