#include "zuriziziz/options/frmabout.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* top = new QVBoxLayout(this);
    auto* label =
        new QLabel(QStringLiteral("VarnelIRC Zuriziziz\nVersion %1").arg(QStringLiteral(ZZ_VERSION_TEXT)), this);
    label->setTextFormat(Qt::PlainText);
    top->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    top->addWidget(buttons);
}
