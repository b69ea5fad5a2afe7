/*
 * Shows a channel's properties as the server reports them and sends changes back as PROP lines. A
 * listing runs as BeginList, ApplyProperty for each property, then EndList, with joinSeen_ and
 * partSeen_ recording which messages came. MyName, set by FormMode or a NAME property, is the
 * channel named in the outgoing lines. The level kept in Lv and the current row decide which
 * toolbar buttons work, and RunButton refuses a disabled one. Toolbar actions take effect at once
 * or through their own dialog, while the two messages and the rating wait for Accept.
 */
#include "zuriziziz/channeladmin/frmproperties.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/channeladmin/frmsetprop.h"
#include "zuriziziz/channeladmin/ratinglabel.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmauth.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace zz;

namespace {

// Becomes null by itself when the window is deleted; an unloaded window also counts as none.
QPointer<frmProperties> g_props;

// Indexed like cmdSet. SetKey builds the property name from these words, so "Owner" becomes
// OWNERKEY; they are more than captions.
const char* const keyWords[4] = {"Owner", "Host", "Voice", "Member"};

// Without a connection the line is dropped silently.
void send(const QByteArray& line) {
    if (IRCChat* chat = services::frmMain().IRCChat()) chat->Send(line);
}

// Expects the name in upper case; addRow uses it to mask the value.
bool isKey(const QString& upperName) {
    return upperName == QLatin1String("OWNERKEY") || upperName == QLatin1String("HOSTKEY") ||
           upperName == QLatin1String("MEMBERKEY") || upperName == QLatin1String("VOICEKEY");
}

} // namespace

frmProperties* frmProperties::Instance() {
    // An unloaded window is not reused: the new one starts with an empty list, no remembered
    // messages and no rating.
    if (!g_props || g_props->Unloaded()) g_props = new frmProperties;
    return g_props;
}

frmProperties* frmProperties::Current() {
    return g_props && !g_props->Unloaded() ? g_props.data() : nullptr;
}

// Expects the name in upper case. The key names are listed too, so that Edit and Remove refuse
// them: keys are changed through SetKey.
bool frmProperties::IsReadOnly(const QString& upperName) {
    static const QStringList names = {"CREATOR",  "MANAGED", "OID",       "NAME",     "CREATION", "PEAK",
                                      "OWNERKEY", "HOSTKEY", "MEMBERKEY", "VOICEKEY", "CLASS",    "ACCOUNT"};
    return names.contains(upperName);
}

