// The conversation window's tab strip: one tab per conversation that is hidden or parked as a tab,
// and the window's own, sorted by nickname and marked " *" for contacts with unread lines. A tab
// click hands the window's place, size, state and strip position to the chosen conversation; the
// window that gives it up is unloaded (its conversation files keep its text) or, with a direct
// link up, only hidden.
#include "zuriziziz/conversations/frmmessage.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/contacts/contactmodel.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QListWidget>
#include <QPointer>
#include <QScrollBar>

#include <cmath>

using namespace zz;

namespace {

BuddyList* buddies() {
    frmMain* main = MainForm();
    return main ? main->BuddyList : nullptr;
}

// 0 normal, 1 minimised, 2 maximised.
int32_t stateNumber(Qt::WindowStates s) {
    return (s & Qt::WindowMinimized) ? 1 : (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? 2 : 0;
}

int scrollStep() {
    return int(std::lround(35 * rtf::TwipsPerPixel()));
}

} // namespace

void frmMessage::connectTabStrip() {
    // The bar settles its own state before it reports, so a handler may rebuild it.
    connect(Toolbar1, &Dovecrest::ButtonClick, this,
            [this](int, const QString& key) { ProcessTab(NextToken(key, 1)); });
    connect(Toolbar1, &Dovecrest::ButtonClose, this, [this](int, const QString& key) { TabClose(key); });
    connect(HScroll, &QScrollBar::valueChanged, this, [this](int) { HScrollChange(); });
    // The arrows never keep the focus: it belongs to the input box.
    HScroll->setFocusPolicy(Qt::NoFocus);
    SortList->setSortingEnabled(false);
}

void frmMessage::RefreshTab() {
    const QString own = TheContact ? TheContact->Nickname() : QString();
    SortList->clear();
    QStringList entries;
    if (BuddyList* list = buddies()) list->MessageBoxes(entries, own);
    QStringList lines;
    for (const QString& entry : std::as_const(entries)) {
        const QString line = NextToken(entry, 1) + u' ' + BytesToHex(entry);
        // A sorted list box: alphabetical without regard to case, equal lines in arrival order.
        auto at = std::upper_bound(lines.begin(), lines.end(), line, [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        lines.insert(at, line);
    }
    SortList->addItems(lines);
    if (!AppSettings.TabMessages) {
        if (lines.size() < 2) return;
        SortList->clear();
        while (Toolbar1->ButtonCount() > 0)
            Toolbar1->RemoveButton(1);
        Main3->hide();
        Main2->hide();
        TabStripShown = false;
        Layout();
        return;
    }
    if (lines.size() < 2) {
        Main3->hide();
        TabStripShown = false;
        Main2->hide();
        Layout();
        return;
    }
    while (Toolbar1->ButtonCount() > 0)
        Toolbar1->RemoveButton(1);
    const QString ownHex = BytesToHex(own);
    const QString ownMarkedHex = BytesToHex(own + QStringLiteral(" *"));
    const QColor magenta(0xFF, 0x00, 0xFF);
    int count = 0;
    for (const QString& line : std::as_const(lines)) {
        const QString hex = NextToken(line, 2);
        const QString entry = HexToBytes(hex);
        if (hex == ownHex || hex == ownMarkedHex)
            Toolbar1->AddButton(own, 1, QPixmap(), QString(), magenta, true, DecodeIrcxName(NarrowChars(own)), false,
                                false, 0, true);
        else
            Toolbar1->AddButton(entry, 1, QPixmap(), QString(), magenta, true, DecodeIrcxName(NarrowChars(entry)),
                                false, true, 0, true);
        ++count;
    }
    Toolbar1->setAutoSize(true);
    QRect bar = placeOf(Toolbar1);
    bar.setWidth(ToTwips(Toolbar1->width()));
    bar.setHeight(ToTwips(Toolbar1->height()));
    if (bar.width() > placeOf(Main2).width()) {
        Main3->show();
    } else {
        Main3->hide();
        bar.moveLeft(0);
    }
    setPlace(Toolbar1, bar);
    TabStripShown = count > 1;
    Main2->setVisible(TabStripShown);
    Layout();
}

void frmMessage::ProcessTab(const QString& Nickname) {
    SaveFormSettings();
    if (TheContact && Nickname.compare(TheContact->Nickname(), Qt::CaseInsensitive) == 0) {
        show();
        return;
    }
    if (stateNumber(windowState()) == 0) {
        SavedLeft = ToTwips(x());
        SavedTop = ToTwips(y());
        SavedHeight = ToTwips(height());
        SavedWidth = ToTwips(width());
    }
    if (TheContact) {
        TheContact->WindowHidden = true;
        TheContact->WindowTab = true;
    }
    const QPointer<frmMessage> self(this);
    if (BuddyList* list = buddies())
        list->MessageTab(Nickname, SavedLeft, SavedTop, SavedWidth, SavedHeight, placeOf(Toolbar1).left(),
                         stateNumber(windowState()));
    if (!self) return;
    if (TheContact) TheContact->WindowHidden = false;
    ProgramState& st = State();
    st.MessageTabSwitching = true;
    if (LinkConnected) {
        // As if closed by the program: the first stage cancels, so the window only hides and the
        // link stays up.
        QueryUnload(false);
    } else {
        Unload();
    }
    st.MessageTabSwitching = false;
}

void frmMessage::DeleteWindow() {
    if (TheContact) TheContact->WindowTab = false;
    Unload();
}

void frmMessage::TabClose(const QString& Key) {
    const QString k = NextToken(Key, 1);
    if (TheContact && k.compare(TheContact->Nickname(), Qt::CaseInsensitive) == 0) return;
    const QPointer<frmMessage> self(this);
    if (BuddyList* list = buddies()) list->DeleteMessages(k);
    if (self) RefreshTab();
}

void frmMessage::HScrollChange() {
    const int value = HScroll->value();
    if (value == 1) return;
    QRect bar = placeOf(Toolbar1);
    if (value == 2) {
        if (bar.left() + bar.width() >= placeOf(Main2).width() - placeOf(Main3).width())
            bar.moveLeft(bar.left() - scrollStep());
    } else if (bar.left() != 0) {
        bar.moveLeft(bar.left() + scrollStep());
    }
    setPlace(Toolbar1, bar);
    HScroll->setValue(1);
}

// --- placement ---

int frmMessage::WindowState() const {
    return stateNumber(windowState());
}

void frmMessage::setWindowState(int State) {
    QWidget::setWindowState(State == 1 ? Qt::WindowMinimized : State == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

void frmMessage::Move(int Left, int Top, int Width, int Height) {
    // A maximised window keeps the screen's place.
    if (stateNumber(windowState()) == 2) return;
    move(ToPixels(Left), ToPixels(Top));
    resize(ToPixels(Width), ToPixels(Height));
}

void frmMessage::MoveTo(int Left, int Top) {
    move(ToPixels(Left), ToPixels(Top));
}

void frmMessage::ZOrder() {
    raise();
}

int frmMessage::ToolbarLeft() const {
    return placeOf(Toolbar1).left();
}

void frmMessage::setToolbarLeft(int Left) {
    QRect bar = placeOf(Toolbar1);
    bar.moveLeft(Left);
    setPlace(Toolbar1, bar);
}
