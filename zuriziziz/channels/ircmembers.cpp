/*
 * Feeds channel events into the member model and paints the rows the model holds. A model change
 * does not draw: the model's callback starts a single-shot timer, the layout pass it triggers sets
 * the scroll bar range and asks for a repaint, and painting then reads the rows straight from the
 * model. Status changes are also announced with a Click signal, whose handlers may destroy this
 * control, so code that goes on after one checks that first. Times are whole seconds from a single
 * clock that tests can replace.
 */
#include "zuriziziz/channels/ircmembers.h"

#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace {

// The nine status pictures, made once: every paint shows them for each row on screen.
QPixmap memberPicture(int icon) {
    // Slot 0 stays unused because picture numbers start at 1. A picture that came back null is
    // asked for again the next time a row needs it.
    static QPixmap cache[10];
    if (icon < 1 || icon > 9) return QPixmap();
    if (cache[icon].isNull()) cache[icon] = zz::NamedPixmap(zz::MemberPictureName(icon), 16);
    return cache[icon];
}

std::function<int64_t()>& clockOverride() {
    static std::function<int64_t()> clock;
    return clock;
}

} // namespace

IRCMembers::IRCMembers(QWidget* parent)
    : QAbstractScrollArea(parent), passTimer_(new QTimer(this)), TimerIdle(new QTimer(this)) {
    setObjectName(QStringLiteral("IRCMembers"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    if (!zz::State().UiFontName.isEmpty()) {
        QFont f = font();
        f.setFamily(zz::State().UiFontName);
        setFont(f);
    }
    // At least 18 pixels, so the 16 pixel status picture keeps a pixel free above and below even
    // with a small font.
    rowHeight_ = qMax(18, fontMetrics().height() + 2);
    passTimer_->setSingleShot(true);
    connect(passTimer_, &QTimer::timeout, this, &IRCMembers::layoutPass);
    // Must run before the first model change, since modelChanged reads the elapsed time and that
    // is undefined for a timer never started.
    sinceLastPass_.start();
    model_.Changed = [this] { modelChanged(); };
    TimerIdle->setInterval(IdleTimerMs);
    connect(TimerIdle, &QTimer::timeout, this, &IRCMembers::IdleTick);
    TimerIdle->start();
    buildMenus();
}

// The model is destroyed after this body has run; without its callback, nothing it does while
// going away can start a pass on a half-destroyed control.
IRCMembers::~IRCMembers() {
    model_.Changed = nullptr;
}

void IRCMembers::SetClockForTesting(std::function<int64_t()> clock) {
    clockOverride() = std::move(clock);
}

int64_t IRCMembers::now() {
    if (clockOverride()) return clockOverride()();
    return int64_t(std::floor(zz::UnixTimeNow()));
}

// --- the operations ---

void IRCMembers::Join(const QByteArray& Nickname, uint8_t Initial, bool NoSorting) {
    if (model_.JoinListed(Nickname, Initial, NoSorting, now()))
        emit Click(); // the byte of a listed member went through UpdateStatus
}

void IRCMembers::Part(const QByteArray& Nickname) {
    model_.Part(Nickname);
}

void IRCMembers::UpdateStatus(const QByteArray& Nickname, uint8_t NewStatus, bool SkipSort) {
    model_.UpdateStatus(Nickname, NewStatus, SkipSort, now());
    emit Click();
}

void IRCMembers::IRCOper(const QByteArray& Nickname, bool IsOper, bool SkipSort) {
    if (model_.SetBit(Nickname, zz::MemberIrcOperator, IsOper, SkipSort, now())) emit Click();
}

void IRCMembers::AwayMode(const QByteArray& Nickname, bool IsAway, bool SkipSort) {
    if (model_.SetBit(Nickname, zz::MemberAway, IsAway, SkipSort, now())) emit Click();
}

void IRCMembers::Speaking(const QByteArray& Nickname, bool IsSpeaking) {
    model_.Speaking(Nickname, IsSpeaking);
}

void IRCMembers::Spoke(const QByteArray& Nickname) {
    if (model_.Spoke(Nickname, now())) emit Click();
}

// The moderated flag is followed by a full sort, as Refresh passes an empty nickname to SortList.
void IRCMembers::setIsModerated(bool on) {
    model_.setModerated(on);
    Refresh();
}

void IRCMembers::Clear() {
    model_.Clear();
}

void IRCMembers::GhostAll() {
    model_.GhostAll();
    modelChanged();
}

void IRCMembers::SortList(const QByteArray& Nickname) {
    model_.SortList(Nickname, now());
}

void IRCMembers::IdleTick() {
    // A setting of 0 turns idle marking off. Otherwise it is in minutes: with 10 and a clock of
    // 100000, the model gets the limit 99400.
    const int minutes = zz::AppSettings.IdleMembers;
    if (minutes == 0) return;
    const QList<QByteArray> marked = model_.MarkIdle(now() - int64_t(minutes) * 60);
    // Each mark is a status change: the window's click handling runs for each.
    QPointer<IRCMembers> self(this);
    // The model has made all its marks before the first Click goes out. The list is a local copy,
    // so handlers can change the model during the loop.
    for (qsizetype i = 0; i < marked.size(); ++i) {
        emit Click();
        if (!self) return;
    }
}

QList<QByteArray> IRCMembers::SelectedNicknames() const {
    QList<QByteArray> out;
    for (const zz::MemberList::Member* m : model_.SelectedRows())
        out << m->Nickname;
    return out;
}

// An empty nickname, or one without a row, leaves nothing selected or focused; the Shift anchor
// then keeps its previous value.
void IRCMembers::SelectOnly(const QByteArray& Nickname) {
    auto& model = const_cast<zz::MemberList&>(model_);
    model.ClearSelection();
    zz::MemberList::Member* m = model.Find(Nickname);
    if (m && m->HasRow) {
        model.SetSelected(m, true);
        model.SetFocused(m);
        anchor_ = m->Nickname;
    } else {
        model.SetFocused(nullptr);
    }
    modelChanged();
}

QString IRCMembers::Tooltip(QByteArrayView Nickname) const {
    const zz::MemberList::Member* m = model_.Find(Nickname);
    if (!m || !m->HasRow || !m->HasTip) return QString();
    // A status counts only while the member is in the status map; otherwise the text is made for
    // status 0.
    return zz::MemberList::TooltipOf(m->InStatusMap ? m->Status : 0, model_.IsModerated());
}

// --- the view ---

void IRCMembers::modelChanged() {
    // One pass per layout period, whatever happened in between.
    if (passTimer_->isActive()) return;
    // With 10 ms gone since the last pass the timer gets 15; after 25 ms or more it gets 0, which
    // still waits for the event loop, so a burst of changes in one handler shares one pass.
    const qint64 since = sinceLastPass_.elapsed();
    passTimer_->start(since >= LayoutPassMs ? 0 : int(LayoutPassMs - since));
}

void IRCMembers::layoutPass() {
    ++passes_;
    sinceLastPass_.restart();
    const int rows = model_.MemberCount();
    // Only whole rows count, and at least one. A height of 200 with rows of 18 gives a page of 11,
    // so 50 members scroll from 0 to 39.
    const int page = qMax(1, viewport()->height() / rowHeight_);
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, qMax(0, rows - page));
    viewport()->update();
}

void IRCMembers::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A resize does not wait for the timer, because the page size and range depend on the new
    // height.
    layoutPass();
}

