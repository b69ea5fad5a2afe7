/*
 * Lists users in a four-column table and offers a menu of actions on them. AddUser turns the raw
 * reply fields into display cells, and the model puts the row in its sorted place or refuses a
 * nickname that it already has. Raw names are kept beside the shown text, so SelectedUser and
 * SelectedChannel return the bytes that came in. The menu is built once in the constructor, and
 * its actions are found by a word that is also what MenuClick reports.
 */
#include "zuriziziz/serverviews/ircuserlist.h"

#include "zuriziziz/chattext/coolmenu.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/serverviews/listevents.h"
#include "zuriziziz/serverviews/serverpictures.h"

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>

#include <algorithm>
#include <cmath>

using namespace zz;

// The order of the tests decides: "G*" gives 3 and not 2, and flags with none of these letters
// give 1. The letters are case-sensitive.
int UserIconForFlags(const QByteArray& Stats) {
    if (Stats.contains('a') || Stats.contains('*')) return 3;
    if (Stats.contains('G')) return 2;
    return 1;
}

// --- the rows ---

int UserListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent gives 0 and the tree view stays flat.
    return parent.isValid() ? 0 : int(rows_.size());
}
int UserListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[size_t(index.row())];
    if (role == Qt::DisplayRole) return r.cells[index.column()];
    if (role == Qt::DecorationRole && index.column() == 0) return WhoStatusPicture(r.icon);
    // The key is returned for each column, so a caller can ask through whichever cell it holds.
    if (role == Qt::UserRole) return r.key;
    return {};
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* captions[4] = {"Nickname", "Identity", "Real Name", "Channel"};
    return section >= 0 && section < 4 ? QString::fromLatin1(captions[section]) : QVariant();
}

// Equal cells give false in both directions, as the sort and the search in add require of an
// ordering.
bool UserListModel::before(const Row& a, const Row& b) const {
    const int c = a.cells[column_].compare(b.cells[column_], Qt::CaseInsensitive);
    return order_ == Qt::AscendingOrder ? c < 0 : c > 0;
}

// Relies on rows_ being sorted by before, which add and sortBy both keep up. With bob and dave in
// ascending order, carol goes in at position 1. Duplicates are found by the exact bytes of the
// key.
bool UserListModel::add(Row row) {
    if (keys_.contains(row.key)) return false;
    // Its place in the current order, after rows that compare equal.
    const auto at = std::upper_bound(rows_.begin(), rows_.end(), row,
                                     [this](const Row& a, const Row& b) { return before(a, b); });
    // The position is worked out before the insertion, which makes the iterator invalid and which
    // the views must be told about beforehand.
    const int pos = int(at - rows_.begin());
    beginInsertRows({}, pos, pos);
    // The key is stored before the row is moved from on the next line.
    keys_.insert(row.key, true);
    rows_.insert(at, std::move(row));
    endInsertRows();
    return true;
}

// The sort column and order are kept, so the next list fills in the order the user chose.
void UserListModel::clear() {
    beginResetModel();
    rows_.clear();
    keys_.clear();
    endResetModel();
}

