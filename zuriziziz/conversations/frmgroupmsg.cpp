#include "zuriziziz/conversations/frmgroupmsg.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

frmGroupMsg* GroupMsgForm() {
    static QPointer<frmGroupMsg> w;
    if (!w) w = new frmGroupMsg;
    return w;
}

frmGroupMsg::frmGroupMsg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGroupMsg"));
    setWindowTitle(QStringLiteral("Group Message"));
    setAttribute(Qt::WA_DeleteOnClose);
    State().GroupMsgOpen = true;
    lstRecipients = new QListWidget(this);
    txtMessage = new QLineEdit(this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&Send"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmGroupMsg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmGroupMsg::reject);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lstRecipients, 1);
    top->addWidget(txtMessage);
    top->addWidget(buttons);
}

frmGroupMsg::~frmGroupMsg() {
    State().GroupMsgOpen = false;
}

void frmGroupMsg::LoadList(const QStringList& TheList) {
    lstRecipients->clear();
    for (const QString& entry : TheList) {
        const QString nick = entry.section(u':', 0, 0);
        auto* item = new QListWidgetItem(DecodePrefixedName(NarrowChars(nick)), lstRecipients);
        item->setData(Qt::UserRole, nick);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void frmGroupMsg::accept() {
    IRCChat* chat = services::frmMain().IRCChat();
    const QString text = txtMessage->text();
    if (chat && !text.isEmpty()) {
        for (int i = 0; i < lstRecipients->count(); ++i) {
            const QListWidgetItem* item = lstRecipients->item(i);
            if (item->checkState() != Qt::Checked) continue;
            const QByteArray nick = NarrowChars(item->data(Qt::UserRole).toString());
            chat->Send("PRIVMSG " + nick + " :" + EncodeForTarget(text, nick));
        }
    }
    QDialog::accept();
}
