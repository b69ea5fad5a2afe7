// The main window's construction, layout, start-up and shutdown.
#include "zuriziziz/mainwindow/frmmain.h"

#include "platform/commandline.h"
#include "platform/messagebox.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/thintabstrip.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/noticerouting.h"
#include "zuriziziz/conversations/privaterouting.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/pumpguard.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/direct/identsrv.h"
#include "zuriziziz/mainwindow/frmnotice.h"
#include "zuriziziz/mainwindow/frmtray.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/options/frmoptions.h"
#include "zuriziziz/options/media.h"
#include "zuriziziz/options/ratings.h"
#include "zuriziziz/serverviews/frmlinks.h"
#include "zuriziziz/serverviews/frmmotd.h"
#include "zuriziziz/serverviews/frmstatus.h"
#include "zuriziziz/serverviews/frmuserlist.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>

#include <cmath>

using namespace zz;

namespace {

QPointer<frmMain>& mainSlot() {
    static QPointer<frmMain> w;
    return w;
}

std::function<void()>& endHandler() {
    static std::function<void()> h;
    return h;
}

const QString kSettings = QStringLiteral("Settings");
const QString kGeneral = QStringLiteral("General");

// A stored number as the start-up reads it: its leading number, 0 when it is none.
int storedNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? int(std::lround(v)) : 0;
}

} // namespace

frmMain* MainForm() {
    return mainSlot();
}

frmMain::Timing& frmMain::timing() {
    static Timing t;
    return t;
}

void frmMain::setEndProgramHandler(std::function<void()> handler) {
    endHandler() = std::move(handler);
}

