/*
 * Bans a mask or lifts an existing ban, for a channel or, when the dialog mode says so, for the
 * server. The opener fills the list of existing bans through NewCycle and AddExisting, and
 * ShowForList then picks ban or unban and shows the dialog. SmartCheck compares the candidate
 * masks with the listed bans and switches to unban when one already covers the person. On
 * accepting, the IRCX state decides between ACCESS lines and the older MODE, KLINE and AKILL
 * commands. The server flag steers which fields are enabled, how ban details are read and which
 * target is used.
 */
#include "zuriziziz/channeladmin/frmban.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace zz;

namespace {
QPointer<frmBan> g_ban;

// The row in this table is the index in the duration box, so both BanMinutes and kPermanent depend
// on its order.
const struct {
    const char* caption;
    int minutes;
} kDurations[] = {{"Ban for 5 minutes", 5},   {"Ban for 15 minutes", 15}, {"Ban for 1 hour", 60},
                  {"Ban for 6 hour", 360},    {"Ban for 24 hours", 1440}, {"Ban for 7 days", 10080},
                  {"Permanent Ban", 0}};
// Must stay the index of the row with 0 minutes; the duration rule and the choice of command
// compare against it.
constexpr int kPermanent = 6;

// Details and reasons are stored and looked up under this same key form, so both sides have to go
// through here.
QByteArray idKey(const QString& mask) {
    return "ID" + mask.toUtf8();
}

// Skips leading blanks, so "  a b" gives "a"; a text without words gives an empty string.
QString firstWord(const QString& text) {
    return text.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

bool ircx() {
    IRCChat* chat = services::frmMain().IRCChat();
    return chat && chat->IRCX();
}

// Matches the rest of the text against the rest of the pattern: * stands for any run, ? for one
// character, # for one digit and [..] for one character of a list. Comparison is case-sensitive,
// so callers bring both sides to one case first.
bool likeFrom(QStringView t, qsizetype ti, QStringView p, qsizetype pi) {
    while (pi < p.size()) {
        const QChar c = p[pi];
        if (c == u'*') {
            while (pi < p.size() && p[pi] == u'*')
                ++pi;
            if (pi == p.size()) return true;
            // Tries every tail, the empty one included. For ABC against *C the tails ABC and BC
            // fail and C matches. Runs of stars were folded into one above, so they add no further
            // recursion.
            for (qsizetype k = ti; k <= t.size(); ++k)
                if (likeFrom(t, k, p, pi)) return true;
            return false;
        }
        if (ti >= t.size()) return false;
        if (c == u'?') {
            ++ti;
            ++pi;
        } else if (c == u'#') {
            if (!t[ti].isDigit()) return false;
            ++ti;
            ++pi;
        } else if (c == u'[') {
            const qsizetype close = p.indexOf(u']', pi + 1);
            if (close < 0) {
                // An unclosed list stands for itself.
                if (t[ti] != c) return false;
                ++ti;
                ++pi;
                continue;
            }
            QStringView list = p.mid(pi + 1, close - pi - 1);
            // A leading ! inverts the list: [!0-9] takes one character that is no digit. An empty
            // list [] matches nothing.
            const bool negate = list.startsWith(u'!');
            if (negate) list = list.mid(1);
            bool in = false;
            for (qsizetype k = 0; k < list.size() && !in; ++k) {
                // A dash makes a range only with a character on both sides: [A-C] covers A to C,
                // while in [A-] the dash stands for itself.
                if (k + 2 < list.size() && list[k + 1] == u'-') {
                    in = t[ti] >= list[k] && t[ti] <= list[k + 2];
                    k += 2;
                } else {
                    in = t[ti] == list[k];
                }
            }
            // Fails both for a character missing from a plain list and for one found in an
            // inverted list.
            if (in == negate) return false;
            ++ti;
            pi = close + 1;
        } else {
            if (t[ti] != c) return false;
            ++ti;
            ++pi;
        }
    }
    // The whole text has to be used up: ABC does not match the pattern AB.
    return ti == t.size();
}
} // namespace

namespace zz {
bool LikeMatch(QStringView text, QStringView pattern) {
    return likeFrom(text, 0, pattern, 0);
}
} // namespace zz

frmBan* frmBan::Instance() {
    if (!g_ban || g_ban->Unloaded()) g_ban = new frmBan;
    return g_ban;
}

frmBan* frmBan::Current() {
    return g_ban && !g_ban->Unloaded() ? g_ban.data() : nullptr;
}

// An index outside the table, such as -1 for no selection, gives 0, the same value as a permanent
// ban.
int frmBan::BanMinutes(int index) {
    return index >= 0 && index < int(std::size(kDurations)) ? kDurations[index].minutes : 0;
}

frmBan::frmBan(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmBan"));
    setWindowTitle(QStringLiteral("Ban / Unban"));
    auto* outer = new QVBoxLayout(this);
    Main = new QWidget(this);
    Main->setObjectName(QStringLiteral("Main"));
    Main2 = new QWidget(this);
    Main2->setObjectName(QStringLiteral("Main2"));
    outer->addWidget(Main);
    outer->addWidget(Main2);

    auto* top = new QGridLayout(Main);
    top->setContentsMargins(0, 0, 0, 0);
    BanType[0] = new QRadioButton(QStringLiteral("Ban"), Main);
    BanType[0]->setObjectName(QStringLiteral("BanType0"));
    Label1 = new QLabel(QStringLiteral("Person to ban (nick!user@host)"), Main);
    txtBan = new QComboBox(Main);
    txtBan->setObjectName(QStringLiteral("txtBan"));
    txtBan->setEditable(true);
    // Typed text is not added to the items, so SmartCheck, which walks the items, sees only the
    // masks the opener supplied.
    txtBan->setInsertPolicy(QComboBox::NoInsert);
    txtBan->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    txtBan->setMinimumContentsLength(30);
    lblReason2 = new QLabel(QStringLiteral("Reason:"), Main);
    txtReason = new QLineEdit(Main);
    txtReason->setObjectName(QStringLiteral("txtReason"));
    txtReason->setMaxLength(255);
    lblExpires = new QLabel(QStringLiteral("Expires:"), Main);
    cboBan = new QComboBox(Main);
    cboBan->setObjectName(QStringLiteral("cboBan"));
    for (const auto& d : kDurations)
        cboBan->addItem(QString::fromLatin1(d.caption));
    chkNW = new QCheckBox(QStringLiteral("Network Wide"), Main);
    chkNW->setObjectName(QStringLiteral("chkNW"));
    chkNW->setToolTip(QStringLiteral("Ban user(s) from all servers on your network."));
    top->addWidget(BanType[0], 0, 0);
    top->addWidget(Label1, 0, 1);
    top->addWidget(txtBan, 1, 1);
    top->addWidget(lblReason2, 2, 1);
    top->addWidget(txtReason, 3, 1);
    top->addWidget(lblExpires, 4, 1);
    top->addWidget(cboBan, 5, 1);
    top->addWidget(chkNW, 6, 1);

    auto* low = new QGridLayout(Main2);
    low->setContentsMargins(0, 0, 0, 0);
    BanType[1] = new QRadioButton(QStringLiteral("Unban"), Main2);
    BanType[1]->setObjectName(QStringLiteral("BanType1"));
    Label2 = new QLabel(QStringLiteral("Select the Person to Unban"), Main2);
    cboUnban = new QComboBox(Main2);
    cboUnban->setObjectName(QStringLiteral("cboUnban"));
    lblInfo = new QLabel(Main2);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblReason = new QLabel(Main2);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->hide();
    // Who set a ban and why come from the server: plain text only.
    for (QLabel* l : {Label1, lblReason2, lblExpires, Label2, lblInfo, lblReason})
        l->setTextFormat(Qt::PlainText);
    lblInfo->setWordWrap(true);
    lblReason->setWordWrap(true);
    low->addWidget(Label2, 0, 1);
    low->addWidget(BanType[1], 1, 0);
    low->addWidget(cboUnban, 1, 1);
    low->addWidget(lblInfo, 2, 1);
    low->addWidget(lblReason, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CmdAccept = new QPushButton(QStringLiteral("&OK"), Main2);
    CmdAccept->setObjectName(QStringLiteral("CmdAccept"));
    CmdAccept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), Main2);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    low->addLayout(buttons, 4, 0, 1, 2);

