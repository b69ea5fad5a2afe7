/*
 * Asks for a channel's recent history with a CHATBACK line, either with the server's default
 * extent or with a number of minutes and lines. The date and time fields are combined into one
 * local moment, whose age is worked out by ageSeconds and rounded by Minutes. OK refuses a missing
 * date or a moment in the future, while a timer keeps a hint below the fields up to date. Channel
 * must be set before OK, as it goes into the line as it stands.
 */
#include "zuriziziz/channeladmin/frmchatback.h"

#include "pembrook/clockbox.h"
#include "pembrook/datebox.h"
#include "pembrook/pembrookvalue.h"
#include "pembrook/scrollbox.h"
#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/fields.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
QPointer<frmChatBack> g_chatBack;

// The server answers at most this much without complaint.
constexpr qint64 kLineLimit = 100;
// 1440 minutes are 24 hours. Like the line limit, this only brings up a hint in Timer1_Timer; OK
// sends larger values all the same.
constexpr qint64 kMinuteLimit = 1440;

const QString kFuture = QStringLiteral("The date / time entered is in the future.");
const QString kNoDate = QStringLiteral("You have not specified a date.");
} // namespace

// Creates the dialog on first use and again once the earlier one is unloaded, so each new instance
// starts from the constructor's values.
frmChatBack* frmChatBack::Instance() {
    if (!g_chatBack || g_chatBack->Unloaded()) g_chatBack = new frmChatBack;
    return g_chatBack;
}

frmChatBack* frmChatBack::Current() {
    return g_chatBack && !g_chatBack->Unloaded() ? g_chatBack.data() : nullptr;
}

frmChatBack::frmChatBack(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmChatBack"));
    setWindowTitle(QStringLiteral("Chat Back"));
    auto* box = new QVBoxLayout(this);
    auto label = [this, box](const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setWordWrap(true);
        box->addWidget(l);
        return l;
    };
    label("Chat back allows you to view the recent channel history.");
    label("This can allows you to recap on a previous meeting or conversation you have missed.");
    auto* grid = new QGridLayout;
    Label3 = new QLabel(QStringLiteral("How far back would you like to go?"), this);
    grid->addWidget(Label3, 0, 0);
    auto* moment = new QHBoxLayout;
    txtDate = zz::PlaceDateBox(this, QStringLiteral("txtDate"));
    txtTime = zz::PlaceClockBox(this, QStringLiteral("txtTime"));
    moment->addWidget(txtDate);
    moment->addWidget(txtTime);
    moment->addStretch();
    grid->addLayout(moment, 0, 1);
    lblLimit = new QLabel(QStringLiteral("Number of lines to return:"), this);
    txtLimit = zz::PlaceScrollBox(this, QStringLiteral("txtLimit"));
    grid->addWidget(lblLimit, 1, 0);
    grid->addWidget(txtLimit, 1, 1, Qt::AlignLeft);
    box->addLayout(grid);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    box->addWidget(lblInfo);
    chkDefault = new QCheckBox(QStringLiteral("Server Default"), this);
    chkDefault->setObjectName(QStringLiteral("chkDefault"));
    box->addWidget(chkDefault);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CmdAccept = new QPushButton(QStringLiteral("&OK"), this);
    // Push buttons in a dialog are auto-default unless told otherwise; with both turned off, Enter
    // in a field does not press one of them.
    CmdAccept->setAutoDefault(false);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setAutoDefault(false);
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    box->addLayout(buttons);
    connect(CmdAccept, &QPushButton::clicked, this, &frmChatBack::CmdAccept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked signal comes from the user and not from setChecked, which is why the constructor
    // calls applyDefault itself after ticking the box.
    connect(chkDefault, &QCheckBox::clicked, this, &frmChatBack::applyDefault);
    Timer1 = new QTimer(this);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &frmChatBack::Timer1_Timer);

    // Loading: an hour back, 20 lines, the server's default chosen.
    QPalette pal = chkDefault->palette();
    pal.setColor(QPalette::Window, zz::ToQColor(zz::State().SkinColor));
    chkDefault->setPalette(pal);
    // Date and time both come from this one value, so just after midnight the date is yesterday's:
    // at 00:30 the fields show 23:30 of the day before.
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    txtDate->setText(pembrook::dateTimeValue(hourAgo.date()));
    // 30 December 1899 is day zero of this date numbering, so the value holds only the time of
    // day. Seconds are dropped.
    txtTime->SetTime(pembrook::dateTimeValue(QDate(1899, 12, 30), QTime(hourAgo.time().hour(), hourAgo.time().minute())));
    txtLimit->setText(20);
    chkDefault->setChecked(true);
    applyDefault();
    Timer1->start();
}

