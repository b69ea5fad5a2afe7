#pragma once
// The channel list of the main window: the channels the server listed, with member counts and
// topics. For now a plain list: filled from the list replies, a double click asks to join.

#include "zuriziziz/core/services/guarded.h"

#include <QByteArray>
#include <QWidget>

class QTreeWidget;

class IRCChannels : public QWidget, public zz::services::FontSizable {
    Q_OBJECT
public:
    explicit IRCChannels(QWidget* parent = nullptr);

    // Drops every channel record and row.
    void Reset();
    // A list is still arriving (its end has not been seen since the last clear).
    bool IsInProgress() const { return inProgress_; }
    // The name of the selected channel row, empty when none.
    QByteArray SelectedChannel() const;

    void LargeFont() override { setPointSize(11.5); }
    void NormalFont() override { setPointSize(9); }
    void SmallFont() override { setPointSize(8); }

    // The list replies: start, one channel, end.
    void ListStart();
    void AddChannel(const QByteArray& Channel, int Members, const QByteArray& Topic);
    void ListEnd();
    int count() const;
    int ChannelCount() const { return count(); }
    // A list has arrived completely since the last clear.
    bool FinnishedList() const { return finished_; }
    // The list's filters: 0 every channel; whether a filter applies.
    int FilterRegChannels = 0;
    bool FilterOn = false;
    // Selects the row of a channel (for keyboard users and tests); false when it is not listed.
    bool selectChannel(const QByteArray& Channel);

signals:
    void JoinRequested(QByteArray& Channel);
    void KeyUp(int& KeyCode, int& Shift);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void setPointSize(double points);
    QTreeWidget* list_;
    bool inProgress_ = false;
    bool finished_ = false;
};
