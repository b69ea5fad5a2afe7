// The conversation window itself: loading and the two conversation files, the window settings,
// layout and splitter, the formatting keys and toolbar, the status picture, caption flashing and
// the two closing stages. What is shown and sent is in messagetext.cpp.
#include "zuriziziz/conversations/frmmessage.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/chattext/formattoolbar.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/contacts/contactmodel.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace zz;

namespace {

const QString kSettings = QStringLiteral("Settings");

// Design size of the window, in twips.
constexpr int kDesignWidth = 6960;
constexpr int kDesignHeight = 4920;
// In twips. Load raises a smaller saved width or height to it, so a stored 1200 becomes 2500.
constexpr int kMinimumSize = 2500;

// A truth value of the window's settings: a non-zero number or the word true.
bool truth(const QString& text, bool fallback) {
    // Numbers are tried before words, so "0" is false and "-1" or "0.5" is true. Empty or unknown
    // text gives the fallback, which lets each setting carry its own default.
    const QString t = text.trimmed();
    if (t.isEmpty()) return fallback;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) return v != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    return fallback;
}

// The form that truth reads back: "1" parses as a non-zero number, "0" as zero.
QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A conversation file as rich text. A missing file reads as empty; one that exists but cannot be
// opened, or is not rich text, reads as empty and sets unreadable.
QString readRich(const QString& path, bool* unreadable) {
    *unreadable = false;
    QFile file(path);
    if (!file.exists()) return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        *unreadable = true;
        return QString();
    }
    const QByteArray bytes = file.readAll();
    // A read that breaks off midway must not pass for a shorter conversation, since the next save
    // would then replace the whole file with the part that was read.
    if (file.error() != QFileDevice::NoError) {
        *unreadable = true;
        return QString();
    }
    // An empty file is not marked unreadable, so a later save may overwrite it.
    if (bytes.isEmpty()) return QString();
    if (!bytes.startsWith("{\\rtf")) {
        *unreadable = true;
        return QString();
    }
    // Latin-1 maps every byte to one character, so storeRich can turn the text back into the same
    // bytes.
    return QString::fromLatin1(bytes);
}

// Writes or deletes one conversation file; failures lose only this update.
void storeRich(const QString& path, const QString& plain, const QString& rich, bool clear) {
    // The plain text decides, as the rich text may hold markup even with nothing to show. Without
    // a file, the next load starts empty.
    if (plain.isEmpty() || clear) {
        QFile::remove(path);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) MakePrivateFolder(AddTrailingBackslash(folder));
    QFile file(path);
    // Truncate drops the old content as soon as the file opens; when the open fails, the old file
    // stays.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(rich.toLatin1());
    file.close();
    // Done after the close, when the content is on its way to disk and the handle is released.
    KeepFilePrivate(path);
}

} // namespace

// Rounds to the nearest pixel. At 15 twips to the pixel, 6960 twips become 464 pixels, and 370
// twips (24.67) become 25.
int frmMessage::ToPixels(double twips) {
    return int(std::lround(twips / rtf::TwipsPerPixel()));
}

// The way back does not restore what rounding took: at 15 twips to the pixel, 370 twips shown as
// 25 pixels come back as 375. This is why the layout is kept in twips and only converted when
// applied.
int frmMessage::ToTwips(double pixels) {
    return int(std::lround(pixels * rtf::TwipsPerPixel()));
}

QString frmMessage::HistoryFile(const QString& Nickname) {
    return AddTrailingBackslash(AppSettings.LogPath) + TextToHex(Nickname) + QStringLiteral(".rtf");
}

// Z is not a hex digit, so this name cannot coincide with the history file of another nickname.
QString frmMessage::InputFile(const QString& Nickname) {
    return AddTrailingBackslash(AppSettings.LogPath) + TextToHex(Nickname) + QStringLiteral("Z.rtf");
}

