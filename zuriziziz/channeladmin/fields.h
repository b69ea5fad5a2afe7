#pragma once
// The entry fields of the control library, placed on a dialog by their registered class names.

#include <QString>

class QWidget;

namespace pembrook {
class ClockBox;
class DateBox;
class ScrollBox;
} // namespace pembrook

namespace zz {

pembrook::ScrollBox* PlaceScrollBox(QWidget* parent, const QString& name);
pembrook::ClockBox* PlaceClockBox(QWidget* parent, const QString& name);
pembrook::DateBox* PlaceDateBox(QWidget* parent, const QString& name);

} // namespace zz
