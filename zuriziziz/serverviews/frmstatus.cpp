/*
 * Runs the status window: a transcript, a draggable splitter, an optional format toolbar and an
 * input line. Places live in twips in place_, which layout() recomputes from the window size and
 * XGap, the distance from the splitter's top to the bottom of the main frame, and then applies as
 * pixels. Typed text arrives in Submit(), which carries out slash commands and passes other text
 * to sendTyped(). load() must set loaded_ before layout() has any effect, and storeSettings()
 * writes the same keys that load() reads.
 */
#include "zuriziziz/serverviews/frmstatus.h"

#include "zuriziziz/chattext/formattoolbar.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/media.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <iterator>

using namespace zz;

namespace {

const QString kSettings = QStringLiteral("Settings");

// Design sizes, in twips.
constexpr int DesignWidth = 7470;
constexpr int DesignHeight = 5775;
constexpr int MinimumSize = 2500;
// Room for the splitter (60) and the input frame (525) without the toolbar.
constexpr int DefaultGap = 585;

QPointer<frmStatus>& statusSlot() {
    static QPointer<frmStatus> w;
    return w;
}

// A stored number, or the default when the text is none.
int storedNumber(const QString& key, int fallback) {
    return ParseWholeNumber(ReadSetting(kSettings, key, QString()), fallback);
}

bool storedFlag(const QString& key) {
    return ParseBool(ReadSetting(kSettings, key, QStringLiteral("0")));
}

QString flagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The input's style at the caret; a mixed selection reads as off.
template <class F> bool styleOf(F&& read) {
    try {
        return read();
    } catch (...) {
        // Callers that toggle a style negate this result, so a mixed selection becomes fully
        // styled on the first key press.
        return false;
    }
}

void paint(QWidget* w, int32_t colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    pal.setColor(QPalette::Button, ToQColor(colour));
    w->setPalette(pal);
    // Without this Qt would not paint the Window colour behind a child widget.
    w->setAutoFillBackground(true);
}

// The time stamp a transcript puts before its lines: bold "[hh:mm] ", then plain.
// The line without the time stamp before it ("\x02[hh:mm] \x0F"). Plain code: the status window's
// first lines would otherwise start the regular expression engine, and keep it resident, for this.
QString withoutTimeStamp(QString line) {
    static constexpr char16_t stamp[] = u"\x02[00:00] \x0F";
    // Ten characters; the subtraction drops the terminating NUL.
    constexpr qsizetype length = std::size(stamp) - 1;
    if (line.size() < length) return line;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = line.at(i).unicode();
        // A "0" in the pattern stands for any digit, the other characters must match exactly.
        // "\x02[09:41] \x0F-" becomes "-"; a line that differs anywhere comes back whole.
        if (stamp[i] == u'0' ? c < u'0' || c > u'9' : c != stamp[i]) return line;
    }
    return line.remove(0, length);
}

} // namespace

// The window as the settings loader reaches it: its colours and the font sizes of its controls.
class frmStatus::Service : public services::StatusWindow {
public:
    // Built in the window's initializer list, before the transcript and the input exist. The size
    // adapters therefore keep the window pointer and look up its control at each call.
    explicit Service(frmStatus* window) : window_(window), history_(window), sender_(window) {}
    void UpdateColor() override {
        if (window_) window_->UpdateColor();
    }
    services::FontSizable* IRCHistory() override { return &history_; }
    services::FontSizable* IRCSender() override { return &sender_; }

private:
    struct HistorySize : services::FontSizable {
        explicit HistorySize(frmStatus* w) : w(w) {}
        void LargeFont() override { w->IRCHistory->LargeFont(); }
        void NormalFont() override { w->IRCHistory->NormalFont(); }
        void SmallFont() override { w->IRCHistory->SmallFont(); }
        frmStatus* w;
    };
    struct SenderSize : services::FontSizable {
        explicit SenderSize(frmStatus* w) : w(w) {}
        void LargeFont() override { w->IRCSender->LargeFont(); }
        void NormalFont() override { w->IRCSender->NormalFont(); }
        void SmallFont() override { w->IRCSender->SmallFont(); }
        frmStatus* w;
    };
    frmStatus* window_;
    HistorySize history_;
    SenderSize sender_;
};

