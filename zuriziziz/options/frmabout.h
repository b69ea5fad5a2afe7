#pragma once
// The About box: the product name, the logo and the program's version. One box at a time.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    // "Version <major>.<minor> Build <revision>", each number in plain decimal.
    static QString VersionLine(int major, int minor, int revision);

    QLabel* Image1 = nullptr;
    QLabel* lblVersion = nullptr;
    QPushButton* CmdCancel = nullptr;
};

// The one About box, made on first use and gone once closed.
frmAbout* AboutForm();
