/*
 * Holds the design size and the resize path the entry fields share: a resize ends in the
 * subclass's layoutChildren, which can use fitPartsToFrame to fit the frame and the parts to the
 * control.
 */
#include "pembrook/fieldframe.h"

#include "pembrook/fieldedit.h"

#include <QPalette>

namespace pembrook {

FieldFrame::FieldFrame(QWidget* parent, double designWidth, double designHeight)
    : QWidget(parent), designWidth_(designWidth), designHeight_(designHeight) {
    registerValueTypes();
}

QSize FieldFrame::sizeHint() const {
    return twipsSize(this, designWidth_, designHeight_);
}

void FieldFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

FieldEdit* makeFrameBox(QWidget* parent) {
    auto* frame = new FieldEdit(parent);
    frame->setObjectName(QStringLiteral("txtBor"));
    makeFixedBox(frame);
    frame->setEnabled(false);
    frame->setFocusPolicy(Qt::NoFocus);
    // The frame draws the field's background: disabled, it must still look like an open text box.
    QPalette pal = frame->palette();
    pal.setBrush(QPalette::Disabled, QPalette::Base, pal.brush(QPalette::Active, QPalette::Base));
    frame->setPalette(pal);
    return frame;
}

void fitPartsToFrame(FieldEdit* frame, const QList<FieldEdit*>& parts) {
    QWidget* control = frame->parentWidget();
    frame->setGeometry(0, 0, control->width(), control->height());
    // Only the height follows the control. At 96 dpi 75 twips are 5 pixels, so a control 20 pixels
    // high gets parts of 15; the lower bound keeps a very flat control from giving a negative
    // height.
    const int h = qMax(0, control->height() - twipsToPixelsY(control, 75));
    for (FieldEdit* part : parts)
        part->setGeometry(part->x(), part->y(), part->width(), h);
}

} // namespace pembrook
