#pragma once
// For the showcase programs of the screenshot tests: a picture is taken only once the view has settled,
// never after a guessed pause. Settled means the window is shown on the display and active (so focus
// frames always look the same), no event is waiting, and two pictures taken in a row are alike.

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <functional>

namespace zzshow {

inline constexpr int kSettleLimitMs = 10000;

// Waits until `w` is exposed and is the active window. False when the time is up.
inline bool WaitUntilShownAndActive(QWidget* w) {
    if (!QTest::qWaitForWindowExposed(w, kSettleLimitMs)) return false;
    w->activateWindow();
    return QTest::qWaitForWindowActive(w, kSettleLimitMs);
}

// Takes pictures with `take` until two in a row are alike, handling every waiting event between them;
// a null picture when the view never settles in time.
inline QImage SettledPicture(const std::function<QPixmap()>& take) {
    const QDeadlineTimer deadline(kSettleLimitMs);
    QImage last;
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QImage shot = take().toImage();
        if (!last.isNull() && shot == last) return shot;
        last = shot;
    }
    return {};
}

} // namespace zzshow
