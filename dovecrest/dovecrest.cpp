/*
 * Draws a strip of buttons and turns mouse events into signals, all from one list of button
 * records. No positions are stored: painting, hit testing, tooltips and partial repaints each ask
 * ButtonRect, which adds up the widths afresh, so they agree on where a button is. Setters change
 * a record, then call relayout when sizes may differ or RefreshButton when only the look does.
 * Moves keep the hovered index, a left press records where it began, and the release compares the
 * two ends before it emits. Indexes count from 1, and 0 stands for no button.
 */
#include "dovecrest/dovecrest.h"

#include <QBitmap>
#include <QEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QToolTip>

namespace {
constexpr int kPad = 3;       // space around a button's content
constexpr int kCloseSize = 9; // the close box's cross
constexpr int kSeparatorWidth = 8;
constexpr int kMinButtonHeight = 22;

// The first two lines stop one pixel short, so the top right and bottom left corners take the
// second colour. QRect's right() and bottom() are the last pixels inside, so the frame stays
// within r.
void drawFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}
} // namespace

Dovecrest::Dovecrest(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a mouse button is down, and hovering would not
    // be noticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    backColor_ = palette().color(QPalette::Button);
    resize(sizeHint());
}

Dovecrest::~Dovecrest() = default;

int Dovecrest::AddButton(const QString& key, int style, const QPixmap& picture, const QString& toolTip,
                         const QColor& maskColor, bool useMaskColor, const QString& caption, bool pressed,
                         bool closeBox, int minWidth, bool enabled) {
    Button b;
    b.key = key;
    // An unknown style becomes a plain button, so the rest of the code need only test for the
    // separator.
    b.style = style == StyleSeparator ? StyleSeparator : StyleButton;
    b.picture = picture;
    b.toolTip = toolTip;
    b.maskColor = maskColor;
    b.useMask = useMaskColor;
    b.caption = caption;
    b.pressed = pressed;
    b.closeBox = closeBox;
    b.minWidth = qMax(0, minWidth);
    b.enabled = enabled;
    // Must come before relayout, which measures the prepared picture and not the given one.
    prepare(b);
    buttons_.append(b);
    relayout();
    return int(buttons_.size());
}

// Hover and press are dropped whichever button goes, because a kept index could name another
// button: with three buttons, removing the first makes the old 3 the new 2. An unknown index
// changes nothing.
void Dovecrest::RemoveButton(int index) {
    if (!valid(index)) return;
    buttons_.removeAt(index - 1);
    // Indexes after the removed one move down; a press or hover on it is forgotten.
    hot_ = 0;
    down_ = 0;
    relayout();
}

QString Dovecrest::ButtonKey(int index) const {
    const Button* b = button(index);
    return b ? b->key : QString();
}

QString Dovecrest::ButtonCaption(int index) const {
    const Button* b = button(index);
    return b ? b->caption : QString();
}

void Dovecrest::setButtonCaption(int index, const QString& caption) {
    if (Button* b = button(index); b && b->caption != caption) {
        b->caption = caption;
        relayout();
    }
}

QString Dovecrest::ButtonToolTip(int index) const {
    const Button* b = button(index);
    return b ? b->toolTip : QString();
}

void Dovecrest::setButtonToolTip(int index, const QString& toolTip) {
    if (Button* b = button(index)) b->toolTip = toolTip;
}

QPixmap Dovecrest::ButtonPicture(int index) const {
    const Button* b = button(index);
    return b ? b->picture : QPixmap();
}

void Dovecrest::setButtonPicture(int index, const QPixmap& picture) {
    if (Button* b = button(index)) {
        // The mask colour and flag given to AddButton stay in force for the new picture.
        b->picture = picture;
        prepare(*b);
        relayout();
    }
}

bool Dovecrest::ButtonVisible(int index) const {
    const Button* b = button(index);
    return b && b->visible;
}

void Dovecrest::setButtonVisible(int index, bool visible) {
    if (Button* b = button(index); b && b->visible != visible) {
        b->visible = visible;
        // Otherwise a button hidden under the pointer and shown again could come back drawn as
        // hovered or held before the mouse moves.
        if (!visible && (hot_ == index || down_ == index)) hot_ = down_ = 0;
        relayout();
    }
}