frmProperties::frmProperties(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral("Channel Properties"));
    Toolbar1 = new Dovecrest(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAutoSize(true);
    const char* const buttons[4][2] = {
        {"Add", "Add Property"}, {"Edit", "Change Property"}, {"Remove", "Delete Property"}, {"Rating", "Set Rating"}};
    for (const auto& b : buttons)
        Toolbar1->AddButton(QLatin1String(b[0]), Dovecrest::StyleButton, QPixmap(), QLatin1String(b[1]),
                            QColor(0xFF, 0x00, 0xFF), true, QLatin1String(b[0]));
    chkRSACi = new QCheckBox(QStringLiteral("Set RSACi Rating"), this);
    chkRSACi->setObjectName(QStringLiteral("chkRSACi"));
    chkRSACi->hide();
    lstProp = new QTreeWidget(this);
    lstProp->setObjectName(QStringLiteral("lstProp"));
    lstProp->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    lstProp->setRootIsDecorated(false);
    // The row actions work on currentItem() alone, so more than one selected row would have no
    // meaning.
    lstProp->setSelectionMode(QAbstractItemView::SingleSelection);
    lstProp->setAllColumnsShowFocus(true);
    lstProp->header()->setStretchLastSection(false);
    lstProp->installEventFilter(this);
    picRatings = new QWidget(this);
    picRatings->setObjectName(QStringLiteral("picRatings"));
    auto* grid = new QGridLayout(picRatings);
    for (int i = 0; i < 4; ++i) {
        RatingCat[i] = new QLabel(RatingCategoryCaption(i), picRatings);
        Rating[i] = new QSlider(Qt::Horizontal, picRatings);
        Rating[i]->setObjectName(QStringLiteral("Rating%1").arg(i));
        Rating[i]->setRange(0, RatingMaxLevel);
        Rating[i]->setSingleStep(1);
        Rating[i]->setPageStep(1);
        Rating[i]->setTickPosition(QSlider::TicksBelow);
        lblInfo[i] = new QLabel(picRatings);
        grid->addWidget(RatingCat[i], i, 0);
        grid->addWidget(Rating[i], i, 1);
        grid->addWidget(lblInfo[i], i, 2);
        // These two signals come from the user's keys, clicks and dragging, and mark the rating as
        // changed. valueChanged below also fires when LoadPics sets a slider, so it refreshes the
        // text and leaves blnChanged alone.
        connect(Rating[i], &QSlider::actionTriggered, this, [this, i] { sliderUsed(i); });
        connect(Rating[i], &QSlider::sliderMoved, this, [this, i] { sliderUsed(i); });
        connect(Rating[i], &QSlider::valueChanged, this,
                [this, i](int v) { lblInfo[i]->setText(RatingLevelText(i, v)); });
    }
    picRatings->hide();
    lblOnjoinLabel = new QLabel(QStringLiteral("Welcome Message:"), this);
    txtOnJoin = new QPlainTextEdit(this);
    txtOnJoin->setObjectName(QStringLiteral("txtOnJoin"));
    lblOnPartLabel = new QLabel(QStringLiteral("Departing Message:"), this);
    txtOnPart = new QPlainTextEdit(this);
    txtOnPart->setObjectName(QStringLiteral("txtOnPart"));
    for (QPlainTextEdit* box : {txtOnJoin, txtOnPart}) {
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setTabChangesFocus(true);
        box->setMaximumHeight(fontMetrics().height() * 4);
        // At most 255 characters, as the server keeps them.
        connect(box, &QPlainTextEdit::textChanged, box, [box] {
            const QString t = box->toPlainText();
            // setPlainText raises textChanged again, but the second pass finds 255 characters and
            // stops. A pasted text of 300 characters loses its last 45.
            if (t.size() > 255) {
                box->setPlainText(t.left(255));
                // setPlainText puts the cursor at the start; typing should go on at the end.
                box->moveCursor(QTextCursor::End);
            }
        });
    }
    Frame2 = new QGroupBox(QStringLiteral("Channel Passwords"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* keys = new QGridLayout(Frame2);
    for (int i = 0; i < 4; ++i) {
        keyLabel[i] = new QLabel(QLatin1String(keyWords[i]) + u':', Frame2);
        cmdSet[i] = new QPushButton(QStringLiteral("Set / Unset"), Frame2);
        cmdSet[i]->setObjectName(QStringLiteral("cmdSet%1").arg(i));
        cmdSet[i]->setAutoDefault(false);
        // Each pair takes two columns: index 1 has its label in column 2 and its button in column
        // 3.
        keys->addWidget(keyLabel[i], 0, i * 2);
        keys->addWidget(cmdSet[i], 0, i * 2 + 1);
        connect(cmdSet[i], &QPushButton::clicked, this, [this, i] { SetKey(i); });
        // The voice and member keys are never offered.
        if (i >= 2) {
            keyLabel[i]->hide();
            cmdSet[i]->hide();
        }
    }
    CmdAccept = new QPushButton(QStringLiteral("&OK"), this);
    CmdAccept->setObjectName(QStringLiteral("CmdAccept"));
    // Push buttons in a dialog are auto-default unless told otherwise, and would take an Enter
    // pressed elsewhere in the window.
    CmdAccept->setAutoDefault(false);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);

    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(Toolbar1);
    bar->addWidget(chkRSACi);
    bar->addStretch();
    top->addLayout(bar);
    top->addWidget(lstProp, 1);
    top->addWidget(picRatings, 1);
    top->addWidget(lblOnjoinLabel);
    top->addWidget(txtOnJoin);
    top->addWidget(lblOnPartLabel);
    top->addWidget(txtOnPart);
    top->addWidget(Frame2);
    auto* end = new QHBoxLayout;
    end->addStretch();
    end->addWidget(CmdAccept);
    end->addWidget(CmdCancel);
    top->addLayout(end);
    resize(460, 480);

    // The key is the one given to AddButton; RunButton chooses the action by it, so the two sets
    // of words must match.
    connect(Toolbar1, &Dovecrest::ButtonClick, this, [this](int, const QString& key) { RunButton(key); });
    connect(lstProp, &QTreeWidget::itemClicked, this, [this] { selectionUpdate(); });
    connect(lstProp, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (buttonEnabled(QStringLiteral("Edit"))) RunButton(QStringLiteral("Edit"));
    });
    // clicked comes from the user alone, so the tick that LoadPics sets does not run this.
    connect(chkRSACi, &QCheckBox::clicked, this, [this] { refreshRatingEnabling(); });
    connect(CmdAccept, &QPushButton::clicked, this, &frmProperties::Accept);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load: the design state.
    for (int i = 0; i < 4; ++i)
        lblInfo[i]->setText(RatingLevelText(i, 0));
    chkRSACi->setEnabled(State().OwnUserModes.a);
    Toolbar1->setBackColor(ToQColor(State().SkinColor));
    // No row is selected yet, so there is nothing to edit or remove.
    Toolbar1->setButtonEnabled(buttonIndex(QStringLiteral("Edit")), false);
    Toolbar1->setButtonEnabled(buttonIndex(QStringLiteral("Remove")), false);
    zz::ApplyListFontSize(lstProp);
}

