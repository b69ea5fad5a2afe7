#pragma once
// The options dialog: for now the settings a first run needs to sign on (server, port, TLS,
// nickname), each locked when the machine policy forces it. OK stores them; Cancel of the first-run
// opening ends the program.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget* parent = nullptr);
    ~frmOptions() override;

    // When true, Cancel starts the program's end (the first-run opening).
    bool CancelToEnd = false;

    // The dialog's OK and Cancel.
    void accept() override;
    void reject() override;

    QLineEdit* txtServer = nullptr;
    QSpinBox* txtPort = nullptr;
    QCheckBox* chkSSL = nullptr;
    QLineEdit* txtNickname = nullptr;

private:
    bool FirstRunAtLoad = false;
};
