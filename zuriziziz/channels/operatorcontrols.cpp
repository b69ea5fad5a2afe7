/*
 * Builds a panel of four stacked toolbars and turns their clicks into signals, taking no action on
 * the channel itself. What the ops and voice buttons raise depends on the caption they carry at
 * the moment of the click, so the setters for captions also choose the action. Changes of caption,
 * visibility or size lead back to one layout routine, which centres the bars, and an event filter
 * calls it when a bar resizes itself. Button numbers start at 1, while the bars are counted from
 * 0.
 */
#include "zuriziziz/channels/operatorcontrols.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/core/formatcodes.h"

#include <QEvent>
#include <QFont>

#include <cmath>

namespace {
constexpr int kBarHeight = 360;                 // twips
// The bars are 345 twips apart but at least 360 high, so neighbours overlap by 15 twips.
constexpr int kTops[4] = {-15, 330, 675, 1020}; // twips
constexpr int kNarrowBar = 1200;                // toolbar 1's width while the voice button is hidden
} // namespace

// Rounds to the nearest pixel, negative positions included: at 15 twips to the pixel, 345 gives 23
// and -15 gives -1.
int OperatorControls::ToPixels(double twips) {
    return int(std::lround(twips / rtf::TwipsPerPixel()));
}

OperatorControls::OperatorControls(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OperatorControls"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8.25);
    // All four bars exist before the first button is added, because the layout goes through the
    // whole array without testing for null. The panel is their parent and deletes them.
    for (int i = 0; i < 4; ++i) {
        auto* bar = new Dovecrest(this);
        bar->setObjectName(QStringLiteral("Toolbar%1").arg(i));
        bar->setFont(f);
        bar->setAutoSize(true);
        bar->installEventFilter(this);
        bars_[i] = bar;
        connect(bar, &Dovecrest::ButtonClick, this, [this, i](int index, const QString&) { clicked(i, index); });
    }
    bars_[0]->AddButton(QStringLiteral("ModeTopic"), Dovecrest::StyleButton, QPixmap(), QString(), QColor(), false,
                        QStringLiteral("Mode/Topic"));
    bars_[1]->AddButton(QStringLiteral("Operator"), Dovecrest::StyleButton, QPixmap(), QString(), QColor(), false,
                        QStringLiteral("Operator"));
    bars_[1]->AddButton(QStringLiteral("Chat"), Dovecrest::StyleButton, QPixmap(), QString(), QColor(), false,
                        QStringLiteral("Voice"));
    bars_[2]->AddButton(QStringLiteral("Kick"), Dovecrest::StyleButton, QPixmap(), QString(), QColor(), false,
                        QStringLiteral("Kick"));
    bars_[2]->AddButton(QStringLiteral("Kill"), Dovecrest::StyleButton, QPixmap(), QString(), QColor(), false,
                        QStringLiteral("Kill"));
    // Kill stays hidden until setIRCopMode shows it.
    bars_[2]->setButtonVisible(2, false);
    bars_[2]->setButtonGap(3);
    bars_[3]->AddButton(QStringLiteral("Ban"), Dovecrest::StyleButton, QPixmap(), QString(), QColor(), false,
                        QStringLiteral("Ban/Unban"));
    // The voice button belongs to the moderated layout.
    bars_[1]->setButtonVisible(2, false);
    // The second button event on the voice button voices the next in line, whatever it reads.
    connect(bars_[1], &Dovecrest::ButtonRightClick, this, [this](int index, const QString&) {
        if (index == 2) emit VoiceNext();
    });
    // The height is the last bar's top plus one bar: 1020 + 360 = 1380 twips.
    resize(ToPixels(1545), ToPixels(1380));
    // Called directly because Qt holds back the resize event of a widget that is not yet shown.
    relayout();
}

QString OperatorControls::Operator() const {
    return bars_[1]->ButtonCaption(1);
}

// Laying out measures every caption: it runs only when something changed.
void OperatorControls::setOperator(const QString& caption) {
    if (bars_[1]->ButtonCaption(1) == caption) return;
    bars_[1]->setButtonCaption(1, caption);
    relayout();
}

QString OperatorControls::Voice() const {
    return bars_[1]->ButtonCaption(2);
}

