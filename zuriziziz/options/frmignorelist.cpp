#include "zuriziziz/options/frmignorelist.h"

#include "zuriziziz/core/settings.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

frmIgnoreList::frmIgnoreList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmIgnoreList"));
    setWindowTitle(QStringLiteral("Ignore List"));
    setAttribute(Qt::WA_DeleteOnClose);
    lstMasks = new QListWidget(this);
    lstMasks->addItems(zz::ReadSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lstMasks);
    top->addWidget(buttons);
}
