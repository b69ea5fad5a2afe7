#pragma once
// Morse: a line two pixels high on which a text runs from left to right as Morse marks, used as an
// activity indicator. It only shows; it raises no events.

#include "zuriziziz/core/formatcodes.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class Morse : public QWidget {
    Q_OBJECT
public:
    explicit Morse(QWidget* parent = nullptr);

    // Starts the text afresh; it runs again and again until Reset, Shutdown or AppendText.
    void setText(const QString& text);
    // Puts a text in front of the running one without moving the marks on the line; the whole
    // runs out once and the line stops.
    void setAppendText(const QString& text);
    void Reset();
    // Lets the line run out and stop.
    void Shutdown();

    int Speed() const { return timer_.interval(); }
    void setSpeed(int milliseconds);
    // Colours as RGB values, red in the low byte.
    int32_t BackColor() const { return zz::FromQColor(backColor_); }
    void setBackColor(int32_t color);
    int32_t ForeColor() const { return zz::FromQColor(foreColor_); }
    void setForeColor(int32_t color);

    // The tick pattern of a text: on and off ticks, without the final off entry.
    static QVector<bool> TextToMorse(const QString& text);

    // One animation step; the timer calls it every Speed milliseconds.
    void Step();

    // State, as the steps see it.
    QString text() const { return text_; }
    const QVector<bool>& pattern() const { return pattern_; }
    int scrollCounter() const { return scroll_; }
    int blockOffset() const { return offset_; }
    bool ending() const { return ending_; }
    bool running() const { return timer_.isActive(); }
    // What has been drawn; column x of the line is pixel (x, 0) and (x, 1). The line's width W is
    // the control's width.
    const QImage& surface() const { return surface_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    int last() const { return int(pattern_.size()) - 1; } // U
    void square(int x, const QColor& color);
    void fitSurface();

    QString text_;
    QVector<bool> pattern_{false};
    int scroll_ = 0;
    int offset_ = 0;
    bool ending_ = false;
    QColor backColor_{0xFF, 0xFF, 0xFF};
    QColor foreColor_;
    QTimer timer_;
    QImage surface_;
};
