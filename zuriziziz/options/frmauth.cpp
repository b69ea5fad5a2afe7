#include "zuriziziz/options/frmauth.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

frmAuth::frmAuth(QWidget* parent) : QDialog(parent) {
    zz::State().AuthCancelled = false;
    setObjectName(QStringLiteral("frmAuth"));
    setWindowTitle(QStringLiteral("Password"));
    Label1 = new QLabel(QStringLiteral("Enter the password of your nickname:"), this);
    Label1->setWordWrap(true);
    // The server's own text is shown here.
    Label1->setTextFormat(Qt::PlainText);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    cmdOK->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmAuth::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmAuth::reject);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Label1);
    top->addWidget(txtPassword);
    top->addWidget(buttons);
}

void frmAuth::accept() {
    if (IRCChat* chat = zz::services::frmMain().IRCChat())
        chat->Send("PASS " + zz::EncodeForTarget(txtPassword->text(), QByteArrayView()));
    txtPassword->clear();
    QDialog::accept();
}

void frmAuth::reject() {
    zz::State().AuthCancelled = true;
    txtPassword->clear();
    QDialog::reject();
}

frmAuth* AuthForm() {
    static QPointer<frmAuth> w;
    if (!w) {
        w = new frmAuth;
        w->setAttribute(Qt::WA_DeleteOnClose);
    }
    return w;
}
