/*
 * Paints a separator whose direction is decided anew at each paint from the widget's size.
 */
#include "zuriziziz/chattext/ucline.h"

#include <QPainter>

ucLine::ucLine(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ucLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QColor line = palette().color(QPalette::Active, QPalette::Dark);
    if (height() > width()) {
        p.fillRect(QRect(0, 0, 1, qMax(0, height() - 1)), line);
        p.fillRect(QRect(0, 1, 1, 1), Qt::white);
    } else {
        p.fillRect(QRect(0, 0, qMax(0, width() - 1), 1), line);
        p.fillRect(QRect(1, 0, 1, 1), Qt::white);
    }
}
