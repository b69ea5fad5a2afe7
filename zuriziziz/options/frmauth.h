#pragma once
// The nickname password prompt: its accept button sends "PASS " and the password; cancelling marks
// the request as cancelled (AuthCancelled).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class frmAuth : public QDialog {
    Q_OBJECT
public:
    explicit frmAuth(QWidget* parent = nullptr);
    void accept() override;
    void reject() override;

    QLabel* Label1 = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
};

// The one prompt the server's password requests show; made on first use, gone once closed.
frmAuth* AuthForm();