frmMain::frmMain(QWidget* parent) : QWidget(parent) {
    mainSlot() = this;
    setObjectName(QStringLiteral("frmMain"));
    // A close box and a sizing border, but no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Every window of the program shows the program's picture unless it sets its own.
    QApplication::setWindowIcon(TrayPicture(TrayProgram));
    setWindowIcon(TrayPicture(TrayProgram));

    chat_ = new ::IRCChat(this);
    IdentSrv = new IdentServer(this);

    TabStrip = new QTabBar(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));
    TabStrip->setUsesScrollButtons(true);
    TabStrip->setExpanding(false);
    TabStrip->addTab(QIcon(TabPicture(1)), QStringLiteral("Contacts"));
    TabStrip->addTab(QIcon(TabPicture(2)), QStringLiteral("Channels"));
    BuddyList = new ::BuddyList(this);
    NickToolbar = new ::NickToolbar(this);
    channelList = new ::IRCChannels(this);
    channelList->hide();
    ChanToolbar = new ::ChanToolbar(this);
    txtNewsFlash = new ::IRCHistory(this);
    txtNewsFlash->setObjectName(QStringLiteral("txtNewsFlash"));
    txtNewsFlash->hide();
    connect(txtNewsFlash, &::IRCHistory::KeyUp, this, [this](int16_t& key, int16_t& shift) { KeyUp(key, shift); });
    MainFrame = new QFrame(this);
    MainFrame->setObjectName(QStringLiteral("MainFrame"));
    MainFrame->setFrameShape(QFrame::NoFrame);
    cmdMenu = new QPushButton(MainFrame);
    cmdMenu->setObjectName(QStringLiteral("cmdMenu"));
    cmdMenu->setIcon(QIcon(MenuButtonPicture()));
    cmdMenu->setIconSize(MenuButtonPicture().size());
    cmdMenu->setFlat(true);
    // Enter on the focused button clicks it, as Space does; outside a dialog a push button ignores it.
    cmdMenu->setAutoDefault(true);
    ICList = new QComboBox(MainFrame);
    ICList->setObjectName(QStringLiteral("ICList"));
    // The presence changes only on a deliberate choice: a click, or keys while it has the focus.
    ICList->setFocusPolicy(Qt::StrongFocus);
    txtMoveFocus = new QLineEdit(this);
    txtMoveFocus->setObjectName(QStringLiteral("txtMoveFocus"));
    txtMoveFocus->setReadOnly(true);
    txtMoveFocus->setMaxLength(1);

    // Design places, in twips.
    place_[CtlTabStrip] = {45, 45, 2895, 2295};
    place_[CtlBuddyList] = {240, 510, 2475, 2055};
    place_[CtlNickToolbar] = {120, 2520, 1875, 340};
    place_[CtlIRCChannels] = {240, 480, 2505, 2085};
    place_[CtlChanToolbar] = {75, 2235, 2940, 340};
    place_[CtlNewsFlash] = {75, 3105, 2505, 885};
    place_[CtlMainFrame] = {75, 4005, 2475, 330};
    place_[CtlMenuButton] = {0, 0, 885, 330};
    place_[CtlStatusSelector] = {870, 0, 1635, 330};
    place_[CtlMoveFocus] = {750, 2505, 510, 315};
    for (int c = 0; c < CtlCount; ++c)
        applyPlace(Control(c));

    auto timer = [this](QTimer*& t, int ms, bool singleShot) {
        t = new QTimer(this);
        t->setInterval(ms);
        t->setSingleShot(singleShot);
    };
    timer(TimerFreeClick, 10, true);
    timer(TimerEnd, timing().endMs, true);
    timer(TimerDetect, timing().detectMs, false);
    timer(TimerBack, timing().backMs, false);
    timer(TimerMoveFocus, 10, true);
    timer(Timer1, timing().housekeepingMs, false);
    timer(TimerMovement, timing().movementMs, false);
    timer(TimerAutoJoin, 1000, true);
    connect(TimerFreeClick, &QTimer::timeout, this, &frmMain::freeClickTick);
    connect(TimerEnd, &QTimer::timeout, this, &frmMain::endTick);
    connect(TimerDetect, &QTimer::timeout, this, &frmMain::detectTick);
    connect(TimerBack, &QTimer::timeout, this, &frmMain::backTick);
    connect(TimerMoveFocus, &QTimer::timeout, this, &frmMain::moveFocusTick);
    connect(Timer1, &QTimer::timeout, this, &frmMain::housekeepingTick);
    connect(TimerMovement, &QTimer::timeout, this, &frmMain::movementTick);
    connect(TimerAutoJoin, &QTimer::timeout, this, &frmMain::TimerAutoJoin_Timer);

    // The connection's events.
    connect(chat_, &::IRCChat::Connected, this, &frmMain::onConnected);
    connect(chat_, &::IRCChat::ConnectNotice, this,
            [this](QByteArray& header, QByteArray& message) { onConnectNotice(header, message); });
    connect(chat_, &::IRCChat::ERROR, this, [this](QByteArray& reason) { onError(reason); });
    connect(chat_, &::IRCChat::Disconnected, this, &frmMain::onDisconnected);
    connect(chat_, &::IRCChat::Registered, this, &frmMain::onRegistered);
    connect(chat_, &::IRCChat::UserModeChanged, this,
            [this](QByteArray&, QByteArray&, QByteArray& mode, bool& add, bool& toYou) {
                onUserModeChanged(mode, add, toYou);
            });
    // Before the channels' WHO handling, which counts the program's own WHO requests down.
    connectSearch();
    connectWhois();
    ConnectChannelEvents(chat_, this);
    ConnectPrivateRouting(chat_, this);
    ConnectNoticeRouting(chat_, this);
    connectReplies();
    connectPresence();
    connectServerViews();

    // The status selector: a pick by the user, and the drop-down that never shows its text selected.
    connect(ICList, qOverload<int>(&QComboBox::activated), this, [this](int index) { PickStatus(index + 1); });

    // The tab strip, the menu button, the lists and toolbars.
    connect(TabStrip, &QTabBar::tabBarClicked, this, [this](int index) {
        TabStrip->setCurrentIndex(index);
        tabClick();
    });
    connect(TabStrip, &QTabBar::currentChanged, this, [this](int) { tabClick(); });
    connect(cmdMenu, &QPushButton::clicked, this, [this] {
        if (suppressClick_) {
            suppressClick_ = false;
            return;
        }
        menuClick();
    });
    connect(BuddyList, &::BuddyList::KeyUp, this, [this](int& key, int& shift) { KeyUp(key, shift); });
    connect(BuddyList, &::BuddyList::MenuEvent, this, [this](QString& word) {
        PendingMenuCommand = word;
        TimerFreeClick->start();
    });
    connect(BuddyList, &::BuddyList::FindFriendRequested, this, &frmMain::FindAFriend);
    TimerSavePending = new QTimer(this);
    TimerSavePending->setSingleShot(true);
    TimerSavePending->setInterval(timing().savePendingMs);
    connect(TimerSavePending, &QTimer::timeout, this, [this] {
        if (unloaded_) return;
        // Only a real change is written: events opened and queued again, or none at all, leave the file alone.
        QStringList queued;
        BuddyList->GrabPendingMsgs(queued);
        if (queued == savedPending_) return;
        savePendingEvents();
        SettingsStoreForApp().sync();
    });
    connect(BuddyList, &::BuddyList::PendingEventsChanged, this, [this] {
        if (!unloaded_ && !TimerSavePending->isActive()) TimerSavePending->start();
    });
    connect(ChanToolbar, &::ChanToolbar::ButtonPressed, this, [this](QString& key) { RunChannelToolbarButton(key); });
    connect(ChanToolbar, &::ChanToolbar::RegisteredOnlyClicked, this, &frmMain::ChanToolbarRegisteredOnlyClicked);
    connect(ChanToolbar, &::ChanToolbar::KeyUp, this, [this](int& key, int& shift) { KeyUp(key, shift); });
    connect(NickToolbar, &::NickToolbar::KeyUp, this, [this](int& key, int& shift) { KeyUp(key, shift); });
    connect(NickToolbar, &::NickToolbar::Search, this, [this](QString& text) { NickToolbarSearch(text); });
    // One filter for the whole program: activity, the menu button's mouse, the focus holder and
    // the key releases that the window's shortcuts take from its controls.
    qApp->installEventFilter(this);

    services::SetMainWindow(this);
    InstallRatings();
}

