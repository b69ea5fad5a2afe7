#include "zuriziziz/options/frmoptions.h"

#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace zz;

namespace {
const QString kGeneral = QStringLiteral("General");
} // namespace

frmOptions::frmOptions(QWidget* parent) : QDialog(parent) {
    // Loading the dialog marks it open, so automatic reconnection waits.
    State().OptionsOpenFlag = true;
    FirstRunAtLoad = IsFirstRunState();
    setWindowTitle(QStringLiteral("Options"));
    setObjectName(QStringLiteral("frmOptions"));

    txtServer = new QLineEdit(this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtPort = new QSpinBox(this);
    txtPort->setObjectName(QStringLiteral("txtPort"));
    txtPort->setRange(0, 65535);
    chkSSL = new QCheckBox(QStringLiteral("SSL"), this);
    chkSSL->setObjectName(QStringLiteral("chkSSL"));
    txtNickname = new QLineEdit(this);
    txtNickname->setObjectName(QStringLiteral("txtNickname"));

    const QString policyServer = ReadPolicy(QStringLiteral("ServerName"));
    txtServer->setText(policyServer.isEmpty()
                           ? ReadCatalogSetting(kGeneral, QStringLiteral("ServerName"), SettingReader::Dialog)
                           : policyServer);
    txtServer->setEnabled(policyServer.isEmpty());

    const QString policyPort = ReadPolicy(QStringLiteral("Port"));
    const QString port =
        policyPort.isEmpty() ? ReadCatalogSetting(kGeneral, QStringLiteral("Port"), SettingReader::Dialog) : policyPort;
    txtPort->setValue(port.toInt());
    txtPort->setEnabled(policyPort.isEmpty());

    const QString policySsl = ReadPolicy(QStringLiteral("SSL"));
    chkSSL->setChecked(policySsl.isEmpty()
                           ? ParseBool(ReadCatalogSetting(kGeneral, QStringLiteral("SSL"), SettingReader::Dialog))
                           : policySsl.toInt() != 0);
    chkSSL->setEnabled(policySsl.isEmpty());

    const bool logonNick = ParseBool(ReadPolicy(QStringLiteral("NTLogonNick")));
    txtNickname->setText(logonNick ? MakeDefaultName(true)
                                   : ReadCatalogSetting(kGeneral, QStringLiteral("Nickname"), SettingReader::Dialog));
    txtNickname->setEnabled(!logonNick);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Server Name:"), txtServer);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(txtPort, 1);
    portRow->addWidget(chkSSL);
    form->addRow(QStringLiteral("Port:"), portRow);
    form->addRow(QStringLiteral("Nickname:"), txtNickname);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("C&ancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &frmOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmOptions::reject);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(buttons);
}

frmOptions::~frmOptions() {
    State().OptionsOpenFlag = false;
}

void frmOptions::accept() {
    // Fields forced by policy are not the user's to store.
    if (txtServer->isEnabled()) WriteSetting(kGeneral, QStringLiteral("ServerName"), txtServer->text().trimmed());
    if (txtPort->isEnabled()) WriteSetting(kGeneral, QStringLiteral("Port"), QString::number(txtPort->value()));
    if (chkSSL->isEnabled())
        WriteSetting(kGeneral, QStringLiteral("SSL"), chkSSL->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    if (txtNickname->isEnabled()) WriteSetting(kGeneral, QStringLiteral("Nickname"), txtNickname->text().trimmed());
    SaveSettingsForUser();
    // A first run loads the settings once the start-up has finished.
    if (!FirstRunAtLoad) LoadSettings();
    QDialog::accept();
}

void frmOptions::reject() {
    if (CancelToEnd) {
        if (frmMain* main = MainForm()) main->StartEndTimer();
    }
    QDialog::reject();
}
