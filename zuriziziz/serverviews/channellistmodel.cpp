/*
 * Keeps the channels in two layers: records with the received values, and rows with ready-made
 * text for the view. A list runs as Clear, many AddChannel calls, then EndList. The first list
 * after Reset adds rows while it arrives, batched through pending_ and flush; later lists change
 * records only, and EndList lets refilter bring the rows into line. nameIndex_ holds record
 * positions counted from 1, with 0 for none, while rowIndex_ finds rows by folded name. Rows are
 * owned raw pointers, and their pos must be renumbered whenever rows_ changes.
 */
#include "zuriziziz/serverviews/channellistmodel.h"

#include "platform/memorytrim.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"

#include <QIcon>
#include <QTimer>

#include <algorithm>

namespace zz {

namespace {

// Above this many changed cells one change notice covers the whole list.
constexpr int kCellNoticeLimit = 256;
// Above this many separate runs of removed rows the view is told to start over.
constexpr int kRemovalRunLimit = 64;

// 42 gives "00042" and -42 gives "-00042". The value is widened before negation because the
// smallest 32-bit number has no positive counterpart in 32 bits.
QString countText(int32_t members) {
    // "00000": at least five digits, so that a text sort orders by count.
    if (members < 0) return u'-' + QString::number(-int64_t(members)).rightJustified(5, u'0');
    return QString::number(members).rightJustified(5, u'0');
}

// Pictures are loaded on first use and kept. Kinds run from 1 to 12, so slot 0 stays unused, and a
// kind out of range shows the picture of kind 1.
const QIcon& kindIcon(int kind) {
    static QIcon icons[13];
    if (kind < 1 || kind > 12) kind = 1;
    if (icons[kind].isNull()) icons[kind] = NamedPicture(ChannelKindName(kind));
    return icons[kind];
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// The order of the tests is the order of precedence, since a channel can have several modes but
// gets one kind. A limit equal to the member count adds 6, and a limit of 0 means none. Modes "km"
// with 10 members and a limit of 10 give 3 for 'k', then 9.
int ChannelKind(const QByteArray& Modes, int32_t Members, int32_t Limit) {
    int kind = 1;
    if (Modes.contains('x'))
        kind = 5;
    else if (Modes.contains('k'))
        kind = 3;
    else if (Modes.contains('i'))
        kind = 6;
    else if (Modes.contains('s') || Modes.contains('p') || Modes.contains('h'))
        kind = 2;
    else if (Modes.contains('m'))
        kind = 4;
    if (Limit != 0 && Limit == Members) kind += 6;
    return kind;
}

// The words are added in a fixed order, each with its own trailing space. A registered "%+lobby"
// of kind 9 with the topic "Hi" gives "Modeless Password Protected Extended Registered Channel
// (FULL) - Hi": the '%' is taken off first so that the '+' behind it can be seen, and 9 - 6
// selects the text of kind 3.
QString BuildChannelTooltip(const QByteArray& Name, bool Registered, int Kind, const QString& DisplayTopic) {
    QByteArrayView name(Name);
    bool extended = false;
    if (name.startsWith('%')) {
        name = name.sliced(1);
        extended = true;
    }
    QString tip;
    if (name.startsWith('+'))
        tip = QStringLiteral("Modeless ");
    else if (name.startsWith('&'))
        tip = QStringLiteral("Local ");
    switch (Kind > 6 ? Kind - 6 : Kind) {
    case 2:
        tip += QStringLiteral("Private ");
        break;
    case 3:
        tip += QStringLiteral("Password Protected ");
        break;
    case 4:
        tip += QStringLiteral("Moderated ");
        break;
    case 5:
        tip += QStringLiteral("Auditorium ");
        break;
    case 6:
        tip += QStringLiteral("Invitation Only ");
        break;
    default:
        break;
    }
    if (extended) tip += QStringLiteral("Extended ");
    if (Registered) tip += QStringLiteral("Registered ");
    tip += QStringLiteral("Channel");
    if (Kind >= 7) tip += QStringLiteral(" (FULL)");
    if (!DisplayTopic.isEmpty()) tip += QStringLiteral(" - ") + DisplayTopic;
    return tip;
}

// Matches the whole text against a pattern with "*", "?", "#" for a digit and bracketed sets. Case
// counts here, so callers fold both sides first. When a character fails, the last "*" takes one
// more character and matching resumes behind it. For "ABAC" and "*AC", 'A' matches but 'B' is not
// 'C', so the star grows to "A", then to "AB", and the remaining "AC" fits.
bool LikeMatch(QByteArrayView text, QByteArrayView pattern) {
    // Iterative, with one remembered "*" to fall back to: linear in practice, never exponential.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    auto one = [&](qsizetype& pi, char c) -> bool {
        // Matches c against the single-character item at pi; moves pi past it.
        const char pc = pattern[pi];
        if (pc == '?') {
            ++pi;
            return true;
        }
        if (pc == '#') {
            ++pi;
            return isDigit(c);
        }
        // A set runs to the first ']' and may start with '!' to negate it: "[!A-C]" takes 'D' but
        // not 'B'. The set "[]" matches no character.
        if (pc == '[') {
            const qsizetype close = pattern.indexOf(']', pi + 1);
            if (close < 0) { // an unclosed bracket stands for itself
                ++pi;
                return c == '[';
            }
            qsizetype i = pi + 1;
            bool negate = false;
            if (i < close && pattern[i] == '!') {
                negate = true;
                ++i;
            }
            bool found = false;
            for (; i < close; ++i) {
                // A dash makes a range only with a character on both sides inside the brackets, so
                // "[A-]" matches 'A' or '-'. Bounds are compared as unsigned bytes, which keeps
                // bytes above 127 in order.
                if (i + 2 < close && pattern[i + 1] == '-') {
                    if (uchar(c) >= uchar(pattern[i]) && uchar(c) <= uchar(pattern[i + 2])) found = true;
                    i += 2;
                } else if (pattern[i] == c) {
                    found = true;
                }
            }
            pi = close + 1;
            return found != negate;
        }
        ++pi;
        return pc == c;
    };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starT = t;
            continue;
        }
        qsizetype next = p;
        if (p < pattern.size() && one(next, text[t])) {
            p = next;
            ++t;
            continue;
        }
        // Without an earlier "*" there is nothing to fall back to, so the first mismatch is final.
        if (starP < 0) return false;
        p = starP;
        t = ++starT;
    }
    // The text is used up, and what is left of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A fresh store holds nothing; Reset leaves one free record.
ChannelListModel::ChannelListModel(QObject* parent) : QAbstractTableModel(parent) {}

ChannelListModel::~ChannelListModel() {
    // A row is in rows_ or in pending_, never in both, because flush moves the pointers over.
    // Nothing is deleted twice.
    qDeleteAll(rows_);
    qDeleteAll(pending_);
}

// --- filters ---

bool ChannelListModel::ChannelPassesFilter(const ChannelRecord& r) const {
    if (!FilterOn) return true;
    // The plain comparison comes first because a channel name can contain pattern characters. The
    // pattern "#LOBBY" would otherwise ask for a digit in front and miss the channel of exactly
    // that name. An empty pattern passes only an empty value, while "*" passes everything.
    auto test = [](const QByteArray& value, const QByteArray& pattern) {
        const QByteArray v = value.toUpper(), pat = pattern.toUpper();
        return v == pat || LikeMatch(v, pat);
    };
    if (!test(r.Name, FilterName)) return false;
    if (!test(r.Topic, FilterTopic)) return false;
    if (r.Members > MemberCountMax || r.Members < MemberCountMin) return false;
    if (!test(r.Modes, FilterModes)) return false;
    // FilterRegChannels is 0 for all channels, 1 for registered ones and 2 for the others; mode
    // 'r' marks a registered channel.
    if (r.Modes.contains('r')) return FilterRegChannels == 0 || FilterRegChannels == 1;
    return FilterRegChannels == 0 || FilterRegChannels == 2;
}

// --- records ---

int ChannelListModel::FindChannelRecord(const QByteArray& Name) const {
    // The name is compared again after the lookup, so an index entry that does not fit its record
    // counts as not found.
    const int pos = nameIndex_.value(fold(Name), 0);
    if (pos < 1 || pos > int(records_.size())) return 0;
    return records_[size_t(pos - 1)].Name.compare(Name, Qt::CaseInsensitive) == 0 ? pos : 0;
}

// Starts over, with rows, records and indexes emptied together between the two reset notices.
// Clearing filledOnce_ makes the next list show its rows while it arrives. A flush still queued
// from before does no harm, since it takes whatever pending_ holds by then.
void ChannelListModel::Reset() {
    beginResetModel();
    qDeleteAll(rows_);
    qDeleteAll(pending_);
    rows_.clear();
    pending_.clear();
    rowIndex_.clear();
    records_.assign(1, ChannelRecord());
    free_ = {1};
    nameIndex_.clear();
    orphans_.clear();
    filledOnce_ = false;
    endResetModel();
}

// Works in two stages. A record still marked from the previous Clear was not seen in the list
// between, so its slot is emptied and freed; the others are only marked now. A channel that
// vanishes in the second list is marked before it, loses its row at its end, and gives up its slot
// before the third. Rows are not touched here, so the view stays filled meanwhile.
void ChannelListModel::Clear() {
    for (size_t i = 0; i < records_.size(); ++i) {
        ChannelRecord& r = records_[i];
        if (!r.Name.isEmpty() && r.Deleted) {
            const QByteArray key = fold(r.Name);
            nameIndex_.remove(key);
            // A list that never ended may have left the row standing: it goes at the next end.
            if (rowIndex_.contains(key)) orphans_.insert(key);
            r = ChannelRecord();
            free_.insert(int(i + 1));
        }
        r.Deleted = true;
    }
}

void ChannelListModel::AddChannel(const QByteArray& Name, int32_t Members, const QByteArray& Topic,
                                  const QByteArray& Modes, int32_t Limit) {
    finished_ = false;
    if (Name.isEmpty()) return;
    ChannelRecord rec;
    rec.Name = Name;
    rec.Members = Members;
    // Format codes are removed before storing, so the topic filter tests plain text.
    rec.Topic = StripFormatCodes(Topic);
    rec.Modes = Modes;
    rec.Limit = Limit;
    const QByteArray key = fold(Name);
    int pos = 0;
    if (!filledOnce_) {
        // The first list after a reset: rows appear while it arrives. A name seen twice adds nothing.
        if (rowIndex_.contains(key) || nameIndex_.contains(key)) return;
        if (ChannelPassesFilter(rec)) addRow(makeRow(rec));
        // The record is stored even when the filter rejects it, so a later refilter can still show
        // the channel.
        records_.push_back(rec);
        pos = int(records_.size());
        nameIndex_.insert(key, pos);
        return;
    }
    // In later lists a repeated name overwrites its record, so the last entry counts, unlike in
    // the first list. Replacing the whole record also lifts the mark that Clear set.
    pos = FindChannelRecord(Name);
    if (pos == 0) {
        if (!free_.empty()) {
            pos = *free_.begin();
            free_.erase(free_.begin());
        } else {
            records_.emplace_back();
            pos = int(records_.size());
        }
        nameIndex_.insert(key, pos);
        // The name is back, so a row left standing from before belongs to this record again and
        // must not be removed as an orphan.
        orphans_.remove(key);
    }
    records_[size_t(pos - 1)] = rec;
}

// --- rows ---

std::unique_ptr<ChannelListModel::Row> ChannelListModel::makeRow(const ChannelRecord& r) const {
    // The tooltip needs the kind and the topic, so it is built after both. pos is not set here; it
    // becomes valid when the row enters rows_ and is renumbered.
    auto row = std::make_unique<Row>();
    row->key = r.Name;
    row->text = DecodeIrcxName(r.Name);
    row->kind = ChannelKind(r.Modes, r.Members, r.Limit);
    row->topic = StripFormatCodes(DecodeForTarget(r.Topic, QByteArrayView(r.Name)));
    row->tip = BuildChannelTooltip(r.Name, r.Modes.contains('r'), row->kind, row->topic);
    row->users = QString::number(r.Members);
    row->count = countText(r.Members);
    return row;
}

// The row enters the index at once, although the view sees it only after flush. That lets
// AddChannel recognise a repeated name among rows still waiting.
void ChannelListModel::addRow(std::unique_ptr<Row> row) {
    Row* raw = row.release();
    rowIndex_.insert(fold(raw->key), raw);
    pending_.push_back(raw);
    scheduleFlush();
}

void ChannelListModel::scheduleFlush() {
    // One zero timer serves all rows added before the event loop runs again, which spares the view
    // a notice per channel. The timer is tied to this object and does not fire after its
    // destruction.
    if (flushQueued_) return;
    flushQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        flushQueued_ = false;
        flush();
    });
}