frmStatus* StatusForm() {
    // The slot is filled only when the constructor has returned, and that constructor runs load().
    // Code reached from there must not call StatusForm(), or a second window would be built.
    if (!statusSlot()) statusSlot() = new frmStatus;
    return statusSlot();
}

void UnloadStatusForm() {
    frmStatus* w = statusSlot();
    if (!w) return;
    statusSlot() = nullptr;
    // The settings are read from the live controls, so this has to come before the window is shut
    // down.
    w->storeSettings();
    State().ActiveChatWindow = nullptr;
    w->SafeKill();
    w->hide();
    // The object lives on until the event loop deletes it. Its slot is already empty, so
    // StatusForm() can make a new window in the meantime.
    w->deleteLater();
}

frmStatus::frmStatus(QWidget* parent) : QWidget(parent), service_(std::make_unique<Service>(this)) {
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Status"));
    Main = new QFrame(this);
    Main->setObjectName(QStringLiteral("Main"));
    Main->setFrameShape(QFrame::NoFrame);
    // The leading "::" is needed because the member of the same name hides the class.
    IRCHistory = new ::IRCHistory(Main);
    IRCHistory->setObjectName(QStringLiteral("IRCHistory"));
    ImageX = new QLabel(Main);
    ImageX->setObjectName(QStringLiteral("ImageX"));
    ImageX->setCursor(Qt::SizeVerCursor);
    ImageX->setMouseTracking(true);
    // The label has no drag handling of its own; eventFilter() picks up its mouse moves and turns
    // them into splitter positions.
    ImageX->installEventFilter(this);
    FormatToolbar = new ::FormatToolbar(Main);
    FormatToolbar->setObjectName(QStringLiteral("FormatToolbar"));
    FormatToolbar->hide();
    ChatFrame = new QFrame(Main);
    ChatFrame->setObjectName(QStringLiteral("ChatFrame"));
    ChatFrame->setFrameShape(QFrame::NoFrame);
    Label = new QLabel(ChatFrame);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setFrameShape(QFrame::Box);
    IRCSender = new ::IRCSender(ChatFrame);
    IRCSender->setObjectName(QStringLiteral("IRCSender"));
    ButtonFrame = new QFrame(ChatFrame);
    ButtonFrame->setObjectName(QStringLiteral("ButtonFrame"));
    ButtonFrame->setFrameShape(QFrame::NoFrame);
    cmdSay = new QPushButton(ButtonFrame);
    cmdSay->setObjectName(QStringLiteral("cmdSay"));
    cmdSay->setText(QStringLiteral(">"));
    cmdSay->setToolTip(QStringLiteral("Wallops (Enter)"));
    cmdSay->setEnabled(false);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);

    // Left, top, width and height in twips. layout() replaces the values that depend on the
    // window; the others hold for good, such as the splitter's height of 60, the toolbar's 375 and
    // the input's offset of 60 and 90.
    place_[CtlMain] = {105, 105, 0, 0};
    place_[CtlHistory] = {0, 0, 5655, 3495};
    place_[CtlSplitter] = {0, 3540, 5880, 60};
    place_[CtlToolbar] = {0, 3600, 5955, 375};
    place_[CtlChatFrame] = {0, 4020, 5835, 525};
    place_[CtlLabel] = {0, 0, 5835, 525};
    place_[CtlSender] = {60, 90, 5235, 345};
    place_[CtlButtonFrame] = {5370, 90, 390, 345};
    place_[CtlSay] = {0, 0, 375, 345};

    connect(IRCSender, &::IRCSender::Submit, this, [this](QString& text, int&, bool&) { Submit(text); });
    connect(IRCSender, &::IRCSender::KeyPress, this, [this](int& key) { KeyPress(key); });
    connect(IRCSender, &::IRCSender::Change, this, &frmStatus::inputChanged);
    connect(IRCSender, &::IRCSender::SelectChange, this,
            [this](bool& bold, bool& italic, bool& underline, int&, int&) { selectChange(bold, italic, underline); });
    connect(cmdSay, &QPushButton::clicked, this, [this] { IRCSender->SendCommand(::IRCSender::Say); });
    // The text colour is passed on as an index, the highlight as the colour value looked up for
    // that index.
    connect(FormatToolbar, &::FormatToolbar::ChangeColor, this, [this](int code, bool highlight) {
        if (highlight)
            IRCSender->setSelHColor(ColorFromIndex(code));
        else
            IRCSender->setColor(code);
        // The click on the toolbar may have taken the focus; typing should go on in the input.
        IRCSender->setFocus();
    });
    connect(FormatToolbar, &::FormatToolbar::BoldToggled, this, [this] {
        IRCSender->setBold(FormatToolbar->Bold());
        IRCSender->setFocus();
    });
    connect(FormatToolbar, &::FormatToolbar::ItalicToggled, this, [this] {
        IRCSender->setItalic(FormatToolbar->Italic());
        IRCSender->setFocus();
    });
    connect(FormatToolbar, &::FormatToolbar::UnderlineToggled, this, [this] {
        IRCSender->setUnderline(FormatToolbar->Underline());
        IRCSender->setFocus();
    });
    connect(FormatToolbar, &::FormatToolbar::PauseToggled, this,
            [this] { IRCHistory->setFreeze(FormatToolbar->Freeze()); });
    connect(FormatToolbar, &::FormatToolbar::Gesture, this, [this](const QString& text) {
        IRCSender->TextToInsert(text);
        IRCSender->setFocus();
    });
    connect(IRCHistory, &::IRCHistory::MouseUp, this, [this](int16_t& button, int16_t&, float&, float&) {
        if (button != 2) return;
        IRCHistory->EnCopy(IRCHistory->IsTextSel());
        IRCHistory->ShowPopupMenu(QStringLiteral("Status"));
    });
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        // The window may have been hidden again before the 100 ms are over.
        if (isVisible()) IRCSender->setFocus();
    });

    load();
    // Registered last, so that whoever reaches the window through the service finds its controls
    // built and its settings loaded.
    services::SetStatusWindow(service_.get());
}

