// Flat tab strip painting: button-face areas and the band beside the arrows take the back colour,
// the arrows are flat buttons with black glyphs, and removal or "-DEBUG" leave the strip alone.
#include "zuriziziz/chattext/thintabstrip.h"

#include "platform/commandline.h"
#include "zuriziziz/core/formatcodes.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int32_t kRed = 0x0000FF; // colour values hold red in the low byte
constexpr int32_t kBlue = 0xFF0000;

// The host owns the strip through Qt's parent link, so one destructor clears both. The width given
// to the constructor decides whether the arrows show: two tabs fit in 400 pixels, four do not fit
// in 90.
struct Strip {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    // Members are initialised in the order they are declared, so host has to stay above bar, which
    // takes it as its parent.
    QTabBar* bar = new QTabBar(host.get());

    explicit Strip(int width, int tabs = 2) {
        bar->setUsesScrollButtons(true);
        // Captions are neither shortened nor stretched. A narrow strip therefore overflows and
        // needs its arrows, and a wide one keeps a free area to the right of its tabs.
        bar->setElideMode(Qt::ElideNone);
        bar->setExpanding(false);
        for (int i = 0; i < tabs; ++i)
            bar->addTab(i == 0 ? QStringLiteral("Contacts") : QStringLiteral("Channels"));
        bar->setGeometry(0, 0, width, 30);
        host->resize(width, 40);
        host->show();
        // Showing and laying out run through events. Without this the arrows might not be visible
        // yet when a test collects them.
        QApplication::processEvents();
    }
    QImage image() { return bar->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QList<QToolButton*> arrows() {
        QList<QToolButton*> out;
        // The strip's buttons are found whether they show or not, so hidden ones are dropped.
        // Sorting by x makes index 0 the left arrow and index 1 the right one.
        for (auto* b : bar->findChildren<QToolButton*>())
            if (b->isVisible()) out << b;
        std::sort(out.begin(), out.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
        return out;
    }
};

QColor rgb(int32_t v) {
    return zz::ToQColor(v);
}

int countColour(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. The rectangle
    // has to lie within the image, and only exact colour matches count.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
    return n;
}

class ThinTabStripTest : public ::testing::Test {
protected:
    // An empty command line holds no debug word, so the painting is installed unless a test sets a
    // line of its own.
    void SetUp() override { platform::setCommandLineForTesting(QString()); }
    void TearDown() override { platform::setCommandLineForTesting(std::nullopt); }
};

TEST_F(ThinTabStripTest, ButtonFaceAreasTakeTheBackColourAndRemovalRestoresThem) {
    Strip s(400); // both tabs fit: no arrows
    ASSERT_TRUE(s.arrows().isEmpty());
    // The free area right of the tabs shows the button face before.
    const QPoint free(390, 15);
    // Rules out a free area that is red from the start, which would make the check after the
    // installation pass for nothing.
    EXPECT_NE(s.image().pixelColor(free).rgb(), rgb(kRed).rgb());

    ThinTabStripInstall(s.bar, kRed);
    EXPECT_TRUE(s.bar->property("OrigThinTabStripProc").isValid());
    EXPECT_EQ(s.bar->property("BackColor").toInt(), kRed);
    const QImage painted = s.image();
    EXPECT_EQ(painted.pixelColor(free).rgb(), rgb(kRed).rgb());
    // No button-face pixel is left anywhere.
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    EXPECT_EQ(countColour(painted, painted.rect(), face), 0);

    ThinTabStripRemove(s.bar);
    EXPECT_FALSE(s.bar->property("OrigThinTabStripProc").isValid());
    EXPECT_FALSE(s.bar->property("UPDOWNHwnd").isValid());
    EXPECT_EQ(s.bar->property("BackColor").toInt(), kRed); // stays until the next installation
    EXPECT_NE(s.image().pixelColor(free).rgb(), rgb(kRed).rgb());
    // Removing again changes nothing.
    ThinTabStripRemove(s.bar);
    EXPECT_FALSE(s.bar->property("OrigThinTabStripProc").isValid());
}

TEST_F(ThinTabStripTest, ArrowsAreFlatButtonsOnTheBackColourWithBlackGlyphs) {
    Strip s(90, 4); // too narrow: the arrows show
    const QList<QToolButton*> arrows = s.arrows();
    ASSERT_EQ(arrows.size(), 2);
    ThinTabStripInstall(s.bar, kRed);
    EXPECT_TRUE(s.bar->property("UPDOWNHwnd").isValid());
    const QImage img = s.image();
    const QRect pair = arrows[0]->geometry().united(arrows[1]->geometry());
    // The band beside the arrows runs from the strip's top to its bottom.
    const QRect bandTop(s.bar->width() - pair.width(), 0, pair.width(), pair.top() > 0 ? pair.top() : 1);
    EXPECT_EQ(countColour(img, bandTop, rgb(kRed)), bandTop.width() * bandTop.height());
    for (QToolButton* a : arrows) {
        const QImage ai = a->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int red = countColour(ai, ai.rect(), rgb(kRed));
        const int black = countColour(ai, ai.rect(), QColor(Qt::black));
        // More than half of the area leaves room for edges and the glyph, so the check does not
        // hang on the exact size of the arrows.
        EXPECT_GT(red, ai.width() * ai.height() / 2) << "mostly back colour";
        EXPECT_GT(black, 5) << "a black glyph";
    }
}

TEST_F(ThinTabStripTest, PressOnTheBackArrowShowsSunkenUntilRelease) {
    Strip s(90, 4);
    const QList<QToolButton*> arrows = s.arrows();
    ASSERT_EQ(arrows.size(), 2);
    ThinTabStripInstall(s.bar, kRed);
    const QImage leftBefore = arrows[0]->grab().toImage();
    const QImage rightBefore = arrows[1]->grab().toImage();

    // Only a press is sent, so the images below are taken while the button is still held down.
    QTest::mousePress(arrows[0], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(ThinUpDownProc::PressedFlag(), 1);
    const QImage leftPressed = arrows[0]->grab().toImage();
    EXPECT_NE(leftPressed, leftBefore);
    EXPECT_EQ(arrows[1]->grab().toImage(), rightBefore) << "only the pressed side looks pressed";

    QTest::mouseRelease(arrows[0], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(ThinUpDownProc::PressedFlag(), 0);
    EXPECT_EQ(arrows[0]->grab().toImage(), leftBefore);
}

TEST_F(ThinTabStripTest, ButtonFaceAsBackColourIsStoredAsItsRgbValue) {
    Strip s(300);
    ThinTabStripInstall(s.bar, zz::SystemButtonFace);
    // The stored number is compared with the palette's button colour after conversion, so the
    // property must hold a real colour and not the system colour's marker.
    EXPECT_EQ(s.bar->property("BackColor").toInt(), zz::FromQColor(QGuiApplication::palette().color(QPalette::Button)));
}

TEST_F(ThinTabStripTest, ReinstallingWithANewColourReplacesThePainter) {
    Strip s(90, 4);
    ThinTabStripInstall(s.bar, kRed);
    // A QPointer turns null when its object is destroyed, which a plain pointer would not show.
    QPointer<QObject> first = s.bar->property("OrigThinTabStripProc").value<QObject*>();
    ThinTabStripRemove(s.bar);
    ThinTabStripInstall(s.bar, kBlue);
    QApplication::processEvents();
    // processEvents() alone need not carry out a deleteLater() made outside an event loop, so
    // deferred deletions are delivered here before the old painter is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the old painter is gone";
    const QImage img = s.image();
    // The last four pixels of the top row, four by one, so all 4 must be blue.
    const QRect band(s.bar->width() - 4, 0, 4, 1);
    EXPECT_EQ(countColour(img, band, rgb(kBlue)), 4);
    EXPECT_EQ(countColour(img, img.rect(), rgb(kRed)), 0);
}

TEST_F(ThinTabStripTest, DebugCommandLineLeavesTheStripAlone) {
    for (const char* line : {"-DEBUG", "-debug"}) {
        // The line is set before the installation. Both spellings are tried, so the word's case
        // must not matter.
        platform::setCommandLineForTesting(QString::fromLatin1(line));
        Strip s(400);
        const QImage before = s.image();
        ThinTabStripInstall(s.bar, kRed);
        EXPECT_FALSE(s.bar->property("OrigThinTabStripProc").isValid()) << line;
        EXPECT_EQ(s.image(), before) << line;
    }
    // "-DEBUG -OVERRIDE" is neither word: the painting goes in.
    platform::setCommandLineForTesting(QStringLiteral("-DEBUG -OVERRIDE"));
    Strip s(400);
    ThinTabStripInstall(s.bar, kRed);
    EXPECT_TRUE(s.bar->property("OrigThinTabStripProc").isValid());
}

} // namespace