frmTray* frmMain::tray() const {
    return tray_;
}

frmNotice* frmMain::notice() const {
    return notice_;
}

frmMain::~frmMain() {
    platform::setRepeatedBoxSink({});
    if (qApp) qApp->removeEventFilter(this);
    delete tray_;
    delete notice_;
    if (mainSlot() == this) mainSlot() = nullptr;
}

void frmMain::endProgram() {
    ended_ = true;
    if (endHandler())
        endHandler()();
    else
        QCoreApplication::exit(0);
}

// --- twips at the widget edge ---

int frmMain::TwipsToPixels(int twips) const {
    return int(std::lround(twips * logicalDpiX() / 1440.0));
}

int frmMain::PixelsToTwips(int pixels) const {
    return int(std::lround(pixels * 1440.0 / logicalDpiX()));
}

frmMain::Twips frmMain::windowTwips() const {
    const QPoint at = pos();
    return {PixelsToTwips(at.x()), PixelsToTwips(at.y()), PixelsToTwips(width()), PixelsToTwips(height())};
}

int frmMain::FittingWidthTwips() const {
    // Each row's captions whole: the channel toolbar with its box, the search bar's button beside a
    // few letters of input, and the menu button beside the selector's longest item.
    const int toolbar = ChanToolbar->sizeHint().width();
    const int search = NickToolbar->minimumSizeHint().width();
    const int selector = TwipsToPixels(place_[CtlMenuButton].Width) + ICList->sizeHint().width();
    // The panes stand 105 twips in from either side, and the frame 50 twips further out.
    return PixelsToTwips(std::max({toolbar, search, selector})) + 2 * 105 + 30;
}

void frmMain::setWindowTwips(const Twips& t) {
    resize(TwipsToPixels(t.Width), TwipsToPixels(t.Height));
    move(TwipsToPixels(t.Left), TwipsToPixels(t.Top));
}

QWidget* frmMain::widgetOf(Control c) const {
    switch (c) {
    case CtlTabStrip:
        return TabStrip;
    case CtlBuddyList:
        return BuddyList;
    case CtlNickToolbar:
        return NickToolbar;
    case CtlIRCChannels:
        return channelList;
    case CtlChanToolbar:
        return ChanToolbar;
    case CtlNewsFlash:
        return txtNewsFlash;
    case CtlMainFrame:
        return MainFrame;
    case CtlMenuButton:
        return cmdMenu;
    case CtlStatusSelector:
        return ICList;
    case CtlMoveFocus:
        return txtMoveFocus;
    case CtlCount:
        break;
    }
    return nullptr;
}

