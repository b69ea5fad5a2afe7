#include "zuriziziz/channeladmin/frmkick.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

namespace {
QPointer<frmKick> g_kick;

// Ban durations offered with a kick, in minutes; 0 bans nobody, -1 for ever.
const struct {
    const char* caption;
    int minutes;
} kDurations[] = {{"No ban", 0}, {"5 minutes", 5}, {"15 minutes", 15}, {"1 hour", 60}, {"1 day", 1440},
                  {"Permanent", -1}};
} // namespace

frmKick* frmKick::Instance() {
    if (!g_kick || g_kick->Unloaded()) g_kick = new frmKick;
    return g_kick;
}

frmKick* frmKick::Current() {
    return g_kick && !g_kick->Unloaded() ? g_kick.data() : nullptr;
}

frmKick::frmKick(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmKick"));
    auto* box = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Why are you kicking this person?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    box->addWidget(Label1);
    txtReason = new QLineEdit(this);
    txtReason->setObjectName(QStringLiteral("txtReason"));
    box->addWidget(txtReason);
    auto* form = new QFormLayout;
    Label2 = new QLabel(QStringLiteral("Ban mask:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtMask = new QComboBox(this);
    txtMask->setObjectName(QStringLiteral("txtMask"));
    txtMask->setEditable(true);
    form->addRow(Label2, txtMask);
    cboBan = new QComboBox(this);
    cboBan->setObjectName(QStringLiteral("cboBan"));
    for (const auto& d : kDurations)
        cboBan->addItem(QString::fromLatin1(d.caption), d.minutes);
    form->addRow(QStringLiteral("Ban:"), cboBan);
    box->addLayout(form);
    chkNetwork = new QCheckBox(QStringLiteral("Network Wide"), this);
    chkNetwork->setObjectName(QStringLiteral("chkNetwork"));
    chkNetwork->hide();
    box->addWidget(chkNetwork);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmKick::CmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmKick::onLoad() {
    mode_ = State().AdminDialogMode;
    switch (mode_) {
    case AdminKill:
        setWindowTitle(QStringLiteral("Kill"));
        chkNetwork->show();
        break;
    case AdminKillChannel:
        setWindowTitle(QStringLiteral("Kill Channel"));
        break;
    case AdminChangeNick:
        setWindowTitle(QStringLiteral("Change Nickname"));
        // A nickname has no blanks.
        connect(txtReason, &QLineEdit::textEdited, this, [this](const QString& t) {
            if (t.contains(u' ')) txtReason->setText(QString(t).remove(u' '));
        });
        break;
    default:
        setWindowTitle(QStringLiteral("Kick"));
        break;
    }
    const bool banFrame = mode_ == AdminKick;
    if (!banFrame) {
        Label2->setVisible(false);
        txtMask->setVisible(mode_ == AdminKill);
        cboBan->setVisible(false);
    }
}

void frmKick::onUnload() {
    // Whatever this dialog was opened for, the next one starts as a kick.
    State().AdminDialogMode = AdminKick;
}

void frmKick::CmdOK_Click() {
    IRCChat* chat = services::frmMain().IRCChat();
    const QString reason = txtReason->text();
    if (chat) {
        if (mode_ == AdminKick) {
            const int minutes = cboBan->currentData().toInt();
            if (cboBan->isEnabled() && minutes != 0) {
                const QStringList masks = txtMask->currentText().split(u' ', Qt::SkipEmptyParts);
                for (const QString& mask : masks) {
                    const QByteArray m = EncodeIrcxName(mask);
                    if (chat->IRCX())
                        chat->Send("ACCESS " + Channel + " ADD DENY " + m + ' ' +
                                   QByteArray::number(minutes < 0 ? 0 : minutes) + " :" +
                                   EncodeForTarget(reason, QByteArrayView(Channel)));
                    else
                        chat->Send("MODE " + Channel + " +b " + m);
                }
            }
            chat->Send("KICK " + Channel + ' ' + Nickname + " :" + EncodeForTarget(reason, QByteArrayView(Channel)));
        } else if (mode_ == AdminKill) {
            for (const QByteArray& nick : Nickname.split(','))
                if (!nick.isEmpty()) chat->Send("KILL " + nick + " :" + EncodeForTarget(reason, QByteArrayView()));
        } else if (mode_ == AdminChangeNick) {
            if (reason.trimmed().isEmpty()) {
                platform::MsgBox(QStringLiteral("You must enter a nickname."), platform::MbCritical);
                return;
            }
            chat->Send("FNICK " + Nickname + " :" + EncodeIrcxName(reason.trimmed()));
        }
    }
    accept();
}
