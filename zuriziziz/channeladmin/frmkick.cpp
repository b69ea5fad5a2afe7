/*
 * Carries out a kick, a kill, a channel kill or a nickname change from one shared dialog. onLoad
 * copies the program-wide mode into mode_ and shows the controls that mode needs; the later steps
 * go by mode_, so the caller must set the mode before the dialog loads. durationRule keeps the
 * mask controls and OK in step with the chosen ban duration. CmdAccept_Click then sends the ban
 * lines, followed by the action itself, and closes even when there is no connection.
 */
#include "zuriziziz/channeladmin/frmkick.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

namespace {
// Becomes null by itself when the dialog is deleted; Instance and Current also treat an unloaded
// dialog as none.
QPointer<frmKick> g_kick;

// The order is that of the items in cboBan, so a combo box index is used directly as an index
// here.
const struct {
    const char* caption;
    int minutes; // -1: no ban; 0: for ever, as ACCESS DENY writes it
} kDurations[] = {{"No Ban", -1},           {"Ban for 5 minutes", 5}, {"Ban for 15 minutes", 15},
                  {"Ban for 1 hour", 60},   {"Ban for 6 hour", 360},  {"Ban for 24 hours", 1440},
                  {"Ban for 7 days", 10080}, {"Permanent Ban", 0}};
// The index of "Permanent Ban" in kDurations; it must move with that entry.
constexpr int kPermanent = 7;

// No connection counts as no IRCX, so durationRule then accepts just "No Ban" and "Permanent Ban".
bool ircx() {
    IRCChat* chat = services::frmMain().IRCChat();
    return chat && chat->IRCX();
}
} // namespace

frmKick* frmKick::Instance() {
    // An unloaded dialog is replaced rather than reused, so controls hidden or resized for an
    // earlier mode do not carry over.
    if (!g_kick || g_kick->Unloaded()) g_kick = new frmKick;
    return g_kick;
}

frmKick* frmKick::Current() {
    return g_kick && !g_kick->Unloaded() ? g_kick.data() : nullptr;
}

// The range test also covers -1, the index of a combo box with no selection. Index 4 gives 360,
// index 7 gives 0 and index 8 gives -1.
int frmKick::BanMinutes(int index) {
    return index >= 0 && index < int(std::size(kDurations)) ? kDurations[index].minutes : -1;
}

