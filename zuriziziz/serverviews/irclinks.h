#pragma once
// The network links tree: each server of the network under the server that links it. The links of
// one reply are collected in a fixed table and the tree is built once the reply is complete, in
// repeated passes, since a server may be listed before its uplink.

#include "zuriziziz/core/services/guarded.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;

class IRCLinks : public QWidget, public zz::services::FontSizable {
    Q_OBJECT
public:
    static constexpr int TableSize = 100;
    // Attempts after which a list that cannot form a tree is given up.
    static constexpr int AttemptLimit = 1000;

    struct LinkSlot {
        QByteArray ServerName; // empty marks a free entry
        QByteArray ConnectedBy;
        QByteArray Description;
        int32_t Hop = 0;
    };

    explicit IRCLinks(QWidget* parent = nullptr);

    void LargeFont() override { setPointSize(11.5); }
    void NormalFont() override { setPointSize(9); }
    void SmallFont() override { setPointSize(8); }
    // The server whose links follow.
    void Start(const QByteArray& Server) { server_ = Server; }
    // Removes every node and frees every table entry.
    void Clear();
    // Stores a link in the lowest free entry; with the table full the link is dropped.
    void AddLink(const QByteArray& ServerName, const QByteArray& ConnectedBy, const QByteArray& Description,
                 int32_t Hop);
    // Builds the tree from the table.
    void EndList();
    // Text of the selected node; empty when none is selected.
    QString SelectedLink() const;

    const LinkSlot& Slot(int position) const { return table_[size_t(position - 1)]; }
    int NodeCount() const { return int(nodes_.size()); }
    // Attempts the last build made.
    int LastAttempts() const { return attempts_; }
    QTreeWidget* tvLinks = nullptr;

signals:
    void Click();
    void DblClick();
    void MouseUp(int& Button, int& Shift, float& x, float& y);
    void NodeClick(QString& LinkName);
    void KeyPress(int& KeyAscii);
    void CanNotDoLinks();
    void KeyDown(int& KeyCode, int& Shift);
    void KeyUp(int& KeyCode, int& Shift);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPointSize(double points);
    // Places one entry's node; false when it cannot be placed yet (or at all).
    bool InsertLinkNode(const LinkSlot& link);
    std::array<LinkSlot, TableSize> table_;
    QHash<QString, QTreeWidgetItem*> nodes_; // upper-cased server name -> node
    QByteArray server_;
    int attempts_ = 0;
};
