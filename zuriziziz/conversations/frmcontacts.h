#pragma once
// The contact exchange dialog. Send mode: the user ticks saved contacts (filtered by group) and
// sends them to MyIdent as a CONTACTS request. Receive mode: a list another user sent is shown and
// the ticked names become saved contacts. One shared instance serves both.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class frmContacts : public QDialog {
    Q_OBJECT
public:
    explicit frmContacts(QWidget* parent = nullptr);
    // The other user: the recipient in send mode, the sender of the list in receive mode.
    QString MyIdent;
    // Send mode: entries of the form nickname, ":", group.
    void LoadList(const QStringList& TheList);
    // Receive mode: the received nicknames joined by ",".
    void IncomingContacts(const QString& Text);
    // "&Send" or "&Add": sends the ticked contacts or adds them; the dialog stays open on an error.
    void accept() override;
    // "&Select All".
    void SelectAll();
    bool ReceiveMode() const { return receiveMode_; }

    QLabel* Label1 = nullptr;
    QComboBox* cboGroups = nullptr;
    QListWidget* lstContacts = nullptr;
    QPushButton* cmdAll = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void filterGroups();
    bool addRow(const QString& key);
    void placeList(bool overCombo);

    bool receiveMode_ = false;
    bool filling_ = false;
    QStringList stored_;
    QString lastGroup_;
};

// The shared dialog, made on first use.
frmContacts* ContactsForm();
// The shared dialog when it exists, else null.
frmContacts* ContactsFormIfLoaded();