    // The two choices sit in different panels: one group keeps them exclusive.
    auto* choice = new QButtonGroup(this);
    choice->addButton(BanType[0], 0);
    choice->addButton(BanType[1], 1);
    BanType[0]->setChecked(true);
    connect(CmdAccept, &QPushButton::clicked, this, &frmBan::CmdAccept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BanType[0], &QRadioButton::toggled, this, &frmBan::choiceRule);
    connect(cboBan, &QComboBox::currentIndexChanged, this, &frmBan::durationRule);
    connect(cboUnban, &QComboBox::currentIndexChanged, this, &frmBan::showExisting);
    // The first button was checked before its signal was connected, so the rule has to be applied
    // once by hand.
    choiceRule();
}

void frmBan::onLoad() {
    // Read before choiceRule runs, because the reason field's state depends on it.
    server_ = State().AdminDialogMode == AdminServerBanList;
    if (server_) {
        setWindowTitle(QStringLiteral("Server Ban / Unban"));
    } else {
        setWindowTitle(QStringLiteral("Channel Ban / Unban"));
        chkNW->hide();
    }
    lblReason->show();
    cboBan->setCurrentIndex(kPermanent);
    choiceRule();
    // Setting the index signals only when it changes, so the rule is also called directly.
    durationRule();
}