// Sorts the rows and moves the persistent indexes with them, which is how views keep their
// selection and current row. The row under each index is remembered by its key and looked up again
// after the sort; this works because keys are unique. In a reversal of three different rows, an
// index on row 2 ends on row 0.
void UserListModel::sortBy(int column, Qt::SortOrder order) {
    column_ = std::clamp(column, 0, 3);
    order_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Fetched after the signal above, since views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    QList<QByteArray> keys;
    for (const QModelIndex& i : before) keys << rows_[size_t(i.row())].key;
    // A stable sort leaves rows with equal cells in their earlier order. The method needs this->
    // here because the local list has the same name.
    std::stable_sort(rows_.begin(), rows_.end(), [this](const Row& a, const Row& b) { return this->before(a, b); });
    QHash<QByteArray, int> where;
    where.reserve(qsizetype(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i) where.insert(rows_[size_t(i)].key, i);
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) after << index(where.value(keys[i]), before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// --- the control ---

IRCUserList::IRCUserList(QWidget* parent) : QWidget(parent), view_(new QTreeView(this)), model_(new UserListModel(this)) {
    view_->setObjectName(QStringLiteral("lstUsers"));
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setUniformRowHeights(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setIconSize(QSize(16, 16));
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionsClickable(true);
    view_->header()->setSortIndicatorShown(true);
    view_->header()->setSortIndicator(0, Qt::AscendingOrder);
    // The first three columns start at 1700 twips, 113 pixels at 96 dpi; resizeEvent gives the
    // fourth what is left.
    for (int c = 0; c < 3; ++c) view_->setColumnWidth(c, px(1700));
    QFont f(State().UiFontName.isEmpty() ? QStringLiteral("Arial") : State().UiFontName);
    f.setPointSizeF(9);
    view_->setFont(f);
    // Mouse events come to the viewport and keys to the view itself, so both are watched.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    connect(view_->header(), &QHeaderView::sectionClicked, this, [this](int section) { ColumnClick(section + 1); });
    connect(view_, &QTreeView::clicked, this, [this](const QModelIndex& i) {
        emit Click();
        if (i.isValid()) emit ItemClick(model_->row(i.row()).cells[0]);
    });
    connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex&) { emit DblClick(); });
    buildMenu();
}

int IRCUserList::px(int twips) const {
    return int(std::lround(twips * logicalDpiX() / 1440.0));
}

// One hook shared by all lists. While it is set, ShowPopupMenu calls it with the menu and does not
// open the menu on screen, where exec would block.
std::function<void(QMenu*)>& IRCUserList::PopupForTesting() {
    static std::function<void(QMenu*)> hook;
    return hook;
}

void IRCUserList::buildMenu() {
    menu_ = new QMenu(QStringLiteral("Users"), this);
    menu_->setObjectName(QStringLiteral("mnuUsers"));
    struct Item {
        const char* caption;
        const char* word;
        QColor colour;
        char letter;
    };
    // Adds one entry with its badge, files the action under its word and makes it report that
    // word. The word is what the host and the Enme members go by, so a caption can change without
    // touching them.
    auto add = [this](QMenu* m, const Item& it) {
        const QString caption = QString::fromLatin1(it.caption);
        images2_.Add(BadgePixmap(it.colour, QChar(it.letter)), caption, caption);
        QAction* a = m->addAction(caption);
        const QString word = QString::fromLatin1(it.word);
        items_.insert(word, a);
        connect(a, &QAction::triggered, this, [this, word] { emit MenuClick(word); });
    };
    add(menu_, {"&Join Channel", "Join", QColor(128, 0, 128), '#'});
    menu_->addSeparator();
    add(menu_, {"&Send Message", "Message", QColor(0, 102, 204), 'M'});
    add(menu_, {"Send &File", "File", QColor(160, 96, 0), 'F'});
    chatMenu_ = menu_->addMenu(QStringLiteral("Secure &Chat"));
    images2_.Add(BadgePixmap(QColor(0, 128, 128), u'C'), chatMenu_->title(), chatMenu_->title());
    add(chatMenu_, {"&Normal", "Chat", QColor(0, 128, 128), 'N'});
    add(chatMenu_, {"&Encrypted", "ChatSSL", QColor(64, 0, 96), 'E'});
    add(menu_, {"&Voice Chat", "Voice", QColor(0, 128, 0), 'V'});
    add(menu_, {"&Invite to...", "Invite", QColor(96, 64, 0), 'I'});
    add(menu_, {"S&end Contacts...", "SendContacts", QColor(0, 96, 0), 'S'});
    menu_->addSeparator();
    add(menu_, {"&User Details", "Details", QColor(0, 64, 192), 'U'});
    opMenu_ = menu_->addMenu(QStringLiteral("IRCop &Controls"));
    images2_.Add(BadgePixmap(QColor(192, 0, 0), u'*'), opMenu_->title(), opMenu_->title());
    add(opMenu_, {"&Kill...", "Kill", QColor(192, 0, 0), 'K'});
    add(opMenu_, {"&Ban / Unban...", "KLine", QColor(128, 0, 0), 'B'});
    opMenu_->addSeparator();
    add(opMenu_, {"&Gag", "Gag", QColor(96, 96, 96), 'G'});
    add(opMenu_, {"&Ungag", "Ungag", QColor(96, 96, 0), 'U'});
    opMenu_->addSeparator();
    add(opMenu_, {"Change &Nickname...", "FNick", QColor(48, 48, 48), 'N'});
    add(opMenu_, {"Force &Join...", "FJoin", QColor(160, 0, 64), 'J'});
    menu_->addSeparator();
    add(menu_, {"&Add Contact", "Add", QColor(0, 160, 64), '+'});
    // Runs after the last Add, so that the pictures of the two submenus are covered as well.
    for (int i = 0; i < images2_.count(); ++i) images2_.setTag(i, images2_.image(i).Key);
}

QAction* IRCUserList::menuItem(const QString& word) const {
    return items_.value(word, nullptr);
}

int IRCUserList::UserCount() const {
    return model_->rowCount();
}

void IRCUserList::setFontSize(double points) {
    QFont f = view_->font();
    f.setPointSizeF(points);
    view_->setFont(f);
}
void IRCUserList::LargeFont() {
    setFontSize(11.5);
}
void IRCUserList::NormalFont() {
    setFontSize(9);
}
void IRCUserList::SmallFont() {
    setFontSize(8);
}

// channels_ holds one entry for each row and has to be emptied with the rows.
void IRCUserList::Clear() {
    model_->clear();
    channels_.clear();
}

// The fourth argument is not used. Nickname serves twice: raw as the row's key and decoded as the
// first cell.
void IRCUserList::AddUser(const QByteArray& Nickname, const QByteArray& UserID, const QByteArray& HostName,
                          const QByteArray&, const QByteArray& Stats, const QByteArray& RealName,
                          const QByteArray& Channel) {
    UserListModel::Row row;
    row.key = Nickname;
    row.icon = UserIconForFlags(Stats);
    row.cells[0] = DecodeIrcxName(Nickname);
    row.cells[1] = WidenBytes(UserID + '@' + HostName);
    row.cells[2] = StripFormatCodes(DecodeForTarget(RealName, QByteArrayView()));
    // A channel of "*" is shown as an empty cell. channels_ still stores the raw "*", and
    // SelectedChannel turns it into an empty result.
    row.cells[3] = Channel == "*" ? QString() : DecodeIrcxName(Channel);
    // A nickname listed already keeps its first row and channel.
    if (!model_->add(std::move(row))) return;
    channels_.insert(Nickname, Channel);
}

QByteArray IRCUserList::SelectedUser() const {
    const QModelIndex i = view_->currentIndex();
    // The current index can stay valid on a row that is no longer selected, so both are checked.
    if (!i.isValid() || !view_->selectionModel()->isRowSelected(i.row(), {})) return {};
    return model_->row(i.row()).key;
}

QByteArray IRCUserList::SelectedChannel() const {
    const QByteArray user = SelectedUser();
    if (user.isEmpty()) return {};
    const QByteArray channel = channels_.value(user);
    return channel == "*" ? QByteArray() : channel;
}

// Compares exact bytes with the key, so another case of the same nickname is not found and the
// selection stays as it was.
bool IRCUserList::SelectUser(const QByteArray& Nickname) {
    for (int i = 0; i < model_->rowCount(); ++i)
        if (model_->row(i).key == Nickname) {
            view_->setCurrentIndex(model_->index(i, 0));
            return true;
        }
    return false;
}

// Makes a getter and a setter for the enabled state of one menu action. The word must be one that
// buildMenu filed in items_, because the looked-up action is used without a null test.
#define ZZ_ENME(Name, Word)                                                                                            \
    bool IRCUserList::Name() const {                                                                                   \
        return items_.value(QStringLiteral(Word))->isEnabled();                                                       \
    }                                                                                                                  \
    void IRCUserList::set##Name(bool Value) {                                                                          \
        items_.value(QStringLiteral(Word))->setEnabled(Value);                                                        \
    }
