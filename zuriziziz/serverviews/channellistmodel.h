#pragma once
// The channel list's store and rows, without any widget: every channel of the last lists as a
// record, the filters, and the rows that pass them, kept sorted. A repeated list is marked and
// swept so that only the rows that differ change, once, at its end; while the first list after a
// reset arrives, new rows reach the view in one batch per pass of the event loop.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace zz {

// One channel seen in a list.
struct ChannelRecord {
    QByteArray Name;  // wire form; empty marks a free record
    QByteArray Modes; // as sent, empty for plain LIST replies
    QByteArray Topic; // formatting removed, still the server's bytes
    int32_t Members = 0;
    int32_t Limit = 0; // 0 for none
    bool Deleted = false;
};

// The kind picture 1 to 12 of a channel: 1 plain, 2 private, 3 password, 4 moderated, 5 auditorium,
// 6 invitation only; 6 more when it is exactly full.
int ChannelKind(const QByteArray& Modes, int32_t Members, int32_t Limit);
// "Local Invitation Only Extended Registered Channel (FULL) - topic" and the like.
QString BuildChannelTooltip(const QByteArray& Name, bool Registered, int Kind, const QString& DisplayTopic);
// The classic "Like" pattern test: "*" any run, "?" any one character, "#" one digit, "[abc]",
// "[!abc]" and "[a-z]" one character of (or not of) the list. Compares exactly.
bool LikeMatch(QByteArrayView text, QByteArrayView pattern);

class ChannelListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColChannel, ColUsers, ColTopic, ColCount, ColumnCount };
    // The row's key (wire-form name) and kind number.
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit ChannelListModel(QObject* parent = nullptr);
    ~ChannelListModel() override;

    // --- the list ---
    // Forgets every channel and row.
    void Reset();
    // Start of a list: frees the records missed by the list before, marks the rest.
    void Clear();
    // One channel of a list.
    void AddChannel(const QByteArray& Name, int32_t Members, const QByteArray& Topic, const QByteArray& Modes,
                    int32_t Limit);
    // End of a list (or a filter change): brings the rows in line with the store and sorts.
    void EndList();
    bool FinnishedList() const { return finished_; }
    bool FilledOnce() const { return filledOnce_; }
    // Rows shown, counting those still waiting for the next batch.
    int ChannelCount() const { return int(rows_.size() + pending_.size()); }

    // --- filters (applied by the next EndList) ---
    QByteArray FilterName = "*";
    QByteArray FilterTopic = "*";
    QByteArray FilterModes = "*";
    int32_t MemberCountMin = 0;
    int32_t MemberCountMax = 99999;
    int32_t FilterRegChannels = 0; // 0 all, 1 registered only, 2 unregistered only
    bool FilterOn = false;
    bool ChannelPassesFilter(const ChannelRecord& r) const;

    // --- sorting (texts, case-insensitive; the hidden column holds the zero-padded count) ---
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    void setSortKey(int column, Qt::SortOrder order);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // --- store access (tests, the benchmark) ---
    int RecordCount() const { return int(records_.size()); }
    const ChannelRecord& Record(int position) const { return records_[size_t(position - 1)]; }
    // Position of the record of a name (case-insensitive), 0 for none.
    int FindChannelRecord(const QByteArray& Name) const;
    // Row of a key, -1 for none or while it waits for its batch.
    int RowOf(const QByteArray& Key) const;
    // A row of the key stands or waits for its batch.
    bool ChannelRowExists(const QByteArray& Key) const;
    QByteArray KeyAt(int row) const;
    // Hands waiting rows to the view now (also done once per pass of the event loop).
    void flush();

    // --- QAbstractItemModel ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QByteArray key;
        QString text;
        int kind = 1;
        QString tip;
        QString users;
        QString topic;
        QString count;
        int pos = -1; // -1 while waiting for its batch
    };
    static QByteArray fold(const QByteArray& name) { return name.toUpper(); }
    std::unique_ptr<Row> makeRow(const ChannelRecord& r) const;
    void addRow(std::unique_ptr<Row> row);
    void scheduleFlush();
    // Returns where the rows it added begin (the rows above stay sorted).
    size_t refilter();
    void removeRows(std::vector<Row*> gone);
    void renumber(size_t from = 0);
    bool less(const Row* a, const Row* b) const;
    // Sorts the rows; only a changed order reaches the view (as one layout change).
    void sortRows(size_t sortedPrefix = 0);
    void releaseDeletedRecords();
    static constexpr size_t kReleaseAfter = 4096;

    std::vector<ChannelRecord> records_;
    QHash<QByteArray, int> nameIndex_; // folded name -> position
    std::set<int> free_;               // free positions
    // Names whose record was freed while their row may still stand.
    QSet<QByteArray> orphans_;

    // Owned here, deleted when they leave.
    std::vector<Row*> rows_;
    std::vector<Row*> pending_;
    QHash<QByteArray, Row*> rowIndex_; // folded key -> row (shown or waiting)
    bool flushQueued_ = false;

    bool finished_ = true;
    bool filledOnce_ = false;
    int sortColumn_ = ColCount;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
};

} // namespace zz
