#include "zuriziziz/channels/frmchannel.h"

#include "platform/plaintip.h"
#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/channels/operatorcontrols.h"
#include "zuriziziz/chattext/formattoolbar.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/pumpguard.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace zz;

namespace {

const QString kSettings = QStringLiteral("Settings");

// Design size of the window, in twips.
constexpr int kDesignWidth = 7410;
constexpr int kDesignHeight = 5745;
// The member column at the design size: from the splitter's design place (5280) to the main pane's
// right edge (105 in from the window's).
constexpr int kDesignMemberGap = kDesignWidth - 2 * 105 - 5280;

// A truth value of the window's settings: a non-zero number or the word true.
bool truth(const QString& text, bool fallback) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return fallback;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) return v != 0;
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

IRCChat* chat() {
    return services::frmMain().IRCChat();
}

// The user is talking in a voice channel (the engine's capture runs).
bool userTalking() {
    IRCChat* c = chat();
    return c && c->Record();
}

int trayOverride = -1;

// One step of the tab strip's arrows: 35 pixels.
int scrollStep() {
    return int(std::lround(35 * rtf::TwipsPerPixel()));
}

} // namespace

int frmChannel::ToPixels(double twips) {
    return int(std::lround(twips / rtf::TwipsPerPixel()));
}

int frmChannel::ToTwips(double pixels) {
    return int(std::lround(pixels * rtf::TwipsPerPixel()));
}

