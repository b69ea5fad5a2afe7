/*
 * Runs a rich text input box whose key events pass through the owning control before the editor
 * sees them. SenderBox hands each press and release to keyDown and keyUp, and their answer says
 * whether QTextEdit should handle the key as well. Signals pass their values by reference, so a
 * host can replace or clear a key, or keep the text after sending. A host may also delete the
 * control inside a signal, which is why QPointer guards are tested before members are used again.
 * Sent and loaded texts go into a recall list kept as RTF. Two helpers for splitting typed command
 * text close the code.
 */
#include "zuriziziz/chattext/ircsender.h"

#include "zuriziziz/chattext/irckeys.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/chattext/textbox.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTimer>

#include <optional>
#include <stdexcept>
#include <string>

namespace chattext_detail {

class SenderBox : public QTextEdit {
public:
    explicit SenderBox(IRCSender* owner) : QTextEdit(owner), owner_(owner) {
        setAcceptRichText(true);
        setUndoRedoEnabled(true);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The owner's signals can lead to this box being deleted, so the guard is tested before
        // the base class runs. A key the owner keeps is accepted, which stops it from travelling
        // on to the parent widget.
        QPointer<SenderBox> self(this);
        if (owner_->keyDown(e)) {
            if (self) QTextEdit::keyPressEvent(e);
        } else {
            e->accept();
        }
    }

    void keyReleaseEvent(QKeyEvent* e) override {
        QPointer<SenderBox> self(this);
        if (owner_->keyUp(e)) {
            if (self) QTextEdit::keyReleaseEvent(e);
        } else {
            e->accept();
        }
    }

    // Pasted or dropped text obeys the length limit too.
    void insertFromMimeData(const QMimeData* source) override {
        // Selected text counts as free room, since the insertion replaces it. With room for 10, a
        // paste of 25 characters puts in the first 10 as plain text, without their formatting, and
        // beeps.
        const int room = owner_->roomLeft();
        if (room <= 0) {
            IRCSender::beep();
            return;
        }
        const QString plain = source->text();
        if (plain.size() > room) {
            textCursor().insertText(plain.left(room));
            IRCSender::beep();
            return;
        }
        QTextEdit::insertFromMimeData(source);
    }

private:
    IRCSender* owner_;
};

} // namespace chattext_detail

using chattext_detail::SenderBox;

namespace {

// One hook serves all the controls. While it is empty, beep uses the system sound.
std::function<void()>& beepHook() {
    static std::function<void()> hook;
    return hook;
}

// Anything heavier than Medium counts, so semi-bold text from a paste is reported as bold too.
bool isBold(const QTextCharFormat& f) {
    return f.fontWeight() > QFont::Medium;
}

// The colour values of a character; text without a colour of its own is black, and text without
// a back colour of its own stands on the box's white.
int32_t textColourOf(const QTextCharFormat& f) {
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        return zz::FromQColor(f.foreground().color());
    return zz::ColorFromIndex(1);
}

int32_t backColourOf(const QTextCharFormat& f) {
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        return zz::FromQColor(f.background().color());
    return zz::ColorFromIndex(0);
}

// The looks over a selection, each empty when it is mixed.
struct SelectionLook {
    std::optional<bool> bold, italic, underline;
    std::optional<int32_t> colour, back;
};

// A look the whole selection shares; an error naming it when the selection mixes it.
bool sharedLook(const std::optional<bool>& look, const char* mixed) {
    if (!look) throw std::runtime_error(std::string("the selection is partly ") + mixed);
    return *look;
}

// Without a selection this is the look that newly typed text would get. Otherwise the first run
// fills every slot, and a later run that differs empties the slot for good. Bold "ab" followed by
// plain "cd" in the same colour leaves bold empty and keeps the colour.
SelectionLook lookOf(const QTextEdit* box) {
    const QTextCursor c = box->textCursor();
    SelectionLook look;
    auto take = [&](const QTextCharFormat& f, bool first) {
        auto one = [&](auto& slot, auto value) {
            if (first)
                slot = value;
            else if (slot && *slot != value)
                slot.reset();
        };
        one(look.bold, isBold(f));
        one(look.italic, f.fontItalic());
        one(look.underline, f.fontUnderline());
        one(look.colour, textColourOf(f));
        one(look.back, backColourOf(f));
    };
    if (!c.hasSelection()) {
        take(box->currentCharFormat(), true);
        return look;
    }
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    bool first = true;
    const QTextDocument* doc = box->document();
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // Skips runs that only touch the selection: one at position 5 with length 3 ends
            // before 8, so a selection starting at 8 leaves it out.
            if (!frag.isValid() || frag.position() + frag.length() <= start || frag.position() >= end) continue;
            take(frag.charFormat(), first);
            first = false;
        }
    }
    // A selection may hold no run at all, for example when it covers just the break between two
    // empty lines. The look at the caret stands in for it.
    if (first) take(box->currentCharFormat(), true);
    return look;
}