bool Dovecrest::ButtonEnabled(int index) const {
    const Button* b = button(index);
    return b && b->enabled;
}

void Dovecrest::setButtonEnabled(int index, bool enabled) {
    if (Button* b = button(index); b && b->enabled != enabled) {
        b->enabled = enabled;
        // Ends a press in progress, so enabling the button again before the release does not bring
        // a click. The hover may stay, as painting checks enabled itself.
        if (!enabled && down_ == index) down_ = 0;
        RefreshButton(index);
    }
}

bool Dovecrest::ButtonPressed(int index) const {
    const Button* b = button(index);
    return b && b->pressed;
}

void Dovecrest::setButtonPressed(int index, bool pressed) {
    if (Button* b = button(index); b && b->pressed != pressed) {
        b->pressed = pressed;
        // No width or height depends on the pressed state, so repainting this one button is
        // enough.
        RefreshButton(index);
    }
}

void Dovecrest::setBackColor(const QColor& color) {
    backColor_ = color;
    update();
}

void Dovecrest::setAutoSize(bool on) {
    autoSize_ = on;
    relayout();
}

void Dovecrest::setButtonGap(int pixels) {
    gap_ = qMax(0, pixels);
    relayout();
}

// Rebuilds the drawn picture from the given one, so it must run after a change to the picture,
// mask colour or mask flag. The mask is set on a copy, which leaves ButtonPicture returning what
// the host passed. With no picture, no mask wanted or an invalid colour, the two are the same.
void Dovecrest::prepare(Button& b) {
    b.shown = b.picture;
    if (!b.picture.isNull() && b.useMask && b.maskColor.isValid()) {
        QPixmap pm = b.picture;
        pm.setMask(pm.createMaskFromColor(b.maskColor, Qt::MaskInColor));
        b.shown = pm;
    }
}

// Hidden buttons count too, so showing or hiding one does not change the bar's height. With a 16
// pixel font and a 24 pixel picture the result is 24 + 6 = 30; with the font alone it is 22.
int Dovecrest::buttonHeight() const {
    int content = fontMetrics().height();
    for (const Button& b : buttons_)
        if (!b.shown.isNull()) content = qMax(content, int(b.shown.deviceIndependentSize().height()));
    return qMax(kMinButtonHeight, content + 2 * kPad);
}

// The final 2 leaves a pixel for the frame on each side. A 16 pixel picture, a 40 pixel caption
// and a close box give 16 + 3 + 40 + 3 + 9 = 71, and 79 with padding and frame. A separator
// ignores minWidth. The sums in paintEvent must follow this one, or content is misplaced.
int Dovecrest::buttonWidth(const Button& b) const {
    if (b.style == StyleSeparator) return kSeparatorWidth;
    int w = 0;
    if (!b.shown.isNull()) w += int(b.shown.deviceIndependentSize().width());
    if (!b.caption.isEmpty()) w += (w ? kPad : 0) + fontMetrics().horizontalAdvance(b.caption);
    if (b.closeBox) w += kPad + kCloseSize;
    w += 2 * kPad + 2;
    return qMax(w, qMax(b.minWidth, kMinButtonHeight));
}

// Must place gaps as ButtonRect does, between visible buttons only, or an automatically sized bar
// would cut off its last button. Three buttons of 22 with a gap of 4 give 74.
int Dovecrest::contentWidth() const {
    int x = 0;
    bool first = true;
    for (const Button& b : buttons_) {
        if (!b.visible) continue;
        if (!first) x += gap_;
        x += buttonWidth(b);
        first = false;
    }
    return x;
}

QSize Dovecrest::sizeHint() const {
    // At least 1 wide, so a bar without visible buttons still has a non-empty size.
    return QSize(qMax(contentWidth(), 1), buttonHeight());
}

QSize Dovecrest::minimumSizeHint() const {
    // Lets a layout make the bar narrower than its content; buttons keep their widths and are cut
    // off at the edge.
    return QSize(0, 0);
}

