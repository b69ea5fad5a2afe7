/*
 * Runs one dialog for two jobs: sending chosen contacts to the current conversation partner and
 * adding contacts received from someone else. LoadList prepares it for sending, with a group
 * filter over the stored entries, and IncomingContacts prepares it for receiving, without the
 * filter. Both fill the same check list through addRow, and receiveMode_ records which one ran
 * last. accept reads that flag to decide between adding the checked names to the contact list and
 * sending them in a CONTACTS request.
 */
#include "zuriziziz/conversations/frmcontacts.h"

#include "platform/messagebox.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cmath>

using namespace zz;

namespace {

// At 15 twips per pixel, for instance, the dialog width of 4035 becomes 269 pixels.
int px(int twips) {
    return int(std::lround(twips / rtf::TwipsPerPixel()));
}

// The guarded pointer turns null when the dialog is destroyed, for example along with its parent,
// so ContactsForm then builds a new one instead of returning a dangling pointer.
QPointer<frmContacts>& sharedSlot() {
    static QPointer<frmContacts> w;
    return w;
}

// Layout of the dialog, in twips.
constexpr int kWidth = 4035, kHeight = 4395;
constexpr int kComboTop = 360, kComboHeight = 315;
constexpr int kListTop = 780, kListHeight = 2760;

} // namespace

frmContacts* ContactsForm() {
    if (!sharedSlot()) sharedSlot() = new frmContacts(MainForm());
    return sharedSlot();
}

// Never creates the dialog; the result is null if there is none.
frmContacts* ContactsFormIfLoaded() {
    return sharedSlot();
}

