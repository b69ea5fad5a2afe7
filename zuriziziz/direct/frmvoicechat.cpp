#include "zuriziziz/direct/frmvoicechat.h"

#include "zuriziziz/core/codecs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

frmVoiceChat::frmVoiceChat(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmVoiceChat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Voice Chat"));
    auto* layout = new QVBoxLayout(this);
    lblCaller = new QLabel(this);
    lblCaller->setObjectName(QStringLiteral("lblCaller"));
    lblCaller->setTextFormat(Qt::PlainText);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(lblCaller);
    layout->addWidget(close);
}

void frmVoiceChat::AcceptRequest(const QString& Nickname, const QString& IPAddress, const QString& Port) {
    nickname_ = Nickname;
    address_ = IPAddress;
    port_ = Port;
    const QString who = DecodeIrcxName(NarrowChars(Nickname));
    lblCaller->setText(who + QStringLiteral(" is calling you."));
    setWindowTitle(QStringLiteral("Voice Chat - ") + who);
}
