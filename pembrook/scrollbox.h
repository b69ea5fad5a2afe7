#pragma once
// A whole-number field with an up/down bar ("VarnelPembrook.ScrollBox").

#include "pembrook/fieldframe.h"

class QScrollBar;

namespace pembrook {

class FieldEdit;

class ScrollBox : public FieldFrame {
    Q_OBJECT
    Q_PROPERTY(QVariant Text READ Text WRITE setText)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)

public:
    explicit ScrollBox(QWidget* parent = nullptr);

    // The shown number, a whole number as a double.
    QVariant Text() const;
    // Shows the value's leading number rounded to a whole number; refuses the null value (false).
    bool setText(const QVariant& value);
    // The box's and the bar's enabled state; the control itself stays enabled (this hides
    // QWidget::setEnabled on purpose).
    bool Enabled() const;
    void setEnabled(bool enabled);
    bool Locked() const;
    void setLocked(bool locked);

    // The host window's stored values: read when it is created, written when it is saved.
    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;

signals:
    void KeyPress(int& KeyAscii);
    void Change();

private:
    void normalise();
    void barChanged(int value);
    void layoutChildren() override;

    FieldEdit* txtNo;
    QScrollBar* VScroll;
};

} // namespace pembrook