ZZ_ENME(EnmeSendContacts, "SendContacts")
ZZ_ENME(EnmeAdd, "Add")
ZZ_ENME(EnmeMessage, "Message")
ZZ_ENME(EnmeInvite, "Invite")
ZZ_ENME(EnmeFile, "File")
ZZ_ENME(EnmeVoice, "Voice")
ZZ_ENME(EnmeFJoin, "FJoin")
ZZ_ENME(EnmeJoin, "Join")
#undef ZZ_ENME

bool IRCUserList::EnmeChat() const {
    // Asking one entry is enough, since setEnmeChat gives both the same state.
    return items_.value(QStringLiteral("Chat"))->isEnabled();
}
void IRCUserList::setEnmeChat(bool Value) {
    items_.value(QStringLiteral("Chat"))->setEnabled(Value);
    items_.value(QStringLiteral("ChatSSL"))->setEnabled(Value);
    chatMenu_->setEnabled(Value);
    chatMenu_->menuAction()->setEnabled(Value);
}
bool IRCUserList::VisaIRCOp() const {
    return opMenu_->menuAction()->isVisible();
}
// Hiding the submenu's own action takes the whole operator menu out of sight, whatever the state
// of its entries.
void IRCUserList::setVisaIRCOp(bool Value) {
    opMenu_->menuAction()->setVisible(Value);
}

