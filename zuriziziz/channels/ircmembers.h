#pragma once
// The member list control of a channel window: the model (MemberList) and a view that paints only
// the rows on screen. Changes of the model reach the screen at most once per layout pass, however
// many members join or change in between.

#include "zuriziziz/channels/memberlist.h"
#include "zuriziziz/core/services/guarded.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QElapsedTimer>

#include <cstdint>
#include <functional>

class QTimer;

class IRCMembers : public QAbstractScrollArea, public zz::services::FontSizable {
    Q_OBJECT
public:
    // The view follows the model at most this often.
    static constexpr int LayoutPassMs = 25;
    static constexpr int IdleTimerMs = 30000;

    explicit IRCMembers(QWidget* parent = nullptr);
    ~IRCMembers() override;

    void Join(const QByteArray& Nickname, uint8_t Initial, bool NoSorting = false);
    void Part(const QByteArray& Nickname);
    void UpdateStatus(const QByteArray& Nickname, uint8_t NewStatus, bool SkipSort = false);
    void IRCOper(const QByteArray& Nickname, bool IsOper, bool SkipSort = false);
    void AwayMode(const QByteArray& Nickname, bool IsAway, bool SkipSort = false);
    void Speaking(const QByteArray& Nickname, bool IsSpeaking);
    void Spoke(const QByteArray& Nickname);
    uint8_t GetStatus(QByteArrayView Nickname) const { return model_.GetStatus(Nickname); }
    QString TidyNickname(QByteArrayView Nickname) const { return model_.TidyNickname(Nickname); }
    bool IsModerated() const { return model_.IsModerated(); }
    void setIsModerated(bool on);
    int MemberCount() const { return model_.MemberCount(); }
    bool SomeoneWaiting() { return model_.SomeoneWaiting(); }
    QByteArray GetNextInLine() { return model_.GetNextInLine(); }
    void Clear();
    void GhostAll();
    void Refresh() { SortList(); }
    void SortList(const QByteArray& Nickname = QByteArray());
    // Set-up by the channel window while it loads (menus come later).
    void Startup() {}

    void LargeFont() override { setPoints(11.5); }
    void NormalFont() override { setPoints(9); }
    void SmallFont() override { setPoints(8); }

    // A member has a row.
    bool Contains(QByteArrayView Nickname) const { return model_.Contains(Nickname); }
    bool Ghosted() const { return model_.Ghosted(); }
    // The nicknames of the selected rows, in list order.
    QList<QByteArray> SelectedNicknames() const;
    // Selects the row alone (or nothing for an empty nickname), as a click does.
    void SelectOnly(const QByteArray& Nickname);
    const zz::MemberList& model() const { return model_; }
    // The row's tooltip text; empty while the row has none.
    QString Tooltip(QByteArrayView Nickname) const;
    // The row under a point of the viewport, or -1.
    int RowAtPoint(const QPoint& at) const;
    int RowHeight() const { return rowHeight_; }

    // The marking of quiet members, as the idle timer runs it.
    void IdleTick();
    // Tests give a clock (seconds since 1970); null goes back to the system clock.
    static void SetClockForTesting(std::function<int64_t()> clock);

    // For the benchmarks and tests: layout passes run and the rows last painted.
    int LayoutPasses() const { return passes_; }
    int PaintedCount() const { return paintedCount_; }

signals:
    // After every status change, also when nothing changed.
    void Click();
    // After a paint that showed the list of that many rows.
    void Painted(int rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void modelChanged();
    void layoutPass();
    void setPoints(double points);
    static int64_t now();

    zz::MemberList model_;
    QTimer* passTimer_ = nullptr;
    QTimer* TimerIdle = nullptr;
    QElapsedTimer sinceLastPass_;
    int rowHeight_ = 16;
    int passes_ = 0;
    int paintedCount_ = -1;
    bool inPaint_ = false;
};