void OperatorControls::setVoice(const QString& caption) {
    if (bars_[1]->ButtonCaption(2) == caption) return;
    bars_[1]->setButtonCaption(2, caption);
    relayout();
}

void OperatorControls::setEnableHost(bool on) {
    bars_[1]->setButtonEnabled(1, on);
}

void OperatorControls::setEnableVoice(bool on) {
    bars_[1]->setButtonEnabled(2, on);
}

bool OperatorControls::ModMode() const {
    return bars_[1]->ButtonVisible(2);
}

// The layout runs only on a real change, but the button under the mouse is refreshed on every
// call.
void OperatorControls::setModMode(bool on) {
    if (ModMode() != on) {
        bars_[1]->setButtonVisible(2, on);
        relayout();
    }
    refreshPointed();
}

bool OperatorControls::IRCopMode() const {
    return bars_[2]->ButtonVisible(2);
}

void OperatorControls::setIRCopMode(bool on) {
    if (IRCopMode() == on) return;
    bars_[2]->setButtonVisible(2, on);
    relayout();
}

void OperatorControls::BackColor(int32_t Color) {
    const QColor c = zz::ToQColor(Color);
    for (Dovecrest* bar : bars_)
        bar->setBackColor(c);
    // The palette colour shows around the bars only because automatic background filling is
    // switched on as well.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    setPalette(pal);
    setAutoFillBackground(true);
}

void OperatorControls::refreshPointed() {
    Dovecrest* bar = bars_[1];
    // Uses the last mouse position the bar recorded, and repaints only if an enabled ops or voice
    // button lies there.
    const int at = bar->ButtonAt(bar->LastMousePosition());
    if ((at == 1 || at == 2) && bar->ButtonEnabled(at)) bar->RefreshButton(at);
}

void OperatorControls::relayout() {
    const int w = width();
    for (int i = 0; i < 4; ++i) {
        Dovecrest* bar = bars_[i];
        int barWidth = bar->width();
        // With the voice button hidden, bar 1 is centred as if it were 1200 twips wide, whatever
        // its real width. At 15 twips to the pixel a panel of 103 pixels puts it at (103 - 80) / 2
        // = 11.
        if (i == 1 && !bar->ButtonVisible(2)) barWidth = ToPixels(kNarrowBar);
        bar->move((w - barWidth) / 2, ToPixels(kTops[i]));
        // Bars are only ever made taller here. The resize comes back through eventFilter into this
        // routine, and the height test is what stops it from repeating.
        if (bar->height() < ToPixels(kBarHeight)) bar->resize(bar->width(), ToPixels(kBarHeight));
    }
}

void OperatorControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool OperatorControls::eventFilter(QObject* watched, QEvent* event) {
    // A toolbar sized to new captions is centred again.
    if (event->type() == QEvent::Resize)
        for (Dovecrest* bar : bars_)
            if (watched == bar) {
                relayout();
                break;
            }
    // The event is passed on, so the bar still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void OperatorControls::clicked(int bar, int index) {
    switch (bar) {
    // Bars 0 and 3 hold a single button, so the index is not looked at.
    case 0:
        emit ModeTopic();
        return;
    case 3:
        emit BanUnban();
        return;
    case 2:
        if (index == 1)
            emit Kick();
        else if (index == 2)
            emit Kill();
        return;
    default:
        break;
    }
    // The captions act as commands: they must match these texts exactly, and one that matches none
    // raises nothing. "Give" and "Take" occur on both buttons, so the index is tested first.
    const QString caption = bars_[1]->ButtonCaption(index);
    if (index == 1) {
        if (caption == QLatin1String("Give Ops") || caption == QLatin1String("Give"))
            emit GiveOps();
        else if (caption == QLatin1String("Take Ops") || caption == QLatin1String("Take"))
            emit TakeOps();
        else if (caption == QLatin1String("Toggle Ops") || caption == QLatin1String("Tog"))
            emit ToggleOps();
    } else if (index == 2) {
        if (caption == QLatin1String("Give"))
            emit GiveVoice();
        else if (caption == QLatin1String("Take"))
            emit TakeVoice();
        else if (caption == QLatin1String("Tog"))
            emit ToggleVoice();
        else if (caption == QLatin1String("Next"))
            emit VoiceNext();
    }
}