void frmMain::applyPlace(Control c) {
    QWidget* w = widgetOf(c);
    if (!w) return;
    const Twips& t = place_[c];
    // Negative sizes of a very small window are handed over as computed; the widget keeps 0.
    int height = std::max(0, TwipsToPixels(t.Height));
    // The strip draws only its tabs; the panes lie over the rest of its place.
    if (c == CtlTabStrip) height = std::min(height, TabStrip->sizeHint().height());
    w->setGeometry(TwipsToPixels(t.Left), TwipsToPixels(t.Top), std::max(0, TwipsToPixels(t.Width)), height);
}

void frmMain::setPlace(Control c, const Twips& t) {
    place_[c] = t;
    applyPlace(c);
}
void frmMain::setPlaceLeft(Control c, int left) {
    place_[c].Left = left;
    applyPlace(c);
}
void frmMain::setPlaceTop(Control c, int top) {
    place_[c].Top = top;
    applyPlace(c);
}
void frmMain::setPlaceWidth(Control c, int width) {
    place_[c].Width = width;
    applyPlace(c);
}
void frmMain::setPlaceHeight(Control c, int height) {
    place_[c].Height = height;
    applyPlace(c);
}

void frmMain::Resize() {
    const int M = 105, T = 500;
    const Twips inner = windowTwips();
    const bool news = txtNewsFlash->Length() > 0;
    const int W = inner.Width - 2 * M;
    int H = inner.Height - (place_[CtlMainFrame].Height + T + 275);
    if (news) H -= place_[CtlNewsFlash].Height + 50;

    setPlaceLeft(CtlTabStrip, 50);
    setPlaceWidth(CtlTabStrip, W + 100);
    // The selector takes the frame's width of this pass, so it is the same in every run.
    setPlaceWidth(CtlStatusSelector, W + 100 - place_[CtlMenuButton].Width);
    setPlaceLeft(CtlIRCChannels, M);
    setPlaceTop(CtlIRCChannels, T);
    setPlaceWidth(CtlChanToolbar, W);
    setPlaceWidth(CtlNickToolbar, W);
    setPlaceWidth(CtlIRCChannels, W);
    setPlaceHeight(CtlIRCChannels, H - (place_[CtlChanToolbar].Height - 30));
    setPlaceHeight(CtlTabStrip, place_[CtlChanToolbar].Height + H + 250);
    setPlace(CtlBuddyList, {M, T, W, H - (place_[CtlNickToolbar].Height - 30)});
    setPlaceTop(CtlMainFrame, place_[CtlTabStrip].Top + place_[CtlTabStrip].Height + 50);
    setPlaceLeft(CtlMainFrame, M - 50);
    setPlaceWidth(CtlMainFrame, W + 100);
    setPlaceTop(CtlChanToolbar, place_[CtlIRCChannels].Top + place_[CtlIRCChannels].Height + 30);
    setPlaceTop(CtlNickToolbar, place_[CtlBuddyList].Top + place_[CtlBuddyList].Height + 30);
    setPlaceLeft(CtlChanToolbar, M);
    setPlaceLeft(CtlNickToolbar, M);
    setPlaceTop(CtlMoveFocus, 2 * place_[CtlMainFrame].Top);
    if (news) {
        setPlace(CtlNewsFlash, {M - 50, place_[CtlTabStrip].Top + place_[CtlTabStrip].Height + 50, W + 100,
                                place_[CtlNewsFlash].Height});
        setPlaceTop(CtlMainFrame, place_[CtlNewsFlash].Top + place_[CtlNewsFlash].Height + 50);
    } else {
        setPlaceTop(CtlMainFrame, place_[CtlTabStrip].Top + place_[CtlTabStrip].Height + 50);
    }
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (loaded_) Resize();
}

void frmMain::tabClick() {
    const int tab = TabStrip->currentIndex() + 1;
    if (tab != 1 && tab != 2) return;
    BuddyList->setVisible(tab == 1);
    NickToolbar->setVisible(tab == 1);
    channelList->setVisible(tab == 2);
    ChanToolbar->setVisible(tab == 2);
}