frmStatus::~frmStatus() {
    // A newer window may own the slot by now and must keep it.
    if (statusSlot() == this) statusSlot() = nullptr;
}

services::StatusWindow* frmStatus::service() const {
    return service_.get();
}

int frmStatus::toPixels(int twips) const {
    // 1440 twips make an inch, so at 96 DPI a pixel is 15 twips and the design width of 7470
    // becomes 498 pixels.
    return int(std::lround(twips * logicalDpiY() / 1440.0));
}

int frmStatus::toTwips(int pixels) const {
    // Not an exact inverse of toPixels(): at 96 DPI 100 twips round to 7 pixels, which come back
    // as 105.
    return int(std::lround(pixels * 1440.0 / logicalDpiY()));
}

void frmStatus::load() {
    ProgramState& st = State();
    st.ActiveChatWindow = this;
    if (AppSettings.LogStatus) IRCHistory->setLogPath(AppSettings.LogPath);
    IRCHistory->setMyIdent(QStringLiteral("Status"));
    IRCSender->setMultiLineMode(true);
    ApplyFontSize(*IRCHistory, AppSettings.FontSize);
    ApplyFontSize(*IRCSender, AppSettings.FontSize);
    UpdateColor();
    // 0, also the result when nothing is stored, makes layout() choose DefaultGap.
    XGap = storedNumber(QStringLiteral("StatusPannel"), 0);
    // Missing or unreadable text gives the design size; a number below 2500 is raised to it.
    const int width = std::max(storedNumber(QStringLiteral("StatusWidth"), DesignWidth), MinimumSize);
    const int height = std::max(storedNumber(QStringLiteral("StatusHeight"), DesignHeight), MinimumSize);
    resize(toPixels(width), toPixels(height));
    setToolbarShown(storedFlag(QStringLiteral("StatusToolbar")));
    IRCSender->setBold(storedFlag(QStringLiteral("StatusBold")));
    IRCSender->setItalic(storedFlag(QStringLiteral("StatusItalic")));
    IRCSender->setUnderline(storedFlag(QStringLiteral("StatusUnderline")));
    // Text colour 1 on highlight 0 is the default pair, the same that KeyPress() restores when it
    // clears all formatting.
    IRCSender->setColor(storedNumber(QStringLiteral("StatusColor"), 1));
    IRCSender->setSelHColor(ColorFromIndex(storedNumber(QStringLiteral("StatusHighlight"), 0)));
    IRCSender->setBuffer(true);
    FormatToolbar->HideForStatus();
    IRCHistory->SafeStartURL();
    // Centred on the screen; the position is not kept.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - this->width()) / 2, area.y() + (area.height() - this->height()) / 2);
    }
    // Opens the gate in layout(). Until here resizing had no effect on the children, since the gap
    // and the toolbar state were not all known.
    loaded_ = true;
    layout();
    Timer1->start();
}

