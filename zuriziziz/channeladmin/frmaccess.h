#pragma once
// The channel access-list dialog: the entries of the last access listing. While it is open
// AccessDialogOpen is set.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>
#include <QString>

class QPushButton;
class QTreeWidget;

class frmAccess : public AdminDialog {
    Q_OBJECT
public:
    static frmAccess* Instance();
    static frmAccess* Current();

    QTreeWidget* lstAccess = nullptr; // level, mask, set by, reason
    QPushButton* cmdClose = nullptr;
    void FormMode(int Level, const QByteArray& ChannelName);
    int Level() const { return level_; }
    QByteArray ChannelName() const { return channel_; }
    void SetLastSelected();
    void Clear();
    void AddEntry(const QString& level, const QString& mask, const QString& setBy, const QString& reason);

protected:
    void onLoad() override;
    void onUnload() override;

private:
    explicit frmAccess(QWidget* parent = nullptr);
    int level_ = 1;
    QByteArray channel_;
};