void frmMain::UpdateColor() {
    const int32_t skin = State().SkinColor;
    for (QWidget* w : {static_cast<QWidget*>(MainFrame), static_cast<QWidget*>(this), static_cast<QWidget*>(cmdMenu)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, ToQColor(skin));
        pal.setColor(QPalette::Button, ToQColor(skin));
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    ChanToolbar->FrameColor(skin);
    NickToolbar->FrameColor(skin);
    ThinTabStripRemove(TabStrip);
    ThinTabStripInstall(TabStrip, skin);
}

void frmMain::SetTopmost(bool on) {
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on) return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) show();
}

services::FontSizable* frmMain::IRCChannels() {
    return channelList;
}

void frmMain::SetDefaultFocus() {
    if (NickToolbar->isVisible())
        NickToolbar->setFocus();
    else if (ChanToolbar->isVisible())
        ChanToolbar->setFocus();
}

// --- start-up ---

bool frmMain::Initialize() {
    // Loading runs first, completely; it may end the program.
    if (!Load()) {
        ended_ = true;
        return false;
    }
    channelList->Reset();
    const QString logo = AddTrailingBackslash(ProgramFolder()) + QStringLiteral("Logo.gif");
    if (FileExists(logo)) {
        const QPixmap picture(logo);
        if (!picture.isNull()) {
            cmdMenu->setIcon(QIcon(picture));
            cmdMenu->setIconSize(picture.size().boundedTo(QSize(TwipsToPixels(885), TwipsToPixels(330))));
        }
    }
    // The ident server: a policy value of 1 runs it; an empty policy leaves it to the setting.
    const QString identPolicy = ReadPolicy(QStringLiteral("IdentdServer"));
    const bool ident = storedNumber(identPolicy) == 1 ||
                       (identPolicy.isEmpty() &&
                        ParseBool(ReadSetting(kGeneral, QStringLiteral("IdentdServer"), QStringLiteral("1"))));
    if (ident) {
        // Without the right to bind port 113 the program goes on without an ident server.
        IdentSrv->setLocalPort(113);
        IdentSrv->setListening(true);
    }
    LoadSettings();
    State().SkinColor = storedNumber(
        ReadSetting(QStringLiteral("Display"), QStringLiteral("ColorTheme"), QString::number(SystemButtonFace)));
    if (ended_) return false;
    // A cancelled first run ends in half a second; the window need not flash up meanwhile.
    if (!TimerEnd->isActive()) show();
    return true;
}

const ::ImageList& frmMain::MenuImageList() {
    if (!menuImagesMade_) {
        menuImagesMade_ = true;
        for (const MenuImage& image : MenuImages())
            menuImages_.Add(image.Picture, image.Tag, image.Tag);
    }
    return menuImages_;
}