frmChannel::frmChannel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmChannel"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(ToPixels(kDesignWidth), ToPixels(kDesignHeight));

    auto add = [this](QWidget* w, int l, int t, int wd, int h) {
        places_.append(Place{w, QRect(l, t, wd, h)});
        return w;
    };
    Main2 = add(new QWidget(this), 105, 70, 5985, 360);
    Main2->setObjectName(QStringLiteral("Main2"));
    Main2->hide();
    Toolbar1 = new Dovecrest(Main2);
    add(Toolbar1, 0, 0, 2400, 360);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Main3 = add(new QWidget(Main2), 5415, 0, 570, 360);
    Main3->setObjectName(QStringLiteral("Main3"));
    Main3->hide();
    HScroll = new QScrollBar(Qt::Horizontal, Main3);
    add(HScroll, 0, 0, 570, 360);
    HScroll->setObjectName(QStringLiteral("HScroll"));
    HScroll->setRange(0, 2);
    HScroll->setSingleStep(1);
    HScroll->setPageStep(1);
    HScroll->setValue(1);
    // The arrows never keep the focus: it belongs to the input line.
    HScroll->setFocusPolicy(Qt::NoFocus);
    Main = add(new QWidget(this), 105, 525, 7725, 4890);
    Main->setObjectName(QStringLiteral("Main"));
    IRCHistory_ = new ::IRCHistory(Main);
    add(IRCHistory_, 0, 60, 5250, 4215);
    ImageY = new QFrame(Main);
    add(ImageY, 5280, 0, 60, 4320);
    ImageY->setObjectName(QStringLiteral("ImageY"));
    ImageY->setCursor(Qt::SizeHorCursor);
    IRCMembers_ = new ::IRCMembers(Main);
    add(IRCMembers_, 5340, 60, 1935, 2940);
    fraControls = new QFrame(Main);
    add(fraControls, 5400, 3015, 1815, 1680);
    fraControls->setObjectName(QStringLiteral("fraControls"));
    fraControls->hide();
    OperatorControls_ = new ::OperatorControls(fraControls);
    add(OperatorControls_, 120, 180, 1545, 1380);
    ImageX = new QFrame(Main);
    add(ImageX, 0, 4320, 7260, 60);
    ImageX->setObjectName(QStringLiteral("ImageX"));
    ImageX->setCursor(Qt::SizeVerCursor);
    FormatToolbar_ = new ::FormatToolbar(Main);
    add(FormatToolbar_, 0, 4440, 5235, 345);
    FormatToolbar_->hide();
    ChatFrame = add(new QWidget(Main), 0, 4770, 7215, 525);
    ChatFrame->setObjectName(QStringLiteral("ChatFrame"));
    Label = new QLabel(ChatFrame);
    add(Label, 0, 0, 7215, 525);
    Label->setFrameShape(QFrame::Box);
    IRCSender_ = new ::IRCSender(ChatFrame);
    add(IRCSender_, 90, 90, 5505, 345);
    ButtonFrame = add(new QWidget(ChatFrame), 5670, 90, 1455, 345);
    ButtonFrame->setObjectName(QStringLiteral("ButtonFrame"));
    // Graphical buttons: the picture alone, drawn grey while the button is disabled.
    auto button = [&](QToolButton*& b, const char* name, const char* tip, int left, const char* picture) {
        b = new QToolButton(ButtonFrame);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(tip));
        b->setIcon(NamedPicture(QString::fromLatin1(picture)));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setEnabled(false);
        add(b, left, 0, 375, 345);
    };
    button(cmdSay, "cmdSay", "Say (Enter)", 0, "send-say");
    button(cmdThink, "cmdThink", "Think (Alt+T)", 360, "send-think");
    button(cmdEmote, "cmdEmote", "Emote (Alt+E)", 720, "send-emote");
    button(cmdWhisper, "cmdWhisper", "Whisper (Alt+W)", 1080, "send-whisper");
    button(cmdRecord, "cmdRecord", "Record", 1440, "send-record");
    cmdRecord->hide();
    for (const Place& p : std::as_const(places_))
        apply(p.w);
    // With the format bar shown the member column runs down past the splitter's row, and the
    // splitter spans the whole pane: the column lies above it, so its buttons take their clicks.
    IRCMembers_->raise();
    fraControls->raise();
    ImageX->installEventFilter(this);
    ImageY->installEventFilter(this);

    historySize_.apply = [h = QPointer<::IRCHistory>(IRCHistory_)](int size) {
        if (h) ApplyFontSize(*h, size);
    };
    senderSize_.apply = [s = QPointer<::IRCSender>(IRCSender_)](int size) {
        if (s) ApplyFontSize(*s, size);
    };

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        IRCSender_->setFocus();
    });
    TimerWho = new QTimer(this);
    TimerWho->setInterval(5000);
    connect(TimerWho, &QTimer::timeout, this, &frmChannel::TimerWhoTick);
    TimerWho->start();
    BrushIcon = new QTimer(this);
    BrushIcon->setInterval(500);
    connect(BrushIcon, &QTimer::timeout, this, &frmChannel::BrushIconTick);
    Timer3 = new QTimer(this);
    Timer3->setInterval(50);
    connect(Timer3, &QTimer::timeout, this, &frmChannel::Timer3Tick);
    Timer3->start();
    // The bar settles its own state before it reports, so a handler may rebuild or close it.
    connect(Toolbar1, &Dovecrest::ButtonClick, this, [this](int, const QString& key) { TabClick(key); });
    connect(Toolbar1, &Dovecrest::ButtonClose, this, [this](int, const QString& key) { TabClose(key); });
    connect(HScroll, &QScrollBar::valueChanged, this, [this](int) { HScrollChange(); });

    // The administration dialogs opened after a server reply.
    TimerProp = new QTimer(this);
    TimerProp->setInterval(100);
    connect(TimerProp, &QTimer::timeout, this, &frmChannel::openProp);
    TimerAccess = new QTimer(this);
    TimerAccess->setInterval(100);
    connect(TimerAccess, &QTimer::timeout, this, &frmChannel::openAccess);
    // Push-to-talk stops one second after the record button is let go.
    TimerRecord = new QTimer(this);
    TimerRecord->setInterval(1000);
    connect(TimerRecord, &QTimer::timeout, this, &frmChannel::TimerRecordTick);
    cmdRecord->installEventFilter(this);

    connectInput();
    connectMemberList();
    // The unread mark follows the transcript.
    connect(IRCHistory_, &::IRCHistory::Change, this, [this] {
        if (!isActiveWindow()) newMsg_ = true;
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w && w != this; w = w->parentWidget())
            if (w == IRCHistory_ || w == IRCMembers_ || w == IRCSender_) {
                onFocus();
                return;
            }
    });
}

frmChannel::~frmChannel() {
    Unload();
}

QRect& frmChannel::tw(QWidget* control) {
    for (Place& p : places_)
        if (p.w == control) return p.tw;
    static QRect none;
    none = QRect();
    return none;
}

QRect frmChannel::placeOf(const QWidget* control) const {
    for (const Place& p : places_)
        if (p.w == control) return p.tw;
    return QRect();
}

