#pragma once
// The contact exchange dialog: the user ticks saved contacts and sends them to MyIdent as a
// CONTACTS request.

#include <QDialog>
#include <QStringList>

class QListWidget;

class frmContacts : public QDialog {
    Q_OBJECT
public:
    explicit frmContacts(QWidget* parent = nullptr);
    // The nickname that will receive the contacts.
    QString MyIdent;
    // Fills the list from entries of the form nickname, ":", group.
    void LoadList(const QStringList& TheList);
    void accept() override;

    QListWidget* lstContacts = nullptr;
};
