/*
 * Sends one message, an invitation or both to many nicknames, or broadcasts a message to the
 * server or network, and shows the progress as an icon per recipient. Send turns the ticked rows
 * into command lines in queue_, closed by a PING marker, and bufferTick releases one line per
 * tick. Replies come in through NoSuchNick, Refused, MemoStatus and Expired, which settle rows by
 * position, so the row order must stay the order in which the lines were queued. blinkTick
 * animates the unsettled rows and ends the run once nothing is waiting.
 */
#include "zuriziziz/conversations/frmgroupmsg.h"

#include "platform/messagebox.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/chattext/morse.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/conversations/memos.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

using namespace zz;

namespace {

// The QPointer turns null by itself when the window is destroyed, which happens after a close
// because of WA_DeleteOnClose. Callers therefore test the slot instead of keeping a raw pointer.
QPointer<frmGroupMsg>& groupSlot() {
    static QPointer<frmGroupMsg> w;
    return w;
}

// KeyRole holds the raw nickname used in commands and for matching replies, while the item's text
// is a decoded form for display. IconRole holds the state number that the sending logic reads
// back.
constexpr int KeyRole = Qt::UserRole;
constexpr int IconRole = Qt::UserRole + 1;
// A message line names at most nine recipients: 20 ticked rows give lines of 9, 9 and 2.
constexpr int RecipientsPerLine = 9;

IRCChat* chat() {
    return services::frmMain().IRCChat();
}

// Without a chat object the line is dropped silently; bufferTick has already taken it off the
// queue by then.
void send(const QByteArray& line) {
    if (IRCChat* c = chat()) c->Send(line);
}

QByteArray serverName() {
    IRCChat* c = chat();
    return c ? c->ServerName() : QByteArray();
}

bool ircx() {
    IRCChat* c = chat();
    return c && c->IRCX();
}

// Sending1 and Sending2 are the two blink phases of one state, so code that asks about the state
// must accept both. The same holds for Memo1 and Memo2 below.
bool sendingIcon(int icon) {
    return icon == frmGroupMsg::Sending1 || icon == frmGroupMsg::Sending2;
}

bool memoIcon(int icon) {
    return icon == frmGroupMsg::Memo1 || icon == frmGroupMsg::Memo2;
}

// A twip is 1/1440 inch, so at 96 dpi 60 twips become 60 * 96 / 1440 = 4 pixels. The integer
// division cuts off fractions: 400 twips give 26.
int twipsX(const QWidget* w, int twips) {
    return twips * w->logicalDpiX() / 1440;
}
int twipsY(const QWidget* w, int twips) {
    return twips * w->logicalDpiY() / 1440;
}

// Auto fill is needed because a child widget does not paint its own Window colour by default and
// would show its parent through.
void paint(QWidget* w, const QColor& colour) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Button, colour);
    w->setPalette(pal);
}

} // namespace

// Returned by reference, so the delays can be changed from outside. The constructor, Send and
// blinkTick read them again, so a change also reaches a window that already exists.
frmGroupMsg::Timing& frmGroupMsg::timing() {
    static Timing t;
    return t;
}

// Returns the existing window unless its send has finished. The finished one must be deleted
// before the new one is built: its destructor clears GroupMsgOpen, which would otherwise undo the
// flag the new constructor sets.
frmGroupMsg* GroupMsgForm() {
    // A window whose send has finished offers only Close: the next group message starts afresh.
    if (frmGroupMsg* old = groupSlot(); old && old->Finished()) delete old;
    if (!groupSlot()) groupSlot() = new frmGroupMsg;
    return groupSlot();
}

frmGroupMsg* GroupMsgFormIfLoaded() {
    return groupSlot();
}

// GroupMsgOpen is checked as well as the slot because a closed or finished window can still exist
// for a while with the flag already cleared.
bool GroupMsgSending() {
    return State().GroupMsgOpen && groupSlot() && groupSlot()->Sending();
}