// Gives the character code that KeyPress reports, or 0 for none. Ctrl with a letter gives 1 to 26,
// so Ctrl+V is 22, and Ctrl+Enter gives 10 where Enter gives 13. Ctrl and Alt together fall
// through to the event's text, because AltGr characters can arrive that way.
int characterOf(const QKeyEvent* e, int shift) {
    const int key = e->key();
    const bool ctrl = shift & irckeys::MaskCtrl;
    const bool alt = shift & irckeys::MaskAlt;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return ctrl ? 10 : 13;
    if (key == Qt::Key_Backspace) return 8;
    if (key == Qt::Key_Escape) return 27;
    if (key == Qt::Key_Tab) return 9;
    if (alt && !ctrl) return 0; // Alt combinations carry no character
    if (ctrl && !alt) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 1;
        return 0;
    }
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) return text.at(0).unicode();
    return 0;
}

} // namespace

IRCSender::IRCSender(QWidget* parent) : QWidget(parent) {
    box_ = new SenderBox(this);
    box_->setGeometry(rect());
    setFocusProxy(box_);
    box_->setToolTip(QStringLiteral("Format Toolbar (Ctl+F)"));
    QString font = zz::State().UiFontName;
    if (font.isEmpty()) font = QStringLiteral("Arial");
    box_->document()->setDefaultFont(QFont(font, 9));
    QTextCharFormat caret;
    caret.setFontFamilies(QStringList{font});
    caret.setFontPointSize(9);
    caret.setBackground(zz::ToQColor(0xFFFFFF)); // typed text carries a white back colour
    box_->setCurrentCharFormat(caret);

    // Restarted by each paste key and fires 10 ms later, when the box has had time to take the
    // text. Pasted rich text can bring its own sizes, so the size mode is applied again.
    timerSort_ = new QTimer(this);
    timerSort_->setSingleShot(true);
    timerSort_->setInterval(10);
    connect(timerSort_, &QTimer::timeout, this, [this] {
        timerSort_->stop();
        applySize();
    });
    connect(box_, &QTextEdit::textChanged, this, [this] { textChanged(); });
    connect(box_, &QTextEdit::cursorPositionChanged, this, [this] { selectionMoved(); });
    connect(box_, &QTextEdit::selectionChanged, this, [this] { selectionMoved(); });
}

IRCSender::~IRCSender() = default;

QTextEdit* IRCSender::Box() const {
    return box_;
}

void IRCSender::SetBeepForTesting(std::function<void()> beep) {
    beepHook() = std::move(beep);
}

