#pragma once
// The property dialog: sets or clears one IRCX property of a channel with one PROP line, then asks
// for the whole list again so the properties window refreshes. Add opens it empty; Edit with the
// name fixed and the current value filled in.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>

class QComboBox;
class QLineEdit;
class QPushButton;

class frmSetProp : public AdminDialog {
    Q_OBJECT
public:
    static frmSetProp* Instance();

    // The channel as the server spells it: the target of the lines.
    QByteArray MyName;
    QComboBox* cboProp = nullptr;
    QLineEdit* txtValue = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;

    // The accept caption: "&Unset" for an empty value, "&Set" otherwise.
    void UpdateButton();
    void Accept();

    // The value that clears a property, and whether its value is encoded for the channel.
    static QByteArray ClearingValue(const QByteArray& upperName);
    static bool EncodedForChannel(const QByteArray& upperName);

private:
    explicit frmSetProp(QWidget* parent = nullptr);
};
