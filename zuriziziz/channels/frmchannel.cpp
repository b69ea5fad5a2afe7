#include "zuriziziz/channels/frmchannel.h"

#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/pumpguard.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

using namespace zz;

frmChannel::frmChannel(QWidget* parent)
    : QWidget(parent), view_(new ::IRCHistory(this)), members_(new ::IRCMembers(this)), input_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("frmChannel"));
    setAttribute(Qt::WA_DeleteOnClose);
    fonts_.view = view_;
    view_->SafeStartURL();
    input_->setObjectName(QStringLiteral("IRCSender"));
    auto* split = new QSplitter(this);
    split->addWidget(view_);
    split->addWidget(members_);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(split, 1);
    lay->addWidget(input_);
    resize(560, 400);
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        const QString typed = input_->text();
        input_->clear();
        Say(typed);
    });
}

frmChannel::~frmChannel() {
    // The unload step: leave a joined channel and give the slot back.
    const int n = FindWindowIndex(MyName);
    if (n > 0) {
        if (IsActive) {
            if (IRCChat* chat = services::frmMain().IRCChat()) chat->Send("PART " + MyName);
        }
        ChannelSlot& s = State().ChannelSlots[n];
        s = ChannelSlot();
        return;
    }
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        ChannelSlot& s = State().ChannelSlots[i];
        if (!MyName.isEmpty() && s.ChannelName.compare(MyName, Qt::CaseInsensitive) == 0) s = ChannelSlot();
    }
}

void frmChannel::SafeKill() {
    view_->SafeKill();
}

void frmChannel::CloseLog() {
    view_->CloseLog();
}

void frmChannel::Fonts::LargeFont() {
    if (view) view->LargeFont();
}
void frmChannel::Fonts::NormalFont() {
    if (view) view->NormalFont();
}
void frmChannel::Fonts::SmallFont() {
    if (view) view->SmallFont();
}

zz::services::FontSizable* frmChannel::IRCMembers() {
    return members_;
}

void frmChannel::Text(const QString& Message) {
    PumpGuard guard(this);
    lines_.append(Message);
    view_->Text(Message);
    if (!isActiveWindow()) newMsg_ = true;
}

void frmChannel::Say(const QString& Typed) {
    // Sending may pump while the socket is full.
    PumpGuard guard(this);
    IRCChat* chat = services::frmMain().IRCChat();
    if (!chat || Typed.isEmpty() || !IsActive) return;
    const QByteArray text = EncodeForTarget(Typed, MyName);
    chat->Send("PRIVMSG " + MyName + " :" + text);
    Text(QStringLiteral("<") + DecodePrefixedName(chat->MyNickname()) + QStringLiteral("> ") + Typed);
}

void frmChannel::closeEvent(QCloseEvent* event) {
    event->accept();
}
