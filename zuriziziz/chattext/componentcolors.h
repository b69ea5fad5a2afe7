#pragma once
// The program keeps colours as RGB values with red in the low byte; widgets paint with QColor.

#include <QColor>

#include <cstdint>

inline QColor QColorFromRgbValue(int32_t rgb) {
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

inline int32_t RgbValueFromQColor(const QColor& c) {
    return int32_t(c.red()) | (int32_t(c.green()) << 8) | (int32_t(c.blue()) << 16);
}
