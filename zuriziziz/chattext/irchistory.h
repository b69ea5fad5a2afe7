#pragma once
// The read-only transcript of every conversation window: renders formatting codes, shows
// emoticon pictures, puts time stamps before lines, keeps the chat log, trims the oldest text,
// holds lines back while paused, opens clicked web and mail addresses, and offers a
// Copy / Save History / Clear History menu.

#include "zuriziziz/chattext/chatlog.h"
#include "zuriziziz/chattext/subclass.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QMenu;
class QTextBrowser;
class QTextCharFormat;
class QTextDocument;
class QTimer;

namespace chattext_detail {
class HistoryView;
class LinkHighlighter;
struct PendingText;
} // namespace chattext_detail

class IRCHistory : public QWidget, public ISubclass {
    Q_OBJECT
public:
    // The view is trimmed when its text grows past MaxLength characters, by TrimLength.
    static constexpr int MaxLength = 40000;
    static constexpr int TrimLength = 5000;
    // Lines that arrive in a stream reach the screen together, within this time at the least.
    static constexpr int RepaintDelayMs = 25;

    explicit IRCHistory(QWidget* parent = nullptr);
    ~IRCHistory() override;

    // Identity of the conversation; empty means no time stamps and no log.
    QString MyIdent() const { return myIdent_; }
    void setMyIdent(const QString& value) { myIdent_ = value; }
    // Folder of the chat log files; empty means no log.
    QString LogPath() const { return logPath_; }
    void setLogPath(const QString& value) { logPath_ = value; }

    void GotoTop();
    // Remembers the nickname (Save History suggests a file name from it) and shows the menu at
    // the mouse position.
    void ShowPopupMenu(const QString& Nickname);
    QString ReadClearText() const { return TextPlain(); }
    void LargeFont() { applySize(11.5); }
    void NormalFont() { applySize(9); }
    void SmallFont() { applySize(8); }
    void CopyText();
    void EnCopy(bool Action);
    bool IsTextSel() const;
    QString LastMessage() const { return lastMessage_; }
    // Writes a line to the chat log only.
    void WriteToLog(const QString& Text);
    int32_t Length() const;
    // Adds one message (it may hold several lines). Pumps pending events after each line.
    void Text(const QString& Message, bool FixedSys = false);
    void Clear();
    bool Freeze() const { return freeze_; }
    // False releases the held lines.
    void setFreeze(bool value);
    void Unselect();
    // Saves the transcript through the save dialog, suggesting a name built from Filename.
    void SaveHistory(const QString& Filename);
    QString TextRTF() const;
    void setTextRTF(const QString& value);
    // The plain text: one "\n" per line break, one U+FFFC per picture.
    QString TextPlain() const;
    bool AutoURLDetect() const { return autoUrlDetect_; }
    void setAutoURLDetect(bool bState);
    // Handles a link notification: the mouse message and the link's character range.
    void LinkOver(int32_t iType, int32_t lStart, int32_t lLength);
    // Starts clickable links (unless the settings disable them).
    void SafeStartURL();
    // Stops the link notifications.
    void SafeKill();
    bool IsEmpty() const { return isEmpty_; }
    // Writes the closing line of the chat log, once.
    void CloseLog();

    // ISubclass: the link notifications of the view reach the control through its own window.
    qintptr WindowProc(QObject* hwnd, int iMsg, QEvent* event) override;
    int MsgResponse() const override { return ISubclass::PostResponse; }
    void setMsgResponse(int) override {}

    // The size mode in points (0 until a size method is called), the pop-up menu and the view.
    double SizeMode() const { return sizeMode_; }
    QMenu* PopupMenu() const { return menu_; }
    // The view, brought up to date with every line added so far; read it right away.
    QTextBrowser* View() const;
    QString PopupNickname() const { return popupNickname_; }
    QString LogFile() const { return log_.FilePath(); }

signals:
    // X and Y are twips from the view's top left corner; Button 1 left, 2 right, 4 middle;
    // Shift 1 Shift, 2 Ctrl, 4 Alt.
    void MouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y);
    void Change();
    void Click();
    void DblClick();
    void KeyDown(int16_t& KeyCode, int16_t& Shift);
    void KeyUp(int16_t& KeyCode, int16_t& Shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class chattext_detail::HistoryView;

    void applySize(double points);
    void logLine(const QString& line);
    void addLines(const QString& text, bool fixedSys, bool immediate, bool pump);
    void cutFront(int count);
    void flushPending() const;
    void scheduleFlush();
    void caretToEnd() const;
    const QTextCharFormat& formatFor(quint64 look) const;
    void showNotice(const QString& notice);
    QString fontName() const;
    void raiseKey(QKeyEvent* event, bool down);

    chattext_detail::HistoryView* view_ = nullptr;
    chattext_detail::LinkHighlighter* highlighter_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* copyAction_ = nullptr;
    QTimer* rtfTimer_ = nullptr;
    QTimer* flushTimer_ = nullptr;
    std::unique_ptr<chattext_detail::PendingText> pending_;

    QString myIdent_;
    QString logPath_;
    QString lastMessage_;
    bool freeze_ = false;
    QString pauseBuffer_;
    bool isEmpty_ = true;
    double sizeMode_ = 0;
    bool linkHandling_ = false;
    bool linkEvents_ = false; // the view reports mouse activity over addresses
    bool collecting_ = false; // a message is being logged; notices wait for it
    const QKeyEvent* keyFromView_ = nullptr;
    bool autoUrlDetect_ = false;
    QString popupNickname_;
    chatlog::ChatLog log_;
    double stampSecond_ = -1; // the second stampText_ was made for
    QString stampText_;
};
