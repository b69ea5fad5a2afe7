#pragma once
// Placement at an edge of the desktop's work area (the screen less its panels), as the alert pop-up
// places itself at the bottom right.

#include <QRect>

#include <cstdint>
#include <optional>

class QWidget;

enum DockEdge : int { DockLeft = 0, DockTop = 1, DockRight = 2, DockBottom = 3 };

// Moves and sizes the window, without activating or raising it, against the edge of the work area.
// At the bottom edge its top is the area's bottom less its height and its right side lies four times
// the left offset of its inner panel "Main" inside the area's right edge. The left edge puts it at
// the area's bottom left, the top edge at its top right and the right edge at its top right, each
// the same distance inside.
void DockAppBar(QWidget* window, int edge);

// Twips to screen pixels with the screen's logical resolution, rounded to the nearest (halves to
// even).
int16_t TwipsToPixels(double twips, bool vertical);

// The work area DockAppBar places against; tests replace it.
QRect DockWorkArea(const QWidget* window);
void SetDockWorkAreaForTesting(std::optional<QRect> area);
