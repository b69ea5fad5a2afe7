/*
 * Frames one links tree in a small window and resizes the tree along with it. LinksForm() creates
 * the window on demand and keeps it in a guarded pointer; a closed window deletes itself, which
 * leaves the slot empty so that the next call builds a new one. Geometry is worked out in twips
 * and converted with the window's own vertical DPI.
 */
#include "zuriziziz/serverviews/frmlinks.h"

#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/pumpguard.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/irclinks.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <cmath>

using namespace zz;

namespace {

constexpr int Margin = 105; // the tree's offset from the left and top edges

QPointer<frmLinks>& linksSlot() {
    static QPointer<frmLinks> w;
    return w;
}

} // namespace

frmLinks* LinksForm() {
    if (!linksSlot()) linksSlot() = new frmLinks;
    return linksSlot();
}

bool LinksFormLoaded() {
    return !linksSlot().isNull();
}

void UnloadLinksForm() {
    if (frmLinks* w = linksSlot()) {
        // Emptied first, so that LinksForm() called while the old window goes away makes a new one
        // instead of handing out the dying one.
        linksSlot() = nullptr;
        w->hide();
        DeleteWindow(w);
    }
}

frmLinks::frmLinks(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmLinks"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Network Links"));
    IRCLinks = new ::IRCLinks(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);
    setAutoFillBackground(true);
    ApplyFontSize(*IRCLinks, AppSettings.FontSize);
    resize(toPixels(4875), toPixels(3540));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

frmLinks::~frmLinks() {
    // The slot may already be empty or hold a newer window, which must stay registered.
    if (linksSlot() == this) linksSlot() = nullptr;
}

int frmLinks::toPixels(int twips) const {
    return int(std::lround(twips * logicalDpiY() / 1440.0));
}

int frmLinks::toTwips(int pixels) const {
    return int(std::lround(pixels * 1440.0 / logicalDpiY()));
}

void frmLinks::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Equal margins on every side.
    const int w = toTwips(width()) - 2 * Margin, h = toTwips(height()) - 2 * Margin;
    // At 96 DPI a window 325 pixels wide is 4875 twips; less 2 * 105 that leaves 4665, or 311
    // pixels, starting at pixel 7. A window smaller than its margins gives negative sizes, cut to
    // 0 here.
    IRCLinks->setGeometry(toPixels(Margin), toPixels(Margin), std::max(0, toPixels(w)), std::max(0, toPixels(h)));
}

void frmLinks::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        if (frmMain* main = MainForm()) main->update();
}
