/*
 * Builds the two toolbars and turns their clicks and keys into signals for the main window. A key
 * pressed in a child widget goes through eventFilter to reportPartKey, which emits the signal and
 * remembers the event; if the child ignores the key and Qt hands the same event to the toolbar,
 * the key handlers recognise it and stay silent. Refresh is the one method here that talks to the
 * server: it clears the list's filters, then picks a request from the IRCX state, the channel
 * count and what was fetched before.
 */
#include "zuriziziz/mainwindow/toolbars.h"

#include "dovecrest/dovecrest.h"
#include "platform/controlfactory.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Without auto fill, Qt would let the parent's background show through a child widget and the new
// Window colour would not appear.
void setBack(QWidget* w, int32_t colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, zz::ToQColor(colour));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

Dovecrest* makeBar(QWidget* owner) {
    // The class has to be registered before the factory can create it by name. Should the factory
    // return nothing, or an object of another type, the bar is constructed directly, so callers
    // get a usable bar either way.
    if (!platform::isControlClassRegistered(Dovecrest::className())) registerDovecrestControls();
    auto* bar = qobject_cast<Dovecrest*>(platform::createControl(Dovecrest::className(), owner));
    if (!bar) bar = new Dovecrest(owner);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    bar->setFont(font);
    bar->setAutoSize(true);
    return bar;
}

// The list request for a server without IRCX, by its channel count; empty when none is due.
QByteArray listRequest(int32_t n, bool safeList, bool& large) {
    // At 8000 channels without a safe list this sends a plain LIST and sets large, which Refresh
    // later uses to hold back a repeat. The flag is left alone on the other paths.
    if (n > 5000 && !safeList) {
        large = true;
        return "LIST";
    }
    if (n < 500) return "LIST";
    if (!safeList) return "LIST";
    // Reached only with a safe list and at least 500 channels. The limits are tested from the
    // highest down, so 16000 fails the first two and gets "LIST >20", a request for channels with
    // more than 20 users.
    if (n > 20000) return "LIST >30";
    if (n > 17500) return "LIST >25";
    if (n > 15000) return "LIST >20";
    if (n > 12500) return "LIST >15";
    if (n > 10000) return "LIST >10";
    if (n > 1000) return "LIST >15";
    return "LIST >1";
}

} // namespace

// --- the keys of both ---

void ToolbarKeys::reportKey(QKeyEvent* event, bool down) {
    // Plain locals, because the signals take int references; a slot that changes them affects
    // neither the event nor the toolbar.
    int key = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    if (down)
        emit KeyDown(key, shift);
    else
        emit KeyUp(key, shift);
}

// Remembers the event before reporting it. Qt offers an ignored key event to the parent widget as
// the same object, so comparing the address is enough to spot the repeat.
void ToolbarKeys::reportPartKey(QKeyEvent* event) {
    lastKey_ = event;
    reportKey(event, event->type() == QEvent::KeyPress);
}

void ToolbarKeys::keyPressEvent(QKeyEvent* event) {
    // A key a part of the control let go on was reported when the part got it.
    if (event != lastKey_) reportKey(event, true);
    lastKey_ = nullptr;
    event->accept();
}

void ToolbarKeys::keyReleaseEvent(QKeyEvent* event) {
    // A key a part of the control let go on was reported when the part got it.
    if (event != lastKey_) reportKey(event, false);
    lastKey_ = nullptr;
    event->accept();
}

// --- the channel toolbar ---

ChanToolbar::ChanToolbar(QWidget* parent) : ToolbarKeys(parent) {
    setObjectName(QStringLiteral("ChanToolbar"));
    setFocusPolicy(Qt::TabFocus);
    bar_ = makeBar(this);
    bar_->setObjectName(QStringLiteral("Toolbar1"));
    bar_->setButtonGap(3);
    // Key, caption and tool tip of each button, in button order.
    const char* const buttons[][3] = {{"Enter", "Enter", "Enter (Alt+E)"},
                                      {"Leave All", "Leave All", "Leave All (Alt+L)"},
                                      {"Create", "Create", "Create (Alt+C)"},
                                      {"Refresh", "Refresh", "Refresh"}};
    for (const auto& b : buttons)
        bar_->AddButton(QString::fromLatin1(b[0]), Dovecrest::StyleButton, QPixmap(), QString::fromLatin1(b[2]),
                        QColor(0xFF, 0x00, 0xFF), true, QString::fromLatin1(b[1]));
    // Nothing is joined yet.
    bar_->setButtonEnabled(2, false);
    connect(bar_, &Dovecrest::ButtonClick, this, [this](int, const QString& key) { Press(key); });
    registered_ = new QCheckBox(QStringLiteral("Registered Only"), this);
    registered_->setObjectName(QStringLiteral("chkRegistered"));
    // Ticked before toggled is connected, so the starting state emits no RegisteredOnlyClicked.
    registered_->setChecked(true);
    // Every change of the box, by a click or by code, is reported once.
    connect(registered_, &QCheckBox::toggled, this, [this](bool) { emit RegisteredOnlyClicked(); });
    // The filters go in only after both bar_ and registered_ are set, since eventFilter compares
    // against both and neither has an initial value.
    registered_->installEventFilter(this);
    bar_->installEventFilter(this);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(bar_);
    lay->addWidget(registered_);
    lay->addStretch(1);
}