QPoint frmChannel::originTwips(const QWidget* control) const {
    QPoint at;
    for (const QWidget* w = control; w && w != this; w = w->parentWidget())
        at += placeOf(w).topLeft();
    return at;
}

void frmChannel::apply(QWidget* control) {
    // Every edge is rounded where it lies in the window, not within its parent: a control whose twips
    // end where its parent's end then ends on the parent's last pixel too, never one past it (which cut
    // the input frame's bottom line).
    const QRect& t = tw(control);
    const QPoint o = originTwips(control->parentWidget());
    const int x0 = ToPixels(o.x()), y0 = ToPixels(o.y());
    const int left = ToPixels(o.x() + t.left()) - x0, top = ToPixels(o.y() + t.top()) - y0;
    control->setGeometry(left, top, ToPixels(o.x() + t.left() + t.width()) - x0 - left,
                         ToPixels(o.y() + t.top() + t.height()) - y0 - top);
}

zz::services::FontSizable* frmChannel::IRCMembers() {
    return IRCMembers_;
}
zz::services::FontSizable* frmChannel::IRCHistory() {
    return &historySize_;
}
zz::services::FontSizable* frmChannel::IRCSender() {
    return &senderSize_;
}

// --- loading ---

void frmChannel::Load() {
    if (loaded_) return;
    loaded_ = true;
    ProgramState& st = State();
    st.ActiveChatWindow = this;
    BaseIcon = 34;
    IRCMembers_->Startup();
    UpdateColor();
    IRCSender_->setMultiLineMode(true);
    if (!setUpDone_) {
        ApplyFontSize(*IRCHistory_, AppSettings.FontSize);
        ApplyFontSize(*IRCSender_, AppSettings.FontSize);
        ApplyFontSize(*IRCMembers_, AppSettings.FontSize);
        XGap = ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("ChannelPannel1"), QStringLiteral("925")), XGap);
        YGap = ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("ChannelPannel2"), QStringLiteral("0")), YGap);
        ChannelFrame& frame = st.SharedChannelFrame;
        if (AppSettings.TabMessages && frame.Width != -1) {
            placeInFrame(frame);
            tw(Toolbar1).moveLeft(frame.TabOffset);
            apply(Toolbar1);
            setWindowState(QtWindowState(frame.WindowState));
        } else {
            const int w =
                ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("ChannelWidth"), QString()), kDesignWidth);
            const int h =
                ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("ChannelHeight"), QString()), kDesignHeight);
            if (w > 0 && h > 0) resize(ToPixels(w), ToPixels(h));
            if (AppSettings.TabMessages) {
                frame.Width = ToTwips(width());
                frame.Height = ToTwips(height());
                frame.Top = ToTwips(geometry().y());
                frame.Left = ToTwips(geometry().x());
                frame.TabOffset = tw(Toolbar1).left();
                frame.WindowState = VbWindowState(windowState());
            }
        }
        setFormatBarVisible(truth(ReadSetting(kSettings, QStringLiteral("ChannelToolbar"), QString()), true));
        IRCSender_->setBold(truth(ReadSetting(kSettings, QStringLiteral("ChannelBold"), QString()), false));
        IRCSender_->setItalic(truth(ReadSetting(kSettings, QStringLiteral("ChannelItalic"), QString()), false));
        IRCSender_->setUnderline(truth(ReadSetting(kSettings, QStringLiteral("ChannelUnderline"), QString()), false));
        IRCSender_->setColor(
            ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("ChannelColor"), QStringLiteral("1")), 1));
        IRCSender_->setSelHColor(ColorFromIndex(
            ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("ChannelHighlight"), QStringLiteral("0")), 0)));
        IRCHistory_->SafeStartURL();
    }
    setUpDone_ = true;
    IRCSender_->setBuffer(true);
    if (AppSettings.LogChannel) IRCHistory_->setLogPath(AppSettings.LogPath);
    IRCHistory_->setMyIdent(windowTitle());
    if (st.AutoJoining) setWindowState(windowState() | Qt::WindowMinimized);
    RefreshTab();
    Timer1->start();
    Layout();
}

void frmChannel::setFormatBarVisible(bool on) {
    formatBarVisible_ = on;
    FormatToolbar_->setVisible(on);
    Layout();
}

