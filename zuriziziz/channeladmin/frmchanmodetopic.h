#pragma once
// "Channel Mode/Topic": creates a channel (use 1) or changes the modes and topic of an open one
// (2 for its hosts and owners, 3 for everyone else). The caller calls FormMode, then setModes,
// then (changing) setTopic, and shows it modally; OK sends only what changed.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pembrook {
class ScrollBox;
}

class frmChanModeTopic : public AdminDialog {
    Q_OBJECT
public:
    static frmChanModeTopic* Instance();
    static frmChanModeTopic* Current();

    void FormMode(int Value, const QByteArray& ChannelName, const QByteArray& Modes);
    // The mode letters, then the parameters of "l" and "k" in the order of those letters.
    void setModes(const QByteArray& Modes);
    QByteArray Modes() const;
    // The topic with its line breaks written as "\n".
    void setTopic(const QString& Topic);
    QString Topic() const;
    int Level() const { return level_; }
    QByteArray ChannelName() const { return channel_; }

    QLabel* lblName = nullptr;
    QLineEdit* txtChannel = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblChannelVis = nullptr;
    QComboBox* cboViewMode = nullptr; // Public, Private, Hidden, Secret
    QLabel* Label2 = nullptr;
    QPlainTextEdit* txtTopic = nullptr;
    QCheckBox* chkModeM = nullptr;
    QCheckBox* chkModeT = nullptr;
    QCheckBox* chkModeI = nullptr;
    QCheckBox* chkModeN = nullptr;
    QCheckBox* chkModeW = nullptr;
    QCheckBox* chkModeD = nullptr;
    QCheckBox* chkLimit = nullptr;
    pembrook::ScrollBox* txtMemberLimit = nullptr;
    QCheckBox* chkPassword = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;

    void CmdAccept_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmChanModeTopic(QWidget* parent = nullptr);
    void createChannel();
    void changeChannel();
    qint64 limit() const;
    QByteArray keyBytes() const;

    int level_ = 1;
    QByteArray channel_;
    QByteArray givenModes_;
    QString givenTopic_;
    QByteArray givenKey_;
    qint64 givenLimit_ = 0;
    QByteArray otherLetters_;
    bool sending_ = false;
};
