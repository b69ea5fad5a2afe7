#include "zuriziziz/options/frmignorelist.h"

#include "zuriziziz/core/address.h"
#include "zuriziziz/core/settings.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

frmIgnoreList::frmIgnoreList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmIgnoreList"));
    setWindowTitle(QStringLiteral("Ignore List"));
    setAttribute(Qt::WA_DeleteOnClose);
    lstMasks = new QListWidget(this);
    // Masks are stored escaped for the matcher; the user reads them as typed.
    for (const QString& mask : zz::ReadSettingsList(QStringLiteral("Ignore"), QStringLiteral("Mask")))
        lstMasks->addItem(zz::UnescapeMaskText(mask));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lstMasks);
    top->addWidget(buttons);
}