void ChannelListModel::flush() {
    if (pending_.empty()) return;
    const size_t first = rows_.size();
    // The bounds are inclusive: 3 rows added to 10 are announced as 10 to 12. Sorting waits until
    // endInsertRows because a layout change must not fall inside an insertion.
    beginInsertRows(QModelIndex(), int(first), int(first + pending_.size() - 1));
    rows_.insert(rows_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    renumber(first);
    endInsertRows();
    sortRows(first);
}

void ChannelListModel::renumber(size_t from) {
    for (size_t i = from; i < rows_.size(); ++i)
        rows_[i]->pos = int(i);
}

int ChannelListModel::RowOf(const QByteArray& Key) const {
    const Row* row = rowIndex_.value(fold(Key), nullptr);
    return row ? row->pos : -1;
}

bool ChannelListModel::ChannelRowExists(const QByteArray& Key) const {
    return rowIndex_.contains(fold(Key));
}

QByteArray ChannelListModel::KeyAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)]->key : QByteArray();
}

// The order matters. Waiting rows are flushed first so that refilter works on rows with valid
// positions, and deleted records are released last because refilter needs them to find the rows
// that must go. The first list skips refilter, its channels having been filtered on arrival.
void ChannelListModel::EndList() {
    finished_ = true;
    flush();
    size_t sortedPrefix = rows_.size();
    if (filledOnce_) sortedPrefix = refilter();
    filledOnce_ = true;
    sortRows(sortedPrefix);
    releaseDeletedRecords();
}

