/*
 * Edits the ignore masks in a tree and, on OK, writes them to three places: the settings, the
 * program's in-memory list and, on an IRCX server, the user's own ACCESS list. Until then changes
 * live only in the rows, so Cancel or the close box drops them. Rows show masks as people write
 * them, while the settings and the in-memory list hold the escaped pattern. A new mask passes from
 * AddMask over a short timer to startNewEdit, and editEnded tidies or removes the row when its
 * editor closes.
 */
#include "zuriziziz/options/frmignorelist.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace zz;

namespace {
// Turns null by itself when the dialog is deleted on closing, so Instance then builds a new one
// and Current returns null.
QPointer<frmIgnoreList> g_ignoreList;
const QString kSection = QStringLiteral("Ignore");

// The list's open label editor (closed ones linger until they are deleted).
QLineEdit* openEditor(QTreeWidget* list) {
    // The visibility test matters when one edit follows another quickly: a closed editor is still
    // a child of the list and could be found first.
    for (QLineEdit* e : list->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}
} // namespace

frmIgnoreList* frmIgnoreList::Instance(QWidget* parent) {
    // The parent counts only when the dialog is created; later calls get the existing one whatever
    // they pass.
    if (!g_ignoreList) g_ignoreList = new frmIgnoreList(parent);
    return g_ignoreList;
}

frmIgnoreList* frmIgnoreList::Current() {
    return g_ignoreList.data();
}

frmIgnoreList::frmIgnoreList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmIgnoreList"));
    setWindowTitle(QStringLiteral("Ignore List"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QColor skin = ToQColor(State().SkinColor);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, skin);
    setPalette(pal);

    auto* top = new QVBoxLayout(this);
    Toolbar1 = new Dovecrest(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setBackColor(skin);
    Toolbar1->AddButton(QStringLiteral("Add"), Dovecrest::StyleButton, QPixmap(), QStringLiteral("Add Mask"),
                        QColor(0xFF, 0x00, 0xFF), true, QStringLiteral("Add"));
    Toolbar1->AddButton(QStringLiteral("Edit"), Dovecrest::StyleButton, QPixmap(), QStringLiteral("Change Mask"),
                        QColor(0xFF, 0x00, 0xFF), true, QStringLiteral("Edit"));
    Toolbar1->AddButton(QStringLiteral("Remove"), Dovecrest::StyleButton, QPixmap(), QStringLiteral("Delete Mask"),
                        QColor(0xFF, 0x00, 0xFF), true, QStringLiteral("Remove"));
    connect(Toolbar1, &Dovecrest::ButtonClick, this, &frmIgnoreList::Toolbar1_ButtonClick);
    top->addWidget(Toolbar1, 0, Qt::AlignLeft);

    lstMasks = new QTreeWidget(this);
    lstMasks->setObjectName(QStringLiteral("lstMasks"));
    lstMasks->setColumnCount(1);
    lstMasks->setHeaderLabels({QStringLiteral("Masks")});
    lstMasks->setRootIsDecorated(false);
    // Double click is left out of the triggers because it adds a mask instead; F2 or a click on
    // the selected row edits it.
    lstMasks->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    lstMasks->header()->setStretchLastSection(true);
    // A double click anywhere on the list adds a mask.
    lstMasks->viewport()->installEventFilter(this);
    // Queued because editEnded may delete the row, which must not happen while the view is still
    // closing the editor on it.
    connect(lstMasks->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, &frmIgnoreList::editEnded,
            Qt::QueuedConnection);
    top->addWidget(lstMasks);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &frmIgnoreList::startNewEdit);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOk = new QPushButton(QStringLiteral("&OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("C&ancel"), this);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    top->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, &frmIgnoreList::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::close);

    // The stored masks in alphabetical order, without regard to case, as people write them.
    bool ok = false;
    // A count that is not a number clears ok, and the loop then reads nothing. A count of 3 reads
    // Mask1 to Mask3.
    const int count = ReadSetting(kSection, QStringLiteral("Count"), QStringLiteral("0")).trimmed().toInt(&ok);
    QStringList masks;
    for (int n = 1; ok && n <= count; ++n)
        masks << UnescapeMaskText(ReadSetting(kSection, QStringLiteral("Mask%1").arg(n), QString()));
    // Stable, so masks that differ only in case keep their stored order.
    std::stable_sort(masks.begin(), masks.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& m : masks) {
        auto* item = new QTreeWidgetItem(lstMasks, {m});
        // Tree items are not editable by default; without this flag editItem would open no editor.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

bool frmIgnoreList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstMasks->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        AddMask();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmIgnoreList::Toolbar1_ButtonClick(int, const QString& Key) {
    if (Key == QLatin1String("Add"))
        AddMask();
    else if (Key == QLatin1String("Edit"))
        EditMask();
    else if (Key == QLatin1String("Remove"))
        RemoveMask();
}

void frmIgnoreList::AddMask() {
    auto* item = new QTreeWidgetItem(lstMasks, {QString()});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // startNewEdit works on the current row, so the new one has to be made current before the
    // timer starts.
    lstMasks->setCurrentItem(item);
    // The editor opens 100 ms later, once the click that asked for it has been handled. Starting a
    // running timer restarts it, so two quick calls open one editor, and the row left blank is
    // skipped by OK.
    Timer1->start();
}

void frmIgnoreList::startNewEdit() {
    QTreeWidgetItem* item = lstMasks->currentItem();
    if (!item) return;
    // The placeholder stands selected, so the first key replaces it.
    item->setText(0, Placeholder());
    lstMasks->editItem(item, 0);
    if (QLineEdit* editor = openEditor(lstMasks)) editor->selectAll();
}

void frmIgnoreList::EditMask() {
    if (QTreeWidgetItem* item = lstMasks->currentItem()) lstMasks->editItem(item, 0);
}

void frmIgnoreList::RemoveMask() {
    // A row can be current without being selected, for example after it was deselected; only a row
    // the user sees marked is deleted.
    if (QTreeWidgetItem* item = lstMasks->currentItem(); item && item->isSelected()) delete item;
}

void frmIgnoreList::editEnded() {
    QTreeWidgetItem* item = lstMasks->currentItem();
    if (!item) return;
    const QString text = item->text(0);
    // An abandoned new mask still holds the placeholder and goes away here. Emptying an existing
    // mask removes it in the same way.
    if (text.isEmpty() || text == Placeholder()) {
        delete item;
        return;
    }
    const AddressMaskText parts = ParseAddress(QStringView(text));
    // Rebuilt from its parsed parts, so the row takes the nick!user@host form whichever way it was
    // typed.
    item->setText(0, parts.Nickname + u'!' + parts.UserID + u'@' + parts.Hostname);
}

void frmIgnoreList::cmdOk_Click() {
    // An edit still open counts as ended.
    if (QLineEdit* editor = openEditor(lstMasks)) {
        // The commit comes first, as it writes the typed text into the row; closing alone would
        // lose it. The queued editEnded would run only after this method returns, too late for the
        // loop below, so it is called directly.
        emit lstMasks->itemDelegate()->commitData(editor);
        emit lstMasks->itemDelegate()->closeEditor(editor);
        editEnded();
    }
    ProgramState& st = State();
    // Emptied and refilled from the rows, so removed masks stop applying at once.
    st.IgnoreMaskList.clear();
    IRCChat* chat = services::frmMain().IRCChat();
    const bool ircx = chat && chat->IRCX();
    const QByteArray me = chat ? chat->MyNickname() : QByteArray();
    // The server's DENY entries are cleared before the rows are sent, so deleted masks do not
    // linger there. ircx is true only with a chat object, which makes the pointer good to use here
    // and in the loop.
    if (ircx) chat->Send("ACCESS " + me + " CLEAR DENY");
    QStringList stored;
    for (int i = 0; i < lstMasks->topLevelItemCount(); ++i) {
        const QString mask = lstMasks->topLevelItem(i)->text(0);
        if (mask.isEmpty() || mask == Placeholder()) continue;
        // The server reads the mask as written; the matcher needs its literal characters escaped.
        const QString pattern = PatternFromMask(mask);
        // The constructor undoes this escaping with UnescapeMaskText, so the two must stay a pair
        // or masks would change with each load and save.
        stored << pattern;
        if (ircx) chat->Send("ACCESS " + me + " ADD DENY " + NarrowChars(mask));
        st.IgnoreMaskList.append(NarrowChars(pattern));
    }
    // The section and the "Mask" prefix have to match what the constructor reads back.
    WriteSettingsList(kSection, QStringLiteral("Mask"), stored);
    close();
}
