#pragma once
// "Chat Back": asks the server to replay a channel's recent history, by its own default or from a
// chosen day and time with a number of lines; a warning line tells every 2 s what the server may
// refuse.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace pembrook {
class ClockBox;
class DateBox;
class ScrollBox;
} // namespace pembrook

class frmChatBack : public AdminDialog {
    Q_OBJECT
public:
    static frmChatBack* Instance();
    static frmChatBack* Current();

    QByteArray Channel;
    QLabel* Label3 = nullptr;
    pembrook::DateBox* txtDate = nullptr;
    pembrook::ClockBox* txtTime = nullptr;
    QLabel* lblLimit = nullptr;
    pembrook::ScrollBox* txtLimit = nullptr;
    QLabel* lblInfo = nullptr; // the warning line
    QCheckBox* chkDefault = nullptr; // "Server Default"
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;
    QTimer* Timer1 = nullptr;

    void CmdAccept_Click();
    // Refreshes the warning line, as the timer does.
    void Timer1_Timer();
    // The minutes from the chosen moment to now, a half going to the even neighbour; none
    // without a date.
    std::optional<qint64> Minutes(const QDateTime& now = QDateTime::currentDateTime()) const;

private:
    explicit frmChatBack(QWidget* parent = nullptr);
    void applyDefault();
    std::optional<qint64> ageSeconds(const QDateTime& now) const;
    qint64 lines() const;
};
