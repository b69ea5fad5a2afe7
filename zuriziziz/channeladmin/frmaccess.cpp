/*
 * Shows an access list as a sortable tree and turns the user's edits into ACCESS lines. Add and
 * Modify pass their data through the shared AccessEntry record: they fill it, run the entry dialog
 * modally and send what it left there. Rows carry the level and mask bytes and the expiry moment
 * beside the shown text, because commands are built from those. FormMode has to name the list
 * before a command is sent or a row is added. A change also remembers a row key or position, from
 * which SetLastSelected restores the selection after the refill.
 */
#include "zuriziziz/channeladmin/frmaccess.h"

#include "dovecrest/dovecrest.h"
#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/frmaccessform.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace zz;

namespace {

QPointer<frmAccess> g_access;

QString shortDateTime(const QDateTime& t) {
    const QLocale l = QLocale::system();
    return l.toString(t.date(), QLocale::ShortFormat) + u' ' + l.toString(t.time(), QLocale::ShortFormat);
}

// A twip is 1/1440 inch, so 330 twips at 96 dpi give 330 * 96 / 1440 = 22 pixels.
double twipsToPixels(QWidget* w, double twips) {
    return twips * w->logicalDpiX() / 1440.0;
}

} // namespace

// Creates the window on demand. The guarded pointer turns null when the window is destroyed, and
// one that is unloaded but not yet destroyed is replaced as well, so callers don't get a closed
// window.
frmAccess* frmAccess::Instance() {
    if (!g_access || g_access->Unloaded()) g_access = new frmAccess;
    return g_access;
}

// Never creates a window: null means none is open, which callers have to check.
frmAccess* frmAccess::Current() {
    return g_access && !g_access->Unloaded() ? g_access.data() : nullptr;
}

frmAccess::frmAccess(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmAccess"));
    setWindowTitle(QStringLiteral("Access List"));
    Toolbar1 = new Dovecrest(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAutoSize(true);
    Toolbar1->AddButton(QStringLiteral("Add"), Dovecrest::StyleButton, QPixmap(), QStringLiteral("Add Entry"),
                        QColor(0xFF, 0x00, 0xFF), true, QStringLiteral("Add"));
    Toolbar1->AddButton(QStringLiteral("Modify"), Dovecrest::StyleButton, QPixmap(), QStringLiteral("Modify Entry"),
                        QColor(0xFF, 0x00, 0xFF), true, QStringLiteral("Modify"));
    Toolbar1->AddButton(QStringLiteral("Remove"), Dovecrest::StyleButton, QPixmap(), QStringLiteral("Delete Entry"),
                        QColor(0xFF, 0x00, 0xFF), true, QStringLiteral("Remove"));
    lstAccess = new QTreeWidget(this);
    lstAccess->setObjectName(QStringLiteral("lstAccess"));
    lstAccess->setHeaderLabels({QStringLiteral("Entry"), QStringLiteral("Mask"), QStringLiteral("Expires"),
                                QStringLiteral("By"), QStringLiteral("Reason")});
    lstAccess->setRootIsDecorated(false);
    lstAccess->setSelectionMode(QAbstractItemView::SingleSelection);
    lstAccess->setAllColumnsShowFocus(true);
    lstAccess->header()->setSectionsClickable(true);
    lstAccess->header()->setSortIndicatorShown(true);
    lstAccess->header()->setStretchLastSection(false);
    lstAccess->installEventFilter(this);
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    // The server's text: never rich text.
    lblError->setTextFormat(Qt::PlainText);
    lblError->setWordWrap(true);
    QPalette red = lblError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblError->setPalette(red);
    lblError->hide();
    cmdClear = new QPushButton(QStringLiteral("&Clear List"), this);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdClear->setAutoDefault(false);
    CmdCancel = new QPushButton(QStringLiteral("&Close"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);

    auto* box = new QVBoxLayout(this);
    box->addWidget(Toolbar1, 0, Qt::AlignLeft);
    box->addWidget(lstAccess);
    box->addWidget(lblError);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdClear);
    buttons->addStretch();
    buttons->addWidget(CmdCancel);
    box->addLayout(buttons);
    resize(560, 320);

    connect(Toolbar1, &Dovecrest::ButtonClick, this, [this](int, const QString& key) { runButton(key); });
    connect(lstAccess, &QTreeWidget::itemDoubleClicked, this, [this] { Modify(); });
    connect(lstAccess->header(), &QHeaderView::sectionClicked, this, &frmAccess::sortBy);
    connect(cmdClear, &QPushButton::clicked, this, &frmAccess::ClearList);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::accept);
    // Loading comes last because onLoad works on the toolbar and the list created above.
    Load();
}

