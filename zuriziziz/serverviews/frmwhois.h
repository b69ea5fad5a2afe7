#pragma once
// The user details window: a new one for every WHOIS, WHOWAS or last-seen answer. A WHOIS answer
// also shows the CTCP panel, whose buttons ask the user's program for its lag, version, time or
// finger answer; the answer comes back into lblInfo.

#include <QByteArray>
#include <QWidget>

class IRCWho;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

class frmWhois : public QWidget {
    Q_OBJECT
public:
    explicit frmWhois(QWidget* parent = nullptr);

    QByteArray MyIdent;
    IRCWho* whoList() const { return IRCWho_; }
    QFrame* Main = nullptr;
    QGroupBox* fraCTCP = nullptr;
    QFrame* Main2 = nullptr;
    QPushButton* cmdCTCP[4] = {nullptr, nullptr, nullptr, nullptr};
    QLabel* lblInfo = nullptr;

    // Shows the CTCP panel and lays the window out again.
    void ShowMain();
    void CmdCTCP_Click(int Index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutControls();
    void placeInfo();
    int px(int twips) const;

    IRCWho* IRCWho_;
};
