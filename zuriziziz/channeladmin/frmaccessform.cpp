/*
 * Edits one access entry held in the shared AccessEntry record. Construction fills the widgets
 * from the record, so the opener must have set its fields before asking for the instance. Accept
 * checks the expiry and writes all fields back; until then the record stays marked as cancelled.
 * Timeout changes its unit on the way: seconds left when the dialog is filled, whole minutes when
 * it is accepted. The mask is split into four fields for editing and joined again, with a hidden
 * remainder carried along.
 */
#include "zuriziziz/channeladmin/frmaccessform.h"

#include "pembrook/clockbox.h"
#include "pembrook/datebox.h"
#include "pembrook/pembrookvalue.h"
#include "platform/messagebox.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace zz;

namespace {
QPointer<frmAccessForm> g_form;
}

frmAccessForm* frmAccessForm::Instance() {
    if (!g_form || g_form->Unloaded()) g_form = new frmAccessForm;
    return g_form;
}

// Kind 1 falls through into kind 0, so an owner gets the same levels with OWNER in front. Kind 2
// with server level 2, for example, yields DENY, GRANT, SHUN, ZLINE. The order here is the order
// shown in the box.
QStringList frmAccessForm::LevelList(int kind, int serverLevel) {
    QStringList items;
    switch (kind) {
    case 1:
        items << QStringLiteral("OWNER");
        [[fallthrough]];
    case 0:
        items << QStringLiteral("HOST") << QStringLiteral("VOICE") << QStringLiteral("GRANT");
        if (serverLevel == 1) items << QStringLiteral("EXCEPT");
        items << QStringLiteral("INVITE") << QStringLiteral("DENY");
        break;
    case 2:
        if (serverLevel == 1) items << QStringLiteral("KLINE");
        items << QStringLiteral("DENY") << QStringLiteral("GRANT");
        if (serverLevel == 2) items << QStringLiteral("SHUN");
        items << QStringLiteral("ZLINE");
        break;
    case 3:
        if (serverLevel == 1) items << QStringLiteral("AKILL");
        items << QStringLiteral("DENY") << QStringLiteral("GRANT");
        break;
    default:
        break;
    }
    return items;
}

