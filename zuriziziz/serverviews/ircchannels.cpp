/*
 * Shows a sortable channel list over a model that it feeds and asks but does not itself keep rows
 * for. A listing runs Clear, then AddChannel for the entries, then EndList, which settles the rows
 * and makes sure one is selected where it can. The selection model belongs to the control and not
 * to the view, so that selecting, sorting and font changes work before lstChannels has built the
 * view; the remembered settings are applied when it does. Keys and mouse events reach the host
 * through an event filter on the view and its viewport.
 */
#include "zuriziziz/serverviews/ircchannels.h"

#include "platform/plaintip.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

using zz::ChannelListModel;

namespace {
// Twips of the fixed columns and of the room the scroll bar and border take.
constexpr int UsersWidth = 800;
// With UsersWidth this is taken off the list's width before Channel and Topic share the rest; at
// 96 dpi, 330 twips are 22 pixels.
constexpr int Spare = 330;
constexpr int WideControl = IRCChannels::WideControlTwips;

// The list view, able to hide its selection while it lacks the focus. Switching that repaints the
// selected row alone, so that a refresh repaints only the rows that changed.
class ChannelView : public QTreeView {
public:
    using QTreeView::QTreeView;
    // With the focus, drawRow ignores the flag, so nothing needs repainting then. Otherwise the
    // strip across the whole viewport at the row's height is updated, because visualRect covers
    // just the one cell of the index it is given.
    void setHideSelection(bool hide) {
        if (hide_ == hide) return;
        hide_ = hide;
        if (hasFocus() || !selectionModel()) return;
        for (const QModelIndex& row : selectionModel()->selectedRows()) {
            const QRect r = visualRect(row);
            viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
        }
    }

protected:
    // Changes how a selected row looks, not the selection itself: SelectedChannel still answers
    // while the highlight is hidden. Rows that are not selected, and a list with the focus, take
    // the normal path.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!hide_ || hasFocus() || !selectionModel()->isRowSelected(index.row(), index.parent())) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        // Drawn as if not selected: the highlight takes the plain colours for this row.
        QStyleOptionViewItem plain = option;
        // Both colour groups are replaced, since the style may draw the row with either one,
        // depending on whether the window is active.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            plain.palette.setColor(g, QPalette::Highlight, option.palette.color(g, QPalette::Base));
            plain.palette.setColor(g, QPalette::HighlightedText, option.palette.color(g, QPalette::Text));
        }
        QTreeView::drawRow(painter, plain, index);
    }

private:
    bool hide_ = false;
};
} // namespace

// No view is made here. The selection model is built on model_, which must therefore be
// initialised first, as the member order in the class guarantees.
IRCChannels::IRCChannels(QWidget* parent)
    : QWidget(parent), model_(new ChannelListModel(this)), selection_(new QItemSelectionModel(model_, this)),
      family_(zz::State().UiFontName), sortMarkColumn_(ChannelListModel::ColUsers) {
    setObjectName(QStringLiteral("IRCChannels"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // A rebuild of the rows keeps the user's selection where the channel is still listed.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { keptSelection_ = SelectedChannel(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // The member is emptied before selectChannel runs, so a remembered key is used for one
        // reset at most.
        if (!keptSelection_.isEmpty()) selectChannel(std::exchange(keptSelection_, QByteArray()));
    });
}