bool ChanToolbar::Registered() const {
    return registered_->isChecked();
}

void ChanToolbar::setRegistered(bool on) {
    registered_->setChecked(on);
}

bool ChanToolbar::Enabled() const {
    return registered_->isEnabled();
}

void ChanToolbar::setEnabled(bool on) {
    registered_->setEnabled(on);
}

// Button numbers start at 1 and follow the order of the table in the constructor; reordering that
// table means changing the numbers here and in the EnablePart pair.
bool ChanToolbar::EnableEnter() const {
    return bar_->ButtonEnabled(1);
}

void ChanToolbar::setEnableEnter(bool on) {
    bar_->setButtonEnabled(1, on);
}

bool ChanToolbar::EnablePart() const {
    return bar_->ButtonEnabled(2);
}

void ChanToolbar::setEnablePart(bool on) {
    bar_->setButtonEnabled(2, on);
}

void ChanToolbar::FrameColor(int32_t colour) {
    setBack(this, colour);
    setBack(registered_, colour);
    bar_->setBackColor(zz::ToQColor(colour));
}

void ChanToolbar::Refresh() {
    frmMain* main = MainForm();
    ::IRCChannels* list = main ? main->channelList : nullptr;
    ::IRCChat* chat = main ? main->IRCChat() : nullptr;
    if (list) {
        // The filters are dropped even when there is no connection to ask, so the list shows all
        // it holds.
        list->setFilterRegChannels(0);
        list->setFilterOn(false);
    }
    if (!chat) return;
    zz::ProgramState& st = zz::State();
    if (chat->IRCX()) {
        const bool registeredOnly = Registered();
        chat->Send(registeredOnly ? QByteArray("LISTX R=1") : QByteArray("LISTX"));
        // With R=1 only registered channels come back, so the list counts as complete only when
        // the box is not ticked. On servers without IRCX the box plays no part.
        st.ChannelListComplete = !registeredOnly;
        return;
    }
    if (st.ChannelListInterrupted) return;
    // After one large plain LIST, a list still holding more than 1000 channels is not fetched
    // again. With 300 rows left the request goes out once more. Nothing sets largeListFetched_
    // back to false, so it lasts as long as the toolbar.
    if (list && list->ChannelCount() > 1000 && largeListFetched_) return;
    chat->Send(listRequest(st.ServerChannelCount, st.ServerHasSafeList, largeListFetched_));
    st.ChannelListComplete = true;
}

void ChanToolbar::Press(const QString& Key) {
    // The signal takes a non-const reference, so it gets a copy and the caller's key stays
    // unchanged. Clicks on the bar come through here as well.
    QString key = Key;
    emit ButtonPressed(key);
}

bool ChanToolbar::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == registered_ || watched == bar_) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        reportPartKey(static_cast<QKeyEvent*>(event));
    }
    // The event is reported but not consumed, so the check box and the bar still act on their own
    // keys, such as Space.
    return QWidget::eventFilter(watched, event);
}

// --- the search and command box ---

NickToolbar::NickToolbar(QWidget* parent) : ToolbarKeys(parent) {
    setObjectName(QStringLiteral("NickToolbar"));
    bar_ = makeBar(this);
    bar_->setObjectName(QStringLiteral("Toolbar1"));
    bar_->AddButton(QStringLiteral("Search"), Dovecrest::StyleButton, QPixmap(), QStringLiteral("Search / Add User"),
                    QColor(0xFF, 0x00, 0xFF), true, QStringLiteral("Search"));
    connect(bar_, &Dovecrest::ButtonClick, this, [this](int, const QString&) { search(); });
    txtValue = new QLineEdit(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    txtValue->setMaxLength(50);
    txtValue->setPlaceholderText(QStringLiteral("Find a nickname or type a /command"));
    txtValue->installEventFilter(this);
    bar_->installEventFilter(this);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(bar_);
    lay->addWidget(txtValue, 1);
    // Giving focus to the toolbar puts the cursor in the text box.
    setFocusProxy(txtValue);
}

void NickToolbar::FrameColor(int32_t colour) {
    setBack(this, colour);
    bar_->setBackColor(zz::ToQColor(colour));
}

void NickToolbar::Clear() {
    txtValue->clear();
}

void NickToolbar::search() {
    // A copy, so a slot that edits the text through the reference does not change what the box
    // shows.
    QString text = txtValue->text();
    emit Search(text);
}

bool NickToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != txtValue && watched != bar_) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Reported before any of the cases below consumes the key, so the main window hears of Enter
    // and Escape too.
    reportPartKey(key);
    if (watched == txtValue && type == QEvent::KeyPress &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        // Enter searches; the box takes no line break.
        search();
        return true;
    }
    // Escape is swallowed on press and release, from the box and from the button, after it has
    // been reported.
    if (key->key() == Qt::Key_Escape) return true;
    if (watched == txtValue && type == QEvent::KeyRelease) {
        // Handled here: the window must not see it a second time.
        key->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
