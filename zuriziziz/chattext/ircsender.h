#pragma once
// The message composer of every window the user types in: a rich text box whose content becomes
// coded text (formatting codes) with a message type, a recall buffer of the last sent texts for
// Up and Down, the formatting at the caret for the host's format toolbar, and a length limit
// that follows the server's longest line. It never sends anything itself.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QTextEdit;
class QTimer;

namespace chattext_detail {
class SenderBox;
} // namespace chattext_detail

class IRCSender : public QWidget {
    Q_OBJECT
public:
    // Message types of SendCommand and Submit.
    enum MessageTypes : int { Say = 1, Think = 2, Emote = 3, Whisper = 4 };
    // Characters a text may grow to while it is short or holds a line break.
    static constexpr int DefaultLimit = 5000;
    // Entries the box keeps in its recall buffer by itself.
    static constexpr int RecallLimit = 10;

    explicit IRCSender(QWidget* parent = nullptr);
    ~IRCSender() override;

    QString ToolTip() const;
    void setToolTip(const QString& value);
    bool AllowEnter() const { return allowEnter_; }
    void setAllowEnter(bool value) { allowEnter_ = value; }
    bool Buffer() const { return buffer_; }
    void setBuffer(bool value) { buffer_ = value; }
    bool Locked() const;
    void setLocked(bool value);

    int BufferCount() const { return static_cast<int>(recall_.size()); }
    // The entry at Index, 1 being the oldest; throws std::out_of_range outside 1 to BufferCount.
    QString GetBuffer(int Index) const;
    // Appends Text as the newest entry, without the equality rule and the limit of 10.
    void AddToBuffer(const QString& Text) { recall_.append(Text); }

    // The content as rich text. Setting it replaces the content, puts the caret at the end and
    // pushes the value into the recall buffer.
    QString TextRTF() const;
    void setTextRTF(const QString& value);
    QString TextPlain() const;
    // Replaces the selection (or inserts at the caret) with Text in the caret's formatting.
    void TextToInsert(const QString& Text);
    // Back colour of the selection, a colour value (red in the low byte).
    int32_t SelHColor() const;
    void setSelHColor(int32_t value);
    bool MultiLineMode() const { return multiLineMode_; }
    void setMultiLineMode(bool value) { multiLineMode_ = value; }
    // The style of the selection; reading a style that is mixed over it throws std::runtime_error.
    bool Bold() const;
    void setBold(bool value);
    bool Underline() const;
    void setUnderline(bool value);
    bool Italic() const;
    void setItalic(bool value);
    // Text colour of the selection as a palette index (mixed or outside the palette reads 1).
    int Color() const;
    void setColor(int index);

    // Raises Submit with the coded text and the message type, then empties the box unless the
    // host asked to keep the text.
    void SendCommand(int MessageType);
    // Empties the box; the caret keeps its formatting at the size mode's size.
    void Clear();
    int Length() const;
    // The coded text of the content.
    QString Text() const;
    QString GetPlainText() const { return TextPlain(); }
    void LargeFont() { applySizeMode(3); }
    void NormalFont() { applySizeMode(2); }
    void SmallFont() { applySizeMode(1); }

    // State for hosts and tests.
    int SizeMode() const { return sizeMode_; }
    int RecallPosition() const { return recallPosition_; }
    int MaxLength() const { return maxLength_; }
    QTextEdit* Box() const;
    // Replaces the system beep (tests count beeps); an empty function restores it.
    static void SetBeepForTesting(std::function<void()> beep);

signals:
    void Submit(QString& Text, int& MessageType, bool& DoNotClear);
    void SelectChange(bool& IsBold, bool& IsItalic, bool& IsUnderline, int& WhatColor, int& BackColor);
    void KeyPress(int& KeyAscii);
    void Change();
    void KeyUp(int& KeyCode, int& Shift);
    void KeyDown(int& KeyCode, int& Shift);
    void RecordKey(bool& StopRecording);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class chattext_detail::SenderBox;

    // Key handling of the box; true lets the box handle the key itself.
    bool keyDown(QKeyEvent* event);
    bool keyUp(QKeyEvent* event);
    void recall(bool older);
    void pushRecall(const QString& rtfText);
    void replaceContent(const QString& rtfText);
    void applySizeMode(int mode);
    void applySize();
    double sizePoints() const;
    void textChanged();
    void selectionMoved();
    void recomputeLimit();
    int roomLeft() const;
    static void beep();

    chattext_detail::SenderBox* box_ = nullptr;
    QTimer* timerSort_ = nullptr;
    int sizeMode_ = 2;
    bool multiLineMode_ = false;
    bool allowEnter_ = false;
    bool buffer_ = false;
    QStringList recall_;
    int recallPosition_ = -1;
    mutable bool busy_ = false;
    bool blank_ = false;
    int maxLength_ = DefaultLimit;
    int lastPosition_ = -1;
    int lastAnchor_ = -1;
};

namespace zz {
// The rest of a typed line after its first word and the blanks after it.
QByteArray RestAfterFirstWord(const QByteArray& line);
QString RestAfterFirstWord(const QString& line);
// The lines of a typed text: cut at line feeds, a carriage return at a piece's end dropped, empty
// pieces left out. A carriage return alone inside a piece breaks the line too: the server could
// not take it, and the line would be shown as sent though it never left.
QList<QByteArray> TypedLines(const QByteArray& text);
} // namespace zz