frmMessage::frmMessage(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmMessage"));
    // An accepted close deletes the window, so code that calls close() must not touch members
    // afterwards without checking that the window still exists. An ignored close keeps it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(ToPixels(kDesignWidth), ToPixels(kDesignHeight));

    // Records a control with its place in twips, relative to its parent. Nothing moves yet: the
    // loop further down applies all places, and Layout later changes the records and applies them
    // again.
    auto add = [this](QWidget* w, int l, int t, int wd, int h) {
        places_.append(Place{w, QRect(l, t, wd, h)});
        return w;
    };
    Main = add(new QWidget(this), 105, 495, 6690, 4260);
    Main->setObjectName(QStringLiteral("Main"));
    IRCHistory_ = new ::IRCHistory(Main);
    add(IRCHistory_, 0, 0, 5835, 3075);
    ImageX = new QFrame(Main);
    add(ImageX, 0, 3120, 5880, 60);
    ImageX->setObjectName(QStringLiteral("ImageX"));
    ImageX->setCursor(Qt::SizeVerCursor);
    FormatToolbar_ = new ::FormatToolbar(Main);
    add(FormatToolbar_, 0, 3180, 5955, 370);
    FormatToolbar_->hide();
    ChatFrame = add(new QWidget(Main), 0, 3600, 5835, 525);
    ChatFrame->setObjectName(QStringLiteral("ChatFrame"));
    Label = new QLabel(ChatFrame);
    add(Label, 0, 0, 5835, 525);
    Label->setFrameShape(QFrame::Box);
    IRCSender_ = new ::IRCSender(ChatFrame);
    add(IRCSender_, 60, 90, 3990, 345);
    imgStatus = new QLabel(ChatFrame);
    imgStatus->setObjectName(QStringLiteral("imgStatus"));
    imgStatus->setScaledContents(true);
    add(imgStatus, 5400, 135, 240, 240);
    ButtonFrame = add(new QWidget(ChatFrame), 4125, 90, 1095, 345);
    ButtonFrame->setObjectName(QStringLiteral("ButtonFrame"));
    // The buttons stand 360 twips apart but are 375 wide, so neighbours overlap by 15. The last
    // one ends at 720 + 375 = 1095, the width of ButtonFrame. They start disabled until
    // inputChanged finds text.
    auto button = [&](QToolButton*& b, const char* name, const char* tip, int left) {
        b = new QToolButton(ButtonFrame);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(tip));
        b->setEnabled(false);
        b->setAutoFillBackground(true);
        add(b, left, 0, 375, 345);
    };
    button(cmdSay, "cmdSay", "Say (Enter)", 0);
    button(cmdThink, "cmdThink", "Think (Alt+T)", 360);
    button(cmdEmote, "cmdEmote", "Emote (Alt+E)", 720);
    cmdSay->setIcon(NamedPicture(QStringLiteral("send-say")));
    cmdThink->setIcon(NamedPicture(QStringLiteral("send-think")));
    cmdEmote->setIcon(NamedPicture(QStringLiteral("send-emote")));

    Main2 = add(new QWidget(this), 105, 60, 5985, 360);
    Main2->setObjectName(QStringLiteral("Main2"));
    Main2->hide();
    Toolbar1 = new Dovecrest(Main2);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    add(Toolbar1, 0, 0, 0, 360);
    Main3 = add(new QWidget(Main2), 5415, 0, 570, 360);
    Main3->setObjectName(QStringLiteral("Main3"));
    HScroll = new QScrollBar(Qt::Horizontal, Main3);
    HScroll->setObjectName(QStringLiteral("HScroll"));
    // The value rests in the middle, which leaves one step to either side.
    HScroll->setRange(0, 2);
    HScroll->setValue(1);
    add(HScroll, 0, 0, 570, 360);
    SortList = new QListWidget(this);
    SortList->setObjectName(QStringLiteral("SortList"));
    SortList->setSortingEnabled(true);
    SortList->hide();

    for (const Place& p : std::as_const(places_))
        apply(p.w);
    ImageX->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    // Runs once per start: it stops itself, then puts the cursor in the input box 200 ms after
    // loading.
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        IRCSender_->setFocus();
    });
    Timer2 = new QTimer(this);
    Timer2->setInterval(50);
    connect(Timer2, &QTimer::timeout, this, &frmMessage::FlashTick);
    Timer3 = new QTimer(this);
    // Only the starting interval; StatusTick and EndTypingIndicator change it to set the blinking
    // pace.
    Timer3->setInterval(1000);
    connect(Timer3, &QTimer::timeout, this, &frmMessage::StatusTick);
    TimerTypingSend = new QTimer(this);
    TimerTypingSend->setInterval(500);
    connect(TimerTypingSend, &QTimer::timeout, this, &frmMessage::TypingSendTick);
    TimerFailed = new QTimer(this);
    // A link attempt that is still waiting after 60 seconds is given up through LinkFailed.
    TimerFailed->setInterval(60000);
    connect(TimerFailed, &QTimer::timeout, this, &frmMessage::LinkFailed);

    connectInput();
    connectTabStrip();
    // Focus may land on a widget inside the box, so the parents are searched up to this window.
    // Focus in the input box makes this the active chat window and releases the memo ids; focus in
    // the history only releases the ids.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
            if (w == IRCSender_) {
                State().ActiveChatWindow = this;
                releaseMemoIds();
                return;
            }
            if (w == IRCHistory_) {
                releaseMemoIds();
                return;
            }
        }
    });
}

