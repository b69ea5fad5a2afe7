/*
 * Checks that hiding a window empties its backing store and that showing it again brings back a
 * store of full size and a complete picture. The store's size stands for the memory held, and a
 * pixel grabbed from the screen shows whether the window was really painted. A hidden child must
 * not trigger the release.
 */
#include "platform/hiddenwindows.h"

#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What the window shows on the screen.
QColor shownColour(QWidget& w) {
    // Grabs from the screen because rendering the widget itself would paint it afresh and hide a
    // missing repaint.
    return w.screen()->grabWindow(w.winId()).toImage().pixelColor(5, 5);
}

} // namespace

TEST(HiddenWindows, AHiddenWindowGivesItsStoreBackAndIsPaintedWholeWhenShownAgain) {
    platform::ReleaseStoresOfHiddenWindows(qApp);
    platform::ReleaseStoresOfHiddenWindows(qApp); // a second call adds no second watch
    QLabel w(QStringLiteral("text"));
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, Qt::red);
    w.setPalette(pal);
    w.resize(200, 120);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(w), QColor(Qt::red), 5000);
    EXPECT_EQ(w.backingStore()->size(), QSize(200, 120));

    w.hide();
    // Checked without waiting, so the release has to happen within hide() itself.
    EXPECT_TRUE(w.backingStore()->size().isEmpty());

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(w.backingStore()->size(), QSize(200, 120), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(w), QColor(Qt::red), 5000);
}

TEST(HiddenWindows, AHiddenChildLeavesItsWindowsStoreAlone) {
    platform::ReleaseStoresOfHiddenWindows(qApp);
    QWidget w;
    w.resize(160, 100);
    auto* child = new QLabel(QStringLiteral("child"), &w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(w.backingStore()->size(), QSize(160, 100), 5000);
    // The child paints into its window's store, so a release here would take the pixels of a
    // window still on show.
    child->hide();
    EXPECT_EQ(w.backingStore()->size(), QSize(160, 100));
}
