/*
 * Builds two button bars and turns their clicks into signals, leaving the text itself to whoever
 * listens. A click arrives with an index and a key: the style and pause buttons flip their pressed
 * state and then signal, while the colour and gesture buttons open a menu whose chosen item
 * signals. The menus and their pictures are built together on first request. The wiring function
 * at the end carries the signals to the input box and the transcript, and brings the box's
 * selection back as pressed states, which raise no signal and so cannot loop.
 */
#include "zuriziziz/chattext/formattoolbar.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/chattext/coolmenu.h"
#include "zuriziziz/chattext/formatpictures.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/core/formatcodes.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>

namespace {

// Button positions from 1, in the order the constructor adds them. The separator takes a position
// too, so Gestures is 7 and not 6. A button added or moved there must be moved here as well, or
// setBold and its siblings press the wrong one.
enum Toolbar1Button {
    BtnTextColor = 1,
    BtnHighlight,
    BtnBold,
    BtnItalic,
    BtnUnderline,
    BtnGap,
    BtnGestures,
    BtnSounds
};
constexpr int kPauseButton = 1;

// The swatches' tags, in palette order 0 to 15: exactly the captions of the colour menu.
const char* const kSwatchTags[16] = {"&White",  "&Black", "&Navy", "&Green", "&Red",  "&Maroon",  "&Purple", "&Orange",
                                     "&Yellow", "&Lime",  "&Teal", "&Aqua",  "Bl&ue", "&Fuchsia", "Gr&ay",   "&Silver"};

} // namespace

// Menu order differs from palette order, so each item carries its palette index: Teal is seventh
// in the menu but sends 10. A caption must equal the tag at that index in kSwatchTags, ampersand
// included, or the item finds no icon.
const QList<FormatToolbar::ColorItem>& FormatToolbar::Colors() {
    static const QList<ColorItem> items = {
        {QStringLiteral("&Black"), 1},  {QStringLiteral("&Maroon"), 5},   {QStringLiteral("&Green"), 3},
        {QStringLiteral("&Orange"), 7}, {QStringLiteral("&Navy"), 2},     {QStringLiteral("&Purple"), 6},
        {QStringLiteral("&Teal"), 10},  {QStringLiteral("Gr&ay"), 14},    {QStringLiteral("&Silver"), 15},
        {QStringLiteral("&Red"), 4},    {QStringLiteral("&Lime"), 9},     {QStringLiteral("&Yellow"), 8},
        {QStringLiteral("Bl&ue"), 12},  {QStringLiteral("&Fuchsia"), 13}, {QStringLiteral("&Aqua"), 11},
        {QStringLiteral("&White"), 0},
    };
    return items;
}

// A caption serves three times: as menu text, as image tag and as the name GesturePicture looks
// up. Each text is a form that the transcript's emoticonAt recognises, so a new one needs an entry
// there to be drawn as a picture.
const QList<FormatToolbar::GestureItem>& FormatToolbar::Gestures() {
    static const QList<GestureItem> items = {
        {QStringLiteral("Angel"), QStringLiteral("O:-)")},   {QStringLiteral("Angry"), QStringLiteral("}:[")},
        {QStringLiteral("Big Smile"), QStringLiteral(":D")}, {QStringLiteral("Crying"), QStringLiteral(":'(")},
        {QStringLiteral("Flirt"), QStringLiteral(";-x")},    {QStringLiteral("Kiss"), QStringLiteral(":-x")},
        {QStringLiteral("Sad"), QStringLiteral(":-(")},      {QStringLiteral("Shocked"), QStringLiteral(":-o")},
        {QStringLiteral("Shrug"), QStringLiteral(":~/")},    {QStringLiteral("Silly"), QStringLiteral(":-P")},
        {QStringLiteral("Smile"), QStringLiteral(":-)")},    {QStringLiteral("Wink"), QStringLiteral(";-)")},
    };
    return items;
}