bool frmMain::Load() {
    setWindowTwips({0, 0, 3405, 5470});
    State().SharedChannelFrame.Width = -1;
    if (!instance_.acquire()) return false; // another copy runs: end at once, silently
    State().SettingsAppName = platform::CommandLineIs(QStringLiteral("-DEBUG"))
                                  ? QStringLiteral("VarnelIRC Zuriziziz Debug")
                                  : QStringLiteral("VarnelIRC Zuriziziz");
    if (IsWin9x() && !platform::CommandLineIs(QStringLiteral("-OVERRIDE"))) {
        platform::MsgBox(QStringLiteral("This version of Microsoft Windows is not supported due to limited system "
                                        "resources.  If you wish to override this warning and run the application "
                                        "anyway, use the following switch: -override"),
                         platform::MbCritical);
        return false;
    }
    const QString buttonFace = QString::number(SystemButtonFace);
    if (IsFirstRunState()) {
        State().SkinColor =
            storedNumber(ReadSetting(QStringLiteral("Display"), QStringLiteral("ColorTheme"), buttonFace));
        if (platform::CommandLineIs(QStringLiteral("-STARTUP"))) return false;
        frmOptions options(this);
        options.CancelToEnd = true;
        platform::ExecModal(&options);
    }
    LastInputTime = std::floor(UnixTimeNow());
    // With a notification area the window lives there and stays out of the task list.
    if (QSystemTrayIcon::isSystemTrayAvailable()) setWindowFlag(Qt::Tool, true);

    // The status selector's five items, addressed by position.
    ICList->clear();
    ICList->addItem(QIcon(StatusPicture(1)), QStringLiteral("Available"));
    ICList->addItem(QIcon(StatusPicture(2)), QStringLiteral("Away"));
    ICList->addItem(QIcon(StatusPicture(6)), QStringLiteral("DND"));
    ICList->addItem(QIcon(StatusPicture(3)), QStringLiteral("Invisible"));
    ICList->addItem(QIcon(StatusPicture(4)), QStringLiteral("Offline"));

    // Geometry, in twips. The first run opens wide enough for the channel list's topic column; no
    // size cuts a caption of the toolbars or of the status selector.
    const Twips now = windowTwips();
    const int fitting = FittingWidthTwips();
    setMinimumWidth(TwipsToPixels(fitting));
    const int firstWidth = std::max({now.Width, fitting, IRCChannels::WideControlTwips + 2 * 105 + 30});
    int width = storedNumber(ReadSetting(kSettings, QStringLiteral("ContactWidth"), QString::number(firstWidth)));
    int height = storedNumber(ReadSetting(kSettings, QStringLiteral("ContactHeight"), QString::number(now.Height)));
    width = std::max({width, 2500, fitting});
    height = std::max(height, 2500);
    resize(TwipsToPixels(width), TwipsToPixels(height));
    const QRect screenPx = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    const int screenW = PixelsToTwips(screenPx.width()), screenH = PixelsToTwips(screenPx.height());
    const Twips inner = windowTwips();
    const QString leftDefault = QString::number(int(std::lround((screenW - inner.Width) / 4.0 * 3.8)));
    const QString topDefault = QString::number((screenH - inner.Height) / 2);
    const int left = storedNumber(ReadSetting(kSettings, QStringLiteral("ContactLeft"), leftDefault));
    const int top = storedNumber(ReadSetting(kSettings, QStringLiteral("ContactTop"), topDefault));
    move(TwipsToPixels(left), TwipsToPixels(top));


    ChanToolbar->setRegistered(ParseBool(ReadSetting(kSettings, QStringLiteral("Registered"), QStringLiteral("1"))));
    BuddyList->Start();
    TabStrip->setCurrentIndex(0);
    tabClick();
    // The saved contacts, expanded groups and view switches.
    loadSavedContacts();
    const int pending =
        storedNumber(ReadSetting(QStringLiteral("Messages"), QStringLiteral("Count"), QStringLiteral("0")));
    for (int n = 1; n <= pending; ++n) {
        const QString line = ReadSetting(QStringLiteral("Messages"), QStringLiteral("Message%1").arg(n), QString());
        BuddyList->AddEvent(NextToken(line, 1), line, true, true);
    }
    // What the file holds now.
    savedPending_.clear();
    BuddyList->GrabPendingMsgs(savedPending_);
    BuddyList->Refresh();
    setWindowTitle(ReadSetting(kGeneral, QStringLiteral("Nickname"), QStringLiteral("Guest")));
    RememberedStatus = 1;

    const QString letter = ReadSetting(kSettings, QStringLiteral("Status"), QStringLiteral("A"));
    int first = 1;
    if (letter == QLatin1String("B"))
        first = 3;
    else if (letter == QLatin1String("I"))
        first = 4;
    else if (letter == QLatin1String("D"))
        first = 5;
    else if (letter == QLatin1String("G"))
        first = 2;
    else
        first = IsFirstRunState() ? 5 : 1;
    SelectStatus(first);

    tray_ = new frmTray;
    ApplyFontSize(*channelList, AppSettings.FontSize);
    txtNewsFlash->SafeStartURL();
    State().SkinColor = storedNumber(ReadSetting(QStringLiteral("Display"), QStringLiteral("ColorTheme"), buttonFace));
    ThinTabStripInstall(TabStrip, State().SkinColor);
    loaded_ = true;
    Resize();
    TimerMovement->start();
    TimerDetect->start();
    TimerBack->start();
    Timer1->start();
    return true;
}

void frmMain::loadSavedContacts() {
    if (BuddyList->LoadContacts()) HasContacts = true;
}

// --- shutdown ---