void frmProperties::onLoad() {
    // Paired with onUnload, so the program-wide flag follows the loaded state of this window.
    State().PropertiesDialogOpen = true;
    fitColumns();
}

void frmProperties::onUnload() {
    State().PropertiesDialogOpen = false;
}

// Toolbar positions count from 1, which leaves 0 free for an unknown key; buttonEnabled relies on
// that.
int frmProperties::buttonIndex(const QString& key) const {
    for (int i = 1; i <= Toolbar1->ButtonCount(); ++i)
        if (Toolbar1->ButtonKey(i) == key) return i;
    return 0;
}

bool frmProperties::buttonEnabled(const QString& key) const {
    const int i = buttonIndex(key);
    return i > 0 && Toolbar1->ButtonEnabled(i);
}

void frmProperties::addRow(const QString& name, const QString& value) {
    auto* row = new QTreeWidgetItem(lstProp);
    // The name keeps the server's spelling, so code that compares it must ignore case or convert
    // it first.
    row->setText(0, name);
    // A channel key is never shown, nor kept: only that one is set.
    if (isKey(name.toUpper()))
        row->setText(1, value.isEmpty() ? QString() : QStringLiteral("********"));
    else
        row->setText(1, value);
}

// Leaves the two message boxes alone: whether their text is still valid is known only at EndList.
void frmProperties::BeginList() {
    lstProp->clear();
    joinSeen_ = partSeen_ = false;
}

