/*
 * Turns a text into on and off ticks and moves them along a two pixel high image, two pixels per
 * tick. Each timer step first lets the pattern in from the left edge, its end leading, and then
 * slides the complete block out to the right. After that the run starts over, or the line resets
 * if an ending was requested. Scroll counter, block offset and pattern belong together, so code
 * that changes the pattern during a run must keep them in step.
 */
#include "zuriziziz/chattext/morse.h"

#include <QHash>
#include <QPainter>

namespace {

// International Morse code for letters and digits.
const QHash<QChar, QString>& codes() {
    static const QHash<QChar, QString> table = [] {
        QHash<QChar, QString> t;
        const char* letters[] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                                 ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                                 "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
        for (int i = 0; i < 26; ++i)
            t.insert(QChar(u'A' + i), QString::fromLatin1(letters[i]));
        const char* digits[] = {"-----", ".----", "..---", "...--", "....-",
                                ".....", "-....", "--...", "---..", "----."};
        for (int i = 0; i < 10; ++i)
            t.insert(QChar(u'0' + i), QString::fromLatin1(digits[i]));
        t.insert(u'.', QStringLiteral(".-.-.-"));
        t.insert(u',', QStringLiteral("--..--"));
        t.insert(u'?', QStringLiteral("..--.."));
        return t;
    }();
    return table;
}

} // namespace

Morse::Morse(QWidget* parent) : QWidget(parent) {
    foreColor_ = palette().color(QPalette::WindowText);
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, &Morse::Step);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The line is always two pixels high; its width is the host's.
    setFixedHeight(2);
    fitSurface();
}

void Morse::fitSurface() {
    // The surface only grows. The two spare columns take the square that Step may draw at x equal
    // to the width.
    if (surface_.width() >= width() + 2) return;
    QImage grown(width() + 2, 2, QImage::Format_RGB32);
    grown.fill(backColor_);
    QPainter p(&grown);
    p.drawImage(0, 0, surface_);
    p.end();
    surface_ = grown;
}

QVector<bool> Morse::TextToMorse(const QString& text) {
    QString symbols;
    for (QChar c : text) {
        // Only the plain Latin letters have capitals here; other letters give nothing.
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
        if (c == u' ')
            symbols += u'/';
        else if (c == u'+')
            symbols += u'+';
        else if (auto it = codes().constFind(c); it != codes().constEnd())
            symbols += *it + u' ';
    }
    // A dot takes 3 ticks, a dash 7, and 2 more follow each character. The letter A is thus 3 + 7
    // + 2 = 12 ticks.
    QVector<bool> ticks;
    auto add = [&](const char* bits) {
        for (const char* b = bits; *b; ++b)
            ticks.append(*b == '1');
    };
    for (QChar s : symbols) {
        switch (s.unicode()) {
        case u'.':
            add("100");
            break;
        case u'-':
            add("1111100");
            break;
        case u' ':
            add("00");
            break;
        case u'+':
            add("0");
            break;
        case u'/':
            add("00000000");
            break;
        default:
            break;
        }
    }
    return ticks;
}

void Morse::build() {
    pattern_ = TextToMorse(text_);
    pattern_.append(false);
}

void Morse::setText(const QString& text) {
    Reset();
    text_ = text;
    build();
    timer_.start();
}

void Morse::setAppendText(const QString& text) {
    ending_ = true;
    // Each plus sign becomes one off tick, which is two pixels. With an offset of 10, five of them
    // fill the gap on the left, and raising the scroll counter by five keeps the old marks in
    // place. At offset 0 the counter already fits, since it counts from the pattern's end.
    const int n = offset_ > 0 ? offset_ / 2 : 1;
    text_ = text + QString(n, u'+') + text_;
    build();
    if (offset_ > 0) {
        scroll_ += n;
        offset_ = 0;
    }
    timer_.start();
}

void Morse::Reset() {
    fitSurface();
    QPainter p(&surface_);
    p.fillRect(QRect(QPoint(0, 0), QPoint(width(), 1)), backColor_);
    p.end();
    update();
    ending_ = false;
    offset_ = 0;
    scroll_ = 0;
    timer_.stop();
    text_.clear();
    // One off entry remains so that last() is 0 and never negative.
    pattern_ = QVector<bool>{false};
}

void Morse::Shutdown() {
    ending_ = true;
    const int m = last() - scroll_;
    for (int k = 0; k < m; ++k) {
        // A dash has five on ticks, so near the entry edge the clearing stops at an off tick. A
        // dash that is half on the line can then finish.
        if (k + 5 > m - 1 && !pattern_[k]) break;
        pattern_[k] = false;
    }
}

void Morse::setSpeed(int milliseconds) {
    timer_.setInterval(milliseconds);
}

void Morse::setBackColor(int32_t color) {
    backColor_ = zz::ToQColor(color);
    update();
}

void Morse::setForeColor(int32_t color) {
    foreColor_ = zz::ToQColor(color);
    update();
}

void Morse::square(int x, const QColor& color) {
    for (int c = x; c < x + 2; ++c) {
        if (c < 0 || c >= surface_.width()) continue;
        surface_.setPixelColor(c, 0, color);
        surface_.setPixelColor(c, 1, color);
    }
}

void Morse::Step() {
    fitSurface();
    const int lineWidth = width();
    const int u = last();
    // With U = 12 and a counter of 3, drawing starts at entry 9, so entries 9 to 11 are on the
    // line.
    int i = u - scroll_;
    if (scroll_ < u) ++scroll_;
    int x = 0;
    if (i == 0) {
        x = offset_;
        // Wipes the two columns the block has just left; at offset 0 they lie outside and square()
        // skips them.
        square(x - 2, backColor_);
        if (x > lineWidth) {
            if (ending_) {
                Reset();
                timer_.stop();
                return;
            }
            scroll_ = 0;
            offset_ = 0;
        }
        offset_ += 2;
    }
    // The closing off entry at U is never drawn.
    while (i != u && x <= lineWidth) {
        square(x, pattern_[i] ? foreColor_ : backColor_);
        ++i;
        x += 2;
    }
    update();
}

void Morse::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backColor_);
    p.drawImage(0, 0, surface_);
}

void Morse::resizeEvent(QResizeEvent*) {
    fitSurface();
}
