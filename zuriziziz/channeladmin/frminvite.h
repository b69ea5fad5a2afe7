#pragma once
// One received invitation or subscription request, in a window of its own ("Invitation" or
// "Subscription Request"), a new one for each event and shown modeless, so that several can be open
// at once, each answering for its own channel or requester.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

class frmInvite : public QDialog {
    Q_OBJECT
public:
    explicit frmInvite(QWidget* parent = nullptr);

    // Makes and shows the dialog of a contact event line: source, INVITE, channel, or source,
    // REQUEST, "S" (asks to watch the user) or "U" (removed the user). Null for any other line.
    static frmInvite* Open(const QString& EventLine);

    // The channel as the server names it, or the requester's name.
    QByteArray Channel;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Main2 = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;

    bool IsRequest() const;
    void CmdAccept_Click();
    void CmdCancel_Click();

private:
    bool answered_ = false;
};
