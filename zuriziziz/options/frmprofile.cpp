#include "zuriziziz/options/frmprofile.h"

#include "zuriziziz/core/settings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

frmProfile::frmProfile(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(QStringLiteral("My Profile"));
    txtFullName =
        new QLineEdit(zz::ReadSetting(QStringLiteral("Profile"), QStringLiteral("FullName"), QString()), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmProfile::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmProfile::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Full Name:"), txtFullName);
    form->addRow(buttons);
}

void frmProfile::accept() {
    zz::WriteSetting(QStringLiteral("Profile"), QStringLiteral("FullName"), txtFullName->text());
    zz::SaveSettingsForUser();
    QDialog::accept();
}
