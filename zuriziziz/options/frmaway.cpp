#include "zuriziziz/options/frmaway.h"

#include "zuriziziz/core/settings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmAway::frmAway(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAway"));
    setWindowTitle(QStringLiteral("Away Message"));
    txtAway = new QLineEdit(this);
    txtAway->setObjectName(QStringLiteral("txtAway"));
    txtAway->setText(
        zz::ReadSetting(QStringLiteral("General"), QStringLiteral("AwayMessage"), QStringLiteral("Be right back!")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmAway::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmAway::reject);
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Away message:"), this));
    top->addWidget(txtAway);
    top->addWidget(buttons);
}

void frmAway::accept() {
    zz::WriteSetting(QStringLiteral("General"), QStringLiteral("AwayMessage"), txtAway->text());
    QDialog::accept();
}
