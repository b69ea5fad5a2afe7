#pragma once
// The channel properties dialog: the rows of a property listing, the join and part messages and the
// rating label. While it is open PropertiesDialogOpen is set.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class frmProperties : public AdminDialog {
    Q_OBJECT
public:
    static frmProperties* Instance();
    static frmProperties* Current();

    QTreeWidget* lstProp = nullptr; // property name, value
    QByteArray MyName;
    QString JoinMsg;
    QString PartMsg;
    QPlainTextEdit* txtOnJoin = nullptr;
    QPlainTextEdit* txtOnPart = nullptr;
    QLabel* lblPics = nullptr;
    QPushButton* cmdClose = nullptr;

    void LoadPics(const QString& Value);
    QString Pics() const { return pics_; }
    void UpdateToolbar();
    void SetLastSelected();
    void FormMode(int Level, const QByteArray& ChannelName);
    int Level() const { return level_; }
    // A row in arrival order; the channel passwords are shown masked.
    void AddRow(const QString& name, const QString& value);

protected:
    void onLoad() override;
    void onUnload() override;

private:
    explicit frmProperties(QWidget* parent = nullptr);
    int level_ = 1;
    QString pics_;
};