// Builds the view on the first call and returns the same one afterwards. view_ is set before the
// setup below, so that the members called from here, such as layoutColumns, find it.
QTreeView* IRCChannels::lstChannels() {
    if (view_) return view_;
    auto* view = new ChannelView(this);
    view_ = view;
    view->setObjectName(QStringLiteral("lstChannels"));
    view->setModel(model_);
    // setModel gives the view a selection model of its own, and setSelectionModel does not delete
    // the one it replaces. It is fetched beforehand and deleted once the shared one is in place.
    QItemSelectionModel* own = view->selectionModel();
    view->setSelectionModel(selection_);
    delete own;
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(16, 16));
    // The view must not sort by itself: a header click goes through ColumnClick, which picks the
    // sort key, and the arrow is merely set to match.
    view->setSortingEnabled(false);
    QHeaderView* header = view->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(sortMarkColumn_, sortMarkOrder_);
    // This column serves as the sort key behind the Users header and is not meant to be seen;
    // ColumnClick puts the mark on ColUsers instead.
    view->setColumnHidden(ChannelListModel::ColCount, true);
    // Sections count from 0 and ColumnClick from 1, so a click on section 0 arrives as header 1.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { ColumnClick(section + 1); });
    if (!family_.isEmpty()) {
        QFont f = view->font();
        f.setFamily(family_);
        view->setFont(f);
    }
    // Zero means that no size has been asked for yet, and the view then keeps its default size.
    if (pointSize_ > 0) {
        QFont f = view->font();
        f.setPointSizeF(pointSize_);
        view->setFont(f);
    }
    layout()->addWidget(view);
    // A child added to a widget that is already on screen is not shown at once by itself.
    if (isVisible()) view->show();
    // Focusing the control focuses its list.
    setFocusProxy(view);
    // Keys arrive at the view and mouse and tool tip events at its viewport, so both need the
    // filter.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // The layout has not run yet, so the view gets its size by hand; layoutColumns measures the
    // view's width on the next line.
    view->setGeometry(rect());
    layoutColumns();
    view->setHideSelection(hideSelection_);
    // A row may have been selected while there was no view to scroll.
    if (const QModelIndex current = selection_->currentIndex(); current.isValid()) view->scrollTo(current);
    return view;
}

void IRCChannels::setVisible(bool visible) {
    // Made while the control is still hidden, so it shows with it.
    if (visible) lstChannels();
    QWidget::setVisible(visible);
}

void IRCChannels::showEvent(QShowEvent* event) {
    // Shown along with its parent, which does not go through setVisible.
    lstChannels();
    QWidget::showEvent(event);
}

// Reads the model's key role and not the displayed text, so the result can be handed back to
// selectChannel.
QByteArray IRCChannels::SelectedChannel() const {
    const QModelIndexList rows = selection_->selectedRows();
    return rows.isEmpty() ? QByteArray() : rows.first().data(ChannelListModel::KeyRole).toByteArray();
}

// Parses the text shown in the Users cell; text that is not a number gives 0, the same as no
// selection.
int32_t IRCChannels::MembersInChannel() const {
    const QModelIndexList rows = selection_->selectedRows(ChannelListModel::ColUsers);
    return rows.isEmpty() ? 0 : rows.first().data().toString().toInt();
}

void IRCChannels::Reset() {
    model_->Reset();
}

// The highlight stays hidden until EndList while the list lacks the focus, though the selection
// itself is not cleared here.
void IRCChannels::Clear() {
    model_->Clear();
    setHideSelection(true);
}

void IRCChannels::AddChannel(const QByteArray& Name, int32_t Members, const QByteArray& Topic, const QByteArray& Modes,
                             int32_t Limit) {
    model_->AddChannel(Name, Members, Topic, Modes, Limit);
}