void ChannelListModel::releaseDeletedRecords() {
    size_t live = 0;
    for (const ChannelRecord& r : records_)
        if (!r.Name.isEmpty() && !r.Deleted) ++live;
    const size_t dead = records_.size() - live;
    // A short list after a long one: the records of the channels it no longer has would wait for the next
    // list's start, holding the long list's memory meanwhile. Nothing outside the store reads them.
    if (dead < kReleaseAfter || dead < 3 * live) return;
    std::vector<ChannelRecord> kept;
    kept.reserve(live);
    QHash<QByteArray, int> index;
    index.reserve(qsizetype(live));
    for (ChannelRecord& r : records_) {
        if (r.Name.isEmpty() || r.Deleted) continue;
        // The name is read from kept because r has been moved from. The size after the push is the
        // record's new position, counted from 1.
        kept.push_back(std::move(r));
        index.insert(fold(kept.back().Name), int(kept.size()));
    }
    records_ = std::move(kept);
    nameIndex_ = std::move(index);
    // The free positions referred to the old vector and would point at live records or past the
    // end of the new one.
    free_.clear();
    rows_.shrink_to_fit();
    rowIndex_.squeeze();
    platform::TrimFreedMemory();
}

// Compares records with rows and first only collects what to remove, change and add. The view is
// then told in that order of need: changed cells while positions still hold, then removals, then
// new rows at the end. The result is the number of surviving rows, which sortRows uses as the
// possibly sorted prefix.
size_t ChannelListModel::refilter() {
    struct Cell {
        Row* row;
        int column;
        int role;
    };
    std::vector<Row*> gone;
    std::vector<Cell> cells;
    std::vector<Row*> added;
    // Every record, however large the store.
    for (const ChannelRecord& r : records_) {
        Row* row = r.Name.isEmpty() ? nullptr : rowIndex_.value(fold(r.Name), nullptr);
        if (r.Name.isEmpty() || r.Deleted || !ChannelPassesFilter(r)) {
            if (row) gone.push_back(row);
            continue;
        }
        // A complete row is built even for a channel already shown; it serves as the comparison
        // and is dropped afterwards, while the old row object and its position stay.
        std::unique_ptr<Row> fresh = makeRow(r);
        if (!row) {
            Row* raw = fresh.release();
            rowIndex_.insert(fold(raw->key), raw);
            added.push_back(raw);
            continue;
        }
        // Only what differs changes, each cell on its own.
        row->tip = fresh->tip;
        if (row->kind != fresh->kind) {
            row->kind = fresh->kind;
            cells.push_back({row, ColChannel, Qt::DecorationRole});
        }
        if (row->text != fresh->text) {
            row->text = fresh->text;
            cells.push_back({row, ColChannel, Qt::DisplayRole});
        }
        if (row->users != fresh->users) {
            row->users = fresh->users;
            cells.push_back({row, ColUsers, Qt::DisplayRole});
        }
        if (row->topic != fresh->topic) {
            row->topic = fresh->topic;
            cells.push_back({row, ColTopic, Qt::DisplayRole});
        }
        if (row->count != fresh->count) {
            row->count = fresh->count;
            cells.push_back({row, ColCount, Qt::DisplayRole});
        }
    }
    // An orphan has no record left, so the loop above cannot find its row. A name that has
    // returned to the index is passed over.
    for (const QByteArray& key : std::as_const(orphans_))
        if (!nameIndex_.contains(key))
            if (Row* row = rowIndex_.value(key, nullptr)) gone.push_back(row);
    orphans_.clear();

    if (int(cells.size()) > kCellNoticeLimit) {
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1));
    } else {
        for (const Cell& c : cells) {
            const QModelIndex at = index(c.row->pos, c.column);
            emit dataChanged(at, at, {c.role});
        }
    }
    if (!gone.empty()) removeRows(std::move(gone));
    const size_t first = rows_.size();
    if (!added.empty()) {
        beginInsertRows(QModelIndex(), int(first), int(first + added.size() - 1));
        rows_.insert(rows_.end(), added.begin(), added.end());
        renumber(first);
        endInsertRows();
    }
    return first;
}

