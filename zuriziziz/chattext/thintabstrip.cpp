#include "zuriziziz/chattext/thintabstrip.h"

#include "platform/commandline.h"
#include "zuriziziz/core/formatcodes.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QTabBar>
#include <QToolButton>

#include <cmath>

namespace {

const char* const kProcProperty = "OrigThinTabStripProc";
const char* const kColorProperty = "BackColor";
const char* const kUpDownProperty = "UPDOWNHwnd";
const char* const kUpDownProcProperty = "OrigThinTabStripUpDownProc";

int pressedFlag = 0;
int lastMouseX = 0;

bool debugLine() {
    return platform::CommandLineIs(QStringLiteral("-DEBUG"));
}

QColor backColorOf(const QObject* strip) {
    const QVariant v = strip ? strip->property(kColorProperty) : QVariant();
    return v.isValid() ? zz::ToQColor(v.toInt()) : QGuiApplication::palette().color(QPalette::Button);
}

// The strip's scroll arrows, back arrow first, as the tab bar made them.
QList<QToolButton*> arrowsOf(QTabBar* strip) {
    QList<QToolButton*> arrows;
    for (QToolButton* b : strip->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->objectName() == QLatin1String("ScrollLeftButton"))
            arrows.prepend(b);
        else if (b->objectName() == QLatin1String("ScrollRightButton"))
            arrows.append(b);
    }
    return arrows;
}

// The pair of arrows as one control: the rectangle they cover together, empty when hidden.
QRect upDownRect(QTabBar* strip) {
    QRect r;
    for (QToolButton* b : arrowsOf(strip))
        if (b->isVisible()) r = r.united(b->geometry());
    return r;
}

// Nearest whole number, halves to the even neighbour.
int roundHalfEven(double v) {
    return int(std::nearbyint(v));
}

void drawEdge(QPainter& p, const QRect& r, bool sunken) {
    // A 1-pixel edge: raised inner is light above and left, sunken outer dark there.
    const QColor light = QGuiApplication::palette().color(QPalette::Light);
    const QColor dark = QGuiApplication::palette().color(QPalette::Dark);
    const QColor topLeft = sunken ? dark : light;
    const QColor bottomRight = sunken ? light : dark;
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom() - 1);
}

// The arrow glyph centred in the rectangle, pointing left or right, in the default text colour.
void drawGlyph(QPainter& p, const QRect& r, bool pointsLeft) {
    const int h = 7; // the glyph's height in pixels, as the 13-pixel arrow font draws it
    const int w = 4;
    const int cx = r.left() + (r.width() - w) / 2;
    const int cy = r.top() + (r.height() - h) / 2;
    QPolygon tri;
    if (pointsLeft)
        tri << QPoint(cx, cy + h / 2) << QPoint(cx + w, cy) << QPoint(cx + w, cy + h - 1);
    else
        tri << QPoint(cx + w, cy + h / 2) << QPoint(cx, cy) << QPoint(cx, cy + h - 1);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(tri);
}

} // namespace

void ThinTabStripInstall(QTabBar* TabStrip, int32_t BackColor) {
    if (!TabStrip || debugLine()) return;
    if (TabStrip->property(kProcProperty).isValid()) return;
    auto* proc = new ThinTabStripProc(TabStrip);
    TabStrip->setProperty(kProcProperty, QVariant::fromValue<QObject*>(proc));
    TabStrip->setProperty(kColorProperty, zz::FromQColor(zz::ToQColor(BackColor)));
    TabStrip->installEventFilter(proc);
    TabStrip->setGraphicsEffect(proc); // the strip owns it from here on
    proc->TakeOverUpDown();
    TabStrip->update();
}

void ThinTabStripRemove(QTabBar* TabStrip) {
    if (!TabStrip || debugLine()) return;
    const QVariant v = TabStrip->property(kProcProperty);
    if (!v.isValid()) return;
    if (QObject* proc = v.value<QObject*>()) {
        TabStrip->removeEventFilter(proc);
        // Handing the strip no effect deletes the painter.
        if (TabStrip->graphicsEffect() == proc) TabStrip->setGraphicsEffect(nullptr);
    }
    TabStrip->setProperty(kProcProperty, QVariant());
    TabStrip->setProperty(kUpDownProperty, QVariant());
    TabStrip->update();
}

ThinTabStripProc::ThinTabStripProc(QTabBar* strip) : QGraphicsEffect(strip), strip_(strip) {}

void ThinTabStripProc::TakeOverUpDown() {
    if (strip_->property(kUpDownProperty).isValid()) return;
    const QList<QToolButton*> arrows = arrowsOf(strip_);
    if (arrows.isEmpty()) return;
    for (int i = 0; i < arrows.size(); ++i) {
        QToolButton* arrow = arrows[i];
        // An arrow keeps its painter until it is destroyed, also after a removal.
        if (!arrow->property(kUpDownProcProperty).isValid()) {
            auto* proc = new ThinUpDownProc(arrow, i == 0);
            arrow->setProperty(kUpDownProcProperty, QVariant::fromValue<QObject*>(proc));
            arrow->installEventFilter(proc);
        }
        arrow->update();
    }
    strip_->setProperty(kUpDownProperty, QVariant::fromValue<QObject*>(arrows.first()));
}

