// The channel history request with a main window on the scripted server: the fields it opens with,
// the server's default, a moment two hours back with 50 lines, the rounding of the minutes, the
// warning line, and the refusals of a moment ahead and of a missing date.
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "pembrook/clockbox.h"
#include "pembrook/datebox.h"
#include "pembrook/pembrookvalue.h"
#include "pembrook/scrollbox.h"
#include "zuriziziz/channeladmin/frmchatback.h"
#include "zuriziziz/core/ircchat.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

using namespace zztest;

namespace {

class ChatBackTest : public ReplyTest {
protected:
    static frmChatBack* dialog() {
        frmChatBack* d = frmChatBack::Instance();
        d->Channel = "#room";
        return d;
    }
    // Sets the moment (whole minutes, as the fields hold it) and the line count, the default cleared.
    static void setMoment(frmChatBack* d, const QDateTime& moment, int lines) {
        // The click toggles, so the default must still be ticked, as it is when the dialog opens;
        // a second call would tick it again.
        d->chkDefault->click();
        d->txtDate->setText(pembrook::dateTimeValue(moment.date()));
        d->txtTime->SetTime(pembrook::dateTimeValue(QDate(1899, 12, 30), QTime(moment.time().hour(), moment.time().minute())));
        d->txtLimit->setText(lines);
    }
    // Accepts the dialog and returns the CHATBACK lines the server received from then on; an empty
    // list means that none was sent. The mark is taken first so that earlier traffic does not
    // count.
    QList<QByteArray> press(frmChatBack* d) {
        const qsizetype mark = server.received(0).size();
        d->CmdAccept_Click();
        settle();
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(0).mid(mark))
            if (l.startsWith("CHATBACK")) out << l;
        return out;
    }
    // Drops the seconds, as the fields do, so that moments can be compared: 14:05:47 becomes
    // 14:05:00.
    static QDateTime wholeMinute(const QDateTime& t) {
        return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
    }
};

TEST_F(ChatBackTest, ItOpensAnHourBackWithTheServersDefaultChosen) {
    signOn();
    // The dialog reads the clock between this reading and the next. Should the minute turn in that
    // time, only one of the two matches, so either is accepted.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
    frmChatBack* d = dialog();
    const QDateTime after = QDateTime::currentDateTime().addSecs(-3600);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Chat Back"));
    EXPECT_TRUE(d->chkDefault->isChecked());
    EXPECT_FALSE(d->txtDate->Enabled());
    EXPECT_FALSE(d->txtTime->Enabled());
    EXPECT_FALSE(d->txtLimit->Enabled());
    EXPECT_EQ(d->txtLimit->Text().toDouble(), 20);
    EXPECT_EQ(d->Timer1->interval(), 2000);
    EXPECT_TRUE(d->Timer1->isActive());
    double day = 0, time = 0;
    ASSERT_TRUE(pembrook::valueDays(d->txtDate->Text(), &day));
    ASSERT_TRUE(pembrook::valueDays(d->txtTime->Text(), &time));
    const QDateTime shown = pembrook::dateTimeFromDays(day + time);
    EXPECT_TRUE(shown == wholeMinute(before) || shown == wholeMinute(after)) << shown.toString().toStdString();
    d->chkDefault->click();
    EXPECT_TRUE(d->txtDate->Enabled());
    EXPECT_TRUE(d->txtLimit->Enabled());
    // Ticked again, the default keeps minutes and line count out of the request.
    d->chkDefault->click();
    EXPECT_EQ(press(d), QList<QByteArray>{"CHATBACK #room"});
    EXPECT_EQ(frmChatBack::Current(), nullptr) << "closed after sending";
}