void ChannelListModel::removeRows(std::vector<Row*> gone) {
    // Sorted by falling position, so neighbours in the list are neighbours in the view. A row
    // listed twice is reduced to one entry, as it would otherwise be deleted twice.
    std::sort(gone.begin(), gone.end(), [](const Row* a, const Row* b) { return a->pos > b->pos; });
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    int runs = 0;
    for (size_t i = 0; i < gone.size(); ++i)
        if (i == 0 || gone[i]->pos != gone[i - 1]->pos - 1) ++runs;
    auto forget = [this](Row* row) {
        rowIndex_.remove(fold(row->key));
        delete row;
    };
    if (runs > kRemovalRunLimit) {
        // Many scattered rows: one rebuild is cheaper for the view than many small removals.
        beginResetModel();
        QSet<Row*> doomed(gone.begin(), gone.end());
        std::vector<Row*> kept;
        kept.reserve(rows_.size() - gone.size());
        for (Row* row : rows_)
            if (!doomed.contains(row)) kept.push_back(row);
        // The surviving rows are swapped in before the others are deleted, so rows_ never holds a
        // pointer to a deleted row.
        rows_.swap(kept);
        for (Row* row : gone)
            forget(row);
        renumber();
        endResetModel();
        return;
    }
    // Runs from the bottom up, so that positions above stay valid.
    size_t i = 0;
    // Positions 9, 8 and 5 form two runs: 8 to 9 goes first, then 5. The bounds are read before
    // forget deletes the rows that hold them.
    while (i < gone.size()) {
        size_t j = i;
        while (j + 1 < gone.size() && gone[j + 1]->pos == gone[j]->pos - 1)
            ++j;
        const int top = gone[j]->pos, bottom = gone[i]->pos;
        beginRemoveRows(QModelIndex(), top, bottom);
        rows_.erase(rows_.begin() + top, rows_.begin() + bottom + 1);
        for (size_t k = i; k <= j; ++k)
            forget(gone[k]);
        renumber(size_t(top));
        endRemoveRows();
        i = j + 1;
    }
}