void IRCSender::beep() {
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

QString IRCSender::ToolTip() const {
    return box_->toolTip();
}
void IRCSender::setToolTip(const QString& value) {
    box_->setToolTip(value);
}
bool IRCSender::Locked() const {
    return box_->isReadOnly();
}
void IRCSender::setLocked(bool value) {
    box_->setReadOnly(value);
}

// Counts from 1, the oldest entry; any index outside the list throws.
QString IRCSender::GetBuffer(int Index) const {
    if (Index < 1 || Index > recall_.size()) throw std::out_of_range("recall buffer index");
    return recall_.at(Index - 1);
}

QString IRCSender::TextRTF() const {
    return rtf::Write(*box_->document());
}

// The loaded text also joins the recall list as its newest entry.
void IRCSender::setTextRTF(const QString& value) {
    replaceContent(value);
    pushRecall(value);
}

QString IRCSender::TextPlain() const {
    return chattext_detail::plainTextOf(*box_->document());
}

// Qt counts the separator that ends the last block, so an empty document has one character and a
// length of 0. Each line break counts as one.
int IRCSender::Length() const {
    return box_->document()->characterCount() - 1;
}

void IRCSender::TextToInsert(const QString& Text) {
    box_->insertPlainText(Text);
}

// A mixed selection has no single back colour, so the one at the caret is returned. Bold, Italic
// and Underline throw in that case instead.
int32_t IRCSender::SelHColor() const {
    const SelectionLook look = lookOf(box_);
    return look.back ? *look.back : backColourOf(box_->currentCharFormat());
}

void IRCSender::setSelHColor(int32_t value) {
    QTextCharFormat f;
    f.setBackground(zz::ToQColor(value));
    box_->mergeCurrentCharFormat(f);
}

bool IRCSender::Bold() const {
    return sharedLook(lookOf(box_).bold, "bold");
}

void IRCSender::setBold(bool value) {
    QTextCharFormat f;
    f.setFontWeight(value ? QFont::Bold : QFont::Normal);
    box_->mergeCurrentCharFormat(f);
}

bool IRCSender::Italic() const {
    return sharedLook(lookOf(box_).italic, "italic");
}

void IRCSender::setItalic(bool value) {
    QTextCharFormat f;
    f.setFontItalic(value);
    box_->mergeCurrentCharFormat(f);
}

bool IRCSender::Underline() const {
    return sharedLook(lookOf(box_).underline, "underlined");
}

void IRCSender::setUnderline(bool value) {
    QTextCharFormat f;
    f.setFontUnderline(value);
    box_->mergeCurrentCharFormat(f);
}

// Index 1, the black that uncoloured text has, also stands for a selection of several colours.
int IRCSender::Color() const {
    const SelectionLook look = lookOf(box_);
    return look.colour ? zz::IndexFromColor(*look.colour) : 1;
}

void IRCSender::setColor(int index) {
    QTextCharFormat f;
    f.setForeground(zz::ToQColor(zz::ColorFromIndex(index)));
    box_->mergeCurrentCharFormat(f);
}

QString IRCSender::Text() const {
    // Read from the document's runs: the selection never moves, so the host sees no change.
    busy_ = true;
    zz::FormatCodeWriter writer;
    const QTextDocument* doc = box_->document();
    // A new block and a line separator inside a block both become a line break. Pictures and their
    // placeholder characters are left out.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin()) writer.AddLineBreak();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || frag.charFormat().isImageFormat()) continue;
            const QTextCharFormat f = frag.charFormat();
            const zz::CharFormat look{isBold(f), f.fontItalic(), f.fontUnderline(), textColourOf(f), backColourOf(f)};
            for (QChar ch : frag.text()) {
                if (ch == QChar(QChar::LineSeparator))
                    writer.AddLineBreak();
                else if (ch != QChar(QChar::ObjectReplacementCharacter))
                    writer.AddChar(ch, look);
            }
        }
    }
    busy_ = false;
    return writer.Text();
}

// The text goes into the recall list before Submit, because clearing would lose it. An empty box
// adds nothing there but is still submitted. The host can set doNotClear to keep the text, and if
// it deletes the control the function ends without touching the box again.
void IRCSender::SendCommand(int MessageType) {
    QPointer<IRCSender> self(this);
    box_->hide();
    if (!TextPlain().isEmpty()) pushRecall(TextRTF());
    QString coded = Text();
    int type = MessageType;
    bool doNotClear = false;
    emit Submit(coded, type, doNotClear);
    if (!self) return;
    if (!doNotClear) Clear();
    box_->show();
    box_->setFocus();
}

// Mode 3 is 11.5 points, mode 1 is 8, and any other mode, 0 included, is 9.
double IRCSender::sizePoints() const {
    return sizeMode_ == 3 ? 11.5 : sizeMode_ == 1 ? 8.0 : 9.0;
}

