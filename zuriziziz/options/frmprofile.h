#pragma once
// The profile dialog: for now the full name others see (Profile/FullName).

#include <QDialog>

class QLineEdit;

class frmProfile : public QDialog {
    Q_OBJECT
public:
    explicit frmProfile(QWidget* parent = nullptr);
    void accept() override;
    QLineEdit* txtFullName = nullptr;
};
