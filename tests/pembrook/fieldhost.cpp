/*
 * Puts a field under test into a real, active window and works it with simulated mouse and key
 * input. Keys go to whichever widget has the focus, so a test sets the focus first. Scroll bar
 * clicks are aimed by asking the style where the arrows and page areas lie.
 */
#include "tests/pembrook/fieldhost.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pembrooktest {

// Makes the control a child of the window, which then deletes it. The second line edit gives the
// focus somewhere to go when the field is left. EXPECT is used because ASSERT cannot appear in a
// constructor.
FieldHost::FieldHost(QWidget* control, int height) : control_(control) {
    if (height > 0) control->setFixedHeight(height);
    auto* layout = new QVBoxLayout(&window_);
    control->setParent(&window_);
    layout->addWidget(control);
    other_ = new QLineEdit(&window_);
    other_->setObjectName(QStringLiteral("other"));
    layout->addWidget(other_);
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
}

FieldHost::~FieldHost() = default;

void FieldHost::type(const QString& text) {
    // The focus widget is looked up again for each character, since a field may move the focus
    // after a digit.
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void FieldHost::key(Qt::Key key, Qt::KeyboardModifiers mods) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
}

void FieldHost::focus(QWidget* w, Qt::FocusReason reason) {
    w->setFocus(reason);
}

// Rebuilds the style option from the bar's current state, as the bar's own initStyleOption is
// protected. The rectangle is in the bar's coordinates.
static QRect barPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// Up means the arrow that lowers the bar's value, the top one on a vertical bar.
void FieldHost::clickBar(QScrollBar* bar, bool up) {
    const QRect r = barPart(bar, up ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine);
    EXPECT_FALSE(r.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, r.center());
}

void FieldHost::clickTrack(QScrollBar* bar, bool up) {
    const QRect r = barPart(bar, up ? QStyle::SC_ScrollBarSubPage : QStyle::SC_ScrollBarAddPage);
    EXPECT_FALSE(r.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, r.center());
}

void FieldHost::resizeField(int width, int height) {
    // Inside the layout the control would be resized again, and a fixed height from the
    // constructor would limit the new size.
    window_.layout()->removeWidget(control_);
    control_->setMinimumHeight(0);
    control_->setMaximumHeight(QWIDGETSIZE_MAX);
    control_->resize(width, height);
}

void FieldHost::paste(const QString& clip) {
    QApplication::clipboard()->setText(clip);
    key(Qt::Key_V, Qt::ControlModifier);
}

QString FieldHost::focusName() const {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}

void useLocale(const char* name) {
    // Qt and the C library keep separate locales, so both are set.
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    // Only C and C.UTF-8 are installed system-wide here; the C library takes what it has.
    if (!std::setlocale(LC_ALL, name)) std::setlocale(LC_ALL, "C.UTF-8");
}

} // namespace pembrooktest