void frmAccess::onLoad() {
    lngLastSelIndex = 0;
    strLastSelKey.clear();
    sortColumn_ = 0;
    sortOrder_ = Qt::AscendingOrder;
    lstAccess->header()->setSortIndicator(sortColumn_, sortOrder_);
    Toolbar1->setBackColor(ToQColor(State().SkinColor));
    zz::ApplyListFontSize(lstAccess);
    fitColumns();
}

void frmAccess::onUnload() {
    // Counterpart of FormMode, which sets the flag.
    State().AccessDialogOpen = false;
}

void frmAccess::FormMode(int Value, const QByteArray& ChannelName) {
    Lv = Value;
    MyName = ChannelName;
    State().AccessDialogOpen = true;
}

// Without a chat connection object the line is dropped silently, so callers need no check of their
// own.
void frmAccess::send(const QByteArray& line) {
    if (IRCChat* chat = services::frmMain().IRCChat()) chat->Send(line);
}

void frmAccess::sendList() {
    send("ACCESS " + MyName + " LIST");
}

// Counts from 1, leaving 0 to mean that nothing is selected; lngLastSelIndex uses the same
// counting.
int frmAccess::selectedPosition() const {
    if (!IsListItemSelected(lstAccess)) return 0;
    return lstAccess->indexOfTopLevelItem(lstAccess->currentItem()) + 1;
}

void frmAccess::Clear() {
    lstAccess->clear();
}

void frmAccess::AddEntry(const QByteArray& level, const QByteArray& mask, int expireMinutes, const QByteArray& reason,
                         const QByteArray& setBy) {
    auto* row = new QTreeWidgetItem;
    row->setText(ColEntry, WidenBytes(level));
    row->setData(ColEntry, MaskRole, level);
    row->setText(ColMask, DecodeUtf8Name(mask));
    row->setData(ColMask, MaskRole, mask);
    // The moment itself stays with the row: a change is computed from it, never from the shown text.
    const double expiry = expireMinutes > 0 ? UnixTimeNow() + double(expireMinutes) * 60 : 0;
    row->setData(ColExpires, ExpiryRole, expiry);
    if (expiry > 0) row->setText(ColExpires, shortDateTime(UnixToLocalTime(expiry)));
    row->setText(ColBy, DecodeIrcxName(setBy));
    row->setText(ColReason, DecodeForTarget(reason, QByteArrayView(MyName)));
    // The list keeps its order: the row goes where the current sort puts it.
    const QString key = row->text(sortColumn_);
    // Binary search for the end of the rows that sort equal, so a new row goes after its equals.
    // With a, b, b, d ascending and a new b: mid 2 compares equal and lo becomes 3, then mid 3 is
    // greater and hi becomes 3, so the row is inserted at 3, before d.
    int lo = 0, hi = lstAccess->topLevelItemCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c = QString::localeAwareCompare(lstAccess->topLevelItem(mid)->text(sortColumn_), key);
        if (sortOrder_ == Qt::AscendingOrder ? c <= 0 : c >= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    lstAccess->insertTopLevelItem(lo, row);
}

void frmAccess::ShowRefusal(const QString& text) {
    lblError->setText(text);
    lblError->show();
}

// Looks for the remembered "level mask" key first and falls back to the remembered position. On an
// empty list it returns without touching either, so the memory lasts until rows have arrived.
void frmAccess::SetLastSelected() {
    const int count = lstAccess->topLevelItemCount();
    if (count == 0) return;
    if (!strLastSelKey.isEmpty()) {
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* row = lstAccess->topLevelItem(i);
            if (row->text(ColEntry) + u' ' + row->text(ColMask) == strLastSelKey) {
                lstAccess->setCurrentItem(row);
                // The key is kept after a match, so another refill finds the same row again.
                return;
            }
        }
    }
    // When the last of three rows was removed, the position is 3 and the count 2; stepping back
    // once selects the new last row. For a row removed from the middle the same position now holds
    // its successor.
    if (count < lngLastSelIndex) --lngLastSelIndex;
    if (lngLastSelIndex >= 1 && lngLastSelIndex <= count)
        lstAccess->setCurrentItem(lstAccess->topLevelItem(lngLastSelIndex - 1));
    strLastSelKey.clear();
}

