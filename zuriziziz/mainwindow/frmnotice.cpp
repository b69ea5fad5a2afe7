/*
 * Timers drive this alert window: Timer1 steps the height, Timer2 starts the closing and Timer3
 * hands back the keyboard focus shortly after construction. The constructor builds the panel and
 * starts the slide; slide() grows the window to full height, then leaves the wait to Timer2 unless
 * KeepOpen is set. close2() reverses the direction through closing_ and, after a click, opens what
 * was announced, while slide() shrinks the window and unloads it. State().PopupState is shared
 * with frmTray::Tick, which raises a pop-up only from certain states, so the closing steps must
 * keep it current.
 */
#include "zuriziziz/mainwindow/frmnotice.h"

#include "platform/messagebox.h"
#include "zuriziziz/chattext/taskbarmod.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/chattext/namedpicture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <cmath>

using namespace zz;

namespace {

constexpr quint32 kNavy = 0x000080, kRed = 0xFF0000;
// kClickMs is also a marker: eventFilter compares Timer2's interval with it to tell that a click
// is pending, so it must stay different from kCloseMs.
constexpr int kSlideMs = 25, kCloseMs = 8000, kClickMs = 200, kFocusMs = 100;

int px(double twips, bool vertical = true) {
    return TwipsToPixels(twips, vertical);
}

double twipsPerPixel() {
    // An inch is 1440 twips, so at 96 pixels per inch this gives 15 twips per pixel, the same
    // figure the fallback uses when the conversion yields zero.
    const int p = px(1440.0);
    return p > 0 ? 1440.0 / p : 15.0;
}

quint32 buttonTextColor() {
    // The mask drops the alpha byte that rgb() sets; without it the result could not be compared
    // with plain 0xRRGGBB values such as kNavy.
    return QApplication::palette().color(QPalette::ButtonText).rgb() & 0xFFFFFF;
}

} // namespace

frmNotice::frmNotice(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      Timer1(new QTimer(this)), Timer2(new QTimer(this)), Timer3(new QTimer(this)) {
    setObjectName(QStringLiteral("frmNotice"));
    setWindowTitle(QStringLiteral("Alert")); // never shown: the window has no frame
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Taken before the window can be shown, so it is the widget that had the focus beforehand. The
    // QPointer turns null if that widget is destroyed before Timer3 fires.
    savedFocus_ = QApplication::focusWidget();

    Main = new QWidget(this);
    Main->setObjectName(QStringLiteral("Main"));
    Main->setAutoFillBackground(true);
    Main->setGeometry(px(30, false), px(30), px(2280, false), px(1560));
    Main->setMouseTracking(true);
    // Moves over the bare panel tell the filter that the mouse has left the text, which is when
    // the hover colour is undone.
    Main->installEventFilter(this);
    Image1 = new QLabel(Main);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(px(75, false), px(75), px(600, false), px(525));
    Image1->setPixmap(NamedPixmap(QStringLiteral("alert"), std::min(px(600, false), px(525))));
    static const char* const captions[3] = {"You have received a", "message from", ""};
    static const int tops[3] = {675, 930, 1185};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(QString::fromLatin1(captions[i]), Main);
        l->setObjectName(QStringLiteral("Label1_%1").arg(i));
        l->setTextFormat(Qt::PlainText); // names holding "&" or markup show whole
        l->setAlignment(Qt::AlignCenter);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setCursor(Qt::PointingHandCursor);
        l->setMouseTracking(true);
        l->move(0, px(tops[i]));
        l->installEventFilter(this);
        Label1[i] = l;
    }
    QFont bold = Label1[2]->font();
    bold.setBold(true);
    Label1[2]->setFont(bold);

    // Load: topmost, the gradient, height 0 at the bottom right of the work area.
    // The button face, stored as its reference or as its colour, gives light blue.
    const int32_t skin = State().SkinColor;
    const int32_t face = ResolveColor(SystemButtonFace);
    heightTwips_ = 0;
    // One pixel is the least height used here; heightTwips_ holds the real slide position and
    // starts at 0.
    resize(px(WidthTwips, false), 1);
    FrameColor(skin == 0 || skin == SystemButtonFace || ResolveColor(skin) == face ? (192 | (192 << 8) | (255 << 16))
                                                                                  : skin);
    DockAppBar(this, DockBottom);
    // The window is one pixel high at this point, so its top plus 1 is the bottom edge.
    // applyHeight keeps that edge fixed, so this must follow both the resize and the docking.
    bottomPx_ = y() + 1;

    Timer1->setInterval(kSlideMs);
    Timer2->setInterval(kCloseMs);
    Timer2->setSingleShot(true);
    Timer3->setInterval(kFocusMs);
    Timer3->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &frmNotice::slide);
    connect(Timer2, &QTimer::timeout, this, &frmNotice::close2);
    connect(Timer3, &QTimer::timeout, this, [this] {
        // Only a focus the pop-up took goes back: one the user moved meanwhile stays where it is.
        QWidget* now = QApplication::focusWidget();
        if (savedFocus_ && now != savedFocus_ && (!now || now->window() == this)) FocusWindow(savedFocus_);
    });
    Timer1->start();
    Timer3->start();
    setLineColor(buttonTextColor());
}