frmMessage::~frmMessage() {
    // A window destroyed without closing (the program ending) still keeps its conversation.
    if (loaded_ && !unloaded_) {
        // The child controls still exist here, since the base class deletes them after this body,
        // so their text can still be saved. The flag makes closeEvent ignore a close that arrives
        // meanwhile.
        closing_ = true;
        QueryUnload(false);
        secondStage();
    }
}

// Returns the stored record itself, so writing to it changes the plan but moves nothing until
// apply runs. References stay valid as long as nothing is appended to places_; Layout holds many
// at once and relies on this.
QRect& frmMessage::tw(QWidget* control) {
    for (Place& p : places_)
        if (p.w == control) return p.tw;
    // For an unknown control the caller gets a scratch rectangle, cleared on each miss, so a write
    // to it has no effect on the layout.
    static QRect none;
    none = QRect();
    return none;
}

QRect frmMessage::placeOf(const QWidget* control) const {
    for (const Place& p : places_)
        if (p.w == control) return p.tw;
    return QRect();
}

// Unlike a write through tw, this moves the control at once. A control without a record is
// ignored.
void frmMessage::setPlace(QWidget* control, const QRect& twips) {
    for (Place& p : places_)
        if (p.w == control) {
            p.tw = twips;
            apply(control);
            return;
        }
}

void frmMessage::apply(QWidget* control) {
    const QRect& t = tw(control);
    control->setGeometry(ToPixels(t.left()), ToPixels(t.top()), ToPixels(t.width()), ToPixels(t.height()));
}

// --- loading ---

void frmMessage::showEvent(QShowEvent* event) {
    if (!loaded_) Load();
    QWidget::showEvent(event);
}

void frmMessage::Load() {
    if (loaded_) return;
    // Set before the work begins, so a show event during loading cannot start a second load.
    loaded_ = true;
    unloaded_ = false;
    ProgramState& st = State();
    st.ActiveChatWindow = this;
    const QString nick = TheContact ? TheContact->Nickname() : QString();
    if (!nick.isEmpty()) {
        bool bad = false;
        const QString history = readRich(HistoryFile(nick), &bad);
        // Kept for writeFiles, which spares an unreadable file as long as nothing new was said.
        historyUnreadable_ = bad;
        IRCHistory_->setTextRTF(history);
        const QString input = readRich(InputFile(nick), &bad);
        inputUnreadable_ = bad;
        IRCSender_->setTextRTF(input);
    }
    IRCSender_->setMultiLineMode(true);
    UpdateColor();
    // Size, fonts and formatting come from the settings only the first time, so that a later load
    // would not undo what the user changed in this window.
    if (!setUpDone_) {
        ApplyFontSize(*IRCHistory_, AppSettings.FontSize);
        ApplyFontSize(*IRCSender_, AppSettings.FontSize);
        // XGap is the distance in twips from the top of the splitter to the bottom of Main. Layout
        // places the splitter from it, so the input area keeps its height when the window is
        // resized.
        XGap = ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("MessagePannel"), QStringLiteral("925")), XGap);
        // Without a saved value the text is empty, and the current size serves as the fallback.
        int w = ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("MessageWidth"), QString()), ToTwips(width()));
        int h = ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("MessageHeight"), QString()), ToTwips(height()));
        w = std::max(w, kMinimumSize);
        h = std::max(h, kMinimumSize);
        resize(ToPixels(w), ToPixels(h));
        formatBarVisible_ = truth(ReadSetting(kSettings, QStringLiteral("MessageToolbar"), QString()), true);
        FormatToolbar_->setVisible(formatBarVisible_);
        IRCSender_->setBold(truth(ReadSetting(kSettings, QStringLiteral("MessageBold"), QString()), false));
        IRCSender_->setItalic(truth(ReadSetting(kSettings, QStringLiteral("MessageItalic"), QString()), false));
        IRCSender_->setUnderline(truth(ReadSetting(kSettings, QStringLiteral("MessageUnderline"), QString()), false));
        IRCSender_->setColor(ParseWholeNumber(
            ReadSetting(kSettings, QStringLiteral("MessageColor"), QStringLiteral("1")), IRCSender_->Color()));
        // Text that is not a number gives -1, and the highlight of the box is then left alone.
        const int highlight =
            ParseWholeNumber(ReadSetting(kSettings, QStringLiteral("MessageHighlight"), QStringLiteral("0")), -1);
        if (highlight >= 0) IRCSender_->setSelHColor(ColorFromIndex(highlight));
        IRCHistory_->SafeStartURL();
        Layout();
    }
    setUpDone_ = true;
    RefreshTab();
    if (AppSettings.LogPrivate) IRCHistory_->setLogPath(AppSettings.LogPath);
    IRCSender_->setBuffer(true);
    if (windowTitle().isEmpty() && TheContact) setWindowTitle(TheContact->DisplayName());
    // Taken from the title, so it must come after the title has been set.
    IRCHistory_->setMyIdent(windowTitle());
    // The literal is split before the 4 because a hex escape takes all hex digits that follow it;
    // joined, the 4 would become part of the escape.
    if (historyUnreadable_)
        IRCHistory_->Text(QStringLiteral("\x02\x03"
                                         "4The saved conversation could not be read; it is kept as it was."));
    if (inputUnreadable_)
        IRCHistory_->Text(QStringLiteral("\x02\x03"
                                         "4The unsent text saved for this conversation could not be read; it is kept as it was."));
    // Counted after the notices above, so they do not look like new conversation to writeFiles and
    // cause the unreadable file to be overwritten.
    historyLinesAtLoad_ = IRCHistory_->Length();
    // Called once by hand, so the status picture is there before the first timer tick.
    StatusTick();
    Timer1->start();
    Timer2->start();
    Timer3->start();
    // Comes last, when the saved history is in place and the window is ready to show more.
    if (TheContact) TheContact->SendPendingMsgs();
}