void frmAccess::runButton(const QString& key) {
    if (key == QLatin1String("Add"))
        Add();
    else if (key == QLatin1String("Modify"))
        Modify();
    else if (key == QLatin1String("Remove"))
        Remove();
}

void frmAccess::Add() {
    if (Unloaded()) return;
    AccessEntryRecord& e = State().AccessEntry;
    // Kind 1 makes the entry dialog offer OWNER too; the other levels get the shorter list of kind
    // 0.
    e.ListKind = Lv == 3 ? 1 : 0;
    e.Level = QStringLiteral("DENY");
    e.Mask = QStringLiteral("*!*@*");
    e.Timeout = 0;
    e.Reason.clear();
    // The modal dialog runs its own event loop, in which this window can be closed or destroyed,
    // so members may be touched only after the check below.
    QPointer<frmAccess> self(this);
    frmAccessForm::Instance()->ShowModal();
    // The list was refilled (or the window closed) while the entry dialog was open.
    if (!self || Unloaded()) return;
    const AccessEntryRecord& r = State().AccessEntry;
    if (r.Cancelled || r.Level.isEmpty()) return;
    lblError->hide();
    // Timeout now holds minutes, as the dialog's Accept stores it, and 0 means no expiry. The
    // colon makes the reason the last IRC parameter, so it may contain blanks.
    send("ACCESS " + MyName + " ADD " + NarrowChars(r.Level) + ' ' + EncodeIrcxName(r.Mask) + ' ' +
         QByteArray::number(qint64(r.Timeout)) + " :" + EncodeForTarget(r.Reason, QByteArrayView(MyName)));
    sendList();
    if (const int at = selectedPosition()) lngLastSelIndex = at;
    // Has the same form as the key SetLastSelected builds from a row's first two columns; the two
    // must stay alike.
    strLastSelKey = r.Level + u' ' + r.Mask;
}

