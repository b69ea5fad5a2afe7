#pragma once
// The main window's two toolbars. For now plain: the channel toolbar's four buttons and its
// "Registered Only" box, and the nickname search box.

#include <QString>
#include <QWidget>

class Dovecrest;
class QCheckBox;
class QLineEdit;

class ChanToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ChanToolbar(QWidget* parent = nullptr);
    // The "Registered Only" box: 1 ticked, 0 not.
    int Registered() const;
    void setRegistered(int value);
    // Whether "Leave All" can be pressed.
    bool EnablePart() const;
    void setEnablePart(bool on);
    void FrameColor(int32_t colour);
    // Presses a button by its key ("Enter", "Leave All", "Create", "Refresh").
    void Press(const QString& Key);
    Dovecrest* buttons() const { return bar_; }

signals:
    void ButtonPressed(QString& Key);

private:
    Dovecrest* bar_;
    QCheckBox* registered_;
};

class NickToolbar : public QWidget {
    Q_OBJECT
public:
    explicit NickToolbar(QWidget* parent = nullptr);
    void FrameColor(int32_t colour);
    QLineEdit* txtSearch = nullptr;

signals:
    void Search(QString& Text);
};
