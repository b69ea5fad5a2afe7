#pragma once
// The channel list of the main window's Channels tab: the channels of the server's last lists, with
// a picture for each channel's kind, a tool tip, the user count and the topic. The store, the
// filters and the rows live in ChannelListModel; this control shows them, sorts by the column the
// user clicks and reports clicks and keys to its host.

#include "zuriziziz/core/services/guarded.h"
#include "zuriziziz/serverviews/channellistmodel.h"

#include <QByteArray>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QWidget>

class IRCChannels : public QWidget, public zz::services::FontSizable {
    Q_OBJECT
public:
    // The control's width (twips) above which the topic column shows.
    static constexpr int WideControlTwips = 6000;

    explicit IRCChannels(QWidget* parent = nullptr);

    // Key (wire-form name) of the selected row; empty when none is selected.
    QByteArray SelectedChannel() const;
    // The selected row's user count; 0 when none is selected.
    int32_t MembersInChannel() const;
    void LargeFont() override { setPointSize(11.5); }
    void NormalFont() override { setPointSize(9); }
    void SmallFont() override { setPointSize(8); }
    bool FinnishedList() const { return model_->FinnishedList(); }
    int ChannelCount() const { return model_->ChannelCount(); }
    bool IsInProgress() const { return !FinnishedList(); }
    // End of a list, or a filter change to show: rows brought in line, a row selected, sorted.
    void EndList();
    void AddChannel(const QByteArray& Name, int32_t Members, const QByteArray& Topic,
                    const QByteArray& Modes = QByteArray(), int32_t Limit = 0);
    void Reset();
    // Start of a list.
    void Clear();

    // The filters; a change shows at the next EndList.
    int32_t FilterRegChannels() const { return model_->FilterRegChannels; }
    void setFilterRegChannels(int32_t v) { model_->FilterRegChannels = v; }
    QByteArray FilterModes() const { return model_->FilterModes; }
    void setFilterModes(const QByteArray& v) { model_->FilterModes = v; }
    int32_t MemberCountMax() const { return model_->MemberCountMax; }
    void setMemberCountMax(int32_t v) { model_->MemberCountMax = v; }
    int32_t MemberCountMin() const { return model_->MemberCountMin; }
    void setMemberCountMin(int32_t v) { model_->MemberCountMin = v; }
    QByteArray FilterName() const { return model_->FilterName; }
    void setFilterName(const QByteArray& v) { model_->FilterName = v; }
    QByteArray FilterTopic() const { return model_->FilterTopic; }
    void setFilterTopic(const QByteArray& v) { model_->FilterTopic = v; }
    bool FilterOn() const { return model_->FilterOn; }
    void setFilterOn(bool v) { model_->FilterOn = v; }

    // Rows shown (the same as ChannelCount).
    int count() const { return ChannelCount(); }
    // Selects the row of a channel, as a click would without raising events; false when not listed.
    bool selectChannel(const QByteArray& Channel);
    // A click on column header 1 "Channel", 2 "Users" or 3 "Topic".
    void ColumnClick(int header);

    zz::ChannelListModel* model() const { return model_; }
    // The list view, made when first needed: a session that never shows the Channels tab never
    // builds one (an item view and its header touch a good deal of code and memory).
    QTreeView* lstChannels();
    void setVisible(bool visible) override;

signals:
    void Click();
    void DblClick();
    void MouseUp(int& Button, int& Shift, float& x, float& y);
    void ItemClick(QString& Item);
    void KeyPress(int& KeyAscii);
    void KeyDown(int& KeyCode, int& Shift);
    void KeyUp(int& KeyCode, int& Shift);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPointSize(double points);
    void setHideSelection(bool hide);
    void layoutColumns();
    bool keyDown(QKeyEvent* event);
    void keyUp(QKeyEvent* event);
    zz::ChannelListModel* model_;
    // The selection lives here, so it is kept, asked and changed before the view exists.
    QItemSelectionModel* selection_;
    QTreeView* view_ = nullptr;
    // What the view takes when it is made: the family and size set so far, the sort mark, the
    // selection's look.
    QString family_;
    double pointSize_ = 0;
    int sortMarkColumn_;
    Qt::SortOrder sortMarkOrder_ = Qt::DescendingOrder;
    bool hideSelection_ = false;
    bool firstEnd_ = false;
    QByteArray keptSelection_;
    const QEvent* seenKey_ = nullptr; // compared only, never read
};
