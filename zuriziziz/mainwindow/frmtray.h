#pragma once
// The tray window: a hidden window that owns the program's icon in the notification area. Its
// 500 ms timer BrushIcon shows the connection state and blinks while events wait; a double click
// opens the main window and the context click shows the main menu.
//
// For now the icon follows the state and blinks; the alert pop-ups come later. Without a
// notification area there is no icon and the main window stays reachable by itself.

#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

class frmTray : public QWidget {
    Q_OBJECT
public:
    explicit frmTray(QWidget* parent = nullptr);
    ~frmTray() override;

    QTimer* BrushIcon;
    // Removes the notification-area icon; called once at unload.
    void DeleteIcon();
    // Whether the icon stands in a notification area now.
    bool HasIcon() const;
    QSystemTrayIcon* icon() const { return icon_; }
    // The picture the icon shows now (a TrayPictures value).
    int CurrentPicture() const { return current_; }
    // The named picture shown in its place (an event kind or a connecting frame), or empty.
    QString CurrentPictureName() const { return currentName_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void tick();
    QPointer<QSystemTrayIcon> icon_;
    int current_ = 0;
    QString currentName_; // a named picture shown in place of the state's, or empty
    int connectFrame_ = 0;
    bool blinkOn_ = false;
};
