#pragma once
// The one status window: a transcript of the server and connection messages that no other window
// takes, and below it an input line for raw server commands, a few local slash commands and
// operator broadcasts (WALLOPS). Loaded hidden the first time it is referred to, so it collects
// lines from the start of the run; hidden when the user closes it, unloaded only when the program
// ends.
//
// Sizes and places are kept in twips (1/1440 inch) and turned into pixels at the widget edge.

#include "zuriziziz/core/services/serverviews.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class FormatToolbar;
class IRCChat;
class IRCHistory;
class IRCSender;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

class frmStatus : public QWidget {
    Q_OBJECT
public:
    explicit frmStatus(QWidget* parent = nullptr);
    ~frmStatus() override;

    // Appends one line (formatting codes allowed) to the transcript.
    void Text(const QString& Message, bool FixedSys = false);
    // The transcript's last line, as given to it (with its time stamp when time stamps are on).
    QString LastMessage() const;
    // The last line without a time stamp.
    QString LastLine() const;
    // The separator "-", unless the last line already is one.
    void AddSeparator();
    // The latest lines given to Text, oldest first (at most RecentLimit of them).
    static constexpr int RecentLimit = 1000;
    QStringList lines() const { return recent_; }
    void SafeKill();
    void CloseLog();
    void UpdateColor();
    // Runs a typed line as the input line's Enter does.
    void Submit(const QString& Typed);

    // Distance in twips from the splitter bar's top to the bottom of the panel; 0 means 585.
    int XGap = 0;
    bool ToolbarShown() const { return toolbarShown_; }
    void setToolbarShown(bool on);

    // What the settings loader needs of the window.
    zz::services::StatusWindow* service() const;

    // Twips rectangle of a control, as the layout computes it (inside its container).
    struct Twips {
        int Left = 0, Top = 0, Width = 0, Height = 0;
    };
    enum Control {
        CtlMain,
        CtlHistory,
        CtlSplitter,
        CtlToolbar,
        CtlChatFrame,
        CtlLabel,
        CtlSender,
        CtlButtonFrame,
        CtlSay,
        CtlCount
    };
    Twips place(Control c) const { return place_[c]; }
    // The splitter drag: the cursor's height in the window, in pixels.
    void DragSplitter(int cursorY);
    // The input's key handling (the character code; 0 afterwards when it was taken).
    void KeyPress(int& KeyAscii);

    // --- controls ---
    QFrame* Main = nullptr;
    ::IRCHistory* IRCHistory = nullptr;
    QLabel* ImageX = nullptr;
    ::FormatToolbar* FormatToolbar = nullptr;
    QFrame* ChatFrame = nullptr;
    QLabel* Label = nullptr;
    ::IRCSender* IRCSender = nullptr;
    QFrame* ButtonFrame = nullptr;
    QPushButton* cmdSay = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend void UnloadStatusForm();
    class Service;

    void load();
    void layout();
    void applyPlace(Control c);
    QWidget* widgetOf(Control c) const;
    int toPixels(int twips) const;
    int toTwips(int pixels) const;
    void storeSettings();
    void inputChanged();
    void selectChange(bool bold, bool italic, bool underline);
    void sendTyped(const QString& Text);
    void notConnected();
    // Sends a line of what was typed; a line the connection would refuse is told in red instead.
    bool sendLine(IRCChat* chat, const QByteArray& line, bool hideReply = false, bool command = false);

    Twips place_[CtlCount];
    bool toolbarShown_ = false;
    bool loaded_ = false;
    QStringList recent_;
    std::unique_ptr<Service> service_;
};

// The status window, loaded hidden on first use.
frmStatus* StatusForm();
// Unloads it at the end of the run: the close request runs (its settings are stored) and the window goes.
void UnloadStatusForm();
