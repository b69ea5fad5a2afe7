#pragma once
// The channel history request: the server's default, or the lines since a chosen date and time.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>

class QCheckBox;
class QDateTimeEdit;
class QPushButton;
class QSpinBox;

class frmChatBack : public AdminDialog {
    Q_OBJECT
public:
    static frmChatBack* Instance();
    static frmChatBack* Current();

    QByteArray Channel;
    QCheckBox* chkDefault = nullptr; // "Server Default"
    QDateTimeEdit* dtpSince = nullptr;
    QSpinBox* txtLines = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    void CmdOK_Click();

private:
    explicit frmChatBack(QWidget* parent = nullptr);
};