frmAccessForm::frmAccessForm(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmAccessForm"));
    setWindowTitle(QStringLiteral("Access Entry"));
    cboLevel = new QComboBox(this);
    cboLevel->setObjectName(QStringLiteral("cboLevel"));
    auto field = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->installEventFilter(this);
        return e;
    };
    txtNickname = field("txtNickname");
    txtUserID = field("txtUserID");
    txtHostname = field("txtHostname");
    txtServer = field("txtServer");
    // Made without the key filter: a reason may contain blanks, and Enter here accepts the dialog
    // instead of moving to the next field.
    txtReason = new QLineEdit(this);
    txtReason->setObjectName(QStringLiteral("txtReason"));
    cboLevel->installEventFilter(this);
    chkExpires = new QCheckBox(QStringLiteral("Expires at:"), this);
    chkExpires->setObjectName(QStringLiteral("chkExpires"));
    txtDate = new pembrook::DateBox(this);
    txtDate->setObjectName(QStringLiteral("txtDate"));
    txtTime = new pembrook::ClockBox(this);
    txtTime->setObjectName(QStringLiteral("txtTime"));
    CmdOK = new QPushButton(QStringLiteral("&OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setAutoDefault(false);
    CmdCancel = new QPushButton(QStringLiteral("C&ancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Type:"), cboLevel);
    form->addRow(QStringLiteral("Nickname:"), txtNickname);
    form->addRow(QStringLiteral("UserID:"), txtUserID);
    form->addRow(QStringLiteral("Hostname:"), txtHostname);
    form->addRow(QStringLiteral("Server:"), txtServer);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Frame1"));
    line->setFrameShape(QFrame::HLine);
    form->addRow(line);
    form->addRow(QStringLiteral("Reason:"), txtReason);
    auto* expiry = new QHBoxLayout;
    expiry->addWidget(chkExpires);
    expiry->addWidget(txtDate);
    expiry->addWidget(txtTime);
    expiry->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(expiry);
    top->addLayout(buttons);

    connect(chkExpires, &QCheckBox::toggled, this, &frmAccessForm::updateExpiryFields);
    connect(cboLevel, &QComboBox::currentIndexChanged, this, &frmAccessForm::updateOk);
    connect(CmdOK, &QPushButton::clicked, this, &frmAccessForm::Accept);
    connect(txtReason, &QLineEdit::returnPressed, this, &frmAccessForm::Accept);
    connect(CmdCancel, &QPushButton::clicked, this, [this] {
        State().AccessEntry.Cancelled = true;
        reject();
    });
    // Filled from the record now, so the caller may look at the fields before showing it.
    Load();
}

void frmAccessForm::onLoad() {
    AccessEntryRecord& e = State().AccessEntry;
    // Set from the start, so closing the dialog by any way other than Accept reads as cancelled.
    e.Cancelled = true;
    const QStringList levels = LevelList(e.ListKind, State().ServerLevel);
    cboLevel->addItems(levels);
    // An entry being changed keeps its own level on offer, so OK can never drop it.
    if (!e.Level.isEmpty() && !levels.contains(e.Level) && (e.ListKind >= 0 && e.ListKind <= 3))
        cboLevel->addItem(e.Level);
    // A level that isn't in the box, including an empty one, gives index -1, and updateOk then
    // disables OK.
    cboLevel->setCurrentIndex(cboLevel->findText(e.Level));
    const AddressMaskText mask = ParseAddress(QStringView(e.Mask));
    auto part = [](const QString& s) { return s.isEmpty() ? QStringLiteral("*") : s; };
    txtNickname->setText(part(mask.Nickname));
    txtUserID->setText(part(mask.UserID));
    txtHostname->setText(part(mask.Hostname));
    txtServer->setText(part(mask.Server));
    const qsizetype dollar = e.Mask.indexOf(u'$');
    // The remainder counts only when a colon follows the dollar sign, as in *!*@*$srv:x. In a mask
    // such as *!*@::1 there is no dollar sign, so the colons belong to the host and nothing is
    // kept.
    extra_ = dollar >= 0 && e.Mask.indexOf(u':', dollar) >= 0 ? mask.Extra : QString();
    txtReason->setText(e.Reason);
    QDateTime when = QDateTime::currentDateTime();
    // Here Timeout is the number of seconds left; 0 means no expiry, and the fields then start at
    // the current time.
    if (e.Timeout != 0) when = UnixToLocalTime(UnixTimeNow() + e.Timeout);
    txtDate->setText(pembrook::dateTimeValue(when.date()));
    // 30 December 1899 is day zero of the OLE date scale, so the value is a bare time of day that
    // Accept can add to the date. Seconds are dropped.
    txtTime->setText(pembrook::dateTimeValue(QDate(1899, 12, 30), QTime(when.time().hour(), when.time().minute())));
    chkExpires->setChecked(e.Timeout != 0);
    // Called by hand because setChecked emits nothing when the state stays the same: an entry
    // without expiry would otherwise leave the date and time fields enabled.
    updateExpiryFields();
    updateOk();
}

void frmAccessForm::updateExpiryFields() {
    txtDate->setEnabled(chkExpires->isChecked());
    txtTime->setEnabled(chkExpires->isChecked());
}

void frmAccessForm::updateOk() {
    // An entry needs a level: without one OK would send a line the server cannot take.
    CmdOK->setEnabled(cboLevel->currentIndex() >= 0);
}

void frmAccessForm::Accept() {
    if (Unloaded() || cboLevel->currentIndex() < 0) return;
    double minutes = 0;
    if (chkExpires->isChecked()) {
        double date = 0, time = 0;
        const bool haveDate = pembrook::valueDays(txtDate->Text(), &date);
        const bool haveTime = pembrook::valueDays(txtTime->Text(), &time);
        // Days and day fractions add up: a date plus 0.75 is 18:00 on that date. A missing time
        // counts as midnight, while a missing date is refused below.
        const QDateTime at = pembrook::dateTimeFromDays((haveDate ? date : 0) + (haveTime ? time : 0));
        // Rebuilt from its date and time parts so that the entry is read as local time before it
        // is compared with the clock.
        const qint64 seconds = QDateTime(at.date(), at.time()).toSecsSinceEpoch() - qint64(UnixTimeNow());
        if (!haveDate || seconds < 0) {
            QPointer<frmAccessForm> self(this);
            platform::MsgBox(QStringLiteral("The date / time entered is in the past."), platform::MbCritical, QString(),
                             this);
            // The dialog stays open and the record untouched, so the user can correct the expiry.
            return;
        }
        // Halves go to the even minute: 150 seconds are 2.5 and give 2, 210 seconds are 3.5 and
        // give 4. 20 seconds round to 0, which the next check lifts to 1.
        minutes = pembrook::roundHalfEven(double(seconds) / 60.0);
        // An entry that expires must never go out as one without expiry.
        if (minutes < 1) minutes = 1;
    }
    AccessEntryRecord& e = State().AccessEntry;
    e.Timeout = minutes;
    // Joins the parts in the order onLoad split them; four fields holding * give *!*@*$*, and a
    // kept remainder follows after a colon.
    e.Mask = txtNickname->text() + u'!' + txtUserID->text() + u'@' + txtHostname->text() + u'$' + txtServer->text();
    if (!extra_.isEmpty()) e.Mask += u':' + extra_;
    e.Reason = txtReason->text();
    e.Level = cboLevel->currentText();
    // The only place that clears the mark, reached after every check has passed and the other
    // fields are stored.
    e.Cancelled = false;
    accept();
}

// Enter steps to the next field instead of closing the dialog. The level box shares the filter but
// keeps its blank key, which a combo box uses to open its list.
bool frmAccessForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
        // Mask parts hold no blanks.
        if (key->key() == Qt::Key_Space && watched != cboLevel) return true;
    }
    return AdminDialog::eventFilter(watched, event);
}