bool ThinTabStripProc::eventFilter(QObject* watched, QEvent* event) {
    // The strip announcing a new child: take over arrows made after installation.
    if (watched == strip_ && event->type() == QEvent::ChildPolished) TakeOverUpDown();
    return false;
}

void ThinTabStripProc::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap drawn = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    const QColor back = backColorOf(strip_);
    // What the strip leaves undrawn would show the button face behind it.
    painter->fillRect(QRect(QPoint(0, 0), strip_->size()), back);
    // Every button-face pixel of the drawing takes the back colour.
    QImage img = drawn.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb faceRgb = face.rgb() & 0xFFFFFFu, backRgb = back.rgb() | 0xFF000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFFu) == faceRgb) line[x] = backRgb;
    }
    // The band beside the arrows, from the strip's top to its bottom, covers the strip's drawing; the
    // arrows (drawn into the picture as the strip's children) stay on top of it.
    const QRect arrows = upDownRect(strip_);
    if (!arrows.isEmpty()) {
        const qreal dpr = drawn.devicePixelRatio();
        const QImage original = img;
        QPainter band(&img);
        const QRect bandRect(QPoint(strip_->width() - arrows.width(), 0) - offset,
                             QSize(arrows.width(), strip_->height()));
        band.fillRect(QRectF(QPointF(bandRect.topLeft()) * dpr, QSizeF(bandRect.size()) * dpr), back);
        for (QToolButton* b : arrowsOf(strip_)) {
            if (!b->isVisible()) continue;
            const QRect r(((b->geometry().topLeft() - offset) * dpr), b->size() * dpr);
            band.drawImage(r.topLeft(), original.copy(r));
        }
    }
    painter->drawImage(offset, img);
}

ThinUpDownProc::ThinUpDownProc(QToolButton* arrow, bool leftArrow) : QObject(arrow), arrow_(arrow), left_(leftArrow) {}

int ThinUpDownProc::PressedFlag() {
    return pressedFlag;
}

int ThinUpDownProc::LastMouseX() {
    return lastMouseX;
}

void ThinUpDownProc::paint() {
    QWidget* strip = arrow_->parentWidget();
    const QColor back = backColorOf(strip);
    // The pair of arrows is one control of width W; this arrow is its left or right half.
    QRect pair = strip ? upDownRect(static_cast<QTabBar*>(strip)) : QRect();
    if (pair.isEmpty()) pair = arrow_->geometry();
    const int W = pair.width(), H = arrow_->height();
    const bool mouseLeft = W / 2.0 > lastMouseX;
    const bool sunken = pressedFlag == 1 && (left_ ? mouseLeft : lastMouseX > W / 2.0);

    QPixmap off(arrow_->size() * arrow_->devicePixelRatioF());
    off.setDevicePixelRatio(arrow_->devicePixelRatioF());
    off.fill(back);
    QPainter p(&off);
    // The half's rectangle in the pair's coordinates, moved into this arrow's own.
    const int half = roundHalfEven(W / 2.0);
    QRect r = left_ ? QRect(QPoint(2, 1), QPoint(half - 1, H - 2)) : QRect(QPoint(half, 1), QPoint(W - 3, H - 2));
    r.translate(pair.left() - arrow_->x(), 0);
    r = r.intersected(QRect(QPoint(0, 0), arrow_->size()));
    QRect glyph = r;
    if (sunken) glyph.translate(1, 1);
    drawGlyph(p, glyph, left_);
    drawEdge(p, r.adjusted(0, 0, 1, 1), sunken);
    p.end();
    QPainter w(arrow_);
    w.drawPixmap(0, 0, off);
}

bool ThinUpDownProc::eventFilter(QObject* watched, QEvent* event) {
    if (watched != arrow_) return false;
    auto pairX = [this](const QMouseEvent* me) {
        QWidget* strip = arrow_->parentWidget();
        const QRect pair = strip ? upDownRect(static_cast<QTabBar*>(strip)) : QRect();
        const int x = arrow_->mapToParent(me->position().toPoint()).x();
        return int(int16_t(x - (pair.isEmpty() ? arrow_->x() : pair.left())));
    };
    switch (event->type()) {
    case QEvent::Paint:
        paint();
        return true;
    case QEvent::MouseMove:
        lastMouseX = pairX(static_cast<QMouseEvent*>(event));
        arrow_->update();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        pressedFlag = event->type() == QEvent::MouseButtonPress ? 1 : 0;
        lastMouseX = pairX(me);
        return false;
    }
    default:
        return false;
    }
}
