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

namespace {
QPointer<frmGroupMsg>& groupSlot() {
    static QPointer<frmGroupMsg> w;
    return w;
}
// A recipient row's memo result, shown after its name.
constexpr int ResultRole = Qt::UserRole + 1;
void markRow(QListWidgetItem* item, const QString& result) {
    item->setData(ResultRole, result);
    item->setText(item->text().section(QStringLiteral(" ("), 0, 0) + QStringLiteral(" (") + result + u')');
}
} // namespace

frmGroupMsg* GroupMsgForm() {
    if (!groupSlot()) groupSlot() = new frmGroupMsg;
    return groupSlot();
}

frmGroupMsg* GroupMsgFormIfLoaded() {
    return groupSlot();
}

void frmGroupMsg::Failed() {
    if (lstRecipients->count() > 0) markRow(lstRecipients->item(0), QStringLiteral("failed"));
}

void frmGroupMsg::MemoStatus(const QString& Nickname, bool Sent) {
    for (int i = 0; i < lstRecipients->count(); ++i) {
        QListWidgetItem* item = lstRecipients->item(i);
        const QString key = item->data(Qt::UserRole).toString();
        const bool match = key.compare(Nickname, Qt::CaseInsensitive) == 0 ||
                           (State().ServerLevel == 1 && key.mid(1).compare(Nickname, Qt::CaseInsensitive) == 0);
        if (match) {
            markRow(item, Sent ? QStringLiteral("sent") : QStringLiteral("failed"));
            return;
        }
    }
}

void frmGroupMsg::MemoDown() {
    for (int i = 0; i < lstRecipients->count(); ++i)
        if (lstRecipients->item(i)->data(ResultRole).toString() == QLatin1String("waiting"))
            markRow(lstRecipients->item(i), QStringLiteral("failed"));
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