void frmMain::closeEvent(QCloseEvent* event) {
    if (unloaded_) {
        event->accept();
        return;
    }
    int cancel = 0;
    QueryUnload(cancel, event->spontaneous() ? 0 : 1);
    if (cancel) {
        event->ignore();
        return;
    }
    Unload();
    event->accept();
}

void frmMain::CloseRequest(int UnloadMode) {
    if (unloaded_) return;
    int cancel = 0;
    QueryUnload(cancel, UnloadMode);
    if (!cancel) Unload();
}

void frmMain::QueryUnload(int& Cancel, int UnloadMode) {
    BuddyList->SaveContacts();
    if (UnloadMode == 0 && !State().ExitingFlag) {
        Cancel = 1;
        // The program keeps running: in the notification area, or minimised when there is none.
        if (tray_ && tray_->HasIcon())
            hide();
        else
            showMinimized();
    }
}

void frmMain::savePendingEvents() {
    const QString section = QStringLiteral("Messages");
    DeleteSettingsSection(section);
    QStringList queued;
    BuddyList->GrabPendingMsgs(queued);
    savedPending_ = queued;
    int n = 0;
    for (const QString& line : std::as_const(queued)) {
        if (n >= 10000) break;
        if (NextToken(line, 2) == QLatin1String("MEMO")) continue;
        ++n;
        WriteSetting(section, QStringLiteral("Message%1").arg(n), StripFormatCodes(line));
    }
    WriteSetting(section, QStringLiteral("Count"), QString::number(n));
}

void frmMain::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    BuddyList->SaveContacts(true);
    WriteSetting(kSettings, QStringLiteral("Registered"),
                 ChanToolbar->Registered() ? QStringLiteral("1") : QStringLiteral("0"));
    const Twips t = windowTwips();
    WriteSetting(kSettings, QStringLiteral("ContactWidth"), QString::number(t.Width));
    WriteSetting(kSettings, QStringLiteral("ContactHeight"), QString::number(t.Height));
    WriteSetting(kSettings, QStringLiteral("ContactLeft"), QString::number(t.Left));
    WriteSetting(kSettings, QStringLiteral("ContactTop"), QString::number(t.Top));
    savePendingEvents();
    ThinTabStripRemove(TabStrip);
    txtNewsFlash->SafeKill();
    StatusForm()->SafeKill();
    StopAllSounds();
    if (tray_) tray_->DeleteIcon();
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        ChannelSlot& slot = State().ChannelSlots[n];
        if (slot.ChannelName.isEmpty() && !slot.InUse) continue;
        // The window's unload sends PART while it is joined and closes its chat log. The end may
        // come from inside one of its lines (its transcript pumps events): the object goes later,
        // after the last of its methods that pump has returned.
        if (QPointer<frmChannel> window = dynamic_cast<frmChannel*>(slot.Window.get())) {
            window->SafeKill();
            window->Unload();
            if (window) {
                window->hide();
                window->deleteLater();
            }
        }
    }
    BuddyList->CloseAllWindows();
    if (tray_) {
        tray_->close();
        delete tray_;
    }
    UnloadReportForm();
    if (UserListFormLoaded()) UserListForm()->close();
    UnloadLinksForm();
    if (State().PopupState == PopupShowing && notice_) delete notice_;
    StatusForm()->CloseLog();
    UnloadStatusForm();
    TimerMovement->stop();
    TimerDetect->stop();
    TimerBack->stop();
    Timer1->stop();
    hide();
    endProgram();
}

// --- keys ---

int frmMain::ShiftState(Qt::KeyboardModifiers modifiers) {
    int shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= 1;
    if (modifiers & Qt::ControlModifier) shift |= 2;
    if (modifiers & Qt::AltModifier) shift |= 4;
    return shift;
}

