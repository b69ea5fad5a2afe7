#pragma once
// ColorPicker: a hue-and-brightness field with a ring marker and a saturation bar with tick marks;
// whatever the user points at with the left button is reported as the bar's colour at the ticks.

#include "zuriziziz/core/formatcodes.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

class ColorPicker : public QWidget {
    Q_OBJECT
public:
    // The fixed layout, in pixels.
    static constexpr int FieldLeft = 1, FieldTop = 1;
    static constexpr int FieldRight = FieldLeft + 255, FieldBottom = FieldTop + 255;
    static constexpr int BarLeft = FieldRight + 8;        // 264
    static constexpr int BarRight = BarLeft + 15;         // 279, exclusive
    static constexpr int SampleX = BarLeft + 5;           // 269
    static constexpr int PickerWidth = BarRight + 13;     // 292
    static constexpr int PickerHeight = FieldBottom + 13; // 269

    explicit ColorPicker(QWidget* parent = nullptr);

    // Lays the control out and draws it afresh with the markers at their starting places.
    void Start();
    // The colour around and between the field and the bar, an RGB value (red in the low byte).
    void SetBackColor(int32_t color);

    // The colour a field column and row show (column 0 is at the field's right edge).
    static QColor FieldColor(int column, int row);
    // The bar's colour at row k (0 at the top) for a colour at full saturation.
    static QColor BarColor(const QColor& color, int k);

    QPoint fieldMarker() const { return QPoint(mx_, my_); }
    double barMarker() const { return by_; }
    int32_t lastColor() const { return zz::FromQColor(last_); }
    // What has been drawn, markers included; null before the first Start.
    const QImage& surface() const { return surface_; }

signals:
    // The chosen colour as an RGB value, red in the low byte.
    void ColorSelected(int32_t Color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Field, Bar };

    void invert(int x, int y);
    void toggleRing();
    void toggleTicks();
    void drawField();
    void drawBar(const QColor& color);
    void sunkenInnerEdge(int left, int top, int right, int bottom);
    QColor colorAt(double x, double y) const;
    void pickField(double x, double y);
    void pickBar(double y);

    QImage surface_;
    QColor back_;
    int mx_ = FieldLeft, my_ = FieldTop;
    double by_ = FieldTop;
    bool ringShown_ = false;
    bool ticksShown_ = false;
    Drag drag_ = Drag::None;
    QColor last_;
};