frmNotice::~frmNotice() = default;

QStringList frmNotice::lines() const {
    return {Label1[0]->text(), Label1[1]->text(), Label1[2]->text()};
}

void frmNotice::setNameBold(bool bold) {
    QFont f = Label1[2]->font();
    f.setBold(bold);
    Label1[2]->setFont(f);
}

void frmNotice::FrameColor(int32_t TheColor) {
    TheColor = ResolveColor(TheColor);
    // Each channel starts 25 below the given colour and brightens downwards. The default light
    // blue (192, 192, 255) starts at (167, 167, 230).
    const int r0 = ColorRed(TheColor) - 25, g0 = ColorGreen(TheColor) - 25, b0 = ColorBlue(TheColor) - 25;
    // One colour per pixel row, drawn once into the panel's background picture. Each row is one colour
    // across, so a picture one pixel wide, repeated, paints the same as one the panel's width.
    const int rows = std::max(1, px(1560));
    const double n = rows + 50;
    QImage column(1, rows, QImage::Format_RGB32);
    for (int i = 0; i < rows; ++i) {
        // With 104 rows n is 154, so a start of 167 reaches 167 + 167 * 103 / 154, about 279, on
        // the last row and is clamped to 255. A channel below 25 starts negative, stays negative
        // and is clamped to 0.
        auto c = [&](int c0) { return std::clamp(int(std::lround(c0 + c0 * i / n)), 0, 255); };
        column.setPixel(0, i, qRgb(c(r0), c(g0), c(b0)));
    }
    const QPixmap bg = QPixmap::fromImage(column);
    QPalette pal = Main->palette();
    pal.setBrush(QPalette::Window, QBrush(bg));
    Main->setPalette(pal);
}

void frmNotice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Main keeps the same margin on opposite sides. While the window is lower than its two margins
    // the difference is negative, hence the floor of 0.
    Main->resize(width() - 2 * Main->x(), std::max(0, height() - 2 * Main->y()));
    for (int i = 0; i < 3; ++i) {
        // Callers set the texts before show(), so the labels get their size and centring here.
        // Each height change of the slide repeats it; the vertical positions stay, and the panel's
        // top comes into view first.
        Label1[i]->adjustSize();
        Label1[i]->move((Main->width() - Label1[i]->width()) / 2, Label1[i]->y());
    }
}

void frmNotice::applyHeight() {
    const int h = std::max(1, px(heightTwips_));
    // The top moves up by as much as the height grows, so the bottom edge stays at bottomPx_.
    setGeometry(x(), bottomPx_ - h, width(), h);
}

void frmNotice::slide() {
    // The end is tested before moving, so the last height is on screen for one interval before the
    // timer stops or the window unloads.
    if ((!closing_ && heightTwips_ >= HeightTwips) || (closing_ && heightTwips_ < 1)) {
        if (closing_) {
            closing_ = false;
            State().PopupState = PopupClosed;
            unloadSelf();
        } else {
            Timer1->stop();
            if (!AppSettings.KeepOpen) Timer2->start();
        }
        return;
    }
    // About 8 pixels a tick. At 15 twips per pixel the step is 120, so 1635 twips take 14 ticks:
    // 13 full steps reach 1560 and the last is cut to 1635 by the min.
    const int step = int(std::lround(8 * twipsPerPixel()));
    if (!closing_)
        heightTwips_ = std::min(HeightTwips, heightTwips_ + step);
    else
        heightTwips_ = std::max(0, heightTwips_ - step);
    applyHeight();
}