TEST_F(ChatBackTest, TwoHoursBackWithFiftyLinesAsksForThoseMinutesAndLines) {
    signOn();
    frmChatBack* d = dialog();
    const QDateTime moment = wholeMinute(QDateTime::currentDateTime().addSecs(-7200));
    setMoment(d, moment, 50);
    // The clock runs on while the request is sent, so a count from low (before) to high (after) is
    // accepted. Adding 30 before the division rounds halves up, which keeps high from falling
    // below the even rounding: at 7230 seconds Minutes() gives 120 and high is 121.
    const qint64 low = *d->Minutes();
    const QList<QByteArray> sent = press(d);
    const qint64 high = (moment.secsTo(QDateTime::currentDateTime()) + 30) / 60;
    ASSERT_EQ(sent.size(), 1);
    bool matched = false;
    for (qint64 m = low; m <= high; ++m)
        matched = matched || sent[0] == "CHATBACK #room " + QByteArray::number(m) + " 50";
    EXPECT_TRUE(matched) << sent[0].toStdString();
    // Without its seconds the moment starts out 7200 to 7259 seconds back, which is 120 or 121
    // minutes; one more is allowed for the time that sending takes.
    EXPECT_GE(low, 120);
    EXPECT_LE(high, 122);
}

TEST_F(ChatBackTest, MinutesRoundHalvesToTheEvenNeighbour) {
    signOn();
    frmChatBack* d = dialog();
    const QDateTime moment(QDate(2026, 3, 4), QTime(12, 0));
    setMoment(d, moment, 20);
    // The time passed in replaces the current one, so the results do not depend on the clock. 90
    // seconds are 1.5 minutes and go up to 2, 150 are 2.5 and go down to 2; a moment ahead counts
    // negative.
    for (const auto& [seconds, minutes] : {std::pair{90, 2}, {30, 0}, {150, 2}, {210, 4}, {-20, 0}, {-90, -2}})
        EXPECT_EQ(d->Minutes(moment.addSecs(seconds)), minutes) << seconds;
    d->reject();
}

TEST_F(ChatBackTest, TheWarningLineSaysWhatTheServerMayRefuse) {
    signOn();
    const QDateTime now = QDateTime::currentDateTime();
    // The cases lie on both sides of the limits: 100 lines pass and 101 do not, 60 minutes pass
    // and 1500 (25 hours) do not. Exceeding both gives the general text, and -10 puts the moment
    // ten minutes ahead.
    struct Case {
        qint64 minutesBack;
        int lines;
        const char* warning;
    } cases[] = {
        {1500, 101, "The server may not allow you to do this."},
        {60, 101, "The server may not allow you to return this many lines."},
        {1500, 100, "The server may not allow you to go this far back."},
        {60, 100, ""},
        {-10, 5, "The date / time entered is in the future."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        frmChatBack* d = dialog();
        setMoment(d, now.addSecs(-c.minutesBack * 60), c.lines);
        // Called directly to avoid waiting out the timer's 2000 ms.
        d->Timer1_Timer();
        EXPECT_EQ(d->lblInfo->text(), QString::fromLatin1(c.warning));
        d->chkDefault->click();
        d->Timer1_Timer();
        EXPECT_TRUE(d->lblInfo->text().isEmpty()) << "the server's default needs no warning";
        d->reject();
    }
}

TEST_F(ChatBackTest, AMomentAheadOrNoDateIsRefused) {
    signOn();
    frmChatBack* d = dialog();
    // Dropping the seconds costs less than a minute, so the moment stays at least nine minutes
    // ahead.
    setMoment(d, QDateTime::currentDateTime().addSecs(600), 20);
    answerer.clear();
    EXPECT_TRUE(press(d).isEmpty());
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("The date / time entered is in the future."));
    EXPECT_EQ(answerer.boxes()[0].icon(), int(platform::MbCritical));
    EXPECT_EQ(frmChatBack::Current(), d) << "still open";

    // An emptied date asks for nothing rather than for the minutes since the first day of the calendar.
    d->txtDate->setText(QVariant());
    d->Timer1_Timer();
    EXPECT_EQ(d->lblInfo->text(), QStringLiteral("You have not specified a date."));
    // Forgets the first refusal, so that the one box expected below comes from this press.
    answerer.clear();
    EXPECT_TRUE(press(d).isEmpty());
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("You have not specified a date."));
    d->reject();
}

} // namespace
