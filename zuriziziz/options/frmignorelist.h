#pragma once
// The ignore list: the stored masks (section Ignore), shown for reading.

#include <QDialog>

class QListWidget;

class frmIgnoreList : public QDialog {
    Q_OBJECT
public:
    explicit frmIgnoreList(QWidget* parent = nullptr);
    QListWidget* lstMasks = nullptr;
};