void IRCMembers::setPoints(double points) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
    rowHeight_ = qMax(18, fontMetrics().height() + 2);
    modelChanged();
}

int IRCMembers::RowAtPoint(const QPoint& at) const {
    // The scroll bar counts rows, not pixels: scrolled to 5, a point at y 40 with rows of 18 hits
    // row 7.
    const int row = verticalScrollBar()->value() + at.y() / rowHeight_;
    return (row >= 0 && row < model_.MemberCount()) ? row : -1;
}

void IRCMembers::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int rows = model_.MemberCount();
    const int first = verticalScrollBar()->value();
    const int width = viewport()->width();
    const bool ghosted = model_.Ghosted();
    const QPalette& pal = palette();
    const QColor text = ghosted ? pal.color(QPalette::Disabled, QPalette::Text) : pal.color(QPalette::Text);
    const QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetrics fm(normal);
    int y = 0;
    // Only the first row is looked up by number, the rest follow from row to row, so the cost
    // depends on the rows on screen. A last row that fits only partly is drawn too.
    for (const zz::MemberList::Member* m = model_.RowAt(first); m && y < viewport()->height();
         m = zz::MemberList::NextRow(m), y += rowHeight_) {
        const QRect row(0, y, width, rowHeight_);
        if (m->Selected)
            p.fillRect(row, pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        QPixmap icon = memberPicture(m->Icon);
        if (!icon.isNull()) {
            if (ghosted) p.setOpacity(0.45);
            p.drawPixmap(2, y + (rowHeight_ - int(icon.deviceIndependentSize().height())) / 2, icon);
            // Back to full opacity, or the name and the following rows would be faded as well.
            p.setOpacity(1);
        }
        p.setFont(m->Bold ? bold : normal);
        p.setPen(m->Selected ? pal.color(QPalette::HighlightedText) : text);
        // The text starts after the picture (2 + 16 pixels) and a gap of 4, and ends 2 pixels
        // before the right edge.
        const QRect textRect(22, y, width - 24, rowHeight_);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fm.elidedText(m->Shown(), Qt::ElideRight, textRect.width()));
    }
    paintedCount_ = rows;
    emit Painted(rows);
}

// Returning true ends the handling here, so presses, releases and double clicks do not reach the
// base class's mouse handlers.
bool IRCMembers::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        setFocus(Qt::MouseFocusReason);
        const zz::MemberList::Member* hit = model_.RowAt(RowAtPoint(me->position().toPoint()));
        clickRow(hit, me->modifiers(), me->button());
        QPointer<IRCMembers> self(this);
        // The row's click, then the list's own.
        if (hit) {
            emit Click();
            // After a handler has destroyed the control no member may be touched, and the row
            // pointer is not used again after the first Click either.
            if (!self) return true;
        }
        emit Click();
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        mouseReleased(static_cast<QMouseEvent*>(event));
        return true;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) emit DblClick();
        return true;
    } else if (event->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(event);
        const zz::MemberList::Member* hit = model_.RowAt(RowAtPoint(he->pos()));
        const QString tip = hit ? Tooltip(hit->Nickname) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