void frmBan::onUnload() {
    // The mode is shared state; resetting it keeps a server ban request from carrying over once
    // this dialog is gone.
    State().AdminDialogMode = AdminKick;
}

// Call before a new listing is added: the stored details belong to the items and have to go with
// them. The candidate masks in txtBan are left alone.
void frmBan::NewCycle() {
    BannedBy.Clear();
    BannedReason.Clear();
    cboUnban->clear();
    lblInfo->clear();
    lblReason->clear();
}

void frmBan::AddExisting(const QString& item, const QString& mask, const QString& details, const QString& reason) {
    int at = 0;
    // Keeps the items sorted without regard to case; an equal item goes after those already there.
    while (at < cboUnban->count() && cboUnban->itemText(at).compare(item, Qt::CaseInsensitive) <= 0)
        ++at;
    // Inserting the first item into an empty box selects it, which would run showExisting before
    // its details are stored.
    const QSignalBlocker quiet(cboUnban);
    cboUnban->insertItem(at, item);
    // A mask listed twice keeps the details of its first arrival.
    BannedBy.Add(idKey(mask), details);
    BannedReason.Add(idKey(mask), reason);
}

void frmBan::choiceRule() {
    const bool ban = BanType[0]->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(txtBan),
                       static_cast<QWidget*>(lblExpires), static_cast<QWidget*>(cboBan)})
        w->setEnabled(ban);
    // A MODE +b line carries no reason.
    txtReason->setEnabled(ban && (server_ || ircx()));
    lblReason2->setEnabled(txtReason->isEnabled());
    const UserModes& own = State().OwnUserModes;
    chkNW->setEnabled(ban && (own.a || own.g));
    Label2->setEnabled(!ban);
    cboUnban->setEnabled(!ban);
}

void frmBan::durationRule() {
    // Timed bans need the IRCX ACCESS command.
    if (!ircx()) CmdAccept->setEnabled(cboBan->currentIndex() == kPermanent);
}

void frmBan::showExisting() {
    lblInfo->clear();
    lblReason->clear();
    const QString item = cboUnban->currentText();
    if (item.isEmpty()) return;
    const QString mask = firstWord(item);
    if (server_) {
        // The first word is the target and the type; the rest says who set it and until when.
        const QString details = BannedBy.Value(idKey(mask));
        lblInfo->setText(DecodeIrcxName(details.section(u' ', 1).toUtf8()));
    } else {
        lblInfo->setText(DecodeIrcxName(BannedBy.Value(idKey(item)).toUtf8()));
    }
    lblReason->setText(BannedReason.Value(idKey(mask)));
}

// Selects the first listed ban that fits one of the candidate masks and switches to unban; without
// a hit the current choice stays. The exact pass runs over all candidates first, so an exact match
// on a later one wins over a mere pattern match on an earlier one.
void frmBan::SmartCheck() {
    auto pick = [this](int j) {
        cboUnban->setCurrentIndex(j);
        BanType[1]->setChecked(true);
    };
    // Exact first, then either side as a pattern of the other.
    for (int i = 0; i < txtBan->count(); ++i) {
        const QString form = txtBan->itemText(i).toUpper();
        for (int j = 0; j < cboUnban->count(); ++j) {
            const QString entry = firstWord(cboUnban->itemText(j)).toUpper();
            if (entry == form || entry == form + QStringLiteral("$*")) return pick(j);
        }
    }
    for (int i = 0; i < txtBan->count(); ++i) {
        const QString form = txtBan->itemText(i).toUpper();
        const QString wide = form + QStringLiteral("$*");
        for (int j = 0; j < cboUnban->count(); ++j) {
            const QString entry = firstWord(cboUnban->itemText(j)).toUpper();
            // Either side may be the wider one. Candidate NICK!U@HOST misses the entry *!*@HOST$*
            // as it stands, but with $* appended it matches, because the entry's $ then finds its
            // counterpart.
            if (LikeMatch(entry, form) || LikeMatch(entry, wide) || LikeMatch(form, entry) || LikeMatch(wide, entry))
                return pick(j);
        }
    }
}