void frmChannel::UpdateColor() {
    const int32_t skin = State().SkinColor;
    const QColor c = ToQColor(skin);
    for (QWidget* w : std::initializer_list<QWidget*>{this, Main, Main2, Main3, fraControls, Label}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    FormatToolbar_->BackColor(skin);
    OperatorControls_->BackColor(skin);
    Toolbar1->setBackColor(c);
}

// --- layout ---

void frmChannel::Layout() {
    const int innerW = ToTwips(width());
    const int innerH = ToTwips(height());
    QRect& main = tw(Main);
    QRect& main2 = tw(Main2);
    QRect& bar = tw(Toolbar1);
    QRect& main3 = tw(Main3);
    QRect& x = tw(ImageX);
    QRect& y = tw(ImageY);
    QRect& hist = tw(IRCHistory_);
    QRect& mem = tw(IRCMembers_);
    QRect& fra = tw(fraControls);
    QRect& fmt = tw(FormatToolbar_);
    QRect& chat = tw(ChatFrame);
    QRect& label = tw(Label);
    QRect& send = tw(IRCSender_);
    QRect& buttons = tw(ButtonFrame);
    // A negative size is refused: the control keeps the one it had.
    auto setH = [](QRect& r, int h) {
        if (h >= 0) r.setHeight(h);
    };
    auto setW = [](QRect& r, int w) {
        if (w >= 0) r.setWidth(w);
    };
    if (TabStripShown) {
        main.moveTop(bar.top() + bar.height() + 2 * main2.top());
        setH(main, innerH - main.top() - 2 * main2.top());
    } else {
        main.moveTop(main2.top());
        setH(main, innerH - 2 * main.top());
    }
    setW(main, innerW - 2 * main.left());
    setW(main2, main.width());
    main3.moveLeft(main2.width() - main3.width());
    Main3->setVisible(bar.width() > main2.width());
    if (!(bar.width() > main2.width())) bar.moveLeft(0);
    // Taken from the design, not from the size the window has now: a window opened at a larger
    // shared frame would otherwise give most of its width to the member column.
    if (YGap == 0) YGap = kDesignMemberGap;
    if (XGap == 0) XGap = 585;
    x.moveTop(main.height() - XGap);
    setW(x, main.width());
    y.moveLeft(main.width() - YGap);
    setH(y, x.top());
    setW(hist, y.left());
    setH(hist, x.top() - x.height());
    mem.moveLeft(y.left() + y.width());
    setW(mem, main.width() - mem.left());
    const int p = fraControls->isVisibleTo(this) ? fra.height() : 0;
    setH(mem, x.top() - x.height() - p + (formatBarVisible_ ? fmt.height() : 0));
    if (fraControls->isVisibleTo(this)) {
        fra.moveTop(mem.top() + mem.height());
        fra.moveLeft(mem.left());
        setW(fra, mem.width());
        QRect& panel = tw(OperatorControls_);
        panel.moveLeft((fra.width() - panel.width()) / 2);
    }
    if (formatBarVisible_) {
        fmt.moveTop(x.top() + x.height());
        setW(fmt, mem.left() - 2 * fmt.left());
        chat.moveTop(fmt.top() + fmt.height());
    } else {
        chat.moveTop(x.top() + x.height());
    }
    setH(chat, main.height() - chat.top());
    setW(chat, main.width());
    setW(label, chat.width());
    setH(label, chat.height());
    setW(send, chat.width() - buttons.width() - 250);
    setH(send, chat.height() - 2 * send.top());
    buttons.moveLeft(send.width() + 150);
    for (const Place& pl : std::as_const(places_))
        apply(pl.w);
    if (isVisible() && !TabSwitching) storeFrame();
    // A window already in the notification area is not sent there again (that would restart its
    // blinking); one hidden as a tab goes there with the others.
    // Minimising may be followed by showing within the same step (showMinimized), so the window
    // goes to the notification area once that step is over, if it is still minimised then.
    if (isMinimized() && isVisible() && !iconAdded_ && !iconPending_) {
        iconPending_ = true;
        QTimer::singleShot(0, this, [this] {
            iconPending_ = false;
            if (!isMinimized() || !isVisible() || iconAdded_ || unloaded_) return;
            if (AppSettings.TabMessages)
                ChannelTabIcon();
            else
                AddIcon();
        });
    }
}

void frmChannel::storeFrame() {
    ChannelFrame& frame = State().SharedChannelFrame;
    // The inner rectangle: a window manager's frame around it differs before and after a window is
    // first shown, so a frame position would move every window that takes the place over.
    if (VbWindowState(windowState()) == 0 && isVisible()) {
        frame.Left = ToTwips(geometry().x());
        frame.Top = ToTwips(geometry().y());
        frame.Width = ToTwips(width());
        frame.Height = ToTwips(height());
    }
    frame.TabOffset = tw(Toolbar1).left();
    frame.WindowState = VbWindowState(windowState());
}

void frmChannel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void frmChannel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) Layout();
}

