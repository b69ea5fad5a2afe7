#pragma once
// The single-line text box the entry fields are made of, and the twips geometry they share.

#include <QLineEdit>

class QScrollBar;

namespace pembrook {

class FieldEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit FieldEdit(QWidget* parent = nullptr);

    // Writes the text as a program does: the caret goes to the start, and changed() follows once
    // the caret is there (so a rule that looks at the caret sees a written text, not a typed one).
    void putText(const QString& text);
    // Moves the caret, clamped to the text, with nothing selected.
    void setCaret(int position);
    int caret() const { return cursorPosition(); }
    bool selectionCoversText() const { return selectedText().size() == text().size(); }

    // The character code of a key the way the fields see it: printable characters, Backspace (8)
    // and Ctrl+letter (1..26); -1 for keys that are not character keys.
    static int characterCode(const QKeyEvent* event);

signals:
    // Every character key, before the box handles it; set code to 0 to cancel the key or to
    // another code to have the box handle that one instead.
    void characterKey(int& code);
    // Every change of the text, typed, pasted or written.
    void changed();
    // The focus came in or went out (not counting the window losing activation or a pop-up menu).
    void entered();
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyCode(int code);

    bool writing_ = false;
};

// A separator or frame box: shows a fixed text and is never typed into.
void makeFixedBox(FieldEdit* box);

// Twips (1/1440 inch) to pixels at the widget's logical resolution.
int twipsToPixelsX(const QWidget* w, double twips);
int twipsToPixelsY(const QWidget* w, double twips);
// Places a child by its twips rectangle, rounding each edge so neighbours meet without gaps.
void placeTwips(QWidget* child, double left, double top, double width, double height);
// Design size in pixels.
QSize twipsSize(const QWidget* w, double width, double height);

// A vertical up/down bar with the range 0 to 2, resting at its centre.
QScrollBar* makeStepBar(QWidget* parent, const QString& name);

} // namespace pembrook
