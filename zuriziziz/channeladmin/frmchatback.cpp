#include "zuriziziz/channeladmin/frmchatback.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QPointer<frmChatBack> g_chatBack;
}

frmChatBack* frmChatBack::Instance() {
    if (!g_chatBack || g_chatBack->Unloaded()) g_chatBack = new frmChatBack;
    return g_chatBack;
}

frmChatBack* frmChatBack::Current() {
    return g_chatBack && !g_chatBack->Unloaded() ? g_chatBack.data() : nullptr;
}

frmChatBack::frmChatBack(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmChatBack"));
    setWindowTitle(QStringLiteral("Chat Back"));
    auto* box = new QVBoxLayout(this);
    chkDefault = new QCheckBox(QStringLiteral("Server Default"), this);
    chkDefault->setChecked(true);
    box->addWidget(chkDefault);
    auto* form = new QFormLayout;
    dtpSince = new QDateTimeEdit(QDateTime::currentDateTime().addSecs(-3600), this);
    dtpSince->setCalendarPopup(true);
    form->addRow(QStringLiteral("Since:"), dtpSince);
    txtLines = new QSpinBox(this);
    txtLines->setRange(1, 1000);
    txtLines->setValue(50);
    form->addRow(QStringLiteral("Lines:"), txtLines);
    box->addLayout(form);
    auto sync = [this] {
        dtpSince->setEnabled(!chkDefault->isChecked());
        txtLines->setEnabled(!chkDefault->isChecked());
    };
    connect(chkDefault, &QCheckBox::toggled, this, sync);
    sync();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmChatBack::CmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmChatBack::CmdOK_Click() {
    IRCChat* chat = zz::services::frmMain().IRCChat();
    if (chkDefault->isChecked()) {
        if (chat) chat->Send("CHATBACK " + Channel);
    } else {
        const qint64 seconds = dtpSince->dateTime().secsTo(QDateTime::currentDateTime());
        if (seconds < 0) {
            platform::MsgBox(QStringLiteral("The date / time entered is in the future."), platform::MbCritical);
            return;
        }
        if (chat)
            chat->Send("CHATBACK " + Channel + ' ' + QByteArray::number(seconds / 60) + ' ' +
                       QByteArray::number(txtLines->value()));
    }
    accept();
}