FormatToolbar::FormatToolbar(QWidget* parent) : QWidget(parent) {
    // The member has no initial value of its own, and paintEvent reads it even if BackColor is
    // never called.
    backColor_ = zz::FromQColor(palette().color(QPalette::Button));
    QFont barFont(QStringLiteral("MS Sans Serif"));
    barFont.setPointSizeF(8.25);

    toolbar1_ = new Dovecrest(this);
    toolbar1_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar1_->setFont(barFont);
    toolbar1_->setButtonGap(3);
    struct Button {
        const char* key;
        const char* tip;
    };
    // The null key marks the separator. The order here is the one Toolbar1Button numbers.
    const Button buttons[] = {{"TextColor", "Text Color"}, {"Highlight", "Highlight"}, {"Bold", "Bold"},
                              {"Italic", "Italic"},        {"Underline", "Underline"}, {nullptr, nullptr},
                              {"Gestures", "Gestures"},    {"Sounds", "Sounds"}};
    for (const Button& b : buttons) {
        if (!b.key) {
            toolbar1_->AddButton(QString(), Dovecrest::StyleSeparator);
            continue;
        }
        const QString key = QString::fromLatin1(b.key);
        toolbar1_->AddButton(key, Dovecrest::StyleButton, FormatButtonPicture(key), QString::fromLatin1(b.tip));
    }
    toolbar1_->setAutoSize(true);

    toolbar2_ = new Dovecrest(this);
    toolbar2_->setObjectName(QStringLiteral("Toolbar2"));
    toolbar2_->setFont(barFont);
    toolbar2_->AddButton(QStringLiteral("Pause"), Dovecrest::StyleButton, FormatButtonPicture(QStringLiteral("Pause")),
                         QStringLiteral("Pause"));
    toolbar2_->setAutoSize(true);

    connect(toolbar1_, &Dovecrest::ButtonClick, this, &FormatToolbar::toolbar1Click);
    connect(toolbar2_, &Dovecrest::ButtonClick, this, [this](int, const QString&) { toolbar2Click(); });

    // Size first: layoutBars places the second bar from the control's width. Qt holds back the
    // resize event of a hidden widget until it is shown, so the bars are placed here directly.
    resize(sizeHint());
    layoutBars();
}

// Runs once, by way of the four accessors below. A second run would append all pictures again and
// replace the menus.
void FormatToolbar::makeMenus() {
    if (menusMade_) return;
    menusMade_ = true;
    // The pictures in design order: the swatches in palette order, then the gestures.
    for (int i = 0; i < 16; ++i)
        imageList_.Add(ColorSwatchPicture(zz::ColorFromIndex(i)), QStringLiteral("IMG%1").arg(i + 1),
                       QString::fromLatin1(kSwatchTags[i]));
    // Keys continue after the 16 swatches: Angel is IMG17 and Wink, the twelfth, IMG28.
    for (int i = 0; i < Gestures().size(); ++i)
        imageList_.Add(GesturePicture(Gestures()[i].caption), QStringLiteral("IMG%1").arg(17 + i),
                       Gestures()[i].caption);
    // The menus' list: each picture keyed by its tag, and every key then made the tag again.
    for (int i = 0; i < imageList_.count(); ++i)
        imageList2_.Add(imageList_.image(i).Picture, imageList_.image(i).Tag);
    // Add was given no tag above, and CoolMenu finds an icon by tag alone.
    for (int i = 0; i < imageList2_.count(); ++i)
        imageList2_.setTag(i, imageList2_.image(i).Key);

    mnuColors_ = new QMenu(QStringLiteral("Colors"), this);
    mnuColors_->setObjectName(QStringLiteral("mnuColors"));
    for (const ColorItem& c : Colors()) {
        QAction* a = mnuColors_->addAction(c.caption);
        a->setData(c.index);
        const int index = c.index;
        // The palette index is fixed per item, but highlight_ is read when the item is chosen, so
        // one menu serves both colour buttons.
        connect(a, &QAction::triggered, this, [this, index] { emit ChangeColor(index, highlight_); });
    }
    mnuGestures_ = new QMenu(QStringLiteral("Gestures"), this);
    mnuGestures_->setObjectName(QStringLiteral("mnuGestures"));
    for (const GestureItem& g : Gestures()) {
        QAction* a = mnuGestures_->addAction(g.caption);
        const QString text = g.text;
        connect(a, &QAction::triggered, this, [this, text] { emit Gesture(text); });
    }
}