void frmChannel::DragImageX(int yPx) {
    const QRect main = tw(Main);
    const int fmt = formatBarVisible_ ? tw(FormatToolbar_).height() : 0;
    int y = yPx;
    if (y < ToPixels(main.height()) / 2) y = ToPixels(main.height()) / 2;
    const int lowest = ToPixels(main.top() + main.height() - 585 - fmt);
    if (y > lowest) y = lowest;
    XGap = main.top() + main.height() - ToTwips(y);
    Layout();
}

void frmChannel::DragImageY(int xPx) {
    const QRect main = tw(Main);
    int x = xPx;
    if (x < ToPixels(main.width()) / 2) x = ToPixels(main.width()) / 2;
    const int highest = int(ToPixels(main.width()) * 0.995);
    if (x >= highest) x = highest;
    YGap = main.left() + main.width() - ToTwips(x);
    Layout();
}

bool frmChannel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cmdRecord) {
        switch (event->type()) {
        // The button still shows itself pressed and released.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: // a quick second press
            RecordPress(false);
            return false;
        case QEvent::MouseButtonRelease:
            RecordRelease(false);
            return false;
        case QEvent::KeyPress:
            RecordPress(true);
            return true;
        case QEvent::KeyRelease:
            // The keyboard's auto-repeat sends presses; only the real release counts.
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) RecordRelease(true);
            return true;
        default:
            break;
        }
    }
    if ((watched == ImageX || watched == ImageY) && event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() == Qt::LeftButton) {
            const QPoint at = mapFromGlobal(QCursor::pos());
            if (watched == ImageX)
                DragImageX(at.y());
            else
                DragImageY(at.x());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- focus, text, typing ---

void frmChannel::onFocus() {
    State().ActiveChatWindow = this;
    IRCChat* c = chat();
    if (c && c->Record()) return;
    if (ModeSet('D')) State().VoiceChannel = MyName;
}

void frmChannel::Text(const QString& Message) {
    // The transcript pumps events; a closed window goes away later, never inside this call.
    IRCHistory_->Text(Message);
}

// --- member refresh ---

void frmChannel::TimerWhoTick() {
    if (!IsActive) return;
    TimerWho->setInterval(60000);
    const double now = std::floor(UnixTimeNow());
    if (now <= NextWhoTime) return;
    ProgramState& st = State();
    const int factor = st.ServerAwayNotify ? 4 : 1;
    const int count = IRCMembers_->MemberCount();
    const int spacing = count < 30 ? 60 : count < 50 ? 120 : count < 100 ? 300 : count < 500 ? 600 : 900;
    NextWhoTime = now + double(factor * spacing);
    ++st.PendingWhoCount;
    if (IRCChat* c = chat()) c->Send("WHO " + MyName);
}

// --- closing ---

void frmChannel::SafeKill() {
    IRCHistory_->SafeKill();
}

void frmChannel::CloseLog() {
    IRCHistory_->CloseLog();
}

void frmChannel::closeEvent(QCloseEvent* event) {
    // Closing is never refused; the window is deleted later (WA_DeleteOnClose).
    event->accept();
    Unload();
}

void frmChannel::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    ProgramState& st = State();
    const bool wasVisible = isVisible();
    if (wasVisible) UpdateChan();
    // Another window's claim to be the active one stays.
    if (st.ActiveChatWindow == this) st.ActiveChatWindow.clear();
    DeleteIcon();
    TimerWho->stop();
    Timer2->stop();
    TimerFreeClick->stop();
    // A listing's dialog must not open for a channel already left.
    TimerProp->stop();
    TimerAccess->stop();
    const int n = FindWindowIndex(MyName);
    IRCHistory_->CloseLog();
    if (n > 0) {
        ChannelSlot& s = st.ChannelSlots[n];
        if (IsActive) {
            if (IRCChat* c = chat(); c && FitsServerLine("PART " + MyName)) c->Send("PART " + MyName);
        }
        s.ChannelName.clear();
        s.ServerName.clear();
        s.InUse = false;
        s.Window.reset();
    } else {
        for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
            ChannelSlot& s = st.ChannelSlots[i];
            if (!MyName.isEmpty() && s.ChannelName.compare(MyName, Qt::CaseInsensitive) == 0) {
                s.ServerName.clear();
                s.ChannelName.clear();
                s.Window.reset();
            }
        }
        setUpDone_ = false;
    }
    if (frmMain* m = MainForm(); m && !m->Unloaded()) m->RefreshChannelCommands();
    if (loaded_) {
        WriteSetting(kSettings, QStringLiteral("ChannelPannel1"), QString::number(XGap));
        WriteSetting(kSettings, QStringLiteral("ChannelPannel2"), QString::number(YGap));
        if (windowState() == Qt::WindowNoState) {
            WriteSetting(kSettings, QStringLiteral("ChannelWidth"), QString::number(ToTwips(width())));
            WriteSetting(kSettings, QStringLiteral("ChannelHeight"), QString::number(ToTwips(height())));
        }
        auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        WriteSetting(kSettings, QStringLiteral("ChannelToolbar"), flag(formatBarVisible_));
        WriteSetting(kSettings, QStringLiteral("ChannelBold"), flag(IRCSender_->Bold()));
        WriteSetting(kSettings, QStringLiteral("ChannelItalic"), flag(IRCSender_->Italic()));
        WriteSetting(kSettings, QStringLiteral("ChannelUnderline"), flag(IRCSender_->Underline()));
        const int highlight = IndexFromColor(IRCSender_->SelHColor());
        if (IRCSender_->Color() != highlight) {
            WriteSetting(kSettings, QStringLiteral("ChannelColor"), QString::number(IRCSender_->Color()));
            WriteSetting(kSettings, QStringLiteral("ChannelHighlight"), QString::number(highlight));
        }
    }
    IRCHistory_->SafeKill();
    if (!MyName.isEmpty() && st.VoiceChannel == MyName) {
        // Talking into a window that goes stops.
        if (IRCChat* c = chat(); c && c->Record()) c->setRecord(false);
        st.VoiceChannel.clear();
    }
    Timer3->stop();
    // The next channel window takes the frame (this one's slot is free by now).
    if (wasVisible && AppSettings.TabMessages) NextTab();
}

