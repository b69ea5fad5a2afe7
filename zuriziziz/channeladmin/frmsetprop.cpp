/*
 * Turns a property name and a value into a PROP line for the channel in MyName. Instance hands out
 * one shared dialog, and MyName must be set before Accept runs, as both lines it sends are
 * addressed to it. Accept takes an empty value as a request to clear and asks ClearingValue what
 * to send; other text is encoded with or without the channel, as EncodedForChannel decides.
 */
#include "zuriziziz/channeladmin/frmsetprop.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

namespace {
// Becomes null by itself when the dialog is deleted, so Instance never tests a dangling pointer.
QPointer<frmSetProp> g_setProp;
}

frmSetProp* frmSetProp::Instance() {
    // A dialog that is still loaded is returned with whatever its fields hold; one that is gone or
    // unloaded is replaced by a fresh one.
    if (!g_setProp || g_setProp->Unloaded()) g_setProp = new frmSetProp;
    return g_setProp;
}

// The comparison is case-sensitive, so the name must already be in upper case. Names without a
// special value get a lone colon, which is an empty last parameter in IRC.
QByteArray frmSetProp::ClearingValue(const QByteArray& upperName) {
    if (upperName == "CLIENTGUID") return "-1";
    if (upperName == "LAG" || upperName == "RATE" || upperName == "CAPS" || upperName == "JOINS") return "0";
    return ":";
}

bool frmSetProp::EncodedForChannel(const QByteArray& upperName) {
    static const QByteArrayList channelTexts = {"OWNERKEY", "HOSTKEY", "MEMBERKEY", "VOICEKEY",
                                                "TOPIC",    "SUBJECT", "ONJOIN",    "ONPART"};
    return channelTexts.contains(upperName);
}

frmSetProp::frmSetProp(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmSetProp"));
    setWindowTitle(QStringLiteral("Property"));
    cboProp = new QComboBox(this);
    cboProp->setObjectName(QStringLiteral("cboProp"));
    cboProp->setEditable(true);
    // The box is editable so that names outside the list can be typed; this policy keeps Return
    // from adding them to the list.
    cboProp->setInsertPolicy(QComboBox::NoInsert);
    cboProp->addItems({QStringLiteral("CAPS"), QStringLiteral("CLIENT"), QStringLiteral("CLIENTGUID"),
                       QStringLiteral("JOINS"), QStringLiteral("LAG"), QStringLiteral("LANGUAGE"),
                       QStringLiteral("PICS"), QStringLiteral("RATE"), QStringLiteral("SUBJECT")});
    cboProp->setCurrentIndex(-1);
    cboProp->setEditText(QString());
    txtValue = new QLineEdit(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    // This caption matches the empty value field; from then on textChanged keeps the two in step.
    CmdOK = new QPushButton(QStringLiteral("&Unset"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    // Return in txtValue already runs Accept through returnPressed. As an auto-default button this
    // one could be clicked by the same key press and run Accept again.
    CmdOK->setAutoDefault(false);
    CmdCancel = new QPushButton(QStringLiteral("C&ancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Property:"), cboProp);
    form->addRow(QStringLiteral("Value:"), txtValue);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    connect(txtValue, &QLineEdit::textChanged, this, &frmSetProp::UpdateButton);
    connect(txtValue, &QLineEdit::returnPressed, this, &frmSetProp::Accept);
    connect(CmdOK, &QPushButton::clicked, this, &frmSetProp::Accept);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSetProp::UpdateButton() {
    CmdOK->setText(txtValue->text().isEmpty() ? QStringLiteral("&Unset") : QStringLiteral("&Set"));
}

void frmSetProp::Accept() {
    if (Unloaded()) return;
    const QString typed = cboProp->currentText();
    // Without a name nothing is sent and the dialog stays open.
    if (typed.isEmpty()) {
        QPointer<frmSetProp> self(this);
        platform::MsgBox(QStringLiteral("Please select a property name from the dropdown list."), platform::MbCritical,
                         QString(), this);
        return;
    }
    // Upper case is what ClearingValue and EncodedForChannel compare against.
    const QByteArray name = NarrowChars(typed.toUpper());
    QString value = txtValue->text();
    QByteArray encoded;
    if (value.isEmpty()) {
        encoded = ClearingValue(name);
    } else {
        // A space would end the parameter, so the value is marked as the last one: "hello world"
        // becomes ":hello world". A value that already begins with a colon is left alone, and the
        // mark goes on before encoding.
        if (value.contains(u' ') && !value.startsWith(u':')) value.prepend(u':');
        encoded = EncodedForChannel(name) ? EncodeForTarget(value, QByteArrayView(MyName))
                                          : EncodeForTarget(value, QByteArrayView());
    }
    if (IRCChat* chat = services::frmMain().IRCChat()) {
        // The change goes first so that the listing requested next includes it. Clearing LAG on
        // "#a" sends "PROP #a LAG 0", then "PROP #a *". Without a chat object both are skipped and
        // the dialog still closes.
        chat->Send("PROP " + MyName + ' ' + name + ' ' + encoded);
        chat->Send("PROP " + MyName + " *");
    }
    accept();
}