// Builds the widgets, the layout and the connections, then loads the state: memo options from
// ServerLevel, colours from the skin and the invite channels from the open channel windows. The
// recipient list stays empty until LoadList is called.
frmGroupMsg::frmGroupMsg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGroupMsg"));
    setWindowTitle(QStringLiteral("Group Message"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A fixed dialog without minimize and maximize buttons, kept off the taskbar.
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    ProgramState& st = State();
    const QColor skin = ToQColor(st.SkinColor);

    Main = new QFrame(this);
    Main->setObjectName(QStringLiteral("Main"));
    Label1 = new QLabel(QStringLiteral("Message:"), Main);
    chkNotice = new QCheckBox(QStringLiteral("Send as Notice"), Main);
    chkNotice->setObjectName(QStringLiteral("chkNotice"));
    chkNotice->setToolTip(QStringLiteral(
        "This will send the message as a notice.  Usually notices are displayed in the status or active window."));
    chkMemo = new QCheckBox(QStringLiteral("Use Memo Services"), Main);
    chkMemo->setObjectName(QStringLiteral("chkMemo"));
    chkMemo->setToolTip(QStringLiteral("If a recipient is offline, the message will be sent using memo services."));
    IRCSender = new ::IRCSender(Main);
    IRCSender->setObjectName(QStringLiteral("IRCSender"));
    chkInvite = new QCheckBox(QStringLiteral("Also invite to:"), Main);
    chkInvite->setObjectName(QStringLiteral("chkInvite"));
    cboChannels = new QComboBox(Main);
    cboChannels->setObjectName(QStringLiteral("cboChannels"));
    Main2 = new QFrame(Main);
    Main2->setObjectName(QStringLiteral("Main2"));
    fraIRCop = new QGroupBox(QStringLiteral("Broadcast"), Main2);
    fraIRCop->setObjectName(QStringLiteral("fraIRCop"));
    chkServer = new QCheckBox(QStringLiteral("Server"), fraIRCop);
    chkServer->setObjectName(QStringLiteral("chkServer"));
    chkNetwork = new QCheckBox(QStringLiteral("Network"), fraIRCop);
    chkNetwork->setObjectName(QStringLiteral("chkNetwork"));
    picProcessing = new QFrame(Main);
    picProcessing->setObjectName(QStringLiteral("picProcessing"));
    paint(picProcessing, Qt::white);
    picProcessing->setFrameShape(QFrame::StyledPanel);
    // The filter lets eventFilter place the activity lines whenever the layout resizes this panel,
    // as the lines themselves are in no layout.
    picProcessing->installEventFilter(this);
    picProcessing->hide();
    for (int i = 0; i < 5; ++i) {
        auto* line = new Morse(picProcessing);
        line->setObjectName(QStringLiteral("Morse%1").arg(i));
        line->hide();
        MorseLines << line;
    }
    CmdAccept = new QPushButton(QStringLiteral("&Send"), Main);
    CmdAccept->setObjectName(QStringLiteral("CmdAccept"));
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), Main);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    Label2 = new QLabel(QStringLiteral("Recipients:"), Main);
    for (int i = 0; i < 2; ++i) {
        imgSel[i] = new QToolButton(Main);
        imgSel[i]->setObjectName(QStringLiteral("imgSel%1").arg(i));
        imgSel[i]->setAutoRaise(true);
    }
    imgSel[0]->setToolTip(QStringLiteral("Clear Selection"));
    imgSel[0]->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    imgSel[1]->setToolTip(QStringLiteral("Select All"));
    imgSel[1]->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    cboGroups = new QComboBox(Main);
    cboGroups->setObjectName(QStringLiteral("cboGroups"));
    lstContacts = new QListWidget(Main);
    lstContacts->setObjectName(QStringLiteral("lstContacts"));
    lstContacts->setSortingEnabled(true);
    lstContacts->sortItems(Qt::AscendingOrder);
    TimerBuffer = new QTimer(this);
    TimerBuffer->setInterval(timing().bufferMs);
    TimerBlink = new QTimer(this);
    // Single shot because blinkTick chooses a new interval for each phase and restarts the timer
    // itself; not restarting it is how the blinking ends.
    TimerBlink->setSingleShot(true);
    TimerBlink->setInterval(timing().blinkMs);

    // Layout: the message on the left, the recipients on the right, the buttons at the bottom.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Main);
    auto* grid = new QHBoxLayout(Main);
    auto* left = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    head->addWidget(Label1);
    head->addStretch(1);
    head->addWidget(chkNotice);
    head->addWidget(chkMemo);
    left->addLayout(head);
    left->addWidget(IRCSender, 1);
    auto* invite = new QHBoxLayout;
    invite->addWidget(chkInvite);
    invite->addWidget(cboChannels, 1);
    left->addLayout(invite);
    auto* broadcast = new QHBoxLayout(fraIRCop);
    broadcast->setContentsMargins(4, 0, 4, 2);
    broadcast->setSpacing(4);
    broadcast->addWidget(chkServer);
    broadcast->addWidget(chkNetwork);
    auto* main2 = new QHBoxLayout(Main2);
    main2->setContentsMargins(0, 0, 0, 0);
    main2->addWidget(fraIRCop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Main2);
    bottom->addWidget(picProcessing, 1);
    bottom->addStretch(0);
    bottom->addWidget(CmdAccept);
    bottom->addWidget(CmdCancel);
    left->addLayout(bottom);
    grid->addLayout(left, 5);
    auto* right = new QVBoxLayout;
    auto* selection = new QHBoxLayout;
    selection->addWidget(Label2);
    selection->addStretch(1);
    selection->addWidget(imgSel[0]);
    selection->addWidget(imgSel[1]);
    right->addLayout(selection);
    right->addWidget(cboGroups);
    right->addWidget(lstContacts, 1);
    grid->addLayout(right, 3);
    // At 96 dpi this is 473 by 232 pixels.
    setFixedSize(twipsX(this, 7095), twipsY(this, 3480));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The check boxes use clicked rather than toggled, so the setChecked calls inside
    // BroadcastClicked do not call the handlers again.
    connect(chkInvite, &QCheckBox::clicked, this, [this] { InviteClicked(); });
    connect(chkNetwork, &QCheckBox::clicked, this, [this] { BroadcastClicked(true); });
    connect(chkServer, &QCheckBox::clicked, this, [this] { BroadcastClicked(false); });
    connect(imgSel[0], &QToolButton::clicked, this, [this] { SelectAll(false); });
    connect(imgSel[1], &QToolButton::clicked, this, [this] { SelectAll(true); });
    // Both signals can arrive for one choice by the user. GroupChanged compares with shownGroup_,
    // so the second one does not rebuild the rows.
    connect(cboGroups, &QComboBox::currentTextChanged, this, [this] { GroupChanged(); });
    connect(cboGroups, qOverload<int>(&QComboBox::activated), this, [this] { GroupChanged(); });
    connect(CmdAccept, &QPushButton::clicked, this, [this] { Send(); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(TimerBuffer, &QTimer::timeout, this, [this] { bufferTick(); });
    connect(TimerBlink, &QTimer::timeout, this, [this] { blinkTick(); });
    // This is how Send gets its text: SendCommand raises Submit, and the handler stores the
    // encoded text in MessageText. doNotClear keeps the typed text in the input.
    connect(IRCSender, &::IRCSender::Submit, this, [this](QString& text, int&, bool& doNotClear) {
        MessageText = EncodeForTarget(text, QByteArrayView());
        doNotClear = true;
    });

    // Load.
    const bool memo = st.ServerLevel == 1 || st.ServerLevel == 2;
    // The memo option is offered only at server levels 1 and 2, and is ticked by default there.
    // BroadcastClicked applies the same test when it enables the box again.
    chkMemo->setEnabled(memo);
    chkMemo->setChecked(memo);
    sendCancelled_ = false;
    st.GroupMsgOpen = true;
    IRCSender->setMultiLineMode(true);
    IRCSender->setBuffer(false);
    IRCSender->setToolTip(QString());
    IRCSender->setAllowEnter(true);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Main), static_cast<QWidget*>(Main2),
                       static_cast<QWidget*>(fraIRCop), static_cast<QWidget*>(chkNotice),
                       static_cast<QWidget*>(chkMemo), static_cast<QWidget*>(chkInvite),
                       static_cast<QWidget*>(chkServer), static_cast<QWidget*>(chkNetwork)})
        paint(w, skin);
    inviteChannels_.clear();
    cboChannels->clear();
    // Slots are numbered from 1 to Count inclusive. Slots that are unused or whose window is not a
    // frmChannel are skipped.
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        const ChannelSlot& slot = st.ChannelSlots[n];
        if (!slot.InUse) continue;
        auto* window = dynamic_cast<frmChannel*>(slot.Window.get());
        if (!window) continue;
        const QString display = DecodeIrcxName(window->MyName);
        cboChannels->addItem(display);
        // Maps the displayed name back to the raw channel name that INVITE needs. chosenChannel
        // must build its key the same way, with the "ID" prefix. If two channels look alike once
        // decoded, the later one is found.
        inviteChannels_.insert(QStringLiteral("ID") + display, window->MyName);
    }
    if (cboChannels->count() > 0) cboChannels->setCurrentIndex(0);
    chkInvite->setEnabled(cboChannels->count() > 0);
    // The channel box stays disabled until "Also invite to:" is ticked; InviteClicked then enables
    // it.
    cboChannels->setEnabled(false);
    queue_.clear();
}