// A hidden button takes neither width nor gap: with widths 30, 50 (hidden) and 40 and a gap of 4,
// the third starts at 34.
QRect Dovecrest::ButtonRect(int index) const {
    if (!valid(index) || !buttons_[index - 1].visible) return QRect();
    // A button fills the bar's height: what is drawn is what takes a click.
    const int h = qMax(buttonHeight(), height());
    int x = 0;
    bool first = true;
    for (int i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        if (!b.visible) continue;
        if (!first) x += gap_;
        first = false;
        const int w = buttonWidth(b);
        if (i == index - 1) return QRect(x, 0, w, h);
        x += w;
    }
    return QRect();
}

QRect Dovecrest::closeRect(const QRect& r) const {
    // The + 1 is there because right() is the last pixel inside. In a button 60 wide and 22 high
    // at the origin, the box covers 48 to 56 across, leaving 3 pixels at the edge, and starts 6
    // down.
    return QRect(r.right() - kPad - kCloseSize + 1, r.top() + (r.height() - kCloseSize) / 2, kCloseSize, kCloseSize);
}

// Disabled buttons and separators are found as well, so callers that act on a click must check for
// them. Hidden buttons have an empty rectangle and never match; a point in a gap gives 0.
int Dovecrest::ButtonAt(const QPoint& pos) const {
    for (int i = 1; i <= buttons_.size(); ++i)
        if (ButtonRect(i).contains(pos)) return i;
    return 0;
}

void Dovecrest::RefreshButton(int index) {
    const QRect r = ButtonRect(index);
    if (!r.isEmpty()) update(r);
}

// The bar takes its new size first, then the parent layout is told that the size hint may have
// changed. The whole bar is repainted because one button's new width moves those after it.
void Dovecrest::relayout() {
    if (autoSize_) resize(sizeHint());
    updateGeometry();
    update();
}

void Dovecrest::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backColor_);
    const QPalette pal = palette();
    // The frame's shades come from the bar's own colour, so they show on any skin colour.
    const QColor light = backColor_.lightness() > 230 ? QColor(Qt::white) : backColor_.lighter(150);
    const QColor shadow = backColor_.darker(160);
    const QColor soft = backColor_.darker(125);
    for (int i = 1; i <= buttons_.size(); ++i) {
        const Button& b = buttons_[i - 1];
        const QRect r = ButtonRect(i);
        if (r.isEmpty()) continue;
        if (b.style == StyleSeparator) {
            // A dark line beside a light one looks etched. In a separator 8 wide at x = 0 they
            // fall on 3 and 4.
            const int x = r.center().x();
            p.setPen(shadow);
            p.drawLine(x, r.top() + 2, x, r.bottom() - 2);
            p.setPen(light);
            p.drawLine(x + 1, r.top() + 2, x + 1, r.bottom() - 2);
            continue;
        }
        // Sinks only while the pointer is over the button the press began on, which is also where
        // a release counts. A press on the close box does not sink the button.
        const bool held = down_ == i && hot_ == i && b.enabled && !downClose_;
        const bool sunken = b.pressed || held;
        const bool hover = hot_ == i && b.enabled;
        if (sunken) {
            // Held down, or latched: a darker face in a sunken frame.
            p.fillRect(r.adjusted(1, 1, -1, -1), backColor_.darker(held ? 118 : 110));
            drawFrame(p, r, shadow, light);
        } else if (hover) {
            // Under the pointer: a lighter face in a raised frame.
            p.fillRect(r.adjusted(1, 1, -1, -1), backColor_.lightness() > 230 ? backColor_.darker(106)
                                                                             : backColor_.lighter(112));
            drawFrame(p, r, light, shadow);
        } else if (b.enabled) {
            // At rest a button still shows its edge, so it looks pressable.
            drawFrame(p, r, light, soft);
        }

        const int shift = sunken ? 1 : 0;
        int x = r.left() + kPad + 1 + shift;
        const int cy = r.top() + r.height() / 2 + shift;
        int contentW = 0;
        if (!b.shown.isNull()) contentW += int(b.shown.deviceIndependentSize().width());
        if (!b.caption.isEmpty()) contentW += (contentW ? kPad : 0) + fontMetrics().horizontalAdvance(b.caption);
        // The width left for picture and caption. Space beyond their need, as minWidth gives, is
        // split to centre them: a lone 10 pixel caption in a 22 pixel button has room 14, so it
        // starts at 4 + 2 = 6.
        const int room = r.width() - 2 * kPad - 2 - (b.closeBox ? kPad + kCloseSize : 0);
        if (contentW < room) x += (room - contentW) / 2;
        if (!b.shown.isNull()) {
            const QSize ps = b.shown.deviceIndependentSize().toSize();
            const QPixmap pm =
                b.enabled ? b.shown : QIcon(b.shown).pixmap(ps, devicePixelRatioF(), QIcon::Disabled, QIcon::Off);
            p.drawPixmap(x, cy - ps.height() / 2, pm);
            x += ps.width() + kPad;
        }
        if (!b.caption.isEmpty()) {
            p.setPen(pal.color(b.enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
            const QRect tr(x, r.top() + shift, r.right() - x, r.height());
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, b.caption);
        }
        if (b.closeBox) {
            const QRect cr = closeRect(r).translated(shift, shift);
            p.setPen(QPen(pal.color(b.enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText), 1));
            p.drawLine(cr.left() + 1, cr.top() + 1, cr.right() - 1, cr.bottom() - 1);
            p.drawLine(cr.left() + 1, cr.bottom() - 1, cr.right() - 1, cr.top() + 1);
        }
    }
}