frmKick::frmKick(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmKick"));
    setWindowTitle(QStringLiteral("Kick"));
    auto* outer = new QVBoxLayout(this);
    Main = new QWidget(this);
    Main->setObjectName(QStringLiteral("Main"));
    outer->addWidget(Main);
    auto* box = new QVBoxLayout(Main);
    box->setContentsMargins(0, 0, 0, 0);

    Label1 = new QLabel(QStringLiteral("______"), Main);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The question holds names from the server: never markup, and "&" is shown as it is.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    box->addWidget(Label1);
    txtReason = new QPlainTextEdit(Main);
    txtReason->setObjectName(QStringLiteral("txtReason"));
    // Tab would otherwise be typed into the text instead of moving to the next control.
    txtReason->setTabChangesFocus(true);
    txtReason->installEventFilter(this);
    box->addWidget(txtReason);

    cboBan = new QComboBox(Main);
    cboBan->setObjectName(QStringLiteral("cboBan"));
    for (const auto& d : kDurations)
        cboBan->addItem(QString::fromLatin1(d.caption));
    box->addWidget(cboBan);

    Frame1 = new QGroupBox(Main);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frame = new QVBoxLayout(Frame1);
    auto* maskRow = new QHBoxLayout;
    Label2 = new QLabel(QStringLiteral("Ban mask:"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtMask = new QComboBox(Frame1);
    txtMask->setObjectName(QStringLiteral("txtMask"));
    txtMask->setEditable(true);
    txtMask->setInsertPolicy(QComboBox::NoInsert);
    // The width follows the 30 characters set below and not the longest entry, so a long mask does
    // not stretch the dialog.
    txtMask->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    txtMask->setMinimumContentsLength(30);
    maskRow->addWidget(Label2);
    maskRow->addWidget(txtMask, 1);
    frame->addLayout(maskRow);
    chkNW = new QCheckBox(QStringLiteral("Network Wide"), Frame1);
    chkNW->setObjectName(QStringLiteral("chkNW"));
    chkNW->setToolTip(QStringLiteral("Ban user(s) from all servers on your network."));
    frame->addWidget(chkNW);
    box->addWidget(Frame1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CmdAccept = new QPushButton(QStringLiteral("&OK"), Main);
    CmdAccept->setObjectName(QStringLiteral("CmdAccept"));
    CmdAccept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), Main);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    box->addLayout(buttons);

    connect(CmdAccept, &QPushButton::clicked, this, &frmKick::CmdAccept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected last: filling cboBan already moved its index from -1 to 0, at a time when
    // CmdAccept, which the rule uses, did not exist.
    connect(cboBan, &QComboBox::currentIndexChanged, this, &frmKick::durationRule);
}

// Call it before the dialog loads. onLoad puts the duration at index 0 and does not enable cboBan
// again, so the user cannot choose a ban.
void frmKick::SetUpWithoutMasks(const QByteArray& channel, const QByteArray& nicknames, const QString& question) {
    Channel = channel;
    Nickname = nicknames;
    txtMask->clear();
    txtMask->setEditText(QString());
    Label2->setEnabled(false);
    cboBan->setEnabled(false);
    Label1->setText(question);
}

void frmKick::onLoad() {
    mode_ = State().AdminDialogMode;
    switch (mode_) {
    case AdminKill:
        setWindowTitle(QStringLiteral("Kill"));
        break;
    case AdminKillChannel:
        setWindowTitle(QStringLiteral("Kill Channel"));
        Frame1->hide();
        cboBan->hide();
        break;
    case AdminChangeNick: {
        setWindowTitle(QStringLiteral("Change Nickname"));
        // One line high: a nickname.
        const QFontMetrics fm(txtReason->font());
        // One text line plus the frame and the document margin above and below: a 16 pixel font
        // with a frame of 1 and a margin of 4 gives 16 + 2 * 5 = 26.
        txtReason->setFixedHeight(fm.height() + 2 * (txtReason->frameWidth() + int(txtReason->document()->documentMargin())));
        txtReason->setLineWrapMode(QPlainTextEdit::NoWrap);
        txtReason->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Frame1->hide();
        cboBan->hide();
        break;
    }
    default:
        setWindowTitle(QStringLiteral("Kick"));
        // The ban lines of a kick name one channel, so the network-wide choice does not apply.
        chkNW->hide();
        break;
    }
    // Start at "No Ban"; the rule runs even when the index is already there.
    cboBan->setCurrentIndex(0);
    durationRule();
    txtReason->setFocus();
}

void frmKick::onUnload() {
    // Whatever this dialog was opened for, a later user-host reply is not a kill's.
    State().AdminDialogMode = AdminKick;
}

void frmKick::durationRule() {
    const int index = cboBan->currentIndex();
    const bool ban = index > 0;
    txtMask->setEnabled(ban);
    Label2->setEnabled(ban);
    const UserModes& own = State().OwnUserModes;
    // A network-wide ban needs a chosen duration and at least one of these two modes on the user.
    chkNW->setEnabled(ban && (own.a || own.g));
    // Without IRCX only a permanent ban can be set: timed bans need the ACCESS command.
    if (!ircx()) CmdAccept->setEnabled(index == 0 || index == kPermanent);
}

// Makes Enter work as OK although the reason is a multi-line box, which would otherwise take the
// key as a line break.
bool frmKick::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtReason && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Ctrl+Enter still breaks the line.
            if (key->modifiers() & Qt::ControlModifier) {
                txtReason->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            CmdAccept_Click();
            return true;
        }
        // A nickname holds no spaces. Pasted ones do not pass here; CmdAccept_Click removes them.
        if (mode_ == AdminChangeNick && key->key() == Qt::Key_Space) return true;
    }
    return AdminDialog::eventFilter(watched, event);
}

