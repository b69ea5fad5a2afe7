#include "zuriziziz/channeladmin/frmaccess.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/programstate.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace zz;

namespace {
QPointer<frmAccess> g_access;
}

frmAccess* frmAccess::Instance() {
    if (!g_access || g_access->Unloaded()) g_access = new frmAccess;
    return g_access;
}

frmAccess* frmAccess::Current() {
    return g_access && !g_access->Unloaded() ? g_access.data() : nullptr;
}

frmAccess::frmAccess(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmAccess"));
    setWindowTitle(QStringLiteral("Access List"));
    auto* box = new QVBoxLayout(this);
    lstAccess = new QTreeWidget(this);
    lstAccess->setHeaderLabels(
        {QStringLiteral("Level"), QStringLiteral("Mask"), QStringLiteral("Set by"), QStringLiteral("Reason")});
    lstAccess->setRootIsDecorated(false);
    box->addWidget(lstAccess);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(cmdClose);
    box->addLayout(buttons);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

void frmAccess::onLoad() {
    State().AccessDialogOpen = true;
}

void frmAccess::onUnload() {
    State().AccessDialogOpen = false;
}

void frmAccess::FormMode(int Level, const QByteArray& ChannelName) {
    level_ = Level;
    channel_ = ChannelName;
    setWindowTitle(QStringLiteral("Access List - ") + DecodeIrcxName(ChannelName));
}

void frmAccess::SetLastSelected() {
    if (lstAccess->topLevelItemCount() > 0 && !lstAccess->currentItem())
        lstAccess->setCurrentItem(lstAccess->topLevelItem(0));
}

void frmAccess::Clear() {
    lstAccess->clear();
}

void frmAccess::AddEntry(const QString& level, const QString& mask, const QString& setBy, const QString& reason) {
    auto* row = new QTreeWidgetItem(lstAccess);
    row->setText(0, level);
    row->setText(1, mask);
    row->setText(2, setBy);
    row->setText(3, reason);
}