void frmAccess::Modify() {
    if (Unloaded()) return;
    AccessEntryRecord& e = State().AccessEntry;
    e.ListKind = Lv == 3 ? 1 : 0;
    if (!IsListItemSelected(lstAccess)) return;
    QTreeWidgetItem* row = lstAccess->currentItem();
    // Built before the dialog opens, because a refill during the modal loop would delete the row.
    // It uses the stored bytes, so the server gets back its own spelling and not the decoded text.
    const QByteArray deleteLine = "ACCESS " + MyName + " DELETE " + row->data(ColEntry, MaskRole).toByteArray() + ' ' +
                                  row->data(ColMask, MaskRole).toByteArray();
    const double expiry = row->data(ColExpires, ExpiryRole).toDouble();
    e.Timeout = 0;
    // An entry that expires keeps an expiry, however close it is.
    if (expiry > 0) e.Timeout = std::max(60.0, double(qint64(expiry - UnixTimeNow())));
    e.Level = row->text(ColEntry);
    e.Mask = row->text(ColMask);
    e.Reason = row->text(ColReason);
    QPointer<frmAccess> self(this);
    frmAccessForm::Instance()->ShowModal();
    if (!self || Unloaded()) return;
    const AccessEntryRecord& r = State().AccessEntry;
    // The old entry goes only together with a valid new one.
    if (r.Cancelled || r.Level.isEmpty() || r.Mask.isEmpty()) return;
    lblError->hide();
    // DELETE has to go before ADD: if only the reason or expiry changed, both name the same level
    // and mask, and the other order would delete the new entry.
    send(deleteLine);
    strLastSelKey = r.Level + u' ' + r.Mask;
    send("ACCESS " + MyName + " ADD " + NarrowChars(r.Level) + ' ' + EncodeIrcxName(r.Mask) + ' ' +
         QByteArray::number(qint64(r.Timeout)) + " :" + EncodeForTarget(r.Reason, QByteArrayView(MyName)));
    sendList();
    if (const int at = selectedPosition()) lngLastSelIndex = at;
}

void frmAccess::Remove() {
    if (Unloaded() || !IsListItemSelected(lstAccess)) return;
    QTreeWidgetItem* row = lstAccess->currentItem();
    lblError->hide();
    send("ACCESS " + MyName + " DELETE " + row->data(ColEntry, MaskRole).toByteArray() + ' ' +
         row->data(ColMask, MaskRole).toByteArray());
    sendList();
    lngLastSelIndex = selectedPosition();
    // The removed entry's key can't be found again, so clearing it makes SetLastSelected go by
    // position.
    strLastSelKey.clear();
}

void frmAccess::ClearList() {
    if (Unloaded()) return;
    QPointer<frmAccess> self(this);
    const int answer =
        platform::MsgBox(QStringLiteral("This will delete all the access entries for this channel.  Are you sure you "
                                        "wish to proceed?"),
                         platform::MbYesNo | platform::MbExclamation, QString(), this);
    // The answer counts only if the window outlived the message box; anything but Yes leaves the
    // list alone.
    if (!self || Unloaded() || answer != platform::MbResultYes) return;
    lblError->hide();
    send("ACCESS " + MyName + " CLEAR");
    sendList();
}

void frmAccess::sortBy(int column) {
    // Clicking the current sort column reverses the order; another column takes over the order in
    // force. AddEntry reads the same two fields to place later rows.
    if (column == sortColumn_) sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = column;
    lstAccess->sortItems(sortColumn_, sortOrder_);
    lstAccess->header()->setSortIndicator(sortColumn_, sortOrder_);
}

void frmAccess::fitColumns() {
    const int others = lstAccess->columnWidth(ColEntry) + lstAccess->columnWidth(ColExpires) +
                       lstAccess->columnWidth(ColBy) + lstAccess->columnWidth(ColReason);
    // The Mask column gets what the others leave, less a margin of 330 twips. With a viewport of
    // 540, other columns of 400 and 96 dpi that is 540 - 400 - 22 = 118 pixels; the floor of 60
    // keeps it visible in a narrow window.
    const int width = lstAccess->viewport()->width() - others - int(twipsToPixels(this, 330));
    lstAccess->setColumnWidth(ColMask, std::max(60, width));
}

void frmAccess::resizeEvent(QResizeEvent* event) {
    AdminDialog::resizeEvent(event);
    fitColumns();
}

bool frmAccess::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the handling here, so neither the list nor the dialog acts on these keys
    // as well.
    if (watched == lstAccess && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Space:
            Add();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Modify();
            return true;
        case Qt::Key_Delete:
            Remove();
            return true;
        default:
            break;
        }
    }
    return AdminDialog::eventFilter(watched, event);
}