void frmStatus::UpdateColor() {
    const int32_t skin = State().SkinColor;
    paint(Main, skin);
    paint(Label, skin);
    FormatToolbar->BackColor(skin);
    // The say button takes the skin colour while text is typed, so it has to be recoloured as
    // well.
    inputChanged();
}

// Changes the state and visibility only. The caller has to run layout() afterwards, as KeyPress()
// and load() do.
void frmStatus::setToolbarShown(bool on) {
    toolbarShown_ = on;
    FormatToolbar->setVisible(on);
}

QWidget* frmStatus::widgetOf(Control c) const {
    switch (c) {
    case CtlMain:
        return Main;
    case CtlHistory:
        return IRCHistory;
    case CtlSplitter:
        return ImageX;
    case CtlToolbar:
        return FormatToolbar;
    case CtlChatFrame:
        return ChatFrame;
    case CtlLabel:
        return Label;
    case CtlSender:
        return IRCSender;
    case CtlButtonFrame:
        return ButtonFrame;
    case CtlSay:
        return cmdSay;
    // Not a control. applyPlace() uses the result unchecked, so it must not be called with this
    // value; the loop in layout() stops before it.
    case CtlCount:
        break;
    }
    return nullptr;
}

void frmStatus::applyPlace(Control c) {
    const Twips& t = place_[c];
    // A window smaller than its controls gives them no room rather than negative sizes.
    widgetOf(c)->setGeometry(toPixels(t.Left), toPixels(t.Top), std::max(0, toPixels(t.Width)),
                             std::max(0, toPixels(t.Height)));
}

// Example without toolbar, window 7470 by 5775 and gap 585: the main frame is 7260 by 5565, the
// splitter's top and the transcript's height are 4980, and the input frame starts at 5040 and is
// 525 high. The order matters, since each part builds on the values set above it.
void frmStatus::layout() {
    if (!loaded_) return;
    Twips& main = place_[CtlMain];
    main.Width = toTwips(width()) - 2 * main.Left;
    main.Height = toTwips(height()) - 2 * main.Top;
    // The default is kept in XGap itself, so storeSettings() later writes 585 and not 0.
    if (XGap == 0) XGap = DefaultGap;
    Twips& bar = place_[CtlSplitter];
    bar.Top = main.Height - XGap;
    bar.Width = main.Width;
    place_[CtlHistory].Width = main.Width;
    place_[CtlHistory].Height = bar.Top;
    Twips& frame = place_[CtlChatFrame];
    frame.Width = main.Width;
    Twips& toolbar = place_[CtlToolbar];
    if (toolbarShown_) {
        toolbar.Top = bar.Top + bar.Height;
        toolbar.Width = main.Width - 2 * toolbar.Left;
        frame.Top = bar.Top + bar.Height + toolbar.Height;
    } else {
        frame.Top = bar.Top + bar.Height;
    }
    // The input frame gets what is left, so a toolbar takes its 375 twips from here unless the gap
    // has grown by as much.
    frame.Height = main.Height - frame.Top;
    place_[CtlLabel].Width = frame.Width;
    place_[CtlLabel].Height = frame.Height;
    Twips& buttons = place_[CtlButtonFrame];
    buttons.Left = frame.Width - (buttons.Width + 60);
    Twips& input = place_[CtlSender];
    // With a frame of 7260 the buttons start at 6810 and the input is 6690 wide from 60 to 6750,
    // which leaves 60 twips between them and 60 at the right edge.
    input.Width = frame.Width - (input.Left + buttons.Width + 120);
    input.Height = frame.Height - 2 * input.Top;
    for (int c = 0; c < CtlCount; ++c)
        applyPlace(Control(c));
    // The label is only the box around the input line and must stay behind the input and the
    // button, its siblings in the same frame.
    Label->lower();
}

