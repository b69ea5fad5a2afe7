/*
 * Places a window in a corner of the desktop's free area without resizing it, and converts twips
 * to pixels. DockAppBar takes its area from DockWorkArea, which prefers the stored override to the
 * window's screen; an empty area leaves the window where it is.
 */
#include "zuriziziz/chattext/taskbarmod.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
std::optional<QRect>& workAreaOverride() {
    static std::optional<QRect> area;
    return area;
}

QScreen* screenOf(const QWidget* window) {
    QScreen* s = window ? window->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}
} // namespace

QRect DockWorkArea(const QWidget* window) {
    if (workAreaOverride()) return *workAreaOverride();
    // On X11 this is the window manager's work area (_NET_WORKAREA), clear of panels and docks.
    QScreen* s = screenOf(window);
    return s ? s->availableGeometry() : QRect();
}

void SetDockWorkAreaForTesting(std::optional<QRect> area) {
    // Passing nullopt clears the override, so the screen's own area counts again.
    workAreaOverride() = area;
}

int16_t TwipsToPixels(double twips, bool vertical) {
    QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? (vertical ? s->logicalDotsPerInchY() : s->logicalDotsPerInchX()) : 96.0;
    // 1440 twips make an inch, so at 96 dpi 360 twips give 24 pixels; halves go to the even
    // neighbour in the default rounding mode.
    return int16_t(std::nearbyint(dpi * twips / 1440.0));
}

void DockAppBar(QWidget* window, int edge) {
    if (!window) return;
    const QRect area = DockWorkArea(window);
    if (area.isEmpty()) return;
    const QWidget* main = window->findChild<QWidget*>(QStringLiteral("Main"));
    // The child's left offset sets the gap: x = 2 gives 8 pixels, so a 300-wide window docked
    // right in an area ending at 1920 starts at 1612.
    const int inset = 4 * (main ? main->x() : 0);
    const int w = window->width();
    const int h = window->height();
    // Edges as exclusive coordinates, as the area's far sides.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    QPoint at;
    switch (edge) {
    case DockLeft:
        at = QPoint(area.x() + inset, bottom - h);
        break;
    case DockTop:
    // Top and right share the top right corner; an unknown edge falls back to the bottom right.
    case DockRight:
        at = QPoint(right - (w + inset), area.y());
        break;
    case DockBottom:
    default:
        at = QPoint(right - (w + inset), bottom - h);
        break;
    }
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setGeometry(at.x(), at.y(), w, h);
}
