#pragma once
// The channel entry dialog: a channel name and an optional key; OK joins (or, in identify mode,
// sends IDENTIFY with the channel and the password).

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;

class frmEnter : public QDialog {
    Q_OBJECT
public:
    explicit frmEnter(QWidget* parent = nullptr);
    // The key prompt for a channel that asked for one.
    void PasswordMode(const QByteArray& ChannelName);
    void accept() override;

    // The channel to enter when the name field is hidden.
    QByteArray Channel;
    QLineEdit* txtChannel = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* lblPassword = nullptr;
    QLabel* lblChannel = nullptr;
};