void frmBan::ShowForList(const QByteArray& channel) {
    Channel = channel;
    // Without a candidate the dialog starts on unban. This has to come before SmartCheck, whose
    // switch to unban it would otherwise undo.
    BanType[txtBan->currentText().isEmpty() ? 1 : 0]->setChecked(true);
    SmartCheck();
    ShowModal();
}

void frmBan::CmdAccept_Click() {
    // Covers calls that don't come from a click, so a timed ban can't slip past the duration rule.
    if (!CmdAccept->isEnabled()) return;
    IRCChat* chat = services::frmMain().IRCChat();
    if (chat) {
        const bool onIrcx = chat->IRCX();
        if (BanType[0]->isChecked()) {
            // For a server ban the ACCESS target is * when the ban is network wide and $
            // otherwise.
            if (server_) Channel = chkNW->isChecked() ? "*" : "$";
            const int index = cboBan->currentIndex();
            const bool permanent = index == kPermanent;
            QByteArrayList masks;
            for (const QString& m : BanMasks(txtBan->currentText()))
                masks << BanMaskToWire(m, onIrcx);
            for (const QByteArray& mask : std::as_const(masks)) {
                // With IRCX, ACCESS serves every duration, and a permanent ban goes out with 0
                // minutes.
                if (!permanent || onIrcx) {
                    chat->Send("ACCESS " + Channel + " ADD DENY " + mask + ' ' + QByteArray::number(BanMinutes(index)) +
                               " :" + EncodeForTarget(txtReason->text(), QByteArrayView(Channel)));
                } else if (server_) {
                    chat->Send((chkNW->isChecked() ? QByteArray("AKILL ") : QByteArray("KLINE ")) + mask + " :" +
                               EncodeForTarget(txtReason->text(), QByteArrayView()));
                }
            }
            // Plain channel bans go out in one line with one b for each mask: three masks give
            // +bbb followed by the three. The check for an empty list avoids a mode line without
            // masks.
            if (!server_ && permanent && !onIrcx && !masks.isEmpty())
                chat->Send("MODE " + Channel + " +" + QByteArray(masks.size(), 'b') + ' ' + masks.join(' '));
        } else if (cboUnban->currentIndex() >= 0 && !cboUnban->currentText().isEmpty()) {
            const QString shown = firstWord(cboUnban->currentText());
            const QByteArray mask = BanMaskToWire(shown, onIrcx);
            QByteArray target = Channel;
            QByteArray type = "DENY";
            if (server_) {
                // The first word of the details joins target and type: $KLINE splits into target $
                // and type KLINE. The ban is thus lifted where it was set, whatever the network
                // checkbox says.
                const QByteArray word = firstWord(BannedBy.Value(idKey(shown))).toUtf8();
                target = word.left(1);
                type = word.mid(1).toUpper();
            }
            // An entry whose target or type is unknown cannot be lifted by name.
            if (!target.isEmpty() && !type.isEmpty()) {
                // With IRCX one DELETE line fits every type. Without it each server ban type has
                // its own lifting command, and a type not named here sends nothing.
                if (onIrcx) {
                    chat->Send("ACCESS " + target + " DELETE " + type + ' ' + mask);
                } else if (!server_) {
                    chat->Send("MODE " + target + " -b " + mask);
                } else if (type == "KLINE") {
                    chat->Send("UNKLINE " + mask);
                } else if (type == "AKILL") {
                    chat->Send("RAKILL " + mask);
                } else if (type == "ZLINE") {
                    chat->Send("UNZLINE " + mask);
                }
            }
            if (server_) Channel = target;
        }
    }
    // Closes in every case, even when there was no chat object or nothing to send.
    accept();
}
