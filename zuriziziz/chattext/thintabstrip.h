#pragma once
// Flat tab strips: wherever a tab strip would show the button-face colour it shows a back colour of
// the program's choosing, and its scroll arrows are drawn as two flat buttons with arrow glyphs on
// that colour. With the command line "-DEBUG" nothing is changed.
//
// Host order: install once the tab strip exists; to change the colour, remove and install again;
// remove before the strip goes away (its destruction also removes the painting).
//
// What is remembered about a strip is kept in properties of the tab bar: "OrigThinTabStripProc"
// (the installed painter, present while installed), "BackColor" (the colour as RGB, red in the low
// byte) and "UPDOWNHwnd" (the first scroll arrow, once the arrows were taken over). Each arrow
// carries "OrigThinTabStripUpDownProc", its painter.

#include <QGraphicsEffect>

#include <cstdint>

class QTabBar;
class QToolButton;

// Puts the painting in place with the colour (a colour value, or SystemButtonFace, which is
// translated to RGB now). Must not be applied to a strip that already has it.
void ThinTabStripInstall(QTabBar* TabStrip, int32_t BackColor);
// Takes the painting away again; a strip without it is left unchanged. "BackColor" stays.
void ThinTabStripRemove(QTabBar* TabStrip);

// The painter of the tab strip itself: it takes what the strip draws and recolours it on the way
// to the screen, and takes over the scroll arrows when the strip makes them.
class ThinTabStripProc : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ThinTabStripProc(QTabBar* strip);
    // Takes over the strip's scroll arrows unless that was done before.
    void TakeOverUpDown();

protected:
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabBar* strip_;
};

// The painter of one scroll arrow. The pressed flag and the last mouse position are shared by every
// arrow (the program has one such strip).
class ThinUpDownProc : public QObject {
    Q_OBJECT
public:
    // leftArrow: the arrow that scrolls back (the left half of the pair).
    ThinUpDownProc(QToolButton* arrow, bool leftArrow);

    // Module state, for tests: 1 after a left-button press on the arrows, 0 after the release; the
    // last mouse x in the coordinates of the arrow pair.
    static int PressedFlag();
    static int LastMouseX();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paint();
    QToolButton* arrow_;
    bool left_;
};
