#pragma once
// The group message dialog: one text sent to the ticked contacts.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QLineEdit;

class frmGroupMsg : public QDialog {
    Q_OBJECT
public:
    explicit frmGroupMsg(QWidget* parent = nullptr);
    ~frmGroupMsg() override;
    // Fills the recipients from entries of the form nickname, ":", group.
    void LoadList(const QStringList& TheList);
    // Sends the text to every ticked recipient.
    void accept() override;

    // Results of the memos sent to offline recipients: the first row failed; a recipient's memo
    // sent or failed; every row still waiting failed.
    void Failed();
    void MemoStatus(const QString& Nickname, bool Sent);
    void MemoDown();

    QListWidget* lstRecipients = nullptr;
    QLineEdit* txtMessage = nullptr;
};

frmGroupMsg* GroupMsgForm();
// The dialog when it exists, else null (it is not made).
frmGroupMsg* GroupMsgFormIfLoaded();