// --- the notification-area icon and the unread mark ---

bool frmChannel::TrayAvailable() {
    if (trayOverride >= 0) return trayOverride != 0;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void frmChannel::setTrayAvailableForTesting(int available) {
    trayOverride = available;
}

void frmChannel::AddIcon() {
    // Without a notification area the window stays minimised in the task list, so it can still be
    // reached; hiding it would lose it.
    if (!TrayAvailable()) return;
    hide();
    BlinkCount = -1;
    iconTip_ = windowTitle().left(64);
    iconAdded_ = true;
    showIconPicture(BaseIcon);
    BrushIcon->start();
}

void frmChannel::DeleteIcon() {
    BrushIcon->stop();
    iconAdded_ = false;
    if (trayIcon_) {
        trayIcon_->hide();
        trayIcon_->deleteLater();
        trayIcon_.clear();
    }
}

void frmChannel::showIconPicture(int number) {
    const QIcon picture = IconListPicture(number);
    if (!picture.isNull()) currentIcon_ = number;
    // A notification area that came (back) since gets the icon again; a failure changes nothing.
    if (!trayIcon_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon_ = new QSystemTrayIcon(this);
        // The icon reports from inside its own mouse handling, and what a click does removes the
        // icon (and with it the widget handling the click), so the click is acted on afterwards.
        connect(
            trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    TrayMessage(515);
                else if (reason == QSystemTrayIcon::Context)
                    TrayMessage(517);
            },
            Qt::QueuedConnection);
    }
    if (!trayIcon_) return;
    if (!picture.isNull()) trayIcon_->setIcon(picture);
    // The caption holds the topic, which is server text.
    trayIcon_->setToolTip(platform::PlainTip(iconTip_));
    if (!trayIcon_->isVisible()) trayIcon_->show();
}

