#include "zuriziziz/channeladmin/frmproperties.h"

#include "zuriziziz/core/programstate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace zz;

namespace {
QPointer<frmProperties> g_props;
}

frmProperties* frmProperties::Instance() {
    if (!g_props || g_props->Unloaded()) g_props = new frmProperties;
    return g_props;
}

frmProperties* frmProperties::Current() {
    return g_props && !g_props->Unloaded() ? g_props.data() : nullptr;
}

frmProperties::frmProperties(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral("Channel Properties"));
    auto* box = new QVBoxLayout(this);
    lstProp = new QTreeWidget(this);
    lstProp->setObjectName(QStringLiteral("lstProp"));
    lstProp->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    lstProp->setRootIsDecorated(false);
    box->addWidget(lstProp);
    box->addWidget(new QLabel(QStringLiteral("On join:"), this));
    txtOnJoin = new QPlainTextEdit(this);
    box->addWidget(txtOnJoin);
    box->addWidget(new QLabel(QStringLiteral("On part:"), this));
    txtOnPart = new QPlainTextEdit(this);
    box->addWidget(txtOnPart);
    lblPics = new QLabel(this);
    lblPics->setTextFormat(Qt::PlainText);
    box->addWidget(lblPics);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(cmdClose);
    box->addLayout(buttons);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

void frmProperties::onLoad() {
    State().PropertiesDialogOpen = true;
}

void frmProperties::onUnload() {
    State().PropertiesDialogOpen = false;
}

void frmProperties::AddRow(const QString& name, const QString& value) {
    auto* row = new QTreeWidgetItem(lstProp);
    row->setText(0, name);
    // Channel passwords are never shown in clear; the row keeps the value for editing.
    const QString upper = name.toUpper();
    const bool secret = upper == QLatin1String("OWNERKEY") || upper == QLatin1String("HOSTKEY") ||
                        upper == QLatin1String("MEMBERKEY");
    row->setText(1, secret && !value.isEmpty() ? QString(value.size(), u'*') : value);
    row->setData(1, Qt::UserRole, value);
}

void frmProperties::LoadPics(const QString& Value) {
    pics_ = Value;
    lblPics->setText(Value.isEmpty() ? QString() : QStringLiteral("Rating: ") + Value);
}

void frmProperties::UpdateToolbar() {}

void frmProperties::SetLastSelected() {
    if (lstProp->topLevelItemCount() > 0 && !lstProp->currentItem()) lstProp->setCurrentItem(lstProp->topLevelItem(0));
}

void frmProperties::FormMode(int Level, const QByteArray& ChannelName) {
    level_ = Level;
    MyName = ChannelName;
    txtOnJoin->setReadOnly(Level < 2);
    txtOnPart->setReadOnly(Level < 2);
}
