#pragma once
// The away-message dialog: the user edits the text that "AWAY" sends; OK stores it in
// General/AwayMessage.

#include <QDialog>

class QLineEdit;

class frmAway : public QDialog {
    Q_OBJECT
public:
    explicit frmAway(QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* txtAway = nullptr;
};
