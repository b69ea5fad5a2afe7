/*
 * Collects the links of a reply in a table and turns them into a tree of servers. The order of
 * calls is Clear, AddLink for each link, then EndList, which goes over the table again and again
 * until each entry has a node or the attempts run out. nodes_ maps a server's key to its tree
 * item; it finds uplinks, rejects duplicates and tells EndList when it is done. Input on the tree
 * is reported to the host by signals and still reaches the tree.
 */
#include "zuriziziz/serverviews/irclinks.h"

#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QString shown(const QByteArray& name) {
    return zz::DecodeForTarget(name, QByteArrayView());
}
// Keys are made from the decoded, upper-cased name, so an uplink written in another case still
// finds its node.
QString keyOf(const QByteArray& name) {
    return shown(name).toUpper();
}
} // namespace

IRCLinks::IRCLinks(QWidget* parent) : QWidget(parent), tvLinks(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("IRCLinks"));
    tvLinks->setObjectName(QStringLiteral("tvLinks"));
    tvLinks->setColumnCount(1);
    tvLinks->setHeaderHidden(true);
    tvLinks->setSelectionMode(QAbstractItemView::SingleSelection);
    tvLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvLinks->setIconSize(QSize(16, 16));
    // The tree shows its lines; a double click must not fold a branch away.
    tvLinks->setExpandsOnDoubleClick(false);
    if (!zz::State().UiFontName.isEmpty()) {
        QFont f = tvLinks->font();
        f.setFamily(zz::State().UiFontName);
        tvLinks->setFont(f);
    }
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(tvLinks);
    tvLinks->installEventFilter(this);
    tvLinks->viewport()->installEventFilter(this);
    // The tree emits itemClicked while handling the release, after the filter has let it through,
    // so NodeClick follows Click and MouseUp.
    connect(tvLinks, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        QString name = item ? item->text(0) : QString();
        emit NodeClick(name);
    });
}

// The tree deletes its items, so nodes_ must be emptied along with it or it would hold dangling
// pointers. Emptying ServerName is enough to free an entry; its other fields stay until AddLink
// overwrites them.
void IRCLinks::Clear() {
    tvLinks->clear();
    nodes_.clear();
    server_.clear();
    for (LinkSlot& s : table_)
        s.ServerName.clear();
}

// Entries fill from the front without gaps, which EndList relies on when it takes the first free
// entry as the end. A link with an empty server name leaves its entry free, and the next link
// overwrites it.
void IRCLinks::AddLink(const QByteArray& ServerName, const QByteArray& ConnectedBy, const QByteArray& Description,
                       int32_t Hop) {
    for (LinkSlot& s : table_) {
        if (!s.ServerName.isEmpty()) continue;
        s = {ServerName, ConnectedBy, Description, Hop};
        return;
    }
    // The table is full: the link is dropped.
}

// False covers an empty name, a server already placed and an uplink that has no node yet. EndList
// does not tell these apart and simply tries again on its next pass.
bool IRCLinks::InsertLinkNode(const LinkSlot& link) {
    const QString key = keyOf(link.ServerName);
    if (key.isEmpty() || nodes_.contains(key)) return false;
    QTreeWidgetItem* node = nullptr;
    // A server that names itself as its uplink becomes a top-level node.
    if (link.ConnectedBy.compare(link.ServerName, Qt::CaseInsensitive) == 0) {
        node = new QTreeWidgetItem(tvLinks);
    } else {
        QTreeWidgetItem* uplink = nodes_.value(keyOf(link.ConnectedBy), nullptr);
        if (!uplink) return false;
        node = new QTreeWidgetItem(uplink);
    }
    node->setText(0, shown(link.ServerName));
    node->setData(0, Qt::UserRole, key);
    node->setIcon(0, zz::NamedPicture(QStringLiteral("server")));
    node->setExpanded(true);
    if (QTreeWidgetItem* up = node->parent()) up->setExpanded(true);
    nodes_.insert(key, node);
    return true;
}

void IRCLinks::EndList() {
    // n is the number of used entries, and it stays at TableSize when no entry is free.
    int n = TableSize;
    for (int i = 0; i < TableSize; ++i)
        if (table_[size_t(i)].ServerName.isEmpty()) {
            n = i;
            break;
        }
    attempts_ = 0;
    // Each pass places at least one more level of a list given leaves first; the attempts bound a
    // list that can never be complete.
    while (int(nodes_.size()) != n) {
        for (int i = 0; i < n; ++i) {
            InsertLinkNode(table_[size_t(i)]);
            ++attempts_;
        }
        // Tested after a whole pass, so a full table of 100 gets eleven passes, the last one
        // bringing the count to 1100. The nodes placed so far stay in the tree.
        if (attempts_ > AttemptLimit) {
            emit CanNotDoLinks();
            return;
        }
    }
}

QString IRCLinks::SelectedLink() const {
    const QList<QTreeWidgetItem*> sel = tvLinks->selectedItems();
    return sel.isEmpty() ? QString() : sel.first()->text(0);
}

void IRCLinks::setPointSize(double points) {
    QFont f = tvLinks->font();
    f.setPointSizeF(points);
    tvLinks->setFont(f);
}

// Nothing is swallowed here: the host's slots run first and the tree then handles the event as
// usual. Changes that slots make to the arguments go no further than these local copies.
bool IRCLinks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tvLinks) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* ke = static_cast<QKeyEvent*>(event);
            int code = frmMain::VirtualKeyCode(ke);
            int shift = frmMain::ShiftState(ke->modifiers());
            if (event->type() == QEvent::KeyPress) {
                emit KeyDown(code, shift);
                const QString text = ke->text();
                if (text.size() == 1 && text.at(0).unicode() >= 8 && text.at(0).unicode() < 256) {
                    int ascii = text.at(0).unicode();
                    emit KeyPress(ascii);
                }
            } else if (!ke->isAutoRepeat()) {
                // Releases sent while a key repeats are left out, so a held key ends with one
                // KeyUp.
                emit KeyUp(code, shift);
            }
        }
    } else if (watched == tvLinks->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) emit DblClick();
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            const int button = me->button() == Qt::LeftButton     ? 1
                               : me->button() == Qt::RightButton  ? 2
                               : me->button() == Qt::MiddleButton ? 4
                                                                  : 0;
            if (button == 1) emit Click();
            int b = button, s = frmMain::ShiftState(me->modifiers());
            const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
            float x = float(me->position().x() * 1440.0 / dpi), y = float(me->position().y() * 1440.0 / dpi);
            emit MouseUp(b, s, x, y);
        }
    }
    return QWidget::eventFilter(watched, event);
}
