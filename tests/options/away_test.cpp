// The away message dialog: the countdown that closes it unchanged, a change that stops it, and the
// ways of closing that store the text or not.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmaway.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace zztest;

namespace {

// Checks the away dialog by calling its timer handler directly, so a countdown of seven seconds
// runs at once; one test waits for a real tick. Each way of closing is then judged by the dialog's
// result, its visibility or what stored() reads back.
class AwayTest : public MainWindowTest {
protected:
    QString stored() {
        // Pending writes are flushed before the read. The "<absent>" default tells a key that was
        // not written from one stored empty.
        flushSettings();
        return zz::ReadSetting(QStringLiteral("General"), QStringLiteral("AwayMessage"), QStringLiteral("<absent>"));
    }
};

TEST_F(AwayTest, CountsDownFromSevenAndClosesAtTheSeventhTickUnchanged) {
    frmAway d;
    d.show();
    EXPECT_EQ(d.txtAway->text(), QStringLiteral("Be right back!"));
    EXPECT_EQ(d.cmdClose->text(), QStringLiteral("(Closing in 7sec)"));
    EXPECT_EQ(d.Timer1->interval(), 1000);
    EXPECT_TRUE(d.Timer1->isActive());
    // Tick 1 shows 6 and tick 6 shows 1; the seventh closes the dialog.
    for (int tick = 1; tick <= 6; ++tick) {
        d.Timer1_Timer();
        EXPECT_EQ(d.cmdClose->text(), QStringLiteral("(Closing in %1sec)").arg(7 - tick));
        EXPECT_TRUE(d.isVisible());
    }
    d.Timer1_Timer();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_FALSE(d.Timer1->isActive());
    EXPECT_EQ(stored(), QStringLiteral("<absent>"));
}

TEST_F(AwayTest, ARealSecondTakesTheCountdownOneStep) {
    frmAway d;
    d.show();
    EXPECT_TRUE(waitFor([&] { return d.cmdClose->text() == QStringLiteral("(Closing in 6sec)"); }, 2500));
}

TEST_F(AwayTest, AKeyStopsTheCountdownAndEnterStores) {
    writeSettings({{QStringLiteral("General/AwayMessage"), QStringLiteral("At lunch")}});
    frmAway d;
    d.show();
    EXPECT_EQ(d.txtAway->text(), QStringLiteral("At lunch"));
    d.Timer1_Timer();
    // End moves the caret behind the text without changing it, so the exclamation mark is
    // appended.
    QTest::keyClick(d.txtAway, Qt::Key_End);
    QTest::keyClick(d.txtAway, Qt::Key_Exclam);
    EXPECT_EQ(d.Countdown(), -1);
    d.Timer1_Timer();
    EXPECT_EQ(d.cmdClose->text(), QStringLiteral("&OK"));
    EXPECT_FALSE(d.Timer1->isActive());
    // Ten ticks are more than a whole countdown, so one still running would have closed the
    // dialog.
    for (int i = 0; i < 10; ++i)
        d.Timer1_Timer();
    EXPECT_TRUE(d.isVisible()) << "no countdown once the text changed";
    QTest::keyClick(d.txtAway, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(stored(), QStringLiteral("At lunch!"));
}

TEST_F(AwayTest, EnterDuringTheCountdownStoresTheShownText) {
    frmAway d;
    d.show();
    d.Timer1_Timer();
    // This is the keypad's Enter; the test above uses Return.
    QTest::keyClick(d.txtAway, Qt::Key_Enter);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(stored(), QStringLiteral("Be right back!"));
}

TEST_F(AwayTest, ClearedTextIsStoredEmptyAndTheCloseBoxStoresNothing) {
    {
        frmAway d;
        d.show();
        d.txtAway->clear();
        d.cmdClose->click();
        EXPECT_EQ(stored(), QString());
    }
    // The empty text stored by the first dialog is wiped, or the last check would find it.
    writeSettings({});
    frmAway d;
    d.show();
    d.txtAway->setText(QStringLiteral("not this"));
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(stored(), QStringLiteral("<absent>"));
}

} // namespace