// Only the left button starts a press; others leave one in progress alone. Old press state is
// cleared first, so pressing a gap, a separator or a disabled button leaves nothing for the
// release to act on. Whether the press hit the close box is settled here, as the release needs
// both ends.
void Dovecrest::mousePressEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    const int i = ButtonAt(lastMouse_);
    if (event->button() == Qt::LeftButton) {
        down_ = 0;
        downClose_ = false;
        if (const Button* b = button(i); b && b->enabled && b->style != StyleSeparator) {
            down_ = i;
            downClose_ = b->closeBox && closeRect(ButtonRect(i)).contains(lastMouse_);
            RefreshButton(i);
        }
    }
    event->accept();
}

void Dovecrest::mouseMoveEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    const int i = ButtonAt(lastMouse_);
    if (i != hot_) {
        const int old = hot_;
        hot_ = i;
        // Either index may be 0, for which RefreshButton does nothing.
        RefreshButton(old);
        RefreshButton(i);
    }
}

void Dovecrest::mouseReleaseEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    const int i = ButtonAt(lastMouse_);
    const Button* b = button(i);
    const bool usable = b && b->enabled && b->style != StyleSeparator;
    // The handler may remove buttons or delete the bar, so everything is settled before the signal.
    QPointer<Dovecrest> alive(this);
    if (event->button() == Qt::LeftButton) {
        const int started = down_;
        const bool onClose = downClose_;
        down_ = 0;
        downClose_ = false;
        RefreshButton(started);
        // A click needs press and release on the same button. A press on the close box released
        // elsewhere on the button raises nothing, while a press on the face that ends on the close
        // box is still a click.
        if (usable && started == i) {
            const QString key = b->key;
            if (onClose && b->closeBox && closeRect(ButtonRect(i)).contains(lastMouse_))
                emit ButtonClose(i, key);
            else if (!onClose)
                emit ButtonClick(i, key);
        }
    } else if (event->button() == Qt::RightButton) {
        if (usable) emit ButtonRightClick(i, b->key);
    } else if (event->button() == Qt::MiddleButton) {
        if (usable && b->closeBox) emit ButtonClose(i, b->key);
    }
    if (alive) event->accept();
}

// No move arrives once the pointer is outside, so without this the last button would stay lit.
void Dovecrest::leaveEvent(QEvent*) {
    const int old = hot_;
    hot_ = 0;
    RefreshButton(old);
}

// Tips are handled here because each button has its own text. The rectangle given to showText
// makes the tip vanish once the pointer leaves that button.
bool Dovecrest::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = ButtonAt(help->pos());
        const Button* b = button(i);
        if (b && !b->toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), b->toolTip, this, ButtonRect(i));
        else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void Dovecrest::changeEvent(QEvent* event) {
    // Caption widths and the bar's height come from font metrics, which either change can alter.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) relayout();
    QWidget::changeEvent(event);
}
