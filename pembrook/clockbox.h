#pragma once
// A time-of-day field "HH:mm" stepped by an hour bar and a minute bar ("VarnelPembrook.ClockBox").

#include "pembrook/fieldframe.h"

class QScrollBar;

namespace pembrook {

class FieldEdit;

class ClockBox : public FieldFrame {
    Q_OBJECT
    Q_PROPERTY(QVariant Text READ Text WRITE setText)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)

public:
    explicit ClockBox(QWidget* parent = nullptr);

    // The shown time as a date-time value on the base day, or the null value when the field is empty.
    QVariant Text() const;
    // The null value empties the field; other values show their time of day, "12:00" when they
    // cannot be read as a time.
    void setText(const QVariant& value);
    // The shown time; fails (ok false, empty value) when the field is empty.
    Q_INVOKABLE QVariant GetTime(bool* ok = nullptr) const;
    // Shows the time of a date-time value (or a number of days, or a date/time text); false and no
    // change when it is none.
    Q_INVOKABLE bool SetTime(const QVariant& NewTime);

    // The time box's and the bars' enabled state; the control itself stays enabled (this hides
    // QWidget::setEnabled on purpose).
    bool Enabled() const;
    void setEnabled(bool enabled);
    // While locked the bars step nothing.
    bool Locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }

    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;

signals:
    void Change();

private:
    void step(QScrollBar* bar, bool hours, int value);
    void layoutChildren() override;

    QScrollBar* VScroll1;
    FieldEdit* txtTime;
    QScrollBar* VScroll2;
    bool locked_ = false;
};

} // namespace pembrook
