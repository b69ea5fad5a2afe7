#include "zuriziziz/conversations/frmcontacts.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

using namespace zz;

frmContacts::frmContacts(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmContacts"));
    setWindowTitle(QStringLiteral("Send Contacts"));
    lstContacts = new QListWidget(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmContacts::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmContacts::reject);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lstContacts, 1);
    top->addWidget(buttons);
}

void frmContacts::LoadList(const QStringList& TheList) {
    lstContacts->clear();
    for (const QString& entry : TheList) {
        const QString nick = entry.section(u':', 0, 0);
        auto* item = new QListWidgetItem(DecodePrefixedName(NarrowChars(nick)), lstContacts);
        item->setData(Qt::UserRole, nick);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void frmContacts::accept() {
    QStringList keys;
    for (int i = 0; i < lstContacts->count(); ++i)
        if (lstContacts->item(i)->checkState() == Qt::Checked)
            keys << lstContacts->item(i)->data(Qt::UserRole).toString();
    IRCChat* chat = services::frmMain().IRCChat();
    if (chat && !keys.isEmpty() && !MyIdent.isEmpty())
        chat->Send("PRIVMSG " + NarrowChars(MyIdent) + " :\x01" + "CONTACTS " + NarrowChars(keys.join(u',')) + '\x01');
    QDialog::accept();
}