void frmStatus::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout();
}

// Takes pixels from the top of the window. The splitter can go up to about half the main frame's
// height and down to where the default gap, plus a visible toolbar, still fits. For a main frame
// 5565 high the lower limit is 105 + 5565 - 585 = 5085 twips, or 339 pixels at 96 DPI; with the
// toolbar it is 4710, or 314 pixels.
void frmStatus::DragSplitter(int cursorY) {
    const Twips& main = place_[CtlMain];
    const int mainHeight = toPixels(main.Height);
    const int lowest = int(std::lround(mainHeight / 100.0 * 50));
    int twipsLimit = main.Top + main.Height - DefaultGap;
    if (toolbarShown_) twipsLimit -= place_[CtlToolbar].Height;
    const int highest = toPixels(twipsLimit);
    // The upper limit is applied last, so it wins in a window so small that the two limits cross.
    const int y = std::max(lowest, std::min(cursorY, highest));
    // Dragging to pixel 250 at 96 DPI gives 5670 - 3750 = 1920 twips.
    XGap = main.Top + main.Height - toTwips(y);
    layout();
}

bool frmStatus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImageX && event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Mouse tracking also reports moves without a button held; those must not drag. The
        // position is relative to the label, which itself moves with the splitter, so it is mapped
        // to the window.
        if (me->buttons() & Qt::LeftButton) DragSplitter(ImageX->mapTo(this, me->position().toPoint()).y());
    }
    return QWidget::eventFilter(watched, event);
}

// Handles the formatting and toolbar keys. A key used here is set to 0 for the caller; any other
// leaves through the default branch unchanged.
void frmStatus::KeyPress(int& KeyAscii) {
    switch (KeyAscii) {
    case 2:
        IRCSender->setBold(!styleOf([this] { return IRCSender->Bold(); }));
        break;
    case 6:
    case 11: {
        setToolbarShown(!toolbarShown_);
        Twips& bar = place_[CtlSplitter];
        // The splitter moves by the toolbar's height so that the input frame keeps its own.
        // Switching the toolbar on moves the splitter up by 375, so a gap of 585 becomes 960;
        // switching it off reverses this.
        bar.Top += toolbarShown_ ? -place_[CtlToolbar].Height : place_[CtlToolbar].Height;
        XGap = place_[CtlMain].Height - bar.Top;
        layout();
        break;
    }
    case 9:
    case 18:
        IRCSender->setItalic(!styleOf([this] { return IRCSender->Italic(); }));
        break;
    case 15:
        IRCSender->setBold(false);
        IRCSender->setUnderline(false);
        IRCSender->setItalic(false);
        IRCSender->setColor(1);
        IRCSender->setSelHColor(ColorFromIndex(0));
        break;
    case 21:
        IRCSender->setUnderline(!styleOf([this] { return IRCSender->Underline(); }));
        break;
    default:
        return;
    }
    KeyAscii = 0;
}

void frmStatus::inputChanged() {
    const bool typed = !IRCSender->GetPlainText().isEmpty();
    cmdSay->setEnabled(typed);
    QPalette pal = cmdSay->palette();
    // With nothing typed the button goes back to the application's own button colour, so it looks
    // as disabled as it is.
    pal.setColor(QPalette::Button,
                 typed ? ToQColor(State().SkinColor) : QApplication::palette().color(QPalette::Button));
    cmdSay->setPalette(pal);
}