void frmChannel::BrushIconTick() {
    int picture = BaseIcon;
    if (JoinPartEvent < 1) {
        if (BlinkCount >= 1 && !BlinkPhase) {
            picture = BaseIcon == 11 ? 28 : 37;
            if (BlinkCount != 6) --BlinkCount;
        }
    } else {
        switch (JoinPartEvent) {
        case 1:
            picture = 36;
            BaseIcon = 11;
            BlinkPhase = false;
            break;
        case 2:
            picture = 35;
            break;
        case 3:
            if (BaseIcon == 34) {
                picture = 34;
            } else {
                picture = 36;
                JoinPartEvent = 9;
            }
            break;
        case 8:
            picture = 11;
            JoinPartEvent = 0;
            BlinkPhase = false;
            break;
        case 9:
            picture = 34;
            JoinPartEvent = 0;
            BlinkPhase = false;
            break;
        case 10:
            if (BaseIcon == 11) {
                picture = 34;
                BaseIcon = 34;
                JoinPartEvent = 0;
                BlinkPhase = false;
            } else {
                picture = 36;
            }
            break;
        default: // 4 to 7: the picture stays
            picture = currentIcon_;
            break;
        }
        --JoinPartEvent;
        // A step below 1 stays until the next member event sets it again.
        if (JoinPartEvent < 0) JoinPartEvent = 0;
    }
    if (State().AutoJoining) iconTip_ = windowTitle().left(64);
    BlinkPhase = !BlinkPhase;
    showIconPicture(picture);
}

void frmChannel::TrayMessage(int Message) {
    if (TrayBusy) return;
    if (Message != 515 && Message != 517) return;
    TrayBusy = true;
    QPointer<frmChannel> self(this);
    if (Message == 515) {
        setNewMsg(false);
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        show();
        if (self) ProcessTab(MyName, true);
        if (self) State().ActiveChatWindow = this;
        if (self) DeleteIcon();
        if (self && !userTalking() && ModeSet('D')) State().VoiceChannel = MyName;
    } else {
        close();
    }
    if (self) TrayBusy = false;
}

void frmChannel::flash() {
    QApplication::alert(this);
    emit Flashed();
}

void frmChannel::Timer3Tick() {
    if (++FlashTicks > 20) FlashTicks = 0;
    if (!AppSettings.Flash) {
        if (FlashTicks == 0 && isMinimized() && newMsg_) {
            BlinkCount = 5;
            newMsg_ = false;
        }
        return;
    }
    if (isActiveWindow() && newMsg_) {
        // Flashed on and at once off: the window is being read.
        newMsg_ = false;
    }
    if (FlashTicks == 0 && newMsg_) {
        if (isMinimized() || !isVisible()) {
            BlinkCount = 6;
            // Without an icon in the notification area the task-list entry is what the user sees.
            if (!iconAdded_ && isMinimized()) flash();
        } else {
            flash();
        }
    }
}

// --- the tab strip ---

void frmChannel::ChannelTab() {
    const ChannelFrame& frame = State().SharedChannelFrame;
    int target = frame.WindowState;
    if (target == 1) target = 0;
    const bool changed = VbWindowState(windowState()) != target;
    DeleteIcon();
    TabSwitching = true;
    QPointer<frmChannel> self(this);
    auto place = [this, &frame] {
        tw(Toolbar1).moveLeft(frame.TabOffset);
        apply(Toolbar1);
        // A maximised window keeps the screen's place; the frame's rectangle is for the normal one.
        if (VbWindowState(windowState()) == 0) placeInFrame(frame);
    };
    setWindowState(QtWindowState(target));
    if (!changed && frame.Width != -1) place();
    Reshow(true);
    if (!self) return;
    if (changed && frame.Width != -1) place();
    TabSwitching = false;
}

void frmChannel::placeInFrame(const ChannelFrame& frame) {
    setGeometry(ToPixels(frame.Left), ToPixels(frame.Top), ToPixels(frame.Width), ToPixels(frame.Height));
}

void frmChannel::Reshow(bool NoRestore) {
    State().ActiveChatWindow = this;
    IRCHistory_->SafeStartURL();
    if (isMinimized() && !NoRestore) setWindowState(windowState() & ~Qt::WindowMinimized);
    QPointer<frmChannel> self(this);
    show();
    if (!self) return;
    RefreshTab();
    if (self) IRCSender_->setFocus();
}

