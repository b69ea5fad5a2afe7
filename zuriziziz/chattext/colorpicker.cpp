/*
 * Draws a colour field and a bar into an off-screen image, which paintEvent copies to the widget,
 * and reads the chosen colour back from that image's pixels. The ring and ticks are made by
 * inverting pixels and removed by inverting the same pixels again, so ringShown_ and ticksShown_
 * must match what is in the image. A pick in the field moves the ring, redraws the bar and samples
 * it; a pick in the bar moves the ticks and samples. Until Start has created the image, picks do
 * nothing.
 */
#include "zuriziziz/chattext/colorpicker.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

// Nearest whole number, halves to the even neighbour.
int roundEven(double v) {
    // Follows the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

int channel(double v) {
    return std::clamp(roundEven(v), 0, 255);
}

// The pixels of a one-pixel circle, each once, so that drawing it twice by inversion removes it.
std::set<std::pair<int, int>> ringPixels(int cx, int cy, int radius) {
    // On the axes the eight mirrored points coincide, such as (5, 0) and (5, -0) at radius 5. The
    // set merges them; inverted twice, they would vanish from the ring.
    std::set<std::pair<int, int>> px;
    int x = radius, y = 0, err = 1 - radius;
    while (x >= y) {
        const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& p : pts)
            px.insert({cx + p[0], cy + p[1]});
        ++y;
        if (err < 0)
            err += 2 * y + 1;
        else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
    return px;
}

} // namespace

ColorPicker::ColorPicker(QWidget* parent) : QWidget(parent) {
    back_ = palette().color(QPalette::Button);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Six ramps run from red through magenta, blue, cyan, green and yellow back to red, and each row
// down darkens them until row 255 is black. Column 100 in row 0 gives green 6 * (100 - 86) = 84
// and blue 255. Column 85 gives red 507 - 510 = -3, which channel raises to 0.
QColor ColorPicker::FieldColor(int c, int i) {
    const double f = 1.0 - i / 255.0;
    const int v = 255 - i;
    if (c <= 42) return QColor(v, 0, channel(6.0 * c * f));
    if (c <= 85) return QColor(channel((507.0 - 6 * c) * f), 0, v);
    if (c <= 128) return QColor(0, channel(6.0 * (c - 86) * f), v);
    if (c <= 170) return QColor(0, v, channel((1023.0 - 6 * c) * f));
    if (c <= 212) return QColor(channel(6.0 * (c - 171) * f), v, 0);
    return QColor(v, channel((1527.0 - 6 * c) * f), 0);
}

// Mixes towards white: at k = 51, keep is 0.8, so a channel of 200 becomes 160 + 51 = 211. Row 0
// is the colour itself and row 255 is white.
QColor ColorPicker::BarColor(const QColor& color, int k) {
    const double keep = 1.0 - k / 255.0;
    return QColor(channel(keep * color.red() + k), channel(keep * color.green() + k), channel(keep * color.blue() + k));
}

void ColorPicker::SetBackColor(int32_t color) {
    back_ = zz::ToQColor(color);
    // Once the image exists the background is part of it, so a new colour shows there only after
    // the next Start.
    if (surface_.isNull()) update();
}

void ColorPicker::invert(int x, int y) {
    // A ring centred at the field's corner reaches past the image; the same pixels are skipped
    // when it is removed.
    if (x < 0 || y < 0 || x >= surface_.width() || y >= surface_.height()) return;
    surface_.setPixel(x, y, surface_.pixel(x, y) ^ 0x00FFFFFFu);
}

void ColorPicker::toggleRing() {
    for (const auto& [x, y] : ringPixels(mx_, my_, 5))
        invert(x, y);
    ringShown_ = !ringShown_;
    update();
}

void ColorPicker::toggleTicks() {
    // Two strokes, two pixels wide, left and right of the bar; they lie outside everything redrawn.
    const int row = roundEven(by_);
    for (int y = row - 1; y <= row; ++y)
        for (int k = 2; k <= 5; ++k) {
            invert(BarRight + k, y);
            invert(BarLeft - k, y);
        }
    ticksShown_ = !ticksShown_;
    update();
}

// The right and bottom arguments lie one past the last line drawn.
void ColorPicker::sunkenInnerEdge(int left, int top, int right, int bottom) {
    QPainter p(&surface_);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawLine(left, top, right - 2, top);
    p.drawLine(left, top, left, bottom - 2);
    p.setPen(palette().color(QPalette::Midlight));
    p.drawLine(left, bottom - 1, right - 1, bottom - 1);
    p.drawLine(right - 1, top, right - 1, bottom - 1);
    p.end();
    update();
}

void ColorPicker::drawField() {
    const bool ring = ringShown_;
    // Painting over a visible ring would wipe it, and the next inversion would then leave a stray
    // ring behind.
    if (ring) toggleRing();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 256; ++c)
            surface_.setPixelColor(FieldRight - c, FieldTop + i, FieldColor(c, i));
    sunkenInnerEdge(FieldLeft - 1, FieldTop - 1, FieldRight + 3, FieldBottom + 3);
    if (ring) toggleRing();
}

