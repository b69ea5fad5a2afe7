#pragma once
// A channel window: the channel's transcript, its member list and an input line. For now a plain
// window: typed text is said to the channel.

#include "zuriziziz/core/services/channels.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class IRCHistory;
class IRCMembers;
class QLineEdit;

class frmChannel : public QWidget, public zz::services::ChannelWindow {
    Q_OBJECT
public:
    explicit frmChannel(QWidget* parent = nullptr);
    ~frmChannel() override;

    // The channel as the server confirmed it.
    QByteArray MyName;
    // The window counts as joined; false stops PART on closing.
    bool IsActive = false;

    bool NewMsg() const override { return newMsg_; }
    void setNewMsg(bool on) override { newMsg_ = on; }
    void UpdateColor() override {}
    zz::services::FontSizable* IRCMembers() override;
    zz::services::FontSizable* IRCHistory() override { return &fonts_; }
    ::IRCHistory* history() const { return view_; }

    // Appends a transcript line (formatting codes allowed); marks the window unread while it is
    // not the active window.
    void Text(const QString& Message);
    QStringList lines() const { return lines_; }
    ::IRCMembers* members() const { return members_; }
    // Says the text in the channel, as the input line does.
    void Say(const QString& Typed);
    void SafeKill();
    void CloseLog();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Fonts : zz::services::FontSizable {
        QPointer<::IRCHistory> view;
        void LargeFont() override;
        void NormalFont() override;
        void SmallFont() override;
    };
    ::IRCHistory* view_;
    Fonts fonts_;
    ::IRCMembers* members_;
    QLineEdit* input_;
    QStringList lines_;
    bool newMsg_ = false;
};
