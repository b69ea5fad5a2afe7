#pragma once
// The away message dialog, shown when the user sets Away by hand: it shows the text "AWAY" is about
// to send and closes by itself after 7 seconds unless the user starts changing it. Close (or Enter)
// stores the text in General/AwayMessage; the countdown and the close box store nothing.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTimer;

class frmAway : public QDialog {
    Q_OBJECT
public:
    explicit frmAway(QWidget* parent = nullptr);

    // The close button and Enter: store the text, stop the countdown, unload.
    void accept() override;
    // One countdown step (the timer's tick, every second from the load on).
    void Timer1_Timer();
    // 7 to 0 while counting down, -1 once the text was changed.
    int Countdown() const { return countdown_; }

    QLineEdit* txtAway = nullptr;
    QPushButton* cmdClose = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int countdown_ = 7;
};