// The activity lines follow their panel's size: each 60 twips below the one above, the last one
// starting 400 twips further left and as much wider.
void frmGroupMsg::placeMorse() {
    // At 96 dpi the spacing is 4 pixels, so five lines of 2 pixels span 18. In a panel 30 pixels
    // high the first starts at (30 - 16 - 2) / 2 = 6, which centres the group; a panel that is too
    // low starts at 0.
    const int spacing = twipsY(this, 60);
    const int width = picProcessing->width();
    const int top = qMax(0, (picProcessing->height() - spacing * (int(MorseLines.size()) - 1) - 2) / 2);
    for (int i = 0; i < MorseLines.size(); ++i) {
        int x = 0, w = width;
        if (i == 4) {
            x = -twipsX(this, 400);
            w = width + twipsX(this, 400);
        }
        MorseLines[i]->setGeometry(x, top + spacing * i, w, 2);
    }
}

// The event is passed on after the lines are placed, so the panel still handles its own resize.
bool frmGroupMsg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picProcessing && event->type() == QEvent::Resize) placeMorse();
    return QDialog::eventFilter(watched, event);
}

frmGroupMsg::~frmGroupMsg() {
    State().GroupMsgOpen = false;
}

// Closing ends a running send: with both timers stopped, lines still in queue_ are not sent. Lines
// that have already gone out are not recalled.
void frmGroupMsg::closeEvent(QCloseEvent* event) {
    sendCancelled_ = true;
    sending_ = false;
    TimerBuffer->stop();
    TimerBlink->stop();
    State().GroupMsgOpen = false;
    QDialog::closeEvent(event);
}