void IRCSender::Clear() {
    // The caret keeps the look of the text's first character, at the size mode's size.
    QTextCursor first(box_->document());
    QTextCharFormat caret = box_->currentCharFormat();
    if (Length() > 0) {
        // A cursor's charFormat describes the character before it, so position 1 reads the first
        // character.
        first.setPosition(1);
        caret = first.charFormat();
    }
    caret.setFontPointSize(sizePoints());
    QTextCursor all(box_->document());
    all.select(QTextCursor::Document);
    // Removing a selection is an undoable edit, whereas QTextDocument::clear would drop the undo
    // history. The caret's look is set last, because moving the cursor changes it.
    all.removeSelectedText();
    box_->setTextCursor(all);
    box_->setCurrentCharFormat(caret);
}

void IRCSender::applySizeMode(int mode) {
    sizeMode_ = mode;
    applySize();
}

void IRCSender::applySize() {
    const double points = sizePoints();
    chattext_detail::setAllPointSize(box_, points);
    QTextCharFormat caret = box_->currentCharFormat();
    caret.setFontPointSize(points);
    box_->setCurrentCharFormat(caret);
}

// An equal entry is taken out first, so repeated text moves to the end instead of appearing twice:
// adding A to A, B, C leaves B, C, A. The position ends up just past the newest entry, so the next
// step back shows that entry.
void IRCSender::pushRecall(const QString& rtfText) {
    recall_.removeOne(rtfText);
    recall_.append(rtfText);
    while (recall_.size() > RecallLimit)
        recall_.removeFirst();
    recallPosition_ = BufferCount() + 1;
}

// Starts a fresh undo history and leaves the caret behind the loaded text. The box's change
// signals still run.
void IRCSender::replaceContent(const QString& rtfText) {
    box_->document()->clear();
    QTextCursor c(box_->document());
    rtf::Read(rtfText, c);
    c.movePosition(QTextCursor::End);
    box_->setTextCursor(c);
}

// The position counts from 1, with one more place after the newest entry for an empty box; -1
// means the user has typed since the last step. A typed draft is stored first so that it can be
// reached again. With three entries, a new draft becomes the fourth and Up shows the third.
void IRCSender::recall(bool older) {
    const int count = BufferCount();
    if (recallPosition_ == -1) {
        if (TextPlain().isEmpty()) {
            recallPosition_ = count + 1;
        } else {
            pushRecall(TextRTF());
            recallPosition_ = BufferCount();
        }
    }
    recallPosition_ += older ? -1 : 1;
    if (recallPosition_ > BufferCount()) {
        // The position is held just past the newest entry, so repeated Down keys do not carry it
        // further away. The first one empties the box, later ones beep.
        recallPosition_ = BufferCount() + 1;
        if (Length() > 0)
            Clear();
        else
            beep();
        return;
    }
    if (recallPosition_ < 1) {
        // At the oldest entry the position stays put and the text is left alone.
        recallPosition_ = 1;
        beep();
        return;
    }
    replaceContent(recall_.at(recallPosition_ - 1));
}

// Selected characters are not counted, because typing replaces them. With a limit of 100, 98
// characters held and 5 selected, 7 more fit. The result can be negative once the limit drops, so
// callers test for 0 or less.
int IRCSender::roomLeft() const {
    const QTextCursor c = box_->textCursor();
    return maxLength_ - (Length() - (c.selectionEnd() - c.selectionStart()));
}

void IRCSender::recomputeLimit() {
    int longest = zz::State().MaxLineLength;
    // Before a server has told its longest line the single-line limit is the box's own.
    if (longest <= 0) longest = DefaultLimit;
    const QString plain = TextPlain();
    const bool broken = plain.contains(QLatin1Char('\n')) || plain.contains(QChar(QChar::LineSeparator));
    // The server's line length applies just to a single line that has outgrown it. With 400 as the
    // longest line, 401 characters without a break set the limit to 400, and roomLeft gives -1 and
    // stops further typing. Adding a break brings back the default. Text already in the box is not
    // cut.
    const int limit = (plain.size() <= longest || broken) ? DefaultLimit : longest;
    if (limit != maxLength_) maxLength_ = limit;
}

void IRCSender::textChanged() {
    if (busy_) return;
    recomputeLimit();
    // The blank that Ctrl+A puts into an empty box is not the user's text, so the host hears no
    // Change for it.
    if (blank_) return;
    emit Change();
}

