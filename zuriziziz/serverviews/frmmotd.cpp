/*
 * Shows a server report in a transcript with a check box and an OK button. ReportForm() hands out
 * the one window and LoadStat() then fits it to a report kind, whose name in SaveCap selects the
 * size keys that the destructor writes back. The check box is stored by okClick() alone. Child
 * places are computed in twips by layout(), which runs at construction and on each resize.
 */
#include "zuriziziz/serverviews/frmmotd.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/pumpguard.h"
#include "zuriziziz/core/settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cmath>

using namespace zz;

namespace {

const QString kSettings = QStringLiteral("Settings");
// Smallest width and height, in twips, taken from the settings; 2500 is 167 pixels at 96 DPI.
constexpr int MinimumSize = 2500;

// Design places, in twips.
constexpr int MainLeft = 105, MainTop = 105;
constexpr int HistoryLeft = 0;
constexpr int OkWidth = 1005, OkHeight = 375;

QPointer<frmMOTD>& reportSlot() {
    static QPointer<frmMOTD> w;
    return w;
}

bool showMotd() {
    return ParseBool(ReadSetting(kSettings, QStringLiteral("ShowMOTD"), QStringLiteral("1")));
}

} // namespace

frmMOTD* ReportForm() {
    if (!reportSlot()) reportSlot() = new frmMOTD;
    return reportSlot();
}

bool ReportFormLoaded() {
    return !reportSlot().isNull();
}

void UnloadReportForm() {
    if (frmMOTD* w = reportSlot()) {
        // The slot is emptied before the deletion, so a report that arrives meanwhile gets a fresh
        // window.
        reportSlot() = nullptr;
        w->hide();
        DeleteWindow(w);
    }
}

frmMOTD::frmMOTD(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMOTD"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Message of the Day"));
    Main = new QFrame(this);
    Main->setObjectName(QStringLiteral("Main"));
    Main->setFrameShape(QFrame::NoFrame);
    IRCHistory = new ::IRCHistory(Main);
    IRCHistory->setObjectName(QStringLiteral("IRCHistory"));
    chkShow = new QCheckBox(QStringLiteral("Show this whenever connecting"), Main);
    chkShow->setObjectName(QStringLiteral("chkShow"));
    CmdOk = new QPushButton(QStringLiteral("&OK"), Main);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdOk->setDefault(true);
    connect(CmdOk, &QPushButton::clicked, this, &frmMOTD::okClick);

    resize(toPixels(6630), toPixels(5250));
    move(toPixels(120), toPixels(420));
    const QColor skin = ToQColor(State().SkinColor);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Main), static_cast<QWidget*>(chkShow)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, skin);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    IRCHistory->SafeStartURL();
    // Qt holds back the resize event of a hidden window until it is shown, so the children get
    // their first places here.
    layout();
}

frmMOTD::~frmMOTD() {
    if (reportSlot() == this) reportSlot() = nullptr;
    // The children are destroyed by the QWidget destructor, after this body, so the transcript can
    // still be used here.
    IRCHistory->SafeKill();
    // A window that never got a report kind has no size of its own to keep.
    if (!SaveCap.isEmpty()) {
        WriteSetting(kSettings, SaveCap + QStringLiteral("Width"), QString::number(toTwips(width())));
        WriteSetting(kSettings, SaveCap + QStringLiteral("Height"), QString::number(toTwips(height())));
    }
}

int frmMOTD::toPixels(int twips) const {
    return int(std::lround(twips * logicalDpiY() / 1440.0));
}

int frmMOTD::toTwips(int pixels) const {
    return int(std::lround(pixels * 1440.0 / logicalDpiY()));
}

void frmMOTD::LoadStat(const QString& KeyPrefix) {
    // From here on the destructor saves the size under this prefix. A second call with another
    // kind switches the keys without storing the size of the first.
    SaveCap = KeyPrefix;
    ApplyFontSize(*IRCHistory, AppSettings.FontSize);
    auto stored = [&](const QString& key, int current) {
        bool ok = false;
        const double v = ReadSetting(kSettings, KeyPrefix + key, QString::number(current)).trimmed().toDouble(&ok);
        // The range is tested before rounding because the result must fit an int. "6630.4" gives
        // 6630, while "abc" or "1e12" falls back to the current size; a stored "100" is then
        // raised to 2500.
        const int n = ok && std::abs(v) < 2147483647.0 ? int(std::lround(v)) : current;
        return std::max(n, MinimumSize);
    };
    const int width = stored(QStringLiteral("Width"), toTwips(this->width()));
    const int height = stored(QStringLiteral("Height"), toTwips(this->height()));
    resize(toPixels(width), toPixels(height));
    chkShow->setChecked(showMotd());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - this->width()) / 2, area.y() + (area.height() - this->height()) / 2);
    }
}

void frmMOTD::okClick() {
    // Stored on OK only: closing the window by its frame drops a changed tick.
    WriteSetting(kSettings, QStringLiteral("ShowMOTD"),
                 chkShow->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    close();
}

void frmMOTD::layout() {
    // With the first size of 6630 by 5250 twips the frame is 6420 by 5040 and the transcript 4515
    // high. The button then starts at 5415 across and 4665 down and ends exactly at the frame's
    // right and bottom edges.
    const int mainWidth = toTwips(width()) - 2 * MainLeft;
    const int mainHeight = toTwips(height()) - 2 * MainTop;
    const int historyWidth = mainWidth - 2 * HistoryLeft;
    const int historyHeight = mainHeight - (OkHeight + 150);
    auto place = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(toPixels(left), toPixels(top), std::max(0, toPixels(width)), std::max(0, toPixels(height)));
    };
    place(Main, MainLeft, MainTop, mainWidth, mainHeight);
    place(IRCHistory, HistoryLeft, 0, historyWidth, historyHeight);
    place(CmdOk, HistoryLeft + historyWidth - OkWidth, historyHeight + 150, OkWidth, OkHeight);
    place(chkShow, 0, historyHeight + 200, 2835, 255);
    // The designed width cuts the caption off in wider fonts.
    chkShow->resize(std::max(chkShow->width(), chkShow->sizeHint().width()), chkShow->height());
}

void frmMOTD::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout();
}
