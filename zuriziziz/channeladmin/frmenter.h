#pragma once
// The "Enter Channel" dialog: a channel name and an optional key; OK enters the channel with JOIN
// (through the content-rating check) or, in identify mode, sends IDENTIFY with the channel password.
// PasswordMode turns it into the prompt for a channel whose key the server refused.
//
// Callers set IdentifyMode, Channel and the fields, then show it modally; OK and Cancel close it.

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

class frmEnter : public QDialog {
    Q_OBJECT
public:
    explicit frmEnter(QWidget* parent = nullptr);

    // The key prompt for ChannelName (protocol form): its own title and texts, the name shown as a
    // heading instead of the name field, and OK sending that name exactly.
    void PasswordMode(const QByteArray& ChannelName);

    // OK: checks the name, sends, closes. A name that fails the check leaves the dialog open.
    void CmdAccept_Click();
    void accept() override { CmdAccept_Click(); }

    // The channel's name as the caller knows it (protocol form). While the name field shows its
    // display form unchanged, this is the name sent.
    QByteArray Channel;

    QWidget* Main = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label3 = nullptr; // channel heading of the key prompt
    QLabel* Label1 = nullptr;
    QLineEdit* txtChannel = nullptr;
    QLabel* Label2 = nullptr; // the key field's label
    QLineEdit* txtPassword = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name to send, from Channel or the typed text.
    QByteArray chosenName() const;
    bool sending_ = false;
};
