#include "zuriziziz/channeladmin/frmban.h"

#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace zz;

namespace {
QPointer<frmBan> g_ban;

QByteArray idKey(const QString& mask) {
    return "ID" + mask.toUtf8();
}
} // namespace

frmBan* frmBan::Instance() {
    if (!g_ban || g_ban->Unloaded()) g_ban = new frmBan;
    return g_ban;
}

frmBan* frmBan::Current() {
    return g_ban && !g_ban->Unloaded() ? g_ban.data() : nullptr;
}

frmBan::frmBan(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmBan"));
    setWindowTitle(QStringLiteral("Ban / Unban"));
    auto* box = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    BanType[0] = new QRadioButton(QStringLiteral("Ban"), this);
    BanType[1] = new QRadioButton(QStringLiteral("Unban"), this);
    BanType[0]->setChecked(true);
    txtBan = new QComboBox(this);
    txtBan->setObjectName(QStringLiteral("txtBan"));
    txtBan->setEditable(true);
    cboUnban = new QComboBox(this);
    cboUnban->setObjectName(QStringLiteral("cboUnban"));
    form->addRow(BanType[0], txtBan);
    form->addRow(BanType[1], cboUnban);
    box->addLayout(form);
    lblDetails = new QLabel(this);
    lblDetails->setTextFormat(Qt::PlainText);
    box->addWidget(lblDetails);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmBan::CmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cboUnban, &QComboBox::currentIndexChanged, this, &frmBan::showDetails);
}

void frmBan::onLoad() {
    server_ = State().AdminDialogMode == AdminServerBanList;
    if (server_) setWindowTitle(QStringLiteral("Server Ban List"));
}

void frmBan::onUnload() {
    State().AdminDialogMode = AdminKick;
}

void frmBan::AddExisting(const QString& mask) {
    // Sorted as the list shows it.
    int at = 0;
    while (at < cboUnban->count() && cboUnban->itemText(at).compare(mask, Qt::CaseInsensitive) <= 0)
        ++at;
    cboUnban->insertItem(at, mask);
}

void frmBan::KLineList(const QString& Entry, const QString& Details) {
    const QString mask = Entry.section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (mask.isEmpty()) return;
    AddExisting(mask);
    BannedBy.Add(idKey(mask), Details);
    BannedReason.Add(idKey(mask), QString());
}

void frmBan::showDetails() {
    const QString mask = cboUnban->currentText();
    const QString by = BannedBy.Value(idKey(mask));
    const QString why = BannedReason.Value(idKey(mask));
    lblDetails->setText(by.isEmpty() && why.isEmpty() ? QString() : by + (why.isEmpty() ? QString() : u' ' + why));
}

void frmBan::SmartCheck() {
    for (int i = 0; i < txtBan->count(); ++i) {
        for (const QString& offered : txtBan->itemText(i).split(u' ', Qt::SkipEmptyParts)) {
            for (int j = 0; j < cboUnban->count(); ++j) {
                const QString ban = cboUnban->itemText(j);
                if (offered.compare(ban, Qt::CaseInsensitive) == 0 || MaskMatch(QStringView(offered), QStringView(ban)) ||
                    MaskMatch(QStringView(offered + QStringLiteral("$*")), QStringView(ban))) {
                    cboUnban->setCurrentIndex(j);
                    BanType[1]->setChecked(true);
                    return;
                }
            }
        }
    }
}

void frmBan::CmdOK_Click() {
    IRCChat* chat = services::frmMain().IRCChat();
    if (chat) {
        const bool ban = BanType[0]->isChecked();
        const QByteArray target = server_ ? QByteArray("$") : Channel;
        if (ban) {
            for (const QString& mask : txtBan->currentText().split(u' ', Qt::SkipEmptyParts)) {
                const QByteArray m = EncodeIrcxName(mask);
                if (chat->IRCX())
                    chat->Send("ACCESS " + target + " ADD DENY " + m);
                else if (server_)
                    chat->Send("KLINE " + m);
                else
                    chat->Send("MODE " + Channel + " +b " + m);
            }
        } else if (!cboUnban->currentText().isEmpty()) {
            const QByteArray m = EncodeIrcxName(cboUnban->currentText());
            if (chat->IRCX())
                chat->Send("ACCESS " + target + " DELETE DENY " + m);
            else if (server_)
                chat->Send("UNKLINE " + m);
            else
                chat->Send("MODE " + Channel + " -b " + m);
        }
    }
    accept();
}