void frmKick::CmdAccept_Click() {
    // Enter in the reason box comes here without the button, so the durations that durationRule
    // refuses must be stopped here too.
    if (!CmdAccept->isEnabled()) return;
    IRCChat* chat = services::frmMain().IRCChat();
    QString text = txtReason->toPlainText();
    if (mode_ == AdminChangeNick) text.remove(u' ');
    const QString reason = LinesToEscapedNewlines(text);
    const QByteArrayView channel(Channel);
    if (chat) {
        const bool onIrcx = chat->IRCX();
        const int index = cboBan->currentIndex();
        const int minutes = BanMinutes(index);
        QByteArrayList masks;
        if (index > 0 && (mode_ == AdminKick || mode_ == AdminKill))
            for (const QString& m : BanMasks(txtMask->currentText()))
                masks << BanMaskToWire(m, onIrcx);
        // Bans go out ahead of the KICK or KILL, so they are sent before the user is removed. A
        // permanent channel ban matches no branch and waits for the single MODE line after the
        // loop, where two masks give "+bb" and both masks.
        for (const QByteArray& mask : std::as_const(masks)) {
            if (mode_ == AdminKick && index != kPermanent) {
                // For 15 minutes in channel #a the line reads "ACCESS #a ADD DENY", the mask, "15"
                // and the reason after a colon.
                chat->Send("ACCESS " + Channel + " ADD DENY " + mask + ' ' + QByteArray::number(minutes) + " :" +
                           EncodeForTarget(reason, channel));
            } else if (mode_ == AdminKill && onIrcx) {
                // A permanent ban takes this way as well and is written with 0 minutes.
                chat->Send(QByteArray("ACCESS ") + (chkNW->isChecked() ? "*" : "$") + " ADD DENY " + mask + ' ' +
                           QByteArray::number(minutes) + " :" + EncodeForTarget(reason, channel));
            } else if (mode_ == AdminKill) {
                // These lines carry no duration, so they can express just the permanent ban, the
                // one durationRule leaves available without IRCX.
                chat->Send((chkNW->isChecked() ? QByteArray("AKILL ") : QByteArray("KLINE ")) + mask + " :" +
                           EncodeForTarget(reason, QByteArrayView()));
            }
        }
        // A permanent channel ban is a MODE line, on IRCX servers too; with no mask there is nothing to ban.
        if (mode_ == AdminKick && index == kPermanent && !masks.isEmpty())
            chat->Send("MODE " + Channel + " +" + QByteArray(masks.size(), 'b') + ' ' + masks.join(' '));
        switch (mode_) {
        case AdminKick:
            chat->Send("KICK " + Channel + ' ' + Nickname + " :" + EncodeForTarget(reason, channel));
            break;
        case AdminKill:
            // KICK above passes the comma list on whole, while here each name gets a line of its
            // own. Empty parts are skipped: "Ann,,Bob" gives two lines.
            for (const QByteArray& nick : Nickname.split(','))
                if (!nick.isEmpty()) chat->Send("KILL " + nick + " :" + EncodeForTarget(reason, QByteArrayView()));
            break;
        case AdminKillChannel:
            chat->Send("KILL " + Channel + " :" + EncodeForTarget(reason, channel));
            break;
        case AdminChangeNick: {
            // A name beyond ASCII goes as "'" and its UTF-8 bytes.
            const QByteArray utf8 = EncodeUtf8(reason);
            // The sizes match only when each character takes one byte in UTF-8: "Zoë" has 3
            // characters but 4 bytes, so it gets the leading quote.
            const bool ascii = utf8.size() == reason.size();
            chat->Send("FNICK " + Nickname + " :" + (ascii ? utf8 : "'" + utf8));
            break;
        }
        default:
            break;
        }
    }
    accept();
}