void frmChannel::RefreshTab() {
    // A window that has unloaded (closed from its own tab) has no strip to rebuild any more.
    if (unloaded_) return;
    QByteArrayList entries;
    ListChannelWindows(entries);
    if (!AppSettings.TabMessages) {
        if (entries.size() >= 2) {
            while (Toolbar1->ButtonCount() > 0)
                Toolbar1->RemoveButton(1);
            Main3->hide();
            Main2->hide();
            TabStripShown = false;
        }
        Layout();
        return;
    }
    SortList.clear();
    for (const QByteArray& entry : std::as_const(entries)) {
        const QString line = WidenBytes(NextToken(entry, 1)) + u' ' + BytesToHex(WidenBytes(entry));
        // A sorted list box: alphabetical without regard to case, equal lines in arrival order.
        auto at = std::upper_bound(SortList.begin(), SortList.end(), line, [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        SortList.insert(at, line);
    }
    // Channel lines call this for every line: a strip that already shows these tabs stays as it is.
    const bool same = SortList == builtList_ && builtName_ == MyName;
    builtList_ = SortList;
    builtName_ = MyName;
    if (SortList.size() < 2) {
        if (same && !TabStripShown && Main2->isHidden() && Main3->isHidden()) return;
        Main3->hide();
        TabStripShown = false;
        Main2->hide();
        Layout();
        return;
    }
    if (same && TabStripShown && Toolbar1->ButtonCount() == SortList.size()) return;
    while (Toolbar1->ButtonCount() > 0)
        Toolbar1->RemoveButton(1);
    const QColor magenta(0xFF, 0x00, 0xFF);
    int count = 0;
    for (const QString& line : std::as_const(SortList)) {
        const QByteArray entry = NarrowChars(HexToBytes(NextToken(line, 2)));
        if (entry == MyName || entry == MyName + " *")
            // This window's own tab: shown pressed, as the active tab.
            Toolbar1->AddButton(WidenBytes(MyName), 1, QPixmap(), QString(), magenta, true, DecodeIrcxName(MyName),
                                true, false, 0, true);
        else
            Toolbar1->AddButton(WidenBytes(entry), 1, QPixmap(), QString(), magenta, true, DecodeIrcxName(entry), false,
                                true, 0, true);
        ++count;
    }
    Toolbar1->setAutoSize(true);
    QRect& bar = tw(Toolbar1);
    bar.setWidth(ToTwips(Toolbar1->width()));
    bar.setHeight(ToTwips(Toolbar1->height()));
    if (bar.width() > tw(Main2).width()) {
        Main3->show();
    } else {
        Main3->hide();
        bar.moveLeft(0);
    }
    apply(Toolbar1);
    TabStripShown = count > 1;
    Main2->setVisible(TabStripShown);
    Layout();
}

void frmChannel::ProcessTab(const QByteArray& Channel, bool SkipSelf) {
    if (!SkipSelf && Channel.compare(MyName, Qt::CaseInsensitive) == 0) {
        show();
        return;
    }
    if (!SkipSelf) storeFrame();
    QPointer<frmChannel> self(this);
    zz::ChannelTab(Channel, false);
    if (self && !SkipSelf) hide();
}

void frmChannel::DeleteWindow() {
    close();
}

void frmChannel::TabClick(const QString& Key) {
    ProcessTab(NarrowChars(NextToken(Key, 1)), false);
}

void frmChannel::TabClose(const QString& Key) {
    QPointer<frmChannel> self(this);
    DeleteTab(NarrowChars(NextToken(Key, 1)));
    // Closing this window's own tab unloads it; its deletion waits, so the rebuild still finds it.
    if (self) RefreshTab();
}

void frmChannel::HScrollChange() {
    const int value = HScroll->value();
    if (value == 1) return;
    QRect& bar = tw(Toolbar1);
    if (value == 2) {
        if (bar.left() + bar.width() >= tw(Main2).width() - tw(Main3).width()) bar.moveLeft(bar.left() - scrollStep());
    } else if (bar.left() != 0) {
        bar.moveLeft(bar.left() + scrollStep());
    }
    apply(Toolbar1);
    HScroll->setValue(1);
}