void frmChatBack::applyDefault() {
    const bool own = !chkDefault->isChecked();
    Label3->setEnabled(own);
    txtDate->setEnabled(own);
    txtTime->setEnabled(own);
    lblLimit->setEnabled(own);
    txtLimit->setEnabled(own);
}

// Seconds from the chosen moment to now, negative for the future. No readable date gives no
// result, while an unreadable time counts as midnight.
std::optional<qint64> frmChatBack::ageSeconds(const QDateTime& now) const {
    double day = 0, time = 0;
    if (!pembrook::valueDays(txtDate->Text(), &day, true)) return std::nullopt;
    if (!pembrook::valueDays(txtTime->Text(), &time)) time = 0;
    // The whole part comes from the date and the fraction from the time, so stray parts of either
    // are ignored: day 45000 and time 0.75 give 45000.75, 18:00 on that day.
    const QDateTime wall = pembrook::dateTimeFromDays(std::floor(day) + (time - std::floor(time)));
    const QDateTime moment(wall.date(), wall.time(), Qt::LocalTime);
    return moment.secsTo(now);
}

std::optional<qint64> frmChatBack::Minutes(const QDateTime& now) const {
    const std::optional<qint64> age = ageSeconds(now);
    if (!age) return std::nullopt;
    // Halves go to the even number: 90 seconds (1.5) and 150 seconds (2.5) both give 2 minutes.
    return qint64(pembrook::roundHalfEven(double(*age) / 60.0));
}

qint64 frmChatBack::lines() const {
    return qint64(std::llround(txtLimit->Text().toDouble()));
}

void frmChatBack::CmdAccept_Click() {
    IRCChat* chat = zz::services::frmMain().IRCChat();
    if (chkDefault->isChecked()) {
        if (chat) chat->Send("CHATBACK " + Channel);
        accept();
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The test uses seconds because minutes would hide a small lead: 20 seconds ahead rounds to 0
    // minutes.
    const std::optional<qint64> age = ageSeconds(now);
    // Without a day there is no moment to count from.
    if (!age || *age < 0) {
        platform::MsgBox(age ? kFuture : kNoDate, platform::MbCritical, QString(), this);
        return;
    }
    // Minutes can be dereferenced because the age was found above for the same now. A moment 90
    // minutes ago with 20 lines sends "90 20" after the channel.
    if (chat)
        chat->Send("CHATBACK " + Channel + ' ' + QByteArray::number(*Minutes(now)) + ' ' + QByteArray::number(lines()));
    accept();
}

// Runs every two seconds and reads the fields afresh, so the hint can lag behind an edit by that
// long. With the server default ticked the message stays empty and clears an older hint.
void frmChatBack::Timer1_Timer() {
    QString message;
    if (!chkDefault->isChecked()) {
        const std::optional<qint64> minutes = Minutes();
        const bool manyLines = lines() > kLineLimit;
        // The order matters: a missing date must be caught before the value is read, and the case
        // where both limits are passed must come before the single ones. Exactly 100 lines or 1440
        // minutes give no hint.
        if (!minutes)
            message = kNoDate;
        else if (*minutes < 0)
            message = kFuture;
        else if (*minutes > kMinuteLimit && manyLines)
            message = QStringLiteral("The server may not allow you to do this.");
        else if (manyLines)
            message = QStringLiteral("The server may not allow you to return this many lines.");
        else if (*minutes > kMinuteLimit)
            message = QStringLiteral("The server may not allow you to go this far back.");
    }
    if (lblInfo->text() != message) lblInfo->setText(message);
}
