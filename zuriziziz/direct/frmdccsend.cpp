#include "zuriziziz/direct/frmdccsend.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

frmDCCSend::frmDCCSend(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmDCCSend"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("File Transfer"));
    auto* layout = new QVBoxLayout(this);
    lblFilename = new QLabel(this);
    lblFilename->setObjectName(QStringLiteral("lblFilename"));
    lblFilename->setTextFormat(Qt::PlainText);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(lblFilename);
    layout->addWidget(lblStatus);
    layout->addWidget(cancel);
}

QString frmDCCSend::FileCaption() const {
    return lblFilename->text();
}

void frmDCCSend::GetFile(const QString& Nickname, const QString& Filename, const QString& IPAddress, int Port,
                         qint64 Size) {
    tranMode_ = false;
    nickname_ = Nickname;
    address_ = IPAddress;
    remotePort_ = Port;
    size_ = Size;
    // Only the name is shown: a folder part from the peer means nothing here.
    lblFilename->setText(DecodeForTarget(NarrowChars(FileNameFromPath(Filename)), QByteArrayView()));
    const QString who = DecodeIrcxName(NarrowChars(Nickname));
    lblStatus->setText(Size > 0 ? who + QStringLiteral(" offers a file of %1 bytes.").arg(QLocale().toString(Size))
                                : who + QStringLiteral(" offers a file."));
    setWindowTitle(QStringLiteral("File Transfer - ") + who);
}

bool frmDCCSend::SendRequest(const QString& Nickname, const QString& Filename) {
    // Without a direct-connection listener no offer can be made.
    tranMode_ = true;
    nickname_ = Nickname;
    lblFilename->setText(FileNameFromPath(Filename));
    return false;
}

void frmDCCSend::ResumeAccepted(const QString& Message) {
    position_ = NextToken(Message, 3).toLongLong();
}

void frmDCCSend::Accept(const QString& Message) {
    position_ = NextToken(Message, 3).toLongLong();
    if (frmMain* main = MainForm(); main && main->IRCChat())
        main->IRCChat()->Send("PRIVMSG " + NarrowChars(nickname_) + " :\x01" "DCC ACCEPT " + NarrowChars(Message) +
                              "\x01");
}

void frmDCCSend::closeEvent(QCloseEvent* event) {
    // The contact's slot is free again.
    if (SlotID != -1)
        if (frmMain* main = MainForm(); main && main->BuddyList) main->BuddyList->KillDCCSlot(nickname_, SlotID);
    SlotID = -1;
    QWidget::closeEvent(event);
}