frmContacts::frmContacts(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmContacts"));
    setWindowTitle(QStringLiteral("Send Contacts"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(kWidth), px(kHeight));
    Label1 = new QLabel(QStringLiteral("Select the Contacts to send:"), this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(px(120), px(90), px(3800), px(255));
    cboGroups = new QComboBox(this);
    cboGroups->setObjectName(QStringLiteral("cboGroups"));
    cboGroups->setEditable(false);
    cboGroups->setGeometry(px(120), px(kComboTop), px(3795), px(kComboHeight));
    lstContacts = new QListWidget(this);
    lstContacts->setObjectName(QStringLiteral("lstContacts"));
    lstContacts->setSortingEnabled(true);
    placeList(false);
    cmdAll = new QPushButton(QStringLiteral("&Select All"), this);
    CmdAccept = new QPushButton(QStringLiteral("&Send"), this);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdAll->setGeometry(px(120), px(3720), px(1215), px(375));
    CmdAccept->setGeometry(px(1410), px(3720), px(1215), px(375));
    CmdCancel->setGeometry(px(2700), px(3720), px(1215), px(375));
    CmdAccept->setDefault(true);
    connect(cmdAll, &QPushButton::clicked, this, &frmContacts::SelectAll);
    connect(CmdAccept, &QPushButton::clicked, this, &frmContacts::accept);
    connect(CmdCancel, &QPushButton::clicked, this, &frmContacts::reject);
    // Choosing another group can raise both signals. The second call finds the group already
    // stored in lastGroup_ and returns, so the list is filled once.
    connect(cboGroups, &QComboBox::currentTextChanged, this, [this] { filterGroups(); });
    connect(cboGroups, &QComboBox::activated, this, [this] { filterGroups(); });
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);
    setAutoFillBackground(true);
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

// The taller form starts where the combo box stands and ends at the same bottom edge: 2760 + 780 -
// 360 gives a height of 3180 twips.
void frmContacts::placeList(bool overCombo) {
    if (overCombo)
        lstContacts->setGeometry(px(120), px(kComboTop), px(3795), px(kListHeight + kListTop - kComboTop));
    else
        lstContacts->setGeometry(px(120), px(kListTop), px(3795), px(kListHeight));
}

void frmContacts::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
}

// Shows the decoded name but keeps the raw key in the item, because accept needs the key for
// adding and sending. Duplicates are detected by exact key, so two keys that look alike on screen
// both get a row.
bool frmContacts::addRow(const QString& key) {
    for (int i = 0; i < lstContacts->count(); ++i)
        if (lstContacts->item(i)->data(Qt::UserRole).toString() == key) return false;
    auto* item = new QListWidgetItem(DecodeIrcxName(NarrowChars(key)));
    item->setData(Qt::UserRole, key);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    lstContacts->addItem(item);
    return true;
}

void frmContacts::LoadList(const QStringList& TheList) {
    cboGroups->setEnabled(false);
    // Clearing and refilling the combo box raises its change signal. This flag and the disabled
    // state make filterGroups ignore it; otherwise it would rebuild the list halfway through from
    // the previous entries.
    filling_ = true;
    receiveMode_ = false;
    lstContacts->clear();
    QStringList groups;
    for (const QString& entry : TheList) {
        // Entries read "nick:group" and are split at the first colon: "Ann:Friends" gives Ann in
        // Friends. Without a colon the group is empty, and an entry without a nick adds only its
        // group.
        const qsizetype colon = entry.indexOf(u':');
        const QString nick = colon >= 0 ? entry.left(colon) : entry;
        const QString group = colon >= 0 ? entry.mid(colon + 1) : QString();
        if (!groups.contains(group)) groups << group;
        if (!nick.isEmpty()) addRow(nick);
    }
    cboGroups->clear();
    // Sorting comes before "All" is inserted, so that entry stays on top whatever the groups are
    // called.
    groups.sort();
    cboGroups->addItems(groups);
    cboGroups->insertItem(0, QStringLiteral("All"));
    cboGroups->setCurrentIndex(0);
    cboGroups->show();
    placeList(false);
    stored_ = TheList;
    // The list now shows every group: a later choice of any single group must refill it.
    lastGroup_ = QStringLiteral("All");
    lstContacts->sortItems();
    if (lstContacts->count() > 0) lstContacts->setCurrentRow(0);
    Label1->setText(QStringLiteral("Select the Contacts to send:"));
    CmdAccept->setText(QStringLiteral("&Send"));
    setWindowTitle(QStringLiteral("Send Contacts"));
    filling_ = false;
    cboGroups->setEnabled(true);
}

// Rebuilds the rows from stored_ for the chosen group. New rows start unchecked, so ticks set
// under one group are gone after a switch to another.
void frmContacts::filterGroups() {
    if (!cboGroups->isEnabled() || filling_) return;
    const QString group = cboGroups->currentText();
    if (group == lastGroup_) return;
    lstContacts->clear();
    const bool all = group == QLatin1String("All");
    for (const QString& entry : std::as_const(stored_)) {
        const qsizetype colon = entry.indexOf(u':');
        const QString nick = colon >= 0 ? entry.left(colon) : entry;
        const QString g = colon >= 0 ? entry.mid(colon + 1) : QString();
        if (!nick.isEmpty() && (all || g.compare(group, Qt::CaseInsensitive) == 0)) addRow(nick);
    }
    lastGroup_ = group;
}

void frmContacts::SelectAll() {
    for (int i = 0; i < lstContacts->count(); ++i)
        lstContacts->item(i)->setCheckState(Qt::Checked);
}

void frmContacts::IncomingContacts(const QString& Text) {
    lstContacts->clear();
    const QString text = Text + u',';
    // The added comma makes the count equal the number of fields, which bounds the loop along with
    // the size of the word list. "Ann,,Bob" counts 3 fields but leaves 2 words, so the loop ends
    // after Bob.
    const int count = CountChar(text, ',');
    const QStringList words = text.split(u',', Qt::SkipEmptyParts);
    for (int n = 0; n < count && n < words.size(); ++n) {
        const QString& word = words.at(n);
        // A name that carries a group (":") or a blank would choose where it lands or be two
        // names: another user's list cannot do that.
        if (word.isEmpty() || word.contains(u':') || word.contains(u' ')) continue;
        addRow(word);
    }
    lstContacts->sortItems();
    if (lstContacts->count() > 0) lstContacts->setCurrentRow(0);
    // Stays set until LoadList runs again, which also brings the combo box and the shorter list
    // back.
    receiveMode_ = true;
    Label1->setText(QStringLiteral("Select the Contacts to add:"));
    cboGroups->hide();
    placeList(true);
    setWindowTitle(QStringLiteral("Received Contacts"));
    CmdAccept->setText(QStringLiteral("&Add"));
}

void frmContacts::accept() {
    QStringList keys;
    frmMain* main = MainForm();
    ::BuddyList* list = main ? main->BuddyList : nullptr;
    for (int i = 0; i < lstContacts->count(); ++i) {
        QListWidgetItem* item = lstContacts->item(i);
        if (item->checkState() != Qt::Checked) continue;
        const QString key = item->data(Qt::UserRole).toString();
        keys << key;
        // Names are added while they are collected. If nothing is checked this never runs, so the
        // error below leaves the contact list untouched.
        if (receiveMode_ && list) {
            list->AddUser(key, true, true);
            list->UpdateStatic(key, true);
        }
    }
    if (keys.isEmpty()) {
        platform::MsgBox(QStringLiteral("No contacts are selected."), platform::MbOkOnly + platform::MbCritical,
                         QString(), this);
        return;
    }
    const QString joined = keys.join(u',');
    // Before any connection the line length is not known yet; the protocol's own limit stands in.
    const int limit = State().MaxLineLength > 0 ? State().MaxLineLength : 512;
    // The 23 is everything around the two names: "PRIVMSG ", " :", the two \x01, "CONTACTS " and
    // the line end. With a limit of 512 and a target of 9 characters, the joined list may have
    // 480. Receiving sends nothing and skips the test.
    if (!receiveMode_ && joined.size() + MyIdent.size() + 23 > limit) {
        platform::MsgBox(QStringLiteral("You have selected too many contacts."),
                         platform::MbOkOnly + platform::MbCritical, QString(), this);
        // Returning without QDialog::accept keeps the dialog open with its ticks, so the selection
        // can be shortened.
        return;
    }
    if (receiveMode_) {
        // One refresh after the whole batch, not one per added contact.
        if (list) list->Refresh();
    } else if (IRCChat* chat = services::frmMain().IRCChat()) {
        chat->Send("PRIVMSG " + NarrowChars(MyIdent) + " :\x01" + "CONTACTS " + NarrowChars(joined) + '\x01');
    }
    QDialog::accept();
}
