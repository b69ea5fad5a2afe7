#pragma once
// The main window's two toolbars: above the channel list its four buttons and the "Registered Only"
// box, which also asks the server for the channel list; under the contact list the search and
// command box.

#include <QString>
#include <QWidget>

class Dovecrest;
class QCheckBox;
class QLineEdit;

// What both toolbars share: a key reaches the main window once, whether the control or one of its
// parts had the focus.
class ToolbarKeys : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    // Keys while the control or one of its parts has the focus (key codes and shift states as the main
    // window compares them).
    void KeyDown(int& KeyCode, int& Shift);
    void KeyUp(int& KeyCode, int& Shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // A key as a part of the control got it: reported now, and not again when the control gets it.
    void reportPartKey(QKeyEvent* event);

private:
    void reportKey(QKeyEvent* event, bool down);

    const QEvent* lastKey_ = nullptr; // compared only, never read
};

class ChanToolbar : public ToolbarKeys {
    Q_OBJECT
public:
    explicit ChanToolbar(QWidget* parent = nullptr);

    // The "Registered Only" box is ticked. Changing it by code reports the change as a click does.
    bool Registered() const;
    void setRegistered(bool on);
    // Whether the "Registered Only" box can be used; the buttons keep their state. This hides
    // QWidget::setEnabled on purpose: the control itself always stays usable.
    bool Enabled() const;
    void setEnabled(bool on);
    // Whether "Enter" (button 1) and "Leave All" (button 2) can be pressed.
    bool EnableEnter() const;
    void setEnableEnter(bool on);
    bool EnablePart() const;
    void setEnablePart(bool on);
    void FrameColor(int32_t colour);
    // Asks the server for the channel list in the form that fits the server and the list's size.
    void Refresh();
    // Presses a button by its key ("Enter", "Leave All", "Create", "Refresh").
    void Press(const QString& Key);
    Dovecrest* buttons() const { return bar_; }
    QCheckBox* chkRegistered() const { return registered_; }

signals:
    void ButtonPressed(QString& Key);
    void RegisteredOnlyClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dovecrest* bar_;
    QCheckBox* registered_;
    // A plain list was asked of a server with more than 5000 channels and no filtered listing.
    bool largeListFetched_ = false;
};

class NickToolbar : public ToolbarKeys {
    Q_OBJECT
public:
    explicit NickToolbar(QWidget* parent = nullptr);
    void FrameColor(int32_t colour);
    void Clear();
    Dovecrest* buttons() const { return bar_; }
    QLineEdit* txtValue = nullptr;

signals:
    // The Search button or Enter in the box; the text as it stands (the box is not emptied here).
    void Search(QString& Text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();

    Dovecrest* bar_;
};
