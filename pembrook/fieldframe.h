#pragma once
// What the four entry fields share: a design size in twips, a relayout of their boxes on every
// resize, the stored Enabled, Locked and Text values, and the frame behind the fields made of parts.

#include "pembrook/pembrookvalue.h"

#include <QWidget>

namespace pembrook {

class FieldEdit;

class FieldFrame : public QWidget {
    Q_OBJECT

public:
    // The design size.
    QSize sizeHint() const override;

protected:
    FieldFrame(QWidget* parent, double designWidth, double designHeight);

    void resizeEvent(QResizeEvent* event) override;
    // Fits the boxes to the control's size.
    virtual void layoutChildren() = 0;

private:
    double designWidth_;
    double designHeight_;
};

// The bordered box behind the parts of a date or address field: never focused, and, though
// disabled, drawn like an open text box.
FieldEdit* makeFrameBox(QWidget* parent);
// Stretches the frame over its control and gives every part the frame's height less its border.
void fitPartsToFrame(FieldEdit* frame, const QList<FieldEdit*>& parts);

// Applies a host's stored Locked, Enabled and Text, in that order. An absent value takes the
// placement state (unlocked, enabled, placementText); a Locked or Enabled that is no truth value
// is skipped.
template <typename Field> void readStoredState(Field& field, const PropertyBag& bag, const QVariant& placementText) {
    bool b = false;
    const QVariant* v = findStoredValue(bag, QStringLiteral("Locked"));
    if (!v || valueBool(*v, &b)) field.setLocked(v ? b : false);
    v = findStoredValue(bag, QStringLiteral("Enabled"));
    if (!v || valueBool(*v, &b)) field.setEnabled(v ? b : true);
    v = findStoredValue(bag, QStringLiteral("Text"));
    field.setText(v ? *v : placementText);
}

// The values a host stores for a field, in the order it writes them.
template <typename Field> PropertyBag storedState(const Field& field) {
    return {{QStringLiteral("Enabled"), field.Enabled()},
            {QStringLiteral("Locked"), field.Locked()},
            {QStringLiteral("Text"), field.Text()}};
}

} // namespace pembrook