void frmMessage::Reshow(bool NoRestore) {
    State().ActiveChatWindow = this;
    if (TheContact) {
        TheContact->WindowHidden = false;
        TheContact->WindowTab = false;
        TheContact->WindowOpen = true;
    }
    IRCHistory_->SafeStartURL();
    // Clears only the minimized bit, so a maximized window comes back maximized. With NoRestore it
    // stays minimized.
    if (isMinimized() && !NoRestore) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    RefreshTab();
    if (TheContact) TheContact->SendPendingMsgs();
    IRCSender_->setFocus();
}

void frmMessage::UpdateColor() {
    const int32_t skin = State().SkinColor;
    const QColor c = ToQColor(skin);
    for (QWidget* w : std::initializer_list<QWidget*>{this, Main, Main2, Main3, Label, Toolbar1}) {
        if (!w) continue;
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    Toolbar1->setBackColor(c);
    FormatToolbar_->BackColor(skin);
}

void frmMessage::setFormatBarVisible(bool on) {
    formatBarVisible_ = on;
    FormatToolbar_->setVisible(on);
    Layout();
}

// --- settings ---

void frmMessage::SaveFormSettings() {
    // Only the normal size is recorded. A maximized or minimized window saves the last normal size
    // instead of its present one.
    if (windowState() == Qt::WindowNoState) {
        SavedHeight = ToTwips(height());
        SavedWidth = ToTwips(width());
    }
    WriteSetting(kSettings, QStringLiteral("MessagePannel"), QString::number(XGap));
    WriteSetting(kSettings, QStringLiteral("MessageWidth"), QString::number(SavedWidth));
    WriteSetting(kSettings, QStringLiteral("MessageHeight"), QString::number(SavedHeight));
    WriteSetting(kSettings, QStringLiteral("MessageToolbar"), flag(formatBarVisible_));
    WriteSetting(kSettings, QStringLiteral("MessageBold"), flag(IRCSender_->Bold()));
    WriteSetting(kSettings, QStringLiteral("MessageItalic"), flag(IRCSender_->Italic()));
    WriteSetting(kSettings, QStringLiteral("MessageUnderline"), flag(IRCSender_->Underline()));
    const int highlight = IndexFromColor(IRCSender_->SelHColor());
    // Text in the colour of its own highlight could not be read. When both have the same index,
    // neither is written and the previous pair stays in the settings.
    if (IRCSender_->Color() != highlight) {
        WriteSetting(kSettings, QStringLiteral("MessageColor"), QString::number(IRCSender_->Color()));
        WriteSetting(kSettings, QStringLiteral("MessageHighlight"), QString::number(highlight));
    }
}

// --- layout ---

void frmMessage::Layout() {
    if (windowState() == Qt::WindowNoState) {
        SavedHeight = ToTwips(height());
        SavedWidth = ToTwips(width());
    }
    // Everything below is computed in twips from the outside in: Main, then the splitter, then
    // what lies above and below it. The order matters, since each step reads records set by
    // earlier ones. Controls move only in the loop at the end.
    const int innerW = ToTwips(width());
    const int innerH = ToTwips(height());
    QRect& main = tw(Main);
    QRect& main2 = tw(Main2);
    QRect& bar = tw(Toolbar1);
    QRect& main3 = tw(Main3);
    QRect& x = tw(ImageX);
    QRect& hist = tw(IRCHistory_);
    QRect& fmt = tw(FormatToolbar_);
    QRect& chat = tw(ChatFrame);
    QRect& label = tw(Label);
    QRect& send = tw(IRCSender_);
    QRect& status = tw(imgStatus);
    QRect& buttons = tw(ButtonFrame);
    // A negative size is refused: the control keeps the one it had.
    auto setH = [](QRect& r, int h) {
        if (h >= 0) r.setHeight(h);
    };
    auto setW = [](QRect& r, int w) {
        if (w >= 0) r.setWidth(w);
    };
    // For an inner height of 4920 with the strip at its design place, Main starts at 360 + 0 + 120
    // = 480 and is 4320 high. Without the strip it starts at 120 and is 4680 high.
    if (TabStripShown) {
        main.moveTop(bar.height() + bar.top() + 2 * main2.top());
        setH(main, innerH - (2 * main2.top() + main.top()));
    } else {
        main.moveTop(2 * main2.top());
        setH(main, innerH - 2 * main.top());
    }
    setW(main, innerW - 2 * main.left());
    setW(main2, main.width());
    main3.moveLeft(main2.width() - main3.width());
    // The scroll arrows appear only when the tabs are wider than their frame. Once they fit, the
    // bar returns to the left edge, or it could stay scrolled with no arrows to bring it back.
    const bool arrows = bar.width() > main2.width();
    Main3->setVisible(arrows);
    if (!arrows) bar.moveLeft(0);
    // 585 is the splitter's 60 plus the design height of the chat row, 525.
    if (XGap == 0) XGap = 585;
    // With Main 4680 high and XGap 925, the splitter is at 3755. The format bar then starts at
    // 3815 and the chat row at 4185, 495 high; with the bar hidden the row starts at 3815 and is
    // 865 high.
    x.moveTop(main.height() - XGap);
    setW(x, main.width());
    setW(hist, main.width());
    setW(chat, main.width());
    setH(hist, x.top());
    if (formatBarVisible_) {
        fmt.moveTop(x.top() + x.height());
        setW(fmt, main.width() - 2 * fmt.left());
        chat.moveTop(fmt.top() + fmt.height());
    } else {
        chat.moveTop(x.top() + x.height());
    }
    setH(chat, main.height() - chat.top());
    setW(label, chat.width());
    setH(label, chat.height());

    QString caption = TheContact ? DecodeIrcxName(NarrowChars(TheContact->Nickname())) : windowTitle();
    // An encrypted link is called secure only when the peer's certificate named the contact.
    if (LinkConnected)
        caption += QStringLiteral(" (") +
                   (!LinkSecure      ? QStringLiteral("Direct Connection")
                    : LinkConfirmed ? QStringLiteral("Secure Connection")
                                    : QStringLiteral("Encrypted Connection")) +
                   u')';
    if (caption != windowTitle()) setWindowTitle(caption);

    // For a chat row 6750 wide with the design sizes, the box is 5145 wide and ends at 5205, the
    // buttons start at 5265 and the picture at 6400.
    setW(send, chat.width() - (send.left() + status.width() + buttons.width() + 210));
    buttons.moveLeft(chat.width() - (buttons.width() + 150 + status.width()));
    status.moveLeft(buttons.left() + buttons.width() + 40);
    // The top margin is repeated below: a row 525 high gives 525 - 180 = 345.
    setH(send, chat.height() - 2 * send.top());
    for (const Place& pl : std::as_const(places_))
        apply(pl.w);
}

void frmMessage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void frmMessage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) Layout();
    // Clears the pending flash as the window becomes active instead of waiting for the next timer
    // tick.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FlashPending) FlashTick();
}