void frmNotice::unloadSelf() {
    hide();
    // What a click opens (a box, the join question, a window) may still be open inside close2: the
    // window goes after it.
    if (clickOpen_) {
        // close2 reads this flag when the click's work is done and deletes the window then. A box
        // opened there runs its own event loop, in which a deleteLater from here could take effect
        // while close2 is still on the stack.
        unloadWanted_ = true;
        return;
    }
    deleteLater();
}

void frmNotice::Unload() {
    unloadSelf();
}

void frmNotice::CloseForm() {
    close2();
}

void frmNotice::close2() {
    // Neither this state nor PopupShowing lets the tray raise another pop-up; slide() sets
    // PopupClosed once the window is down.
    State().PopupState = PopupClosing;
    Timer2->stop();
    // Undoes the short interval of ClickLine, which also ends the pending-click mark that
    // eventFilter looks at.
    Timer2->setInterval(kCloseMs);
    closing_ = true;
    Timer1->start();
    // clicked_ is consumed here, so a later close2 does not open the same thing twice. An empty
    // third line means there is nothing to open.
    const bool open = clicked_ && !clickOpen_ && !Label1[2]->text().isEmpty();
    clicked_ = false;
    if (!open) return;
    // The slide ends while what the click opens waits for the user.
    clickOpen_ = true;
    frmMain* main = MainForm();
    ProgramState& st = State();
    if (FirstRun) {
        if (main) main->FindAFriend();
    } else if (!st.WatchAlertQueue.IsEmpty() && OpenChannel) {
        // A copy, because the queue can change while the question is open; the removal below then
        // goes by the channel asked about, not by position.
        const QByteArray channel = st.WatchAlertQueue.At(0).Value;
        questionOpen_ = true;
        const int answer = platform::MsgBox(QStringLiteral("Would you like to join this channel?"),
                                            platform::MbYesNo | platform::MbQuestion, DecodeIrcxName(channel), this);
        questionOpen_ = false;
        if (answer == platform::MbResultYes) {
            State().AutoJoining = false;
            SendJoinChecked("JOIN " + channel, this);
        }
        State().WatchAlertQueue.Remove("ID" + channel);
    } else if (main) {
        // Target is preferred because the label shows a decoded name, while Target carries the
        // name the callers took from the queue entry.
        main->BuddyList->OpenEvent(Target.isEmpty() ? Label1[2]->text() : Target);
    }
    clickOpen_ = false;
    if (unloadWanted_) deleteLater();
}

void frmNotice::ClickLine() {
    // The action itself waits for close2, 200 ms later, so the navy text is seen first. Restarting
    // Timer2 works during the slide up too, and also with KeepOpen, where it was never started.
    setLineColor(kNavy);
    clicked_ = true;
    Timer2->stop();
    Timer2->setInterval(kClickMs);
    Timer2->start();
}

void frmNotice::setLineColor(quint32 rgb) {
    // Mouse moves arrive in quick succession; only a real change of colour touches the palettes.
    if (rgb == lineColor_) return;
    lineColor_ = rgb;
    for (QLabel* l : Label1) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgb(rgb));
        l->setPalette(pal);
    }
}

bool frmNotice::eventFilter(QObject* watched, QEvent* event) {
    const bool onLine = watched == Label1[0] || watched == Label1[1] || watched == Label1[2];
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (onLine && lineColor_ != kNavy) setLineColor(kNavy);
        break;
    case QEvent::MouseMove:
        // Navy marks a press or click and is not replaced by the hover red; moving onto the bare
        // panel restores the normal colour.
        if (onLine && lineColor_ != kNavy && lineColor_ != kRed)
            setLineColor(kRed);
        else if (watched == Main && lineColor_ != buttonTextColor())
            setLineColor(buttonTextColor());
        break;
    case QEvent::MouseButtonRelease: {
        if (!onLine) break;
        auto* me = static_cast<QMouseEvent*>(event);
        auto* label = static_cast<QWidget*>(watched);
        // Qt sends the release to the label that was pressed even when the mouse has left it, so
        // the position decides whether it counts as a click. Otherwise the line goes back to red,
        // unless an earlier click is still pending.
        if (label->rect().contains(me->position().toPoint()) && me->button() == Qt::LeftButton) {
            ClickLine();
        } else if (lineColor_ != kRed && Timer2->interval() != kClickMs) {
            setLineColor(kRed);
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
