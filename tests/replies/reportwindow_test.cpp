// The report window and the message of the day: shown at sign-on only with Settings/ShowMOTD, always
// when the user asks, each kind with its own remembered size, and the check box stored only by OK.
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmmotd.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>

#include <cmath>

using namespace zztest;
using zz::State;

namespace {

// Plays a message of the day by emitting the chat engine's signals directly, so no server takes
// part, then reads back the report window's text, size, check box and stored settings. A test
// calls startOffline first, because the settings must be written before the program starts and
// ShowReplies must be on before a message arrives. motd then sends a start, the lines and an end
// through the main window's handlers. The main window's SignOnMotdPending flag separates a message
// that belongs to sign-on from one the user asked for.
class ReportWindowTest : public ReplyTest {
protected:
    void startOffline(SettingsList extra = {}) {
        SettingsList s = {{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("General/Port"), QStringLiteral("1")},
                          {QStringLiteral("Settings/Status"), QStringLiteral("D")}};
        s << extra;
        writeSettings(s);
        ASSERT_TRUE(start());
        // With this flag off a message does not even load the window, as
        // RepliesNotToBeShownLeaveTheWindowAlone checks, so tests that expect text need it on.
        State().ShowReplies = true;
    }
    // The server's message of the day as the engine reports it.
    void motd(const QList<QByteArray>& lines) {
        IRCChat* chat = main->IRCChat();
        QByteArray server = "irc.fake.test", comment = "- irc.fake.test Message of the Day -";
        emit chat->MOTDStart(server, comment);
        // Each line is copied, so the caller's list stays as it was whatever a handler does with
        // its argument.
        for (QByteArray line : lines)
            emit chat->MOTDItem(line);
        emit chat->MOTDEnd();
    }
    // Empty parts are dropped, so a line break at the end does not count as a line. A test that
    // cares about blank lines reads TextPlain itself.
    static QStringList shownLines() { return ReportForm()->IRCHistory->TextPlain().split(u'\n', Qt::SkipEmptyParts); }
    // An inch has 1440 twips: at 96 dpi one pixel is 15 twips and 100 pixels are 1500. Sizes are
    // whole pixels, which is why the tests compare with a tolerance.
    static int twips(int pixels) { return int(std::lround(pixels * 1440.0 / ReportForm()->logicalDpiY())); }
};

TEST_F(ReportWindowTest, SignOnMessageOnlyWithShowMotd) {
    startOffline({{QStringLiteral("Settings/ShowMOTD"), QStringLiteral("0")}});
    main->SignOnMotdPending = true;
    motd({"- Welcome", "- Be nice"});
    ASSERT_TRUE(ReportFormLoaded()) << "the window is loaded even when not shown";
    EXPECT_TRUE(ReportForm()->isHidden());
    EXPECT_TRUE(shownLines().isEmpty());
    // One message uses the flag up, shown or not. Left set, it would make a later message count as
    // the sign-on one.
    EXPECT_FALSE(main->SignOnMotdPending);

    // The user's command always shows it in full.
    choose(QStringLiteral("MOTD"));
    // Choosing the command must not mark the message as a sign-on one, or ShowMOTD 0 would hide it
    // as well.
    EXPECT_FALSE(main->SignOnMotdPending);
    motd({"- Welcome", "- Be nice"});
    EXPECT_FALSE(ReportForm()->isHidden());
    EXPECT_EQ(shownLines(), (QStringList{"Welcome", "Be nice"}));
    EXPECT_FALSE(ReportForm()->chkShow->isChecked());
    EXPECT_FALSE(ReportForm()->chkShow->isHidden());
}

TEST_F(ReportWindowTest, SignOnMessageShownAtItsTopInItsOwnSize) {
    startOffline({{QStringLiteral("Settings/ShowMOTD"), QStringLiteral("1")},
                  {QStringLiteral("Settings/MOTDWidth"), QStringLiteral("6000")},
                  {QStringLiteral("Settings/MOTDHeight"), QStringLiteral("4500")}});
    main->SignOnMotdPending = true;
    // Far more lines than a window 4500 twips high can hold, so a scroll bar at 0 really means the
    // top and not a text that fits.
    QList<QByteArray> lines;
    for (int i = 0; i < 200; ++i)
        lines << "- line " + QByteArray::number(i);
    motd(lines);
    frmMOTD* report = ReportForm();
    EXPECT_FALSE(report->isHidden());
    EXPECT_EQ(report->windowTitle(), QStringLiteral("Message of the Day"));
    EXPECT_EQ(report->SaveCap, QStringLiteral("MOTD"));
    EXPECT_TRUE(report->chkShow->isChecked());
    EXPECT_NEAR(twips(report->width()), 6000, 20);
    EXPECT_NEAR(twips(report->height()), 4500, 20);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(report->x(), (screen.width() - report->width()) / 2, 2);
    EXPECT_NEAR(report->y(), (screen.height() - report->height()) / 2, 2);
    EXPECT_EQ(report->IRCHistory->View()->verticalScrollBar()->value(), 0) << "shown at its top";
}

TEST_F(ReportWindowTest, MessageLinesLoseTheirDash) {
    startOffline();
    motd({"- ", "-", "- text", "x", "", "ab"});
    // The first two characters go whatever they are, so "ab" leaves nothing, and an empty result
    // shows as one blank. A line of one character, "-" or "x", stays whole.
    EXPECT_EQ(ReportForm()->IRCHistory->TextPlain(), QStringLiteral(" \n-\ntext\nx\n \n "));
}

TEST_F(ReportWindowTest, RepliesNotToBeShownLeaveTheWindowAlone) {
    startOffline();
    State().ShowReplies = false;
    motd({"- hidden"});
    // Asks ReportFormLoaded because ReportForm() itself loads the window when there is none.
    EXPECT_FALSE(ReportFormLoaded());
}

TEST_F(ReportWindowTest, EachKindKeepsItsSizeAndOkStoresTheBox) {
    startOffline({{QStringLiteral("Settings/MOTDWidth"), QStringLiteral("900")},
                  {QStringLiteral("Settings/LUSERWidth"), QStringLiteral("5000")},
                  {QStringLiteral("Settings/ShowMOTD"), QStringLiteral("0")}});
    frmMOTD* report = ReportForm();
    report->LoadStat(QStringLiteral("MOTD"));
    EXPECT_NEAR(twips(report->width()), 2500, 20) << "a stored width of 900 opens 2500 wide";
    report->resize(report->width() + 30, report->height());
    report->close();
    // Closing leaves the deletion pending; it is carried out here so that the next ReportForm()
    // builds a new window, which reads the settings again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(ReportFormLoaded()) << "closing unloads it";
    const int storedMotd = zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("MOTDWidth"), QString()).toInt();
    // 30 more pixels are 450 twips at 96 dpi, so about 2950 is stored: the size in use, not the
    // 900 read at the start.
    EXPECT_NEAR(storedMotd, 2500 + 450, 25);

    report = ReportForm();
    report->LoadStat(QStringLiteral("LUSER"));
    EXPECT_NEAR(twips(report->width()), 5000, 20);
    // OK in the Local Users window stores the box as it stands: unchanged.
    report->CmdOk->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("ShowMOTD"), QString()), QStringLiteral("0"));
    // Closing the LUSER window must not write its 5000 over the width of the other kind.
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("MOTDWidth"), QString()).toInt(), storedMotd);

    // The close box keeps the stored value whatever the box shows; OK stores it.
    report = ReportForm();
    report->LoadStat(QStringLiteral("MOTD"));
    report->chkShow->setChecked(true);
    report->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("ShowMOTD"), QString()), QStringLiteral("0"));
    report = ReportForm();
    report->LoadStat(QStringLiteral("MOTD"));
    report->chkShow->setChecked(true);
    report->CmdOk->click();
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("ShowMOTD"), QString()), QStringLiteral("1"));
}

} // namespace