// Names are matched in upper case. Messages and topics are decoded with MyName as it stands at
// that moment, so a NAME that arrives later does not affect them.
void frmProperties::ApplyProperty(const QByteArray& property, const QByteArray& value) {
    const QByteArray name = property.toUpper();
    const QString shownName = WidenBytes(property);
    if (name == "OID") return;
    if (name == "NAME") {
        MyName = StripLeadingColon(value);
    } else if (name == "CREATION") {
        // The value is read as a number of seconds; text that is no number counts as 0.
        addRow(shownName, UnixToLocalTime(value.toDouble()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    } else if (name == "ONJOIN" || name == "ONPART") {
        const QString text = EscapedNewlinesToLines(DecodeForTarget(value, QByteArrayView(MyName)));
        const bool join = name == "ONJOIN";
        QPlainTextEdit* box = join ? txtOnJoin : txtOnPart;
        QString& last = join ? JoinMsg : PartMsg;
        (join ? joinSeen_ : partSeen_) = true;
        // What the user typed and has not sent yet stays in the box.
        if (box->toPlainText() == last) box->setPlainText(text);
        // Updated even when the box kept the user's text, so that Accept compares the box with the
        // server's latest message.
        last = text;
    } else if (name == "TOPIC" || name == "SUBJECT" || name == "CREATOR") {
        addRow(shownName, DecodeForTarget(value, QByteArrayView(MyName)));
    } else if (name == "PICS") {
        // Moves the sliders when the label can be read; otherwise it ends up as a plain row.
        LoadPics(AnsiToText(value));
    } else {
        addRow(shownName, AnsiToText(value));
    }
}

void frmProperties::EndList() {
    // A message the server no longer holds: gone from the box too, unless the user is editing it.
    if (!joinSeen_) {
        if (txtOnJoin->toPlainText() == JoinMsg) txtOnJoin->clear();
        // With the remembered text empty, Accept sends nothing for an empty box and sends an
        // edited one as a new message.
        JoinMsg.clear();
    }
    if (!partSeen_) {
        if (txtOnPart->toPlainText() == PartMsg) txtOnPart->clear();
        PartMsg.clear();
    }
    UpdateToolbar();
}

// A label that ReadRatingLabel understands goes to the sliders and the tick box. Any other is
// shown as a row, and the tick box is locked.
void frmProperties::LoadPics(const QString& Value) {
    RatingLevels levels{};
    if (ReadRatingLabel(Value, levels)) {
        blnUsingAutoPics = true;
        // A level outside 0 to RatingMaxLevel leaves that slider where it was.
        for (int i = 0; i < 4; ++i)
            if (levels[i] >= 0 && levels[i] <= RatingMaxLevel) Rating[i]->setValue(levels[i]);
        // Ticked for everyone who sees it, so an OK by a host without the administrator mode keeps
        // the label; only an administrator can change the box.
        chkRSACi->setChecked(true);
        chkRSACi->setEnabled(State().OwnUserModes.a);
        // valueChanged does not fire when a slider already stood at the new level, so the texts
        // are written here as well.
        for (int i = 0; i < 4; ++i)
            lblInfo[i]->setText(RatingLevelText(i, Rating[i]->value()));
        // Filling the sliders is no edit: Accept sends no label while this stays false and the box
        // stays ticked.
        blnChanged = false;
    } else {
        // With this false and the box unticked, Accept leaves the label on the server alone.
        blnUsingAutoPics = false;
        chkRSACi->setEnabled(false);
        addRow(QStringLiteral("PICS"), Value);
    }
}

// Value is the user's level in the channel. At 3 everything is open; at 2 the passwords are closed
// but properties, messages and the rating button work; below 2 the window is for reading.
void frmProperties::FormMode(int Value, const QByteArray& ChannelName) {
    MyName = ChannelName;
    const bool owner = Value == 3;
    Frame2->setEnabled(owner);
    for (int i = 0; i < 4; ++i) {
        keyLabel[i]->setEnabled(owner);
        cmdSet[i]->setEnabled(owner);
    }
    for (const char* key : {"Add", "Edit", "Remove"})
        Toolbar1->setButtonEnabled(buttonIndex(QLatin1String(key)), Value > 1);
    if (Value < 2) {
        blnRatingAllowed = false;
        // Below level 2 the rating page can be opened just when a label was loaded, since there is
        // nothing to look at otherwise.
        Toolbar1->setButtonEnabled(buttonIndex(QStringLiteral("Rating")), blnUsingAutoPics);
    } else {
        Toolbar1->setButtonEnabled(buttonIndex(QStringLiteral("Rating")), true);
        blnRatingAllowed = true;
    }
    for (QWidget* w : {static_cast<QWidget*>(lblOnjoinLabel), static_cast<QWidget*>(txtOnJoin),
                       static_cast<QWidget*>(lblOnPartLabel), static_cast<QWidget*>(txtOnPart)})
        w->setEnabled(Value > 1);
    if (Value <= 1) refreshRatingEnabling();
    Lv = Value;
    // Runs after Lv is set because it reads it. It also turns Edit and Remove off again, enabled
    // above without regard to the row, when the selected property is read-only.
    selectionUpdate();
}

// The sliders need both the tick and the user's own mode a, so others can see the levels but not
// move them.
void frmProperties::refreshRatingEnabling() {
    const bool on = chkRSACi->isChecked() && State().OwnUserModes.a;
    for (int i = 0; i < 4; ++i) {
        Rating[i]->setEnabled(on);
        RatingCat[i]->setEnabled(on);
        lblInfo[i]->setEnabled(on);
    }
}

void frmProperties::sliderUsed(int index) {
    // sliderPosition() is read because value() may not have been updated yet when these signals
    // arrive.
    lblInfo[index]->setText(RatingLevelText(index, Rating[index]->sliderPosition()));
    blnChanged = true;
}

void frmProperties::selectionUpdate() {
    const int add = buttonIndex(QStringLiteral("Add")), edit = buttonIndex(QStringLiteral("Edit")),
              remove = buttonIndex(QStringLiteral("Remove"));
    // The rating page is in front, so there is no visible row for these buttons to act on.
    if (lstProp->isHidden() && picRatings->isVisibleTo(this)) {
        Toolbar1->setButtonEnabled(add, false);
        Toolbar1->setButtonEnabled(edit, false);
        Toolbar1->setButtonEnabled(remove, false);
        return;
    }
    Toolbar1->setButtonEnabled(add, Lv > 1);
    // With no row selected, Edit and Remove keep their state; RunButton tests the selection
    // itself.
    if (!IsListItemSelected(lstProp)) return;
    if (Lv < 2) return;
    const bool writable = !IsReadOnly(lstProp->currentItem()->text(0).toUpper());
    Toolbar1->setButtonEnabled(edit, writable);
    Toolbar1->setButtonEnabled(remove, writable);
}

void frmProperties::UpdateToolbar() {
    selectionUpdate();
}

// Finds the user's place again in a refilled list: first by the name that Edit remembered,
// ignoring case, then by the remembered position.
void frmProperties::SetLastSelected() {
    const int count = lstProp->topLevelItemCount();
    if (count == 0) return;
    if (!strLastSel.isEmpty()) {
        for (int i = 0; i < count; ++i)
            if (lstProp->topLevelItem(i)->text(0).compare(strLastSel, Qt::CaseInsensitive) == 0) {
                lstProp->setCurrentItem(lstProp->topLevelItem(i));
                selectionUpdate();
                return;
            }
    }
    // The remembered place lies beyond a shortened list: its new last row.
    const int at = std::min(lngLastSelIndex, count);
    // The position counts from 1, and 0 means that none was remembered. After removing row 5 of 5,
    // the limit is 4 and the item at index 3 is selected.
    if (at >= 1) lstProp->setCurrentItem(lstProp->topLevelItem(at - 1));
    strLastSel.clear();
    selectionUpdate();
}

// Toolbar clicks, double-clicks and the list's keys all come through here, so the button's enabled
// state is the one gate for each of them.
void frmProperties::RunButton(const QString& key) {
    if (Unloaded() || !buttonEnabled(key)) return;
    QPointer<frmProperties> self(this);
    // Only Edit stores a name again, so after Add or Remove SetLastSelected goes by position.
    strLastSel.clear();
    if (IsListItemSelected(lstProp)) lngLastSelIndex = lstProp->indexOfTopLevelItem(lstProp->currentItem()) + 1;
    if (key == QLatin1String("Add")) {
        frmSetProp* d = frmSetProp::Instance();
        d->MyName = MyName;
        d->ShowModal();
    } else if (key == QLatin1String("Edit")) {
        if (!IsListItemSelected(lstProp)) return;
        // Use this row before ShowModal alone: a listing that arrives while the dialog is open
        // clears the list and deletes its items.
        const QTreeWidgetItem* row = lstProp->currentItem();
        strLastSel = row->text(0);
        frmSetProp* d = frmSetProp::Instance();
        d->MyName = MyName;
        d->cboProp->setEditText(row->text(0).toUpper());
        d->txtValue->setText(row->text(1));
        // Edit changes the value of this one property, so its name is fixed.
        d->cboProp->setEnabled(false);
        d->txtValue->setSelection(0, int(row->text(1).size()));
        d->ShowModal();
    } else if (key == QLatin1String("Remove")) {
        if (!IsListItemSelected(lstProp)) return;
        const QByteArray name = NarrowChars(lstProp->currentItem()->text(0).toUpper());
        // Removing means setting the property to the value that ClearingValue gives for its name.
        send("PROP " + MyName + ' ' + name + ' ' + frmSetProp::ClearingValue(name));
        // Asks for the properties again; the row is not taken out here, so the list keeps showing
        // what the server last reported.
        send("PROP " + MyName + " *");
    } else if (key == QLatin1String("Rating")) {
        refreshRatingEnabling();
        const int i = buttonIndex(key);
        // Each click turns the page over: pressed shows the sliders in place of the list, released
        // brings the list back.
        const bool pressed = !Toolbar1->ButtonPressed(i);
        Toolbar1->setButtonPressed(i, pressed);
        picRatings->setVisible(pressed);
        lstProp->setVisible(!pressed);
        // The tick box needs the open page and a level of at least 2, which FormMode recorded in
        // blnRatingAllowed.
        chkRSACi->setVisible(pressed && blnRatingAllowed);
    }
    // The dialog's loop ran the connection's handlers: this window may be gone.
    if (self && !Unloaded()) selectionUpdate();
}

void frmProperties::SetKey(int index) {
    if (Unloaded() || index < 0 || index > 3) return;
    // One prompt at a time: one already open for another request keeps it.
    if (AuthPromptOpen()) return;
    frmAuth* auth = AuthForm();
    auth->setWindowTitle(QLatin1String(keyWords[index]) + QStringLiteral(" Password"));
    auth->Label1->setText(QStringLiteral("You can clear, set or change the channel password."));
    auth->cmdAccept->setText(QStringLiteral("&Change"));
    auth->cmdClear->setVisible(true);
    // Index 0 in channel #a gives "PROP #a OWNERKEY :", ending where the key belongs. It must be
    // set before the prompt opens.
    auth->irc_command = "PROP " + MyName + ' ' + QByteArray(keyWords[index]).toUpper() + "KEY :";
    auth->PromptModal();
}

// Sends just what differs from the server's last report, so OK on an untouched window sends no
// message. An emptied box does differ and goes out as an empty message.
void frmProperties::Accept() {
    if (Unloaded()) return;
    if (txtOnJoin->toPlainText() != JoinMsg)
        send("PROP " + MyName +
             " ONJOIN :" + EncodeForTarget(LinesToEscapedNewlines(txtOnJoin->toPlainText()), QByteArrayView(MyName)));
    if (txtOnPart->toPlainText() != PartMsg)
        send("PROP " + MyName +
             " ONPART :" + EncodeForTarget(LinesToEscapedNewlines(txtOnPart->toPlainText()), QByteArrayView(MyName)));
    RatingLevels levels{};
    for (int i = 0; i < 4; ++i)
        levels[i] = Rating[i]->value();
    // Ticked with no label loaded, the levels go out as a new label; with one loaded, they go out
    // only after a slider was used. Unticking a loaded label sends an empty one, and without one
    // nothing is sent.
    if (chkRSACi->isChecked()) {
        if (!blnUsingAutoPics || blnChanged) send(RatingPropLine(MyName, MakeRatingLabel(levels)));
    } else if (blnUsingAutoPics) {
        send(RatingPropLine(MyName, QString()));
    }
    accept();
}

void frmProperties::fitColumns() {
    // 1440 twips make an inch, so at 96 dots per inch this is 330 * 96 / 1440 = 22 pixels, kept
    // free beside the columns. A 440 pixel viewport with a first column of 100 leaves 318 for the
    // value; 60 is the least.
    const double twips330 = 330.0 * logicalDpiX() / 1440.0;
    lstProp->setColumnWidth(1, std::max(60, lstProp->viewport()->width() - lstProp->columnWidth(0) - int(twips330)));
}

void frmProperties::resizeEvent(QResizeEvent* event) {
    AdminDialog::resizeEvent(event);
    fitColumns();
}

// The keys stand for toolbar buttons, so a disabled one does nothing, but the key is still
// consumed and does not reach the list.
bool frmProperties::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstProp && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            RunButton(QStringLiteral("Edit"));
            return true;
        case Qt::Key_Space:
            RunButton(QStringLiteral("Add"));
            return true;
        case Qt::Key_Delete:
            RunButton(QStringLiteral("Remove"));
            return true;
        default:
            break;
        }
    }
    // Moving through the list by keyboard raises no itemClicked, so the buttons are brought up to
    // date when the key is released.
    if (watched == lstProp && event->type() == QEvent::KeyRelease) selectionUpdate();
    return AdminDialog::eventFilter(watched, event);
}