void IRCChannels::EndList() {
    // The key is taken before the model settles its rows, because afterwards the selection may
    // already stand on another row.
    const QByteArray selected = SelectedChannel();
    model_->EndList();
    // A selected row that left takes the selection with it (the view would hand it to a neighbour).
    if (!selected.isEmpty() && !model_->ChannelRowExists(selected)) selection_->clear();
    setHideSelection(false);
    // The first end in the control's life always selects the top row; later ones only when none is.
    const bool hasSelection = selection_->hasSelection();
    // Selects the top row if there are rows and either this is the first end or nothing is
    // selected. An empty first list selects nothing but still counts as the first end, so the next
    // one keeps a selection it finds.
    if ((model_->rowCount() > 0 || !firstEnd_) && (!hasSelection || !firstEnd_) && model_->rowCount() > 0) {
        const QModelIndex top = model_->index(0, 0);
        selection_->setCurrentIndex(top, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    firstEnd_ = true;
}

// Leaves the selection as it was when the channel has no row. The flush comes before RowOf so that
// the position is looked up in up-to-date rows.
bool IRCChannels::selectChannel(const QByteArray& Channel) {
    model_->flush();
    const int row = model_->RowOf(Channel);
    if (row < 0) return false;
    const QModelIndex at = model_->index(row, 0);
    // Whole rows must be selected, because selectedRows, on which SelectedChannel and
    // MembersInChannel rest, reports a row only when all its columns are selected.
    selection_->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (view_) view_->scrollTo(at);
    return true;
}

// A click on the column that is already the key reverses the order, and a click on another one
// starts ascending. For example, Topic, Topic, Channel gives Topic ascending, Topic descending,
// Channel ascending. Other header numbers do nothing.
void IRCChannels::ColumnClick(int header) {
    int column = -1;
    switch (header) {
    case 1:
        column = ChannelListModel::ColChannel;
        break;
    case 2:
        column = ChannelListModel::ColCount;
        break;
    case 3:
        column = ChannelListModel::ColTopic;
        break;
    default:
        return;
    }
    Qt::SortOrder order = Qt::AscendingOrder;
    if (column == model_->SortColumn())
        order = model_->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    model_->setSortKey(column, order);
    // The key for Users is the hidden column, so its mark has to go to the visible one. Both marks
    // are stored for a view that is made later.
    sortMarkColumn_ = column == ChannelListModel::ColCount ? ChannelListModel::ColUsers : column;
    sortMarkOrder_ = order;
    if (!view_) return;
    view_->header()->setSortIndicator(sortMarkColumn_, sortMarkOrder_);
    // The selected row has probably moved in the new order and is brought back into sight.
    if (const QModelIndexList sel = selection_->selectedRows(); !sel.isEmpty()) view_->scrollTo(sel.first());
}

// The size is remembered even without a view, and lstChannels applies it later.
void IRCChannels::setPointSize(double points) {
    pointSize_ = points;
    if (!view_) return;
    QFont f = view_->font();
    f.setPointSizeF(points);
    view_->setFont(f);
}

void IRCChannels::setHideSelection(bool hide) {
    hideSelection_ = hide;
    if (view_) static_cast<ChannelView*>(view_)->setHideSelection(hide);
}

void IRCChannels::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutColumns();
}

// Shares out the width in twips, 1440 to the inch. At 96 dpi a list of 500 pixels is 7500 twips,
// above WideControl: 800 and 330 come off, and the remaining 6370 give Channel 2123 (142 pixels)
// and Topic 4246 (283 pixels). At 300 pixels the topic is hidden and Channel gets all 3370 twips,
// 225 pixels.
void IRCChannels::layoutColumns() {
    if (!view_) return;
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    auto px = [dpi](int twips) { return int(std::lround(twips * dpi / 1440.0)); };
    const int widthTw = int(std::lround(width() * 1440.0 / dpi));
    const int listTw = int(std::lround(view_->width() * 1440.0 / dpi));
    const int room = listTw - UsersWidth - Spare;
    view_->setColumnWidth(ChannelListModel::ColUsers, px(UsersWidth));
    if (widthTw > WideControl) {
        view_->setColumnHidden(ChannelListModel::ColTopic, false);
        // In a very narrow list room is negative, and a column width must not be.
        view_->setColumnWidth(ChannelListModel::ColChannel, std::max(0, px(room / 3)));
        view_->setColumnWidth(ChannelListModel::ColTopic, std::max(0, px(room * 2 / 3)));
    } else {
        view_->setColumnWidth(ChannelListModel::ColChannel, std::max(0, px(room)));
        view_->setColumnHidden(ChannelListModel::ColTopic, true);
    }
}

// --- events ---

bool IRCChannels::keyDown(QKeyEvent* event) {
    int code = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    emit KeyDown(code, shift);
    const QString text = event->text();
    // Only a single character from 8 to 255 counts as a typed key: an "a" raises KeyPress with 97,
    // while an arrow key has no text and raises KeyDown alone.
    if (text.size() == 1 && text.at(0).unicode() < 256 && text.at(0).unicode() >= 8) {
        int ascii = text.at(0).unicode();
        emit KeyPress(ascii);
    }
    return code == 13; // Enter belongs to the host
}

void IRCChannels::keyUp(QKeyEvent* event) {
    int code = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    emit KeyUp(code, shift);
}

// Qt hands an ignored key on to the parent as the same event object, so comparing addresses with
// seenKey_ tells such a key from one sent straight to this control.
void IRCChannels::keyPressEvent(QKeyEvent* event) {
    // A key the list let go has been reported already.
    if (event != seenKey_) keyDown(event);
    event->accept();
}

void IRCChannels::keyReleaseEvent(QKeyEvent* event) {
    if (event != seenKey_) keyUp(event);
    event->accept();
}

// Returning true stops an event here; the others go on to the list after the host has been told. A
// key press is stopped only for Enter, a key release is stopped in each case.
bool IRCChannels::eventFilter(QObject* watched, QEvent* event) {
    if (!view_) return QWidget::eventFilter(watched, event);
    if (watched == view_) {
        switch (event->type()) {
        case QEvent::KeyPress:
            // The list still moves its selection after the host has seen the key.
            seenKey_ = event;
            return keyDown(static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            seenKey_ = event;
            // A held key sends releases while it repeats; these are swallowed without a signal, so
            // the host sees repeated KeyDown and one KeyUp at the end.
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) keyUp(static_cast<QKeyEvent*>(event));
            return true;
        case QEvent::ContextMenu:
            return true; // the menu comes from the host's key and mouse handlers
        default:
            break;
        }
    } else if (watched == view_->viewport()) {
        switch (event->type()) {
        case QEvent::ToolTip: {
            // Topics come from the server: shown as plain text, whatever markup they hold.
            auto* help = static_cast<QHelpEvent*>(event);
            const QString tip = view_->indexAt(help->pos()).data(Qt::ToolTipRole).toString();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), platform::PlainTip(tip),
                                   view_->viewport());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            // The first press of the pair has selected the row already.
            emit DblClick();
            // Qt sends press, release, double-click, release, so on a row the host sees Click,
            // MouseUp, ItemClick, DblClick and then Click, MouseUp, ItemClick again.
            break;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint at = me->position().toPoint();
            const QModelIndex hit = view_->indexAt(at);
            // The press has already selected the row under the pointer.
            const int button = me->button() == Qt::LeftButton     ? 1
                               : me->button() == Qt::RightButton  ? 2
                               : me->button() == Qt::MiddleButton ? 4
                                                                  : 0;
            const int shift = frmMain::ShiftState(me->modifiers());
            const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
            // The position is given in twips: at 96 dpi the pixel (20, 10) becomes (300, 150).
            const float x = float(at.x() * 1440.0 / dpi), y = float(at.y() * 1440.0 / dpi);
            // The name is read before any signal goes out, since a slot may change the rows and
            // leave hit out of date.
            const QString item = hit.isValid() ? hit.siblingAtColumn(0).data().toString() : QString();
            if (button == 1) emit Click();
            // Copies are passed because the slots receive references; button keeps its value for
            // the ItemClick test below.
            int b = button, s = shift;
            float fx = x, fy = y;
            emit MouseUp(b, s, fx, fy);
            if (hit.isValid() && button == 1) {
                QString i = item;
                emit ItemClick(i);
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
