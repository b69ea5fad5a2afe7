/*
 * Checks that a window told to go while it or its child is under a guard stays alive until the
 * last guard has ended and the event loop runs again, and that one without a guard is gone when
 * DeleteWindow returns. The life checks read QPointers, which turn null when their widget dies,
 * and backInTheLoop plays the return to the loop.
 */
#include "zuriziziz/core/pumpguard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

using zz::DeleteWindow;
using zz::PumpGuard;

namespace {

// What an event loop does when control comes back to it.
void backInTheLoop() {
    // Qt holds deleteLater requests as posted events; the null receiver sends them for all objects
    // at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(PumpGuard, AWindowEndedWhileItOrAChildPumpsGoesWhenTheLastGuardEnds) {
    QPointer<QWidget> window = new QWidget;
    QPointer<QWidget> view = new QWidget(window);
    {
        PumpGuard outer(window);
        {
            PumpGuard inner(view);
            EXPECT_TRUE(zz::IsPumping(window)) << "a child's pump holds its window";
            DeleteWindow(window);
            window->deleteLater();
            view->deleteLater();
            QCoreApplication::processEvents();
            backInTheLoop();
            EXPECT_TRUE(window && view);
        }
        backInTheLoop();
        EXPECT_TRUE(window) << "still held by the outer guard";
    }
    EXPECT_TRUE(window) << "deleted from the event loop, not inside the handler";
    backInTheLoop();
    EXPECT_FALSE(window);
    EXPECT_FALSE(view);
}

TEST(PumpGuard, AWindowNotPumpingIsDeletedAtOnceAndOneDeletedOutrightLeavesNoTrace) {
    QPointer<QWidget> idle = new QWidget;
    DeleteWindow(idle);
    EXPECT_FALSE(idle);

    auto* gone = new QWidget;
    {
        PumpGuard guard(gone);
        // The guard is still alive here, so its destructor runs after its window is gone.
        delete gone;
    }
    EXPECT_FALSE(zz::IsPumping(gone));
    // A new object at any address starts free.
    QPointer<QWidget> next = new QWidget;
    EXPECT_FALSE(zz::IsPumping(next));
    DeleteWindow(next);
    EXPECT_FALSE(next);
}