// This and the next three accessors are const for callers yet may build the menus, hence the cast.
// Internal code also goes through them, since the pointers are null before the first call.
QMenu* FormatToolbar::colorsMenu() const {
    const_cast<FormatToolbar*>(this)->makeMenus();
    return mnuColors_;
}

QMenu* FormatToolbar::gesturesMenu() const {
    const_cast<FormatToolbar*>(this)->makeMenus();
    return mnuGestures_;
}

const ImageList& FormatToolbar::imageList() const {
    const_cast<FormatToolbar*>(this)->makeMenus();
    return imageList_;
}

const ImageList& FormatToolbar::imageList2() const {
    const_cast<FormatToolbar*>(this)->makeMenus();
    return imageList2_;
}

// A margin of 2 on the left and a gap of 6 between the bars. With hints 180 and 24 wide the result
// is 212; layoutBars then puts the second bar at 212 - 24 = 188, 6 past the first one's end at
// 182.
QSize FormatToolbar::sizeHint() const {
    const QSize a = toolbar1_->sizeHint(), b = toolbar2_->sizeHint();
    return QSize(2 + a.width() + 6 + b.width(), qMax(a.height(), b.height()));
}

// The pressed states live in the bars alone; these getters and setters keep no copy that could
// drift from what is shown.
bool FormatToolbar::Freeze() const {
    return toolbar2_->ButtonPressed(kPauseButton);
}
void FormatToolbar::setFreeze(bool on) {
    toolbar2_->setButtonPressed(kPauseButton, on);
}
bool FormatToolbar::Bold() const {
    return toolbar1_->ButtonPressed(BtnBold);
}
void FormatToolbar::setBold(bool on) {
    toolbar1_->setButtonPressed(BtnBold, on);
}
bool FormatToolbar::Italic() const {
    return toolbar1_->ButtonPressed(BtnItalic);
}
void FormatToolbar::setItalic(bool on) {
    toolbar1_->setButtonPressed(BtnItalic, on);
}
bool FormatToolbar::Underline() const {
    return toolbar1_->ButtonPressed(BtnUnderline);
}
void FormatToolbar::setUnderline(bool on) {
    toolbar1_->setButtonPressed(BtnUnderline, on);
}

// Each bar paints its own background, so both are told; the stored colour is for the area around
// them, which update() has repainted.
void FormatToolbar::BackColor(int32_t color) {
    backColor_ = color;
    toolbar1_->setBackColor(zz::ToQColor(color));
    toolbar2_->setBackColor(zz::ToQColor(color));
    update();
}

void FormatToolbar::toolbar1Click(int index, const QString& key) {
    if (key == QLatin1String("Highlight") || key == QLatin1String("TextColor")) {
        // Set before the menu opens, because the chosen item's handler reads it while popUp is
        // still running.
        highlight_ = key == QLatin1String("Highlight");
        popUp(colorsMenu());
    } else if (key == QLatin1String("Sounds")) {
        emit Sounds();
    } else if (key == QLatin1String("Bold") || key == QLatin1String("Italic") || key == QLatin1String("Underline")) {
        // The state flips before the signal goes out: listeners take the new value from Bold(),
        // Italic() or Underline(), as the signals carry none.
        toolbar1_->setButtonPressed(index, !toolbar1_->ButtonPressed(index));
        if (key == QLatin1String("Bold"))
            emit BoldToggled();
        else if (key == QLatin1String("Italic"))
            emit ItalicToggled();
        else
            emit UnderlineToggled();
    } else if (key == QLatin1String("Gestures")) {
        popUp(gesturesMenu());
    }
}