// Both the cursor and the selection signal lead here, so one movement can arrive twice; comparing
// with the last position and anchor lets one SelectChange out. Mixed bold, italic or underline is
// reported as off rather than as an error.
void IRCSender::selectionMoved() {
    if (busy_) return;
    QTextCursor c = box_->textCursor();
    if (Length() == 0 && c.hasSelection()) {
        c.clearSelection();
        box_->setTextCursor(c);
    }
    if (c.position() == lastPosition_ && c.anchor() == lastAnchor_) return;
    lastPosition_ = c.position();
    lastAnchor_ = c.anchor();
    const SelectionLook look = lookOf(box_);
    bool isBold = look.bold.value_or(false);
    bool isItalic = look.italic.value_or(false);
    bool isUnderline = look.underline.value_or(false);
    int what = look.colour ? zz::IndexFromColor(*look.colour) : 1;
    int back = look.back ? zz::IndexFromColor(*look.back) : 1;
    emit SelectChange(isBold, isItalic, isUnderline, what, back);
}

// Returns true when the box should handle the key itself. KeyDown comes first and may change the
// code and mask used for the shortcuts; KeyPress follows with the character, and the length limit
// is tested last. Each signal is followed by a check that the control still exists.
bool IRCSender::keyDown(QKeyEvent* event) {
    QPointer<IRCSender> self(this);
    const int ownCode = irckeys::VirtualKeyOf(event);
    int code = ownCode;
    int shift = irckeys::KeyStateMask(event, true);
    emit KeyDown(code, shift);
    if (!self) return false;
    // A host that clears the key code keeps the key from the box; its character still counts.
    const bool boxMayHandle = !(ownCode != 0 && code == 0);
    const bool ctrlOrAlt = shift == irckeys::MaskCtrl || shift == irckeys::MaskAlt;

    // With the recall buffer on, Up and Down never reach the box, so they do not move the caret
    // between lines.
    if (buffer_ && (code == irckeys::VkUp || code == irckeys::VkDown)) {
        recall(code == irckeys::VkUp);
        return false;
    }
    // The press reports stop as false and the release in keyUp reports it as true. Letter codes
    // have the same numbers in Qt and in irckeys, so Qt constants can be compared here.
    if (ctrlOrAlt && code == Qt::Key_R) {
        bool stop = false;
        emit RecordKey(stop);
        if (!self) return false;
    }
    if (shift == irckeys::MaskCtrl && code == Qt::Key_A) {
        if (Length() == 0) {
            // An empty box has nothing to select, so a blank is put in until keyUp removes it. The
            // flag must be set before the insertion, because textChanged runs during it.
            blank_ = true;
            box_->insertPlainText(QStringLiteral(" "));
        }
        box_->selectAll();
        return false;
    }

    // The mask is taken from the event again, so a host that altered shift in KeyDown does not
    // change the character.
    int ch = characterOf(event, irckeys::KeyStateMask(event, true));
    if (ch == 0) {
        // Alt combinations that would produce text are dropped, while keys without a character,
        // such as Left or Home, go on to the box.
        if ((shift & irckeys::MaskAlt) && !(shift & irckeys::MaskCtrl) && !event->text().isEmpty()) return false;
        return boxMayHandle;
    }
    const int typed = ch;
    emit KeyPress(ch);
    if (!self) return false;
    switch (ch) {
    case 0:
        return false;
    case 13:
    case 10:
        // Plain Enter sends unless line breaks are allowed; Ctrl+Enter breaks the line in
        // multi-line mode and otherwise does nothing.
        if (ch == 13 && !allowEnter_) {
            SendCommand(Say);
            return false;
        }
        if (ch == 10 && !multiLineMode_) return false;
        // A locked box takes no typing, line breaks included.
        if (box_->isReadOnly()) return false;
        if (roomLeft() <= 0) {
            beep();
            return false;
        }
        box_->textCursor().insertBlock();
        box_->ensureCursorVisible();
        return false;
    // These are Ctrl+A, E, S, T and W. They are kept from the box, and the last four send when the
    // letter is released, in keyUp.
    case 1:
    case 5:
    case 19:
    case 20:
    case 23:
        return false;
    case 22:
        timerSort_->start(); // the paste itself is the box's
        // The box pastes just when the key really was Ctrl+V and the host left it alone.
        return typed == 22 && boxMayHandle;
    default:
        break;
    }
    // From here the content counts as a draft, which recall stores before it moves away.
    recallPosition_ = -1;
    const bool printable = ch >= 32 || ch == 9;
    // A locked box still receives unchanged keys, so copying with Ctrl+C keeps working, but a
    // character replaced by the host is not inserted.
    if (box_->isReadOnly()) return ch == typed && boxMayHandle;
    if (printable && roomLeft() <= 0) {
        beep();
        return false;
    }
    // If the host turned "a" into "b", the box must not see the original key, so "b" is inserted
    // here.
    if (ch == typed && boxMayHandle) return true;
    if (printable) box_->insertPlainText(QString(QChar(static_cast<char16_t>(ch))));
    return false;
}