void ColorPicker::drawBar(const QColor& color) {
    for (int k = 0; k < 256; ++k) {
        const QRgb rgb = BarColor(color, k).rgb();
        for (int x = BarLeft; x < BarRight; ++x)
            surface_.setPixel(x, FieldTop + k, rgb);
    }
    sunkenInnerEdge(BarLeft - 1, FieldTop - 1, BarRight + 1, FieldBottom + 3);
}

QColor ColorPicker::colorAt(double x, double y) const {
    const int px = roundEven(x), py = roundEven(y);
    if (px < 0 || py < 0 || px >= surface_.width() || py >= surface_.height()) return QColor();
    return QColor::fromRgb(surface_.pixel(px, py));
}

void ColorPicker::Start() {
    resize(PickerWidth, PickerHeight);
    // Drawn anew on the background, so no ring or tick of an earlier use survives.
    surface_ = QImage(PickerWidth, PickerHeight, QImage::Format_RGB32);
    surface_.fill(back_);
    ringShown_ = ticksShown_ = false;
    drag_ = Drag::None;

    by_ = FieldTop;
    toggleTicks();
    drawField();
    // The ring goes on after the field, and the bar comes last because its colour is read from the
    // field. A ring of radius 5 leaves its centre pixel untouched, so that pixel still holds the
    // field's colour, here the red of column 255.
    mx_ = FieldLeft;
    my_ = FieldTop;
    toggleRing();
    drawBar(colorAt(FieldLeft, FieldTop));
}

void ColorPicker::pickField(double x, double y) {
    if (surface_.isNull()) return;
    // The old ring must go while mx_ and my_ still hold its place.
    if (ringShown_) toggleRing();
    mx_ = roundEven(x);
    my_ = roundEven(y);
    toggleRing();
    drawBar(colorAt(mx_, my_));
    // Sampled only after drawBar, since the bar has just taken a new colour while the ticks stayed
    // where they were.
    last_ = colorAt(SampleX, by_);
    emit ColorSelected(zz::FromQColor(last_));
}

void ColorPicker::pickBar(double y) {
    if (surface_.isNull()) return;
    if (ticksShown_) toggleTicks();
    by_ = y;
    toggleTicks();
    last_ = colorAt(SampleX, y);
    emit ColorSelected(zz::FromQColor(last_));
}

void ColorPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double x = event->position().x(), y = event->position().y();
    if (x >= FieldLeft && x <= FieldRight && y >= FieldTop && y <= FieldBottom) {
        drag_ = Drag::Field;
        pickField(x, y);
    }
    // The bar's hit area takes in the ticks on the right and two pixels above and below it.
    if (x >= BarLeft && x < BarRight + 11 && y >= FieldTop - 2 && y < FieldBottom + 3) {
        drag_ = Drag::Bar;
        // The hit area is taller than the bar, so a press at y = -1 counts as row 1.
        pickBar(std::clamp<double>(y, FieldTop, FieldBottom));
    }
}

void ColorPicker::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::LeftButton) return;
    const double x = event->position().x(), y = event->position().y();
    // The part pressed first keeps the drag: a pointer that strays outside moves the marker along
    // the nearest edge instead of switching to the other part.
    if (drag_ == Drag::Field)
        pickField(std::clamp<double>(x, FieldLeft, FieldRight), std::clamp<double>(y, FieldTop, FieldBottom));
    else if (drag_ == Drag::Bar)
        pickBar(std::clamp<double>(y, FieldTop, FieldBottom));
}

void ColorPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) drag_ = Drag::None;
}

void ColorPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), back_);
    if (!surface_.isNull()) p.drawImage(0, 0, surface_);
}
