#include "zuriziziz/channeladmin/frmsendinvite.h"

#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

frmSendInvite::frmSendInvite(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSendInvite"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);
    // The mode is the one asked for when the dialog was made; it stays until the dialog closes.
    forceJoin_ = State().ForceJoinInvite;
    setWindowTitle(forceJoin_ ? QStringLiteral("Force Join") : QStringLiteral("Invite"));
    auto* box = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    box->addWidget(Label1);
    lblPrompt = new QLabel(forceJoin_ ? QStringLiteral("Force the user to join:") : QStringLiteral("Invite to:"), this);
    box->addWidget(lblPrompt);
    cboChannels = new QComboBox(this);
    cboChannels->setObjectName(QStringLiteral("cboChannels"));
    box->addWidget(cboChannels);
    chkMove = new QCheckBox(QStringLiteral("Move User"), this);
    chkMove->setVisible(forceJoin_);
    box->addWidget(chkMove);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(forceJoin_ ? QStringLiteral("&OK") : QStringLiteral("&Invite"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmSendInvite::CmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::close);
}

void frmSendInvite::AddChannel(const QString& display) {
    int at = 0;
    while (at < cboChannels->count() && cboChannels->itemText(at).compare(display, Qt::CaseInsensitive) <= 0)
        ++at;
    cboChannels->insertItem(at, display);
}

void frmSendInvite::CmdOK_Click() {
    const QByteArray raw = RawChannels.Value("ID" + cboChannels->currentText().toUtf8());
    IRCChat* chat = services::frmMain().IRCChat();
    if (chat && !raw.isEmpty() && !Target.isEmpty()) {
        if (!forceJoin_)
            chat->Send("INVITE " + Target + ' ' + raw);
        else if (chkMove->isChecked())
            chat->Send("MOVE " + Target + ' ' + raw);
        else
            chat->Send("FJOIN " + Target + ' ' + raw);
    }
    close();
}