// The menu pictures are installed just for the time the menu is open: exec returns once it has
// closed, and only then are they taken off again.
void IRCUserList::ShowPopupMenu() {
    SetCoolMenu(new CoolMenu);
    if (CoolMenu* cm = GetCoolMenu()) cm->Install(this, &images2_, true, true);
    if (PopupForTesting())
        PopupForTesting()(menu_);
    else
        menu_->exec(QCursor::pos());
    // Fetched again and tested, because other code can run while the menu is open.
    if (CoolMenu* cm = GetCoolMenu()) cm->Install(nullptr, nullptr, true, false);
    SetCoolMenu(nullptr);
}

// Another column takes over the current order, and the same column reverses it. From column 1
// ascending, a click on 1 gives descending, and a click on 3 then sorts column 3 descending.
void IRCUserList::ColumnClick(int column) {
    const int c = column - 1;
    Qt::SortOrder order = model_->sortOrder();
    if (c == model_->sortColumn()) order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    model_->sortBy(c, order);
    // Read back from the model, which limits the column to the four that exist.
    view_->header()->setSortIndicator(model_->sortColumn(), model_->sortOrder());
}

// The fourth column takes what the first three and a margin of 330 twips leave. With the starting
// widths at 96 dpi, 500 pixels leave it 500 - (339 + 22) = 139. At 300 pixels nothing is left: it
// shrinks to 0 and the third column is cut to 300 - (226 + 22) = 52.
void IRCUserList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_->setGeometry(0, 0, width(), height());
    const int w = view_->width();
    const int three = view_->columnWidth(0) + view_->columnWidth(1) + view_->columnWidth(2);
    const int rest = w - (three + px(330));
    if (rest >= 0) {
        view_->setColumnWidth(3, rest);
    } else {
        view_->setColumnWidth(3, 0);
        view_->setColumnWidth(2, std::max(0, w - (view_->columnWidth(0) + view_->columnWidth(1) + px(330))));
    }
}

// Reports input and lets it pass, so the view still does its own selecting, clicking and key
// handling afterwards.
bool IRCUserList::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (watched == view_->viewport()) {
            auto* m = static_cast<QMouseEvent*>(event);
            zz::RaiseListMouseUp(this, m);
        }
        break;
    case QEvent::MouseButtonPress:
        // The right button selects the row under it too, so its menu is about that row.
        if (watched == view_->viewport()) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::RightButton) {
                const QModelIndex i = view_->indexAt(m->position().toPoint());
                // A right press on the empty area below the rows leaves the current selection
                // alone.
                if (i.isValid()) view_->setCurrentIndex(i);
            }
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched == view_) zz::RaiseListKey(this, static_cast<QKeyEvent*>(event));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