int frmMain::VirtualKeyCode(const QKeyEvent* event) {
    const int key = event->key();
    if (event->modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
        if (key == Qt::Key_Slash) return 111;
        if (key == Qt::Key_Comma) return 108;
        if (key == Qt::Key_Asterisk) return 106;
        if (key == Qt::Key_Plus) return 107;
        if (key == Qt::Key_Minus) return 109;
        if (key == Qt::Key_Period) return 110;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    switch (key) {
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Menu:
        return 93;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
    return 0;
}

void frmMain::keyReleaseEvent(QKeyEvent* event) {
    // A release that a control already passed on reaches the window only when that control let it go.
    if (event != lastKeyRelease_) KeyUp(VirtualKeyCode(event), ShiftState(event->modifiers()));
    lastKeyRelease_ = nullptr;
    QWidget::keyReleaseEvent(event);
}

void frmMain::KeyUp(int KeyCode, int Shift) {
    if (Shift != 4) return;
    switch (KeyCode) {
    case 37:
        TabStrip->setCurrentIndex(0);
        tabClick();
        break;
    case 39:
        TabStrip->setCurrentIndex(1);
        tabClick();
        break;
    case 67:
    case 99:
        RunChannelToolbarButton(QStringLiteral("Create"));
        break;
    case 69:
    case 101:
        RunChannelToolbarButton(QStringLiteral("Enter"));
        break;
    case 71:
    case 103:
        BuddyList->setShowInGroups(!BuddyList->ShowInGroups());
        BuddyList->Refresh();
        break;
    case 76:
    case 108:
        RunChannelToolbarButton(QStringLiteral("Leave All"));
        break;
    case 79:
    case 111:
        BuddyList->setShowOnline(!BuddyList->ShowOnline());
        BuddyList->Refresh();
        break;
    default:
        break;
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Any key press or pointer move anywhere in the program is activity.
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) keyActivity_ = true;
    // Each release follows its press: a remembered release is over by then.
    if (type == QEvent::KeyPress) lastKeyRelease_ = nullptr;
    // A wheel notch over the status selector would pick the next presence (Away opens its box, a
    // few notches go offline): it scrolls nothing here.
    if (watched == ICList && type == QEvent::Wheel) return true;
    if (watched == cmdMenu) {
        switch (type) {
        case QEvent::MouseButtonPress:
            suppressClick_ = false;
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) menuMouseDown();
            break;
        case QEvent::KeyPress:
            suppressClick_ = false;
            break;
        case QEvent::MouseMove:
            menuMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease:
            // Only the release that ends a press on the button counts: a release replayed after a
            // pop-up closes would open the menu a second time.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && MenuButtonDown) {
                // The button's click comes between its press and its release.
                if (MenuButtonDown &&
                    cmdMenu->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                    menuClick();
                    // The button's own click signal for this release is not a second click. The mark
                    // lives until that signal or the next press: the menu's event pumping must not clear it.
                    suppressClick_ = true;
                }
                menuMouseUp();
            }
            break;
        case QEvent::FocusIn:
            MenuFocusTaken = false;
            break;
        default:
            break;
        }
    }
    if (watched == txtMoveFocus && type == QEvent::FocusIn) {
        if (BuddyList->isVisible())
            BuddyList->RedirectFocus();
        else
            channelList->setFocus();
    }
    if (type == QEvent::KeyRelease && watched != this && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // The contact list and the news pane report their key releases themselves; one they let go
        // on to the window must not run its shortcut a second time.
        if (w == BuddyList || w == txtNewsFlash || BuddyList->isAncestorOf(w) || txtNewsFlash->isAncestorOf(w))
            lastKeyRelease_ = event;
        // The toolbars report their keys themselves.
        const bool passes = w == cmdMenu || w == ICList || w == TabStrip;
        if (passes && event != lastKeyRelease_) {
            // The control still handles its key; the window's shortcuts see it once.
            lastKeyRelease_ = event;
            auto* ke = static_cast<QKeyEvent*>(event);
            KeyUp(VirtualKeyCode(ke), ShiftState(ke->modifiers()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- tabbed channel windows ---

void frmMain::UpdateChan() {
    zz::UpdateChan();
}
void frmMain::RefreshTabs() {
    zz::RefreshTabs();
}
void frmMain::ChannelTab(const QByteArray& Channel, bool AutoFind) {
    zz::ChannelTab(Channel, AutoFind);
}
void frmMain::NextTab() {
    zz::NextTab();
}
void frmMain::DeleteTab(const QByteArray& Channel) {
    zz::DeleteTab(Channel);
}
void frmMain::ChannelTabIcon() {
    zz::ChannelTabIcon();
}

bool frmMain::ProcessNotice(const QString& Message) {
    return zz::ProcessNotice(Message);
}
