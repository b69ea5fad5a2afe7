#include "zuriziziz/serverviews/frmstatus.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace zz;

namespace {
QPointer<frmStatus>& statusSlot() {
    static QPointer<frmStatus> w;
    return w;
}
} // namespace

frmStatus* StatusForm() {
    if (!statusSlot()) statusSlot() = new frmStatus;
    return statusSlot();
}

void UnloadStatusForm() {
    if (statusSlot()) {
        statusSlot()->hide();
        statusSlot()->deleteLater();
        statusSlot() = nullptr;
    }
}

frmStatus::frmStatus(QWidget* parent) : QWidget(parent), view_(new ::IRCHistory(this)) {
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Status"));
    fonts_.view = view_;
    view_->SafeStartURL();
    inputLine = new QLineEdit(this);
    inputLine->setObjectName(QStringLiteral("IRCSender"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(view_, 1);
    lay->addWidget(inputLine);
    resize(498, 385);
    connect(inputLine, &QLineEdit::returnPressed, this, [this] {
        const QString typed = inputLine->text();
        inputLine->clear();
        Submit(typed);
    });
    services::SetStatusWindow(this);
}

frmStatus::~frmStatus() = default;

void frmStatus::Text(const QString& Message) {
    lastLine_ = Message;
    lines_.append(Message);
    view_->Text(Message);
}

void frmStatus::SafeKill() {
    view_->SafeKill();
}

void frmStatus::CloseLog() {
    view_->CloseLog();
}

void frmStatus::Fonts::LargeFont() {
    if (view) view->LargeFont();
}
void frmStatus::Fonts::NormalFont() {
    if (view) view->NormalFont();
}
void frmStatus::Fonts::SmallFont() {
    if (view) view->SmallFont();
}

void frmStatus::UpdateColor() {}

void frmStatus::Submit(const QString& Typed) {
    IRCChat* chat = services::frmMain().IRCChat();
    if (!chat || Typed.isEmpty()) return;
    if (Typed.startsWith(u'/')) {
        const QString line = Typed.mid(1);
        if (NextToken(line, 1).compare(QStringLiteral("JOIN"), Qt::CaseInsensitive) == 0)
            SendJoinChecked(EncodeCommandLine(QString(QStringLiteral("JOIN ") + NextToken(line, 2, true))), this);
        else
            SendRawCommand(EncodeCommandLine(line));
        return;
    }
    if (State().ServerPromptActive) chat->Send("AB " + EncodeForTarget(Typed, QByteArrayView()), false, true);
}

void frmStatus::closeEvent(QCloseEvent* event) {
    if (State().ExitingFlag) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}