void FormatToolbar::toolbar2Click() {
    // As with the style buttons, Freeze() must already give the new state when the listener asks
    // for it.
    setFreeze(!Freeze());
    emit PauseToggled();
}

void FormatToolbar::popUp(QMenu* menu) {
    // The icon menu around one pop-up; the chosen item raises its event while the menu is open, so
    // nothing of this control is touched once the menu has returned.
    SetCoolMenu(new CoolMenu);
    GetCoolMenu()->Install(this, &imageList2(), true, true);
    menu->exec(QCursor::pos());
    // exec runs an event loop in which other code may have replaced or cleared the current
    // CoolMenu, so it is fetched again and may be null.
    if (CoolMenu* cm = GetCoolMenu()) cm->Install(nullptr, nullptr, true, false);
    SetCoolMenu(nullptr);
}

void FormatToolbar::layoutBars() {
    toolbar1_->move(2, 0);
    toolbar2_->move(width() - toolbar2_->width(), 0);
}

void FormatToolbar::resizeEvent(QResizeEvent*) {
    layoutBars();
}

void FormatToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), zz::ToQColor(backColor_));
}

// The receiving object is also the context of each connection, so Qt drops the connection when
// either end is destroyed and the captured pointers are not used after that.
void zz::ConnectFormatToolbar(FormatToolbar* bar, IRCSender* sender, IRCHistory* history) {
    QObject::connect(bar, &FormatToolbar::ChangeColor, sender, [sender](int code, bool highlight) {
        // The two setters take different things: choosing Red passes index 4 to setColor, but the
        // colour value of index 4 to setSelHColor.
        if (highlight)
            sender->setSelHColor(ColorFromIndex(code));
        else
            sender->setColor(code);
        sender->setFocus();
    });
    QObject::connect(bar, &FormatToolbar::BoldToggled, sender, [bar, sender] {
        sender->setBold(bar->Bold());
        sender->setFocus();
    });
    QObject::connect(bar, &FormatToolbar::ItalicToggled, sender, [bar, sender] {
        sender->setItalic(bar->Italic());
        sender->setFocus();
    });
    QObject::connect(bar, &FormatToolbar::UnderlineToggled, sender, [bar, sender] {
        sender->setUnderline(bar->Underline());
        sender->setFocus();
    });
    QObject::connect(bar, &FormatToolbar::PauseToggled, history, [bar, history] { history->setFreeze(bar->Freeze()); });
    QObject::connect(bar, &FormatToolbar::Gesture, sender, [sender](const QString& text) {
        sender->TextToInsert(text);
        sender->setFocus();
    });
    // The references are only read here, so the sender's values stay as they were; the two int
    // arguments are ignored.
    QObject::connect(sender, &IRCSender::SelectChange, bar, [bar](bool& b, bool& i, bool& u, int&, int&) {
        bar->setBold(b);
        bar->setItalic(i);
        bar->setUnderline(u);
    });
}

bool zz::ApplyFormatKey(IRCSender* sender, int key) {
    switch (key) {
    case 2:
        sender->setBold(!sender->Bold());
        return true;
    case 9:
    case 18:
        sender->setItalic(!sender->Italic());
        return true;
    case 21:
        sender->setUnderline(!sender->Underline());
        return true;
    case 15:
        // Sets fixed values instead of toggling, so repeating the key changes nothing more. Text
        // index 1 and highlight index 0 are the same defaults the transcript returns to on
        // character 0x0F.
        sender->setBold(false);
        sender->setUnderline(false);
        sender->setItalic(false);
        sender->setColor(1);
        sender->setSelHColor(ColorFromIndex(0));
        return true;
    default:
        return false;
    }
}