void frmStatus::selectChange(bool bold, bool italic, bool underline) {
    FormatToolbar->setBold(bold);
    FormatToolbar->setItalic(italic);
    FormatToolbar->setUnderline(underline);
}

// --- the transcript ---

void frmStatus::Text(const QString& Message, bool FixedSys) {
    // An empty message still reaches the transcript but is not remembered. Dropping the oldest
    // entry keeps recent_ at RecentLimit at most.
    if (!Message.isEmpty()) {
        recent_.append(Message);
        if (recent_.size() > RecentLimit) recent_.removeFirst();
    }
    IRCHistory->Text(Message, FixedSys);
}

QString frmStatus::LastMessage() const {
    return IRCHistory->LastMessage();
}

QString frmStatus::LastLine() const {
    return withoutTimeStamp(LastMessage());
}

// Adds a "-" line unless the last line is one already, so commands that print nothing do not pile
// up separators.
void frmStatus::AddSeparator() {
    // A time stamp before the last line does not make it another line.
    if (LastLine() != QLatin1String("-")) Text(QStringLiteral("-"));
}

void frmStatus::SafeKill() {
    IRCHistory->SafeKill();
}

void frmStatus::CloseLog() {
    IRCHistory->CloseLog();
}

// --- typed input ---

void frmStatus::notConnected() {
    // Two literals, because in "\x034" the digit 4 would be read as part of the hexadecimal
    // escape.
    Text(QStringLiteral("\x02\x03") + QStringLiteral("4You are not connected"));
}

// Needs a valid chat; the callers test it. False means that the line was refused and the user
// told, true only that it was handed to the connection.
bool frmStatus::sendLine(IRCChat* chat, const QByteArray& line, bool hideReply, bool command) {
    // The connection refuses a line with a break or NUL inside without a word: say it here.
    if (line.contains('\r') || line.contains('\n') || line.contains('\0')) {
        Text(QStringLiteral("\x02\x03") +
             QStringLiteral("4This text was not sent: it holds a character that cannot go to the server"));
        return false;
    }
    chat->Send(line, hideReply, command);
    return true;
}

void frmStatus::Submit(const QString& Typed) {
    if (Typed.isEmpty()) return;
    // Writing to the transcript may end with this window deleted; the guard lets the code after
    // AddSeparator() notice that and stop before it touches a member.
    const QPointer<frmStatus> self(this);
    ProgramState& st = State();
    st.LastActivityTime = std::floor(UnixTimeNow());
    IRCChat* chat = services::frmMain().IRCChat();
    const QByteArray raw = EncodeForTarget(Typed, QByteArrayView());
    const QString plain = StripFormatCodes(Typed);
    // Text with a line break is sent as text even when it starts with a slash. The test uses the
    // stripped text, so formatting codes before the slash do not hide a command.
    if (raw.contains('\r') || !plain.startsWith(u'/')) {
        sendTyped(Typed);
        return;
    }
    // Formatting codes typed before the slash apply to the message after the colon.
    QString command;
    const qsizetype colon = Typed.indexOf(u':');
    if (colon < 0) {
        command = plain;
    } else {
        const qsizetype slash = Typed.indexOf(u'/');
        // "\x02/msg bob :hi" becomes "/msg bob :\x02hi": the command part loses its codes, and
        // those typed before the slash move behind the colon. The first slash comes before the
        // colon, because the stripped text starts with it.
        command = StripFormatCodes(Typed.left(colon)) + u':' + Typed.left(slash) + Typed.mid(colon + 1);
    }
    const QByteArray line = EncodeCommandLine(command);
    AddSeparator();
    if (!self) return;
    // Upper case makes "/join" and "/JOIN" the same command.
    const QByteArray word = NextToken(line, 1).toUpper();
    if (word == "/") return;
    // The connection is tested branch by branch, so that local commands such as /STOP and /CLEAR
    // also work offline.
    if (word == "/CTCP") {
        SendCtcpRequest(line);
    } else if (word == "/STOP") {
        StopAllSounds();
    } else if (word == "/CLEAR") {
        IRCHistory->Clear();
    } else if (word == "/MSG") {
        if (chat && chat->Status() == 3)
            sendLine(chat, "PRIVMSG " + NextToken(line, 2, true));
        else
            notConnected();
    } else if (word == "/JOIN" || word == "/CREATE") {
        SendJoinChecked(raw.mid(1), nullptr);
    } else if (word == "/QUOTE") {
        SendRawCommand(NextToken(raw, 2, true));
    } else if (chat && chat->Status() == 3) {
        // Replies of a typed command show here as text, not in the information windows.
        sendLine(chat, line.mid(1), true, true);
    } else {
        notConnected();
    }
}