// Takes a height in pixels from the top of the window, limits it and stores the result as XGap,
// from which Layout moves the splitter.
void frmMessage::DragImageX(int yPx) {
    const QRect main = tw(Main);
    int y = yPx;
    if (ToPixels(main.height()) / 2 >= y) y = ToPixels(main.height()) / 2;
    // The lower limit leaves room for the splitter and a chat row of design height, and for the
    // format bar when it is shown. It is applied after the upper limit and so wins if the two ever
    // cross.
    int lowest = main.top() + main.height() - 585;
    if (formatBarVisible_) lowest -= tw(FormatToolbar_).height();
    const int b = ToPixels(lowest);
    if (y >= b) y = b;
    const int top = ToTwips(y) - main.top();
    if (top == tw(ImageX).top()) return;
    XGap = main.top() + main.height() - ToTwips(y);
    Layout();
}

bool frmMessage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImageX && event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() == Qt::LeftButton) {
            // The cursor is taken in window coordinates because the splitter itself moves during
            // the drag, which would shift any position measured relative to it.
            DragImageX(mapFromGlobal(QCursor::pos()).y());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- input box, toolbar and buttons ---

void frmMessage::connectInput() {
    connect(IRCSender_, &::IRCSender::Submit, this, &frmMessage::Submitting);
    connect(IRCSender_, &::IRCSender::Change, this, &frmMessage::inputChanged);
    connect(IRCSender_, &::IRCSender::KeyPress, this, &frmMessage::formatKey);
    connect(cmdSay, &QToolButton::clicked, this, [this] { IRCSender_->SendCommand(::IRCSender::Say); });
    connect(cmdThink, &QToolButton::clicked, this, [this] { IRCSender_->SendCommand(::IRCSender::Think); });
    connect(cmdEmote, &QToolButton::clicked, this, [this] { IRCSender_->SendCommand(::IRCSender::Emote); });
    connect(IRCHistory_, &::IRCHistory::MouseUp, this, [this](int16_t& button, int16_t&, float&, float&) {
        // The parameters arrive by reference from the control; any button but number 2 is left to
        // it.
        if (button != 2) return;
        IRCHistory_->EnCopy(IRCHistory_->IsTextSel());
        IRCHistory_->ShowPopupMenu(TheContact ? TheContact->Nickname() : QString());
    });
    ConnectFormatToolbar(FormatToolbar_, IRCSender_, IRCHistory_);
    connect(FormatToolbar_, &::FormatToolbar::Sounds, this, &frmMessage::SoundRequest);
}

void frmMessage::inputChanged() {
    // Blanks count as text here, so a single space already enables the buttons.
    const bool empty = IRCSender_->GetPlainText().isEmpty();
    const QColor back = empty ? QApplication::palette().color(QPalette::Button) : ToQColor(State().SkinColor);
    for (QToolButton* b : {cmdSay, cmdThink, cmdEmote}) {
        b->setEnabled(!empty);
        QPalette pal = b->palette();
        pal.setColor(QPalette::Button, back);
        b->setPalette(pal);
    }
}

void frmMessage::formatKey(int& key) {
    if (key == 6 || key == 11) {
        formatBarVisible_ = !formatBarVisible_;
        FormatToolbar_->setVisible(formatBarVisible_);
        QRect& x = tw(ImageX);
        const int h = tw(FormatToolbar_).height();
        // The splitter moves by the height of the bar, so the chat row keeps its own. With a bar
        // of 370, XGap goes from 925 to 1295, and the row stays 865 high: 925 - 60 before, 1295 -
        // 60 - 370 after.
        x.moveTop(x.top() + (formatBarVisible_ ? -h : h));
        XGap = tw(Main).height() - x.top();
        Layout();
        // The key came by reference; zero tells the sender of the signal that it has been used.
        key = 0;
    } else if (ApplyFormatKey(IRCSender_, key)) {
        key = 0;
    }
    // Handled keys count as typing too. A running timer is not restarted, or steady typing would
    // keep pushing its tick away.
    if (AppSettings.Typing && !TimerTypingSend->isActive()) TimerTypingSend->start();
}

void frmMessage::releaseMemoIds() {
    if (!TheContact) return;
    ProgramState& st = State();
    // The ids move from the contact to the program's queue and are then cleared here, so a later
    // focus change does not queue them twice.
    for (const QString& id : std::as_const(TheContact->DeleteOnceOpen))
        st.MemoDeleteQueue.append(NarrowChars(id));
    TheContact->DeleteOnceOpen.clear();
}

// --- status picture and caption flashing ---

void frmMessage::EndTypingIndicator() {
    if (!TypingShown) return;
    TypingBlinkTicks = 0;
    // Stopped and restarted so that the short interval counts from now and not from the last tick.
    Timer3->stop();
    Timer3->setInterval(500);
    Timer3->start();
    TypingShown = false;
}

void frmMessage::StatusTick() {
    const int s = TheContact ? TheContact->Status() : 0;
    // -1 means undecided. The blocks below run in order of rank: a link just closed, typing, an
    // encrypted link, a direct link, then the contact's status. Each one leaves a picture that is
    // already chosen alone.
    int picture = -1;
    // Typing ticks alternate between 500 and 1500 ms, so over 90 of them take about a minute and a
    // half; then the sign ends by itself if nothing has reset the count.
    if ((s == 0 && TypingShown && !LinkConnected) || TypingBlinkTicks > 90) EndTypingIndicator();
    if (LinkJustClosed) {
        TypingShown = false;
        // LinkIconCount falls by one per tick. From 9 the pictures run 33, 32, 33, 32 and then 33
        // down to 1; at 0 the flag is cleared and the blocks below choose again.
        switch (LinkIconCount) {
        case 0: LinkJustClosed = false; break;
        case 1: case 2: case 3: case 4: case 5: case 7: case 9: picture = 33; break;
        default: picture = 32; break; // 6, 8 and above 9
        }
    }
    if (TypingShown && picture < 0) {
        Timer3->stop();
        ++TypingBlinkTicks;
        // In the other phase no picture is chosen, so 29 alternates with whatever the blocks below
        // select.
        if (BlinkPhase) {
            picture = 29;
            Timer3->setInterval(500);
        } else {
            Timer3->setInterval(1500);
        }
        Timer3->start();
        BlinkPhase = !BlinkPhase;
    }
    if (LinkSecure && picture < 0) {
        if (TypingShown) LinkIconCount = 0;
        if (LinkIconCount == 0) {
            Timer3->stop();
            // For status 2 the picture alternates between 30 for two seconds and the status
            // picture for half a second. For other states 30 stays.
            if (s != 2 || BlinkPhase || TypingShown) {
                picture = 30;
                Timer3->setInterval(2000);
            } else {
                Timer3->setInterval(500);
            }
            Timer3->start();
            // While typing is shown, the block above has already flipped the phase; a second flip
            // in the same tick would undo it and stop the blinking.
            if (!TypingShown) BlinkPhase = !BlinkPhase;
        } else if (LinkIconCount == 2 || LinkIconCount == 4 || LinkIconCount == 6) {
            picture = 30;
        }
    }
    // Even counts show 32 and odd ones fall through to the status picture, so a count set to 6
    // makes the picture blink until it settles on 32 at 0.
    if (LinkConnected && picture < 0 && !LinkSecure) {
        if (TypingShown) LinkIconCount = 0;
        if (LinkIconCount == 0 || LinkIconCount == 2 || LinkIconCount == 4 || LinkIconCount == 6) picture = 32;
    }
    if (picture < 0) {
        if (s == 0) picture = 10;
        else if (s == 1) picture = (TheContact && TheContact->IsOper) ? 6 : 9;
        else if (s == 2) {
            picture = 8;
            frmMain* m = MainForm();
            if (TheContact && m && m->BuddyList &&
                m->BuddyList->GetAwayReason(TheContact->Nickname()) == QLatin1String("DND"))
                picture = 41;
        }
    }
    // Lowered after the choice, so the count that was set is itself shown for one tick.
    if (LinkIconCount > 0) --LinkIconCount;
    if (picture < 0) picture = 0;
    // The picture is loaded only when it changes, not on every tick.
    if (picture != statusPicture_) {
        statusPicture_ = picture;
        imgStatus->setPixmap(IconListPicture(picture).pixmap(16, 16));
    }
}

void frmMessage::FlashTick() {
    if (!AppSettings.Flash) return;
    ++FlashTicks;
    // The count runs from 0 to 20, so at 50 ms a tick it wraps about once a second. Each wrap
    // flips captionFlashed_, and the alert is raised on every second one.
    if (FlashTicks > 20) FlashTicks = 0;
    if (isActiveWindow() && FlashPending) {
        captionFlashed_ = false;
        FlashPending = false;
    }
    if (FlashTicks == 0 && FlashPending) {
        captionFlashed_ = !captionFlashed_;
        if (captionFlashed_) QApplication::alert(this, 1000);
    }
}

// --- closing ---

void frmMessage::closeEvent(QCloseEvent* event) {
    // A close that arrives while the stages below are running is ignored, so they cannot run
    // inside each other.
    if (closing_) {
        event->ignore();
        return;
    }
    if (!loaded_) {
        // Never loaded: its files were not read, so they are left alone.
        unloaded_ = true;
        event->accept();
        return;
    }
    closing_ = true;
    const bool cancel = QueryUnload(!unloadByProgram_);
    // A refused close still takes the window off the screen, but it stays alive with its contact
    // and link.
    if (cancel) {
        closing_ = false;
        event->ignore();
        hide();
        return;
    }
    // The deletion that follows an accepted close comes after this handler, so the second stage
    // can still use the controls.
    event->accept();
    secondStage();
    closing_ = false;
}

// The first closing stage: hides the window where needed, ends the link and writes the files. True
// means that the window must survive, which happens only when tabs are switched while a link is
// connected.
bool frmMessage::QueryUnload(bool ByUser) {
    ProgramState& st = State();
    const bool switching = st.MessageTabSwitching;
    bool cancel = false;
    if ((!ByUser && !IRCHistory_->IsEmpty()) || switching) {
        if (switching) {
            if (LinkConnected) cancel = true;
            if (TheContact) TheContact->WindowTab = true;
        } else {
            if (TheContact) TheContact->WindowTab = false;
            if (TimerFailed->isActive() || LinkConnected) LinkFailed();
            // LinkFailed may have changed the link flags, and Layout rebuilds the caption from
            // them.
            Layout();
        }
        SaveFormSettings();
        if (TheContact) {
            // The contact counts as hidden for now. If the close goes through, secondStage clears
            // this again, so the mark lasts only for a window that is kept.
            TheContact->WindowOpen = false;
            TheContact->WindowHidden = true;
        }
        hide();
        IRCHistory_->SafeKill();
    } else if (!switching) {
        if (TheContact) TheContact->WindowTab = false;
    }
    if (ByUser && LinkConnected) LinkFailed();
    writeFiles(switching);
    return cancel;
}

void frmMessage::writeFiles(bool switching) {
    if (!TheContact) return;
    const QString nick = TheContact->Nickname();
    if (nick.isEmpty()) return;
    // Switching tabs is not the end of a conversation, so the files are kept then even if the user
    // wants them cleared on closing.
    const bool clear = AppSettings.ClearMessageBoxes && !switching;
    // A saved file that could not be read is kept until the conversation has something new.
    const bool historyNew = IRCHistory_->Length() != historyLinesAtLoad_;
    if (!historyUnreadable_ || historyNew)
        storeRich(HistoryFile(nick), IRCHistory_->TextPlain(), IRCHistory_->TextRTF(), clear);
    // An unreadable input file is replaced only once the box holds text; an empty box would
    // otherwise delete it.
    if (!inputUnreadable_ || !IRCSender_->TextPlain().isEmpty())
        storeRich(InputFile(nick), IRCSender_->TextPlain(), IRCSender_->TextRTF(), clear);
}

void frmMessage::secondStage() {
    // Runs once per load, so the destructor does not repeat what closeEvent has done.
    if (unloaded_) return;
    unloaded_ = true;
    SaveFormSettings();
    ProgramState& st = State();
    // Another window's claim to be the active one stays.
    if (st.ActiveChatWindow == this) st.ActiveChatWindow.clear();
    if (TheContact) {
        TheContact->WindowOpen = false;
        TheContact->WindowHidden = false;
    }
    IRCHistory_->SafeKill();
    // The window may live on for a moment after closing, and no tick should reach it in that
    // state.
    for (QTimer* t : {Timer1, Timer2, Timer3, TimerTypingSend, TimerFailed})
        t->stop();
    // A link attempt still pending when the window goes gives its slot back.
    releaseAllSlots();
}

bool frmMessage::Unload() {
    // Tells closeEvent that the program is closing the window, so QueryUnload gets ByUser false
    // and hides a window that has history.
    unloadByProgram_ = true;
    const QPointer<frmMessage> self(this);
    const bool closed = close();
    // The window may be gone after close(), so the member is written only if the guarded pointer
    // still holds.
    if (self) unloadByProgram_ = false;
    return closed;
}

void frmMessage::CloseByUser() {
    // unloadByProgram_ is false here, so QueryUnload treats this as the user's own close.
    close();
}

void frmMessage::CloseWindow() {
    IRCHistory_->CloseLog();
    const QPointer<frmMessage> self(this);
    Unload();
    // Only after Unload, because the closing stages need the contact to name the files and set its
    // flags. If the window survives, it no longer belongs to a contact and writes no more files.
    if (self) TheContact = nullptr;
}