// --- sorting ---

bool ChannelListModel::less(const Row* a, const Row* b) const {
    const QString* x = nullptr;
    const QString* y = nullptr;
    // Columns are compared as text. Users holds plain numbers, so "10" comes before "9", while the
    // padded count puts "00009" before "00010".
    switch (sortColumn_) {
    case ColChannel:
        x = &a->text, y = &b->text;
        break;
    case ColUsers:
        x = &a->users, y = &b->users;
        break;
    case ColTopic:
        x = &a->topic, y = &b->topic;
        break;
    default:
        x = &a->count, y = &b->count;
        break;
    }
    const int c = x->compare(*y, Qt::CaseInsensitive);
    // Descending order uses c > 0 rather than the negated ascending test. Equal rows must compare
    // as false both ways, or the sort algorithms lose their required ordering.
    return sortOrder_ == Qt::AscendingOrder ? c < 0 : c > 0;
}

void ChannelListModel::sortRows(size_t sortedPrefix) {
    if (rows_.size() < 2) return;
    auto cmp = [this](const Row* a, const Row* b) { return less(a, b); };
    // A list already in order causes no layout notice at all.
    if (std::is_sorted(rows_.begin(), rows_.end(), cmp)) return;
    std::vector<Row*> order = rows_;
    if (sortedPrefix > 0 && sortedPrefix < order.size() &&
        std::is_sorted(order.begin(), order.begin() + qsizetype(sortedPrefix), cmp)) {
        // Rows added to a sorted list: sort the new ones and merge them in.
        std::stable_sort(order.begin() + qsizetype(sortedPrefix), order.end(), cmp);
        std::inplace_merge(order.begin(), order.begin() + qsizetype(sortedPrefix), order.end(), cmp);
    } else {
        std::stable_sort(order.begin(), order.end(), cmp);
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the announcement, because views may create persistent indexes in response to it.
    // The row behind each index is remembered before the swap, and its new pos gives the new
    // index, so selection and current item follow their channels.
    const QModelIndexList before = persistentIndexList();
    std::vector<Row*> held;
    held.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        held.push_back(i.isValid() && i.row() < int(rows_.size()) ? rows_[size_t(i.row())] : nullptr);
    rows_.swap(order);
    renumber();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after.append(held[size_t(k)] ? index(held[size_t(k)]->pos, before[k].column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ChannelListModel::setSortKey(int column, Qt::SortOrder order) {
    // The key is kept, so rows that arrive later are sorted by the same column and direction.
    sortColumn_ = column;
    sortOrder_ = order;
    sortRows();
}

void ChannelListModel::sort(int column, Qt::SortOrder order) {
    setSortKey(column, order);
}

// --- QAbstractItemModel ---

int ChannelListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ChannelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row* row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColChannel:
            return row->text;
        case ColUsers:
            return row->users;
        case ColTopic:
            return row->topic;
        case ColCount:
            return row->count;
        default:
            return {};
        }
    case Qt::DecorationRole:
        return index.column() == ColChannel ? QVariant(kindIcon(row->kind)) : QVariant();
    case Qt::ToolTipRole:
        return row->tip;
    case KeyRole:
        return row->key;
    case KindRole:
        return row->kind;
    default:
        return {};
    }
}

// The count column gets an empty title, and row headers get no value.
QVariant ChannelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case ColChannel:
        return QStringLiteral("Channel");
    case ColUsers:
        return QStringLiteral("Users");
    case ColTopic:
        return QStringLiteral("Topic");
    default:
        return QString();
    }
}

} // namespace zz