// The send shortcuts act on release and need the modifier still down: letting S go before Ctrl
// sends, letting Ctrl go first does not.
bool IRCSender::keyUp(QKeyEvent* event) {
    QPointer<IRCSender> self(this);
    int code = irckeys::VirtualKeyOf(event);
    int shift = irckeys::KeyStateMask(event, false);
    emit KeyUp(code, shift);
    if (!self) return false;
    if (buffer_ && (code == irckeys::VkUp || code == irckeys::VkDown)) return false;
    const bool ctrlOrAlt = shift == irckeys::MaskCtrl || shift == irckeys::MaskAlt;
    if (ctrlOrAlt && code == Qt::Key_R) {
        bool stop = true;
        emit RecordKey(stop);
        if (!self) return false;
    }
    // Takes out the blank from Ctrl+A. The flag is cleared after the removal, so that textChanged
    // stays silent about this edit too.
    if (blank_) {
        if (code == Qt::Key_A && shift == irckeys::MaskCtrl) {
            box_->textCursor().removeSelectedText();
            blank_ = false;
        } else if (code == irckeys::VkControl || code == Qt::Key_A) {
            // Ctrl let go first: the blank goes as well, if it is all the box holds.
            if (TextPlain() == QLatin1String(" ")) {
                QTextCursor all(box_->document());
                all.select(QTextCursor::Document);
                all.removeSelectedText();
            }
            blank_ = false;
        }
    }
    if (ctrlOrAlt) {
        // A Submit handler may delete the control, so each case returns straight after
        // SendCommand.
        switch (code) {
        case Qt::Key_S:
            SendCommand(Say);
            return false;
        case Qt::Key_T:
            SendCommand(Think);
            return false;
        case Qt::Key_E:
            SendCommand(Emote);
            return false;
        case Qt::Key_W:
            SendCommand(Whisper);
            return false;
        default:
            break;
        }
    }
    return true;
}

void IRCSender::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the box, so it is fitted to the control by hand.
    box_->setGeometry(rect());
}

namespace zz {

// Skips leading spaces, the first word and the spaces after it: "  say hello there" gives "hello
// there", and a single word gives an empty result. Only the space character separates, so a tab
// belongs to its word.
QByteArray RestAfterFirstWord(const QByteArray& line) {
    qsizetype i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    while (i < line.size() && line[i] != ' ')
        ++i;
    while (i < line.size() && line[i] == ' ')
        ++i;
    return line.mid(i);
}

// The same steps on UTF-16 text.
QString RestAfterFirstWord(const QString& line) {
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    while (i < line.size() && line[i] != u' ')
        ++i;
    while (i < line.size() && line[i] == u' ')
        ++i;
    return line.mid(i);
}

// Accepts line ends of "\n", "\r\n" and a lone "\r", and drops empty lines: "a\r\n\r\nb\rc" gives
// a, b and c. The loop takes each line by value because it shortens it.
QList<QByteArray> TypedLines(const QByteArray& text) {
    QList<QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        for (const QByteArray& piece : line.split('\r'))
            if (!piece.isEmpty()) out << piece;
    }
    return out;
}

} // namespace zz
