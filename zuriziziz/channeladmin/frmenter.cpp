#include "zuriziziz/channeladmin/frmenter.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using namespace zz;

frmEnter::frmEnter(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmEnter"));
    setWindowTitle(QStringLiteral("Enter Channel"));
    txtChannel = new QLineEdit(this);
    txtChannel->setObjectName(QStringLiteral("txtChannel"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblChannel = new QLabel(QStringLiteral("Channel:"), this);
    lblPassword = new QLabel(QStringLiteral("Password:"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmEnter::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmEnter::reject);
    auto* form = new QFormLayout(this);
    form->addRow(lblChannel, txtChannel);
    form->addRow(lblPassword, txtPassword);
    form->addRow(buttons);
}

void frmEnter::PasswordMode(const QByteArray& ChannelName) {
    setWindowTitle(QStringLiteral("Channel Password"));
    lblChannel->setText(QStringLiteral("Channel has an entrance password."));
    lblPassword->setText(QStringLiteral("Enter Password:"));
    txtChannel->setText(DecodePrefixedName(ChannelName));
    txtChannel->setEnabled(false);
    Channel = ChannelName;
}

void frmEnter::accept() {
    IRCChat* chat = services::frmMain().IRCChat();
    QByteArray channel = Channel;
    if (channel.isEmpty()) {
        const QString typed = txtChannel->text().trimmed();
        if (typed.isEmpty()) return;
        // A bare name is a channel of the usual kind.
        channel = EncodeIrcxName(typed.startsWith(u'#') || typed.startsWith(u'&') || typed.startsWith(u'%') ||
                                         typed.startsWith(u'+') || typed.startsWith(u'!')
                                     ? typed
                                     : u'#' + typed);
    }
    const QByteArray key = EncodeForTarget(txtPassword->text(), channel);
    txtPassword->clear();
    if (chat) {
        if (State().IdentifyMode)
            chat->Send("IDENTIFY " + channel + ' ' + key);
        else
            SendJoinChecked("JOIN " + channel + (key.isEmpty() ? QByteArray() : ' ' + key), this);
    }
    QDialog::accept();
}
