#pragma once
// The tray window: a hidden window that owns the program's icon in the notification area. Its
// 500 ms timer BrushIcon shows the connection state and status, blinks with the icon of the oldest
// waiting contact event or watched channel, keeps the tool tip current and raises the alert pop-up.
// A double click opens what waits (or the main window); the context click shows the main menu.
//
// Without a notification area there is no icon: the main window stays in the task list, and an
// icon is added as soon as a notification area appears.

#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

class frmTray : public QWidget {
    Q_OBJECT
public:
    explicit frmTray(QWidget* parent = nullptr);
    ~frmTray() override;

    QTimer* BrushIcon;
    // Removes the notification-area icon and stops BrushIcon; called once at unload.
    void DeleteIcon();
    // Whether the icon stands in a notification area now.
    bool HasIcon() const;
    QSystemTrayIcon* icon() const { return icon_; }
    // The icon-list number the icon shows now; 0 for the empty blink phase.
    int CurrentPicture() const { return current_; }
    // The name of that picture (see namedpicture.h); empty for the blink phase.
    QString CurrentPictureName() const;
    QString ToolTip() const { return tip_; }
    // The tip as the icon gets it: the text escaped, since it holds nicknames and channel names.
    QString IconToolTip() const;

    // Mouse actions on the icon, by the mouse message: 515 double click, 517 right button up.
    void Callback(int Code);
    // One BrushIcon tick.
    void Tick();

    bool BlinkOn = false;
    int StartBlinks = 5;
    int LastEventCount = -1;
    int LastWatchCount = -1;
    int ConnectFrame = 0;
    bool CallbackBusy = false;
    int CallbackCode = 0;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ensureIcon();
    void setPicture(int number);
    void setTip(const QString& tip);
    QPointer<QSystemTrayIcon> icon_;
    int current_ = -1;
    QString tip_;
    bool deleted_ = false;
};