void frmStatus::sendTyped(const QString& Text) {
    ProgramState& st = State();
    IRCChat* chat = services::frmMain().IRCChat();
    const QByteArray raw = EncodeForTarget(Text, QByteArrayView());
    // The server's prompt comes before sign-on: its answer goes out while the connection is up.
    if (st.ServerPromptActive && chat && chat->Status() >= 2) {
        // An answer typed on two rows goes as one line, without the break.
        QByteArray answer = raw;
        answer.replace("\r", "").replace("\n", "");
        sendLine(chat, "AB " + answer, false, true);
        return;
    }
    // A missing chat ends here too, so the code below can use the pointer.
    if (!chat || chat->Status() != 3) {
        notConnected();
        return;
    }
    if (!st.OwnUserModes.w) {
        chat->Send("MODE " + chat->MyNickname() + " +w");
        // Set at once, without waiting for the server's answer, so the next typed text does not
        // send the mode again.
        st.OwnUserModes.w = true;
    }
    // "a\r\n\r\nb" is sent as two lines, "a" and "b"; the empty one is skipped. A refused piece
    // ends the loop, but the pieces before it have already gone out.
    for (QByteArray piece : raw.split('\n')) {
        if (piece.endsWith('\r')) piece.chop(1);
        if (!piece.isEmpty() && !sendLine(chat, "WALLOPS :" + piece)) return;
    }
}

// --- closing ---

void frmStatus::storeSettings() {
    // The gap and the sizes are stored in twips, so they stay right on a screen with another DPI.
    WriteSetting(kSettings, QStringLiteral("StatusPannel"), QString::number(XGap));
    WriteSetting(kSettings, QStringLiteral("StatusWidth"), QString::number(toTwips(width())));
    WriteSetting(kSettings, QStringLiteral("StatusHeight"), QString::number(toTwips(height())));
    WriteSetting(kSettings, QStringLiteral("StatusToolbar"), flagText(toolbarShown_));
    WriteSetting(kSettings, QStringLiteral("StatusBold"), flagText(styleOf([this] { return IRCSender->Bold(); })));
    WriteSetting(kSettings, QStringLiteral("StatusItalic"), flagText(styleOf([this] { return IRCSender->Italic(); })));
    WriteSetting(kSettings, QStringLiteral("StatusUnderline"),
                 flagText(styleOf([this] { return IRCSender->Underline(); })));
    const int colour = IRCSender->Color();
    const int highlight = IndexFromColor(IRCSender->SelHColor());
    // Text in the colour of its highlight would be unreadable at the next start, so an equal pair
    // is not written and the last stored one stays.
    if (colour != highlight) {
        WriteSetting(kSettings, QStringLiteral("StatusColor"), QString::number(colour));
        WriteSetting(kSettings, QStringLiteral("StatusHighlight"), QString::number(highlight));
    }
}

void frmStatus::closeEvent(QCloseEvent* event) {
    State().ActiveChatWindow = nullptr;
    storeSettings();
    // Only the end of the program really closes the window. Otherwise it is just hidden, so the
    // transcript and the slot survive and StatusForm() returns the same window again.
    if (State().ExitingFlag) {
        SafeKill();
        event->accept();
        return;
    }
    event->ignore();
    hide();
}