void frmGroupMsg::Cancel() {
    sendCancelled_ = true;
    close();
}

// --- rows ---

int frmGroupMsg::RowCount() const {
    return lstContacts->count();
}

// A row outside the list gives NoIcon, and RowKey gives an empty string, so the loops and reply
// handlers need no range check of their own.
int frmGroupMsg::RowIconAt(int row) const {
    const QListWidgetItem* item = lstContacts->item(row);
    return item ? item->data(IconRole).toInt() : NoIcon;
}

QString frmGroupMsg::RowKey(int row) const {
    const QListWidgetItem* item = lstContacts->item(row);
    return item ? item->data(KeyRole).toString() : QString();
}

// Compares raw keys, not the displayed text, and ignores case. Returns the first match, or -1 when
// the name is not in the list.
int frmGroupMsg::FindRow(const QString& Key) const {
    for (int i = 0; i < lstContacts->count(); ++i)
        if (RowKey(i).compare(Key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Stores the state as well as the picture, since the other methods read the state from IconRole.
// An unchanged icon returns early and avoids a repaint; NoIcon or a number above Memo2 clears the
// picture.
void frmGroupMsg::setIcon(int row, int icon) {
    QListWidgetItem* item = lstContacts->item(row);
    if (!item || item->data(IconRole).toInt() == icon) return;
    item->setData(IconRole, icon);
    // Every row blinks on each tick: the six pictures are made once.
    static const std::array<QIcon, 7> pictures = [] {
        std::array<QIcon, 7> p;
        for (int i = 1; i <= 6; ++i)
            p[size_t(i)] = NamedPicture(GroupSendPictureName(i));
        return p;
    }();
    item->setIcon(icon > NoIcon && icon <= Memo2 ? pictures[size_t(icon)] : QIcon());
}

// Adds an unticked row and returns it; the list still owns the item. Sorting is enabled, so the
// row goes to its sorted place and not necessarily to the end.
QListWidgetItem* frmGroupMsg::addRow(const QString& key) {
    auto* item = new QListWidgetItem(DecodeIrcxName(NarrowChars(key)));
    item->setData(KeyRole, key);
    item->setData(IconRole, NoIcon);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    lstContacts->addItem(item);
    return item;
}

// The order matters: scrolling to the next row first and to the row itself last brings the
// following row into view where there is room, but leaves the wanted row visible in any case.
void frmGroupMsg::scrollToRowAndNext(int row) {
    if (QListWidgetItem* next = lstContacts->item(row + 1)) lstContacts->scrollToItem(next);
    if (QListWidgetItem* item = lstContacts->item(row)) lstContacts->scrollToItem(item);
}

// Takes entries of the form nickname, ":", group, split at the first colon: "Ann:Friends" gives
// the row Ann and the group Friends. An entry without a colon has no group and shows only under
// "All". Groups are collected without regard to case, so "friends" and "Friends" make one choice.
void frmGroupMsg::LoadList(const QStringList& TheList) {
    // A send in progress keeps its rows: its results still come for them.
    if (sending_ || finished_) return;
    // A disabled box makes GroupChanged return at once. Without this, the signals raised while the
    // box is cleared and refilled would rebuild the rows from the previous contactLines_.
    cboGroups->setEnabled(false);
    lstContacts->clear();
    QStringList groups;
    for (const QString& entry : TheList) {
        const qsizetype colon = entry.indexOf(u':');
        const QString nick = colon < 0 ? entry : entry.left(colon);
        const QString group = colon < 0 ? QString() : entry.mid(colon + 1);
        if (!group.isEmpty() && !groups.contains(group, Qt::CaseInsensitive)) groups << group;
        addRow(nick);
    }
    cboGroups->clear();
    groups.sort(Qt::CaseInsensitive);
    cboGroups->addItems(groups);
    cboGroups->insertItem(0, QStringLiteral("All"));
    cboGroups->setCurrentIndex(0);
    contactLines_ = TheList;
    // Records that the rows already match "All", so the GroupChanged call at the end does not
    // build them a second time.
    shownGroup_ = QStringLiteral("All");
    lstContacts->sortItems(Qt::AscendingOrder);
    if (lstContacts->count() > 0) lstContacts->setCurrentRow(0);
    // The broadcast options are shown only while the user holds mode o.
    Main2->setVisible(State().OwnUserModes.o);
    cboGroups->setEnabled(true);
    GroupChanged();
}

// Builds the rows afresh from contactLines_, so a change of group loses the ticks made under the
// previous one.
void frmGroupMsg::rebuildRows() {
    lstContacts->clear();
    const QString shown = cboGroups->currentText();
    const bool all = shown == QLatin1String("All");
    for (const QString& entry : std::as_const(contactLines_)) {
        const qsizetype colon = entry.indexOf(u':');
        const QString nick = colon < 0 ? entry : entry.left(colon);
        const QString group = colon < 0 ? QString() : entry.mid(colon + 1);
        if (all || group.compare(shown, Qt::CaseInsensitive) == 0) addRow(nick);
    }
    lstContacts->sortItems(Qt::AscendingOrder);
}

void frmGroupMsg::GroupChanged() {
    if (!cboGroups->isEnabled()) return;
    if (cboGroups->currentText() == shownGroup_) return;
    rebuildRows();
    shownGroup_ = cboGroups->currentText();
}

// Affects only the rows now listed, which are those of the chosen group. A broadcast disables the
// list, and its ticks then stay as they are.
void frmGroupMsg::SelectAll(bool Tick) {
    if (!lstContacts->isEnabled()) return;
    for (int i = 0; i < lstContacts->count(); ++i)
        lstContacts->item(i)->setCheckState(Tick ? Qt::Checked : Qt::Unchecked);
}

void frmGroupMsg::InviteClicked() {
    cboChannels->setEnabled(chkInvite->isChecked());
}

// Keeps the rule that Network implies Server: ticking Network also ticks Server, and unticking
// Server also unticks Network. Send therefore has to test Network first.
void frmGroupMsg::BroadcastClicked(bool Network) {
    if (Network && chkNetwork->isChecked()) chkServer->setChecked(true);
    if (!Network && !chkServer->isChecked()) chkNetwork->setChecked(false);
    const bool broadcast = chkNetwork->isChecked() || chkServer->isChecked();
    // A broadcast has no individual recipients to invite or leave memos for. Leaving broadcast
    // enables the options again but does not restore their ticks.
    if (broadcast) {
        chkInvite->setChecked(false);
        cboChannels->setEnabled(false);
        chkMemo->setChecked(false);
    }
    cboGroups->setEnabled(!broadcast);
    lstContacts->setEnabled(!broadcast);
    chkMemo->setEnabled(!broadcast && (State().ServerLevel == 1 || State().ServerLevel == 2));
    chkInvite->setEnabled(!broadcast && cboChannels->count() > 0);
}

// --- sending ---

QByteArray frmGroupMsg::commandWord() const {
    return chkNotice->isChecked() ? QByteArrayLiteral("NOTICE") : QByteArrayLiteral("PRIVMSG");
}

// An IRC command ends at a line break, so a message of several lines must have its breaks escaped
// to travel as one command.
QByteArray frmGroupMsg::escapedText() const {
    return LinesToEscapedNewlines(MessageText);
}

QByteArray frmGroupMsg::chosenChannel() const {
    return inviteChannels_.value(QStringLiteral("ID") + cboChannels->currentText());
}

// Adds nothing when no channel is known for the chosen name, so an INVITE without a channel is not
// sent.
void frmGroupMsg::queueInvite(const QByteArray& key) {
    const QByteArray channel = chosenChannel();
    if (!channel.isEmpty()) queue_ << "INVITE " + key + ' ' + channel;
}

// Runs in three steps: fetch the text, check the input, then freeze the form and fill queue_. For
// a normal send nothing goes out here; bufferTick does that. Broadcasts are sent directly. A blank
// text is accepted only with an invitation and without a broadcast.
void frmGroupMsg::Send() {
    if (sending_) return;
    firstPassDone_ = false;
    // Cleared first so that, if Submit is not raised, the text counts as blank instead of
    // repeating an earlier one.
    MessageText.clear();
    // SendCommand runs other handlers that may destroy this window, so the pointer is tested
    // before any member is used again.
    const QPointer<frmGroupMsg> self(this);
    IRCSender->SendCommand(::IRCSender::Say);
    if (!self) return;
    const bool broadcast = chkNetwork->isChecked() || chkServer->isChecked();
    if (MessageText.isEmpty() && (broadcast || !chkInvite->isChecked())) {
        platform::MsgBox(QStringLiteral("Cannot send a blank message."), platform::MbCritical, QString(), this);
        return;
    }
    bool anyTicked = false;
    for (int i = 0; i < lstContacts->count() && !anyTicked; ++i)
        anyTicked = lstContacts->item(i)->checkState() == Qt::Checked;
    if (!broadcast && !anyTicked) {
        platform::MsgBox(QStringLiteral("No contacts selected."), platform::MbCritical, QString(), this);
        return;
    }
    if (!self || sending_) return;

    // Start: only the ticked rows stay, each showing it is being sent.
    sending_ = true;
    markersOutstanding_ = 0;
    // Goes from the last row to the first because removing a row shifts those after it. takeItem
    // hands the item over to the caller, so it must be deleted here.
    for (int i = lstContacts->count() - 1; i >= 0; --i)
        if (lstContacts->item(i)->checkState() != Qt::Checked) delete lstContacts->takeItem(i);
    for (int i = 0; i < lstContacts->count(); ++i) {
        QListWidgetItem* item = lstContacts->item(i);
        // An empty check state removes the box from the row; clearing the flag alone would still
        // leave it drawn.
        item->setData(Qt::CheckStateRole, QVariant());
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        setIcon(i, Sending1);
    }
    IRCSender->setLocked(true);
    TimerBlink->setInterval(timing().blinkMs);
    TimerBlink->start();
    if (frmMain* main = MainForm(); main && main->Timer1) {
        // Its next tick comes a full interval later.
        main->Timer1->stop();
        main->Timer1->start();
    }
    // Expired and blinkTick read these check boxes during the whole run, so they must not change
    // once sending starts.
    for (QWidget* w : {static_cast<QWidget*>(CmdAccept), static_cast<QWidget*>(cboGroups),
                       static_cast<QWidget*>(chkNetwork), static_cast<QWidget*>(chkNotice),
                       static_cast<QWidget*>(chkServer), static_cast<QWidget*>(chkMemo),
                       static_cast<QWidget*>(cboChannels), static_cast<QWidget*>(chkInvite)})
        w->setEnabled(false);
    // A memo needs text, so an invitation alone goes without one. The unticked box also tells
    // blinkTick that no memo stage follows.
    if (MessageText.isEmpty()) chkMemo->setChecked(false);

    const QByteArray word = commandWord();
    const QByteArray text = escapedText();
    // Replaces the recipients by one caption row, marked delivered from the start because a
    // broadcast gets no reply per recipient. Failed can still turn it into a failure.
    auto singleRow = [this](const QString& caption) {
        lstContacts->clear();
        addRow(caption);
        QListWidgetItem* item = lstContacts->item(0);
        item->setData(Qt::CheckStateRole, QVariant());
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        setIcon(0, Delivered);
    };
    if (chkNetwork->isChecked()) {
        // Goes out at once, without queue_ or a PING marker. As BroadcastClicked has unticked memo
        // and invitation, the first blinkTick finds nothing left to do and finishes.
        send(word + " * :" + text);
        singleRow(QStringLiteral("Network"));
    } else if (chkServer->isChecked()) {
        send(word + " $ :" + text);
        singleRow(QStringLiteral("Server"));
    } else {
        QByteArray list;
        int inList = 0;
        for (int i = 0; i < lstContacts->count(); ++i) {
            if (sendCancelled_) break;
            const QByteArray key = NarrowChars(RowKey(i));
            if (!MessageText.isEmpty()) {
                list += (inList ? "," : "") + key;
                // A line is closed when it is full or the last row is reached, so no recipients
                // are left over: 18 rows give two full lines and no empty third.
                if (++inList == RecipientsPerLine || i == lstContacts->count() - 1) {
                    queue_ << word + ' ' + list + " :" + text;
                    list.clear();
                    inList = 0;
                }
            } else {
                queueInvite(key);
            }
        }
        // The marker goes behind all the recipients' lines. The server handles lines in order, so
        // its answer means that any complaint about an earlier line has already arrived.
        queue_ << "PING :" + serverName();
    }

    // The activity lines, one under the other.
    picProcessing->show();
    Main2->hide();
    const QString shown = MessageText.isEmpty()
                              ? QStringLiteral("Inviting ") + cboChannels->currentText()
                              : DecodeForTarget(MessageText, QByteArrayView());
    static const int speeds[5] = {0, 20, 10, 50, 10};
    for (int i = 0; i < MorseLines.size(); ++i) {
        Morse* line = MorseLines[i];
        line->setBackColor(State().SkinColor);
        if (i > 0) line->setSpeed(speeds[i]);
        line->show();
        line->Reset();
        line->setText(shown);
    }
    placeMorse();
    TimerBuffer->setInterval(timing().bufferMs);
    TimerBuffer->start();
}

// One line per tick spreads the commands over time. The marker is counted when it leaves the
// queue, not when it is queued, so Expired cannot accept an answer before the marker was sent.
void frmGroupMsg::bufferTick() {
    if (queue_.isEmpty()) return;
    const QByteArray line = queue_.takeFirst();
    if (line.startsWith("PING :")) ++markersOutstanding_;
    send(line);
}

// Example: with Ann, Bob and Cid all being sent, a reply for Bob marks Bob and sets Ann to
// delivered, while Cid keeps waiting.
void frmGroupMsg::NoSuchNick(const QString& Nickname) {
    const int row = FindRow(Nickname);
    if (row < 0) return;
    // A memo is possible only with a text, on an IRCX server and with a registered own nickname.
    // The memo check box is not looked at here; Expired fails these rows later if it is unticked.
    const int icon =
        (!MessageText.isEmpty() && ircx() && State().OwnNickRegistered) ? int(Memo1) : int(FailedIcon);
    setIcon(row, icon);
    if (icon == FailedIcon) scrollToRowAndNext(row);
    // The server answers lines in order: the recipients before this one were reached.
    for (int i = 0; i < row; ++i)
        if (sendingIcon(RowIconAt(i))) setIcon(i, Delivered);
}

// Unlike NoSuchNick, this ignores a row that is already settled, and no memo is tried for the
// recipient.
void frmGroupMsg::Refused(const QString& Nickname) {
    const int row = FindRow(Nickname);
    if (row < 0 || !sendingIcon(RowIconAt(row))) return;
    setIcon(row, FailedIcon);
    scrollToRowAndNext(row);
    for (int i = 0; i < row; ++i)
        if (sendingIcon(RowIconAt(i))) setIcon(i, Delivered);
}

// Handles the answer to a marker, in two passes. The first settles the message: rows still being
// sent count as delivered, invitations go to the delivered ones, and memos are queued for the
// offline ones. The second, told apart by firstPassDone_, fails the memo rows that are still
// waiting. A call after finish or with no marker outstanding changes nothing.
void frmGroupMsg::Expired() {
    if (!sending_ || markersOutstanding_ <= 0) return;
    --markersOutstanding_;
    const bool message = !MessageText.isEmpty();
    if (firstPassDone_) {
        for (int i = 0; i < lstContacts->count(); ++i)
            if (memoIcon(RowIconAt(i))) setIcon(i, FailedIcon);
        return;
    }
    for (int i = 0; i < lstContacts->count(); ++i) {
        if (sendCancelled_) return;
        const int icon = RowIconAt(i);
        if (sendingIcon(icon))
            setIcon(i, Delivered);
        else if (memoIcon(icon) && !(message && chkMemo->isChecked()))
            setIcon(i, FailedIcon);
    }
    if (message && chkInvite->isChecked())
        for (int i = 0; i < lstContacts->count(); ++i)
            if (RowIconAt(i) == Delivered) queueInvite(NarrowChars(RowKey(i)));
    firstPassDone_ = true;
    // With an empty text the invitations were the first pass themselves, so there is nothing
    // further to queue.
    if (!message) return;
    if (!chkMemo->isChecked() || !ircx() || !State().OwnNickRegistered) return;
    QByteArrayList offline;
    for (int i = 0; i < lstContacts->count(); ++i)
        if (memoIcon(RowIconAt(i))) offline << NarrowChars(RowKey(i));
    queue_ << MemoGroupLines(offline, escapedText());
    // Only level 1 gets a second marker to close the memo stage. At level 2 the waiting rows are
    // settled by MemoStatus or MemoDown instead.
    if (State().ServerLevel == 1) queue_ << "PING :" + serverName();
}

// At server level 1 a key also matches without its first character, so the result for "Ann" finds
// the row "xAnn". The first matching row is taken, and an unknown name is ignored.
void frmGroupMsg::MemoStatus(const QString& Nickname, bool Sent) {
    int row = -1;
    for (int i = 0; i < lstContacts->count() && row < 0; ++i) {
        const QString key = RowKey(i);
        if (key.compare(Nickname, Qt::CaseInsensitive) == 0 ||
            (State().ServerLevel == 1 && key.mid(1).compare(Nickname, Qt::CaseInsensitive) == 0))
            row = i;
    }
    if (row < 0) return;
    setIcon(row, Sent ? Delivered : FailedIcon);
    scrollToRowAndNext(row);
    // Results come in order: the memos before this one got none.
    for (int i = 0; i < row; ++i) {
        const int icon = RowIconAt(i);
        if (sendingIcon(icon) || memoIcon(icon)) setIcon(i, FailedIcon);
    }
}

// Fails all rows that wait for a memo result; rows in other states keep theirs.
void frmGroupMsg::MemoDown() {
    for (int i = 0; i < lstContacts->count(); ++i)
        if (memoIcon(RowIconAt(i))) setIcon(i, FailedIcon);
}

// Marks the first row only, which after a broadcast is the single Network or Server row.
void frmGroupMsg::Failed() {
    if (lstContacts->count() > 0) setIcon(0, FailedIcon);
}

// Switches the phase of the unsettled rows and checks whether the run is over. Both phases count
// as the same state, so blinking does not disturb the reply handlers.
void frmGroupMsg::blinkTick() {
    blinkLit_ = !blinkLit_;
    bool busy = false;
    for (int i = 0; i < lstContacts->count(); ++i) {
        const int icon = RowIconAt(i);
        if (sendingIcon(icon)) {
            setIcon(i, blinkLit_ ? Sending2 : Sending1);
            busy = true;
        } else if (memoIcon(icon)) {
            setIcon(i, blinkLit_ ? Memo2 : Memo1);
            busy = true;
        }
    }
    const bool message = !MessageText.isEmpty();
    // Settled rows are not enough to finish while a memo or an invitation after the message may
    // still follow: those are queued only in the first pass of Expired, so the run then waits for
    // firstPassDone_.
    const bool nothingMore = !chkMemo->isChecked() && !(message && chkInvite->isChecked());
    if (!busy && queue_.isEmpty() && (firstPassDone_ || nothingMore)) {
        finish();
        return;
    }
    TimerBlink->setInterval(blinkLit_ ? timing().blinkLitMs : timing().blinkMs);
    TimerBlink->start();
}

// The window stays open to show the results, with Cancel renamed to Close and Send still disabled.
// Setting finished_ keeps LoadList from replacing the rows and makes GroupMsgForm build a new
// window next time.
void frmGroupMsg::finish() {
    sending_ = false;
    finished_ = true;
    State().GroupMsgOpen = false;
    CmdCancel->setText(QStringLiteral("&Close"));
    TimerBlink->stop();
    for (Morse* line : std::as_const(MorseLines))
        line->Shutdown();
}
