#pragma once
// The dialog that creates a channel (mode 1) or changes a channel's modes and topic (2 for a host
// or owner, 3 for any other member). The caller prepares it with FormMode, ticks the mode boxes
// with setModes and fills the topic, then shows it modally; OK sends what changed.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmChanModeTopic : public AdminDialog {
    Q_OBJECT
public:
    static frmChanModeTopic* Instance();
    static frmChanModeTopic* Current();

    void FormMode(int Value, const QByteArray& ChannelName, const QByteArray& Modes);
    // Ticks the boxes of the mode letters (the limit and key after the blank are not letters).
    void setModes(const QByteArray& Modes);
    QByteArray Modes() const;
    void setTopic(const QString& Topic);
    QString Topic() const;
    int Level() const { return level_; }
    QByteArray ChannelName() const { return channel_; }

    QLineEdit* txtChannel = nullptr;
    QLineEdit* txtTopic = nullptr;
    QLabel* lblInfo = nullptr;
    QMap<char, QCheckBox*> ModeBoxes;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void CmdOK_Click();

private:
    explicit frmChanModeTopic(QWidget* parent = nullptr);
    int level_ = 1;
    QByteArray channel_;
    QByteArray oldModes_;
    QString oldTopic_;
};
