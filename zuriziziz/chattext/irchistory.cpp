#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/pumpguard.h"

#include "platform/messagebox.h"
#include "zuriziziz/chattext/irchistoryemoticons.h"
#include "zuriziziz/chattext/irckeys.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/chattext/textbox.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <QUrl>

#include <deque>

namespace chattext_detail {

namespace {

// The text an emoticon picture stood for, kept with the picture for plain-text saving.
constexpr int EmoticonTextProperty = QTextFormat::UserProperty + 1;

struct LinkRange {
    int start = 0;
    int length = 0;
};

// Web and mail addresses, as the view detects them in a line of text.
QList<LinkRange> findLinks(const QString& text) {
    QList<LinkRange> out;
    // Most lines hold no address; the pattern runs only where one may start.
    if (!text.contains(QLatin1String("://")) && !text.contains(QLatin1String("www."), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("ftp."), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return out;
    static const QRegularExpression pattern(
        QStringLiteral(R"(((?:https?|ftp)://|mailto:|www\.|ftp\.)[^\s<>"\x{FFFC}\x{2028}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = static_cast<int>(m.capturedStart(0));
        int length = static_cast<int>(m.capturedLength(0));
        // A word boundary before the address, so "xhttp://" is not one.
        if (start > 0 && text.at(start - 1).isLetterOrNumber()) continue;
        // Closing punctuation belongs to the sentence, not the address.
        while (length > 0 && QStringLiteral(".,;:!?)]'").contains(text.at(start + length - 1)))
            --length;
        if (length > m.capturedLength(1)) out.append(LinkRange{start, length});
    }
    return out;
}

} // namespace

// Shows detected addresses underlined in the link colour; the document's own formats stay.
class LinkHighlighter : public QSyntaxHighlighter {
public:
    explicit LinkHighlighter(QObject* parent) : QSyntaxHighlighter(parent) {
        format_.setForeground(QColor(0, 0, 0xFF));
        format_.setFontUnderline(true);
    }

protected:
    void highlightBlock(const QString& text) override {
        for (const LinkRange& r : findLinks(text))
            setFormat(r.start, r.length, format_);
    }

private:
    QTextCharFormat format_;
};

class HistoryView : public QTextBrowser {
public:
    explicit HistoryView(IRCHistory* owner) : QTextBrowser(owner), owner_(owner) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setUndoRedoEnabled(false);
        setContextMenuPolicy(Qt::NoContextMenu);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        viewport()->setMouseTracking(true);
    }

    // Pictures come from the emoticon set only; the view never reads files.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource) {
            if (const int n = emoticons::FromResourceName(name)) return emoticons::Image(n);
        }
        return QVariant();
    }

    // The detected address under a point of the viewport, in document positions.
    bool linkAt(const QPoint& viewportPos, int* start, int* length) const {
        if (!owner_->autoUrlDetect_) return false;
        const QPointF docPos(viewportPos.x() + horizontalScrollBar()->value(),
                             viewportPos.y() + verticalScrollBar()->value());
        const int pos = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
        if (pos < 0) return false;
        const QTextBlock block = document()->findBlock(pos);
        const int offset = pos - block.position();
        for (const LinkRange& r : findLinks(block.text())) {
            if (offset >= r.start && offset < r.start + r.length) {
                *start = block.position() + r.start;
                *length = r.length;
                return true;
            }
        }
        return false;
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        QTextBrowser::mousePressEvent(e);
        notifyLink(e->position().toPoint(), e->button() == Qt::RightButton    ? WindowMessages::WmRButtonDown
                                            : e->button() == Qt::MiddleButton ? WindowMessages::WmMButtonDown
                                                                              : WindowMessages::WmLButtonDown);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        QPointer<HistoryView> self(this);
        QTextBrowser::mouseReleaseEvent(e);
        const QPoint pos = e->position().toPoint();
        notifyLink(pos, e->button() == Qt::RightButton    ? WindowMessages::WmRButtonUp
                        : e->button() == Qt::MiddleButton ? WindowMessages::WmMButtonUp
                                                          : WindowMessages::WmLButtonUp);
        if (!self) return;
        QPointer<IRCHistory> owner(owner_);
        int16_t button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 4;
        int16_t shift = static_cast<int16_t>(irckeys::ShiftMask(e->modifiers()));
        const QPoint inView = viewport()->mapTo(this, pos);
        const double tpp = rtf::TwipsPerPixel();
        float x = static_cast<float>(inView.x() * tpp);
        float y = static_cast<float>(inView.y() * tpp);
        emit owner->MouseUp(button, shift, x, y);
        if (owner && e->button() == Qt::LeftButton) emit owner->Click();
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QPointer<HistoryView> self(this);
        QTextBrowser::mouseDoubleClickEvent(e);
        notifyLink(e->position().toPoint(), WindowMessages::WmLButtonDblClk);
        if (self && owner_) emit owner_->DblClick();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        QTextBrowser::mouseMoveEvent(e);
        int start = 0, length = 0;
        const bool over = linkAt(e->position().toPoint(), &start, &length);
        viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::IBeamCursor);
        if (over) notifyLink(e->position().toPoint(), WindowMessages::WmMouseMove);
    }

    void keyPressEvent(QKeyEvent* e) override { key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }

private:
    void key(QKeyEvent* e, bool down) {
        QPointer<HistoryView> self(this);
        QPointer<IRCHistory> owner(owner_);
        owner_->raiseKey(e, down);
        if (!self) return;
        // A key the view does not take goes on to the control, which must not report it again.
        owner_->keyFromView_ = e;
        if (down)
            QTextBrowser::keyPressEvent(e);
        else
            QTextBrowser::keyReleaseEvent(e);
        if (owner && e->isAccepted()) owner->keyFromView_ = nullptr;
    }

    // Tells the control's window about mouse activity over an address, as a link notification.
    void notifyLink(const QPoint& pos, int mouseMessage) {
        if (!owner_->linkEvents_) return;
        int start = 0, length = 0;
        if (!linkAt(pos, &start, &length)) return;
        LinkNotification n;
        n.hdr.hwndFrom = this;
        n.hdr.code = WindowMessages::EnLink;
        n.msg = mouseMessage;
        n.cpMin = start;
        n.cpMax = start + length;
        SendWindowMessage(owner_, WindowMessages::WmNotify, 0, reinterpret_cast<qintptr>(&n));
    }

    IRCHistory* owner_;
};

// The look of a run of text, packed into one number.
struct Look {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool fixedSys = false;
    int32_t colour = 0;
    int32_t highlight = 0;

    quint64 key() const {
        return quint64(bold) | quint64(italic) << 1 | quint64(underline) << 2 | quint64(fixedSys) << 3 |
               quint64(uint32_t(colour) & 0xFFFFFF) << 4 | quint64(uint32_t(highlight) & 0xFFFFFF) << 28;
    }
    static Look fromKey(quint64 k) {
        return Look{(k & 1) != 0,
                    (k & 2) != 0,
                    (k & 4) != 0,
                    (k & 8) != 0,
                    static_cast<int32_t>((k >> 4) & 0xFFFFFF),
                    static_cast<int32_t>((k >> 28) & 0xFFFFFF)};
    }
};

// A piece of text that is added but not in the document yet.
struct Piece {
    enum Kind : uint8_t { Text, Break, Picture };
    Kind kind;
    quint64 look;
    QString text; // the characters, or the text a picture stands for
    int picture;

    int length() const { return kind == Text ? static_cast<int>(text.size()) : 1; }
};

struct PendingText {
    std::deque<Piece> pieces;
    int length = 0; // characters the pieces add
    int docCut = 0; // characters still to cut from the start of the document
    QHash<quint64, QTextCharFormat> formats;
    QString formatsFamily;
    double formatsSize = -1;
    bool flushing = false;
    qint64 lastFlushMs = 0;
};

} // namespace chattext_detail

using chattext_detail::HistoryView;

namespace {

// The formats of the reader for the characters that follow.
struct ReaderState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int32_t colour = 0; // colour value, red in the low byte
    int32_t highlight = 0xFFFFFF;
    bool codeOpen = false; // a colour code is being read
    bool comma = false;    // its highlight part has begun
    QString textDigits;
    QString highlightDigits;
    QChar lastShown;   // the character shown last by this call; null for none
    QChar lastHandled; // the character the reader handled last
    int consume = 0;   // characters of an emoticon still to pass over
};

int32_t colourOfIndex(const QString& digits) {
    int index = digits.toInt();
    while (index >= 16)
        index -= 16;
    return zz::ColorFromIndex(index);
}

bool matchesForm(const QString& window, QLatin1String form) {
    if (!window.startsWith(form)) return false;
    const qsizetype rest = window.size() - form.size();
    return rest == 0 || (rest == 1 && (window.back() == QLatin1Char(' ') || window.back() == QLatin1Char('"')));
}

// The emoticon that starts at position k of the line, and its length in forms' characters.
int emoticonAt(const QString& line, qsizetype k, int* length) {
    const QChar ch = line.at(k);
    const char16_t c = ch.unicode();
    if (c != u':' && c != u';' && c != u'O' && c != u'o' && c != u'}') return 0;
    auto window = [&](qsizetype following) {
        return (QString(ch) + zz::StripFormatCodes(line.mid(k + 1, following))).toUpper();
    };
    int picture = 0;
    const QString w2 = window(2);
    static const std::pair<QLatin1String, int> twos[] = {
        {QLatin1String(":@"), emoticons::Angry},    {QLatin1String(":("), emoticons::Sad},
        {QLatin1String(";)"), emoticons::Wink},     {QLatin1String(":)"), emoticons::BigSmile},
        {QLatin1String(":D"), emoticons::BigSmile}, {QLatin1String(":P"), emoticons::Silly},
    };
    for (const auto& [form, pic] : twos) {
        if (matchesForm(w2, form)) {
            picture = pic;
            *length = 2;
        }
    }
    if (matchesForm(window(4), QLatin1String("O:-)"))) {
        picture = emoticons::Angel;
        *length = 4;
    }
    const QString w3 = window(3);
    static const std::pair<QLatin1String, int> threes[] = {
        {QLatin1String("O:)"), emoticons::Angel},   {QLatin1String("}:["), emoticons::Angry},
        {QLatin1String(":'("), emoticons::Crying},  {QLatin1String(";-X"), emoticons::Flirt},
        {QLatin1String(";-*"), emoticons::Flirt},   {QLatin1String(":-X"), emoticons::Kiss},
        {QLatin1String(":-*"), emoticons::Kiss},    {QLatin1String(":-("), emoticons::Sad},
        {QLatin1String(":-O"), emoticons::Shocked}, {QLatin1String(":~/"), emoticons::Shrug},
        {QLatin1String(":-P"), emoticons::Silly},   {QLatin1String(":-)"), emoticons::Smile},
        {QLatin1String(";-)"), emoticons::Wink},
    };
    for (const auto& [form, pic] : threes) {
        if (matchesForm(w3, form)) {
            picture = pic;
            *length = 3;
        }
    }
    return picture;
}

rtf::WriteOptions pictureWriter() {
    rtf::WriteOptions o;
    o.picture = [](const QTextImageFormat& f) {
        const int n = emoticons::FromResourceName(QUrl(f.name()));
        return n ? rtf::Picture{emoticons::Png(n), emoticons::Image(n).size()} : rtf::Picture{};
    };
    return o;
}

rtf::ReadOptions pictureReader() {
    rtf::ReadOptions o;
    o.pictureName = [](const QByteArray& png, const QImage&) {
        const int n = emoticons::FromPng(png);
        return n ? emoticons::ResourceName(n).toString() : QString();
    };
    return o;
}

} // namespace

IRCHistory::IRCHistory(QWidget* parent) : QWidget(parent) {
    view_ = new HistoryView(this);
    view_->setGeometry(rect());
    setFocusProxy(view_);
    view_->document()->setDefaultFont(QFont(fontName(), 9));
    QTextCharFormat start;
    start.setFontFamilies(QStringList{fontName()});
    view_->setCurrentCharFormat(start);
    pending_ = std::make_unique<chattext_detail::PendingText>();
    // Lines the control adds report their own change; other changes are the document's.
    connect(view_->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!pending_->flushing) emit Change();
    });

    menu_ = new QMenu(QStringLiteral("Message"), this);
    copyAction_ = menu_->addAction(QStringLiteral("&Copy"), this, [this] { CopyText(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Save History..."), this, [this] { SaveHistory(popupNickname_); });
    menu_->addAction(QStringLiteral("&Clear History"), this, [this] { Clear(); });

    rtfTimer_ = new QTimer(this);
    rtfTimer_->setSingleShot(true);
    rtfTimer_->setInterval(1);
    connect(rtfTimer_, &QTimer::timeout, this, [this] {
        rtfTimer_->stop();
        QTextCursor c = view_->textCursor();
        c.movePosition(QTextCursor::End);
        view_->setTextCursor(c);
        view_->setVisible(true);
    });

    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    connect(flushTimer_, &QTimer::timeout, this, [this] { flushPending(); });

    log_.onFailure = [this](const QString& notice) { showNotice(notice); };
}

IRCHistory::~IRCHistory() {
    // The view is going; a failing close line has nobody left to tell.
    log_.onFailure = nullptr;
    CloseLog();
    SafeKill();
}

QTextBrowser* IRCHistory::View() const {
    flushPending();
    return view_;
}

QString IRCHistory::fontName() const {
    const QString name = zz::State().UiFontName;
    return name.isEmpty() ? QStringLiteral("Arial") : name;
}

void IRCHistory::GotoTop() {
    flushPending();
    QTextCursor c = view_->textCursor();
    c.movePosition(QTextCursor::Start);
    view_->setTextCursor(c);
}

void IRCHistory::Unselect() {
    GotoTop();
}

void IRCHistory::ShowPopupMenu(const QString& Nickname) {
    popupNickname_ = Nickname;
    menu_->popup(QCursor::pos());
}

void IRCHistory::CopyText() {
    view_->setFocus();
    view_->copy();
}

void IRCHistory::EnCopy(bool Action) {
    copyAction_->setEnabled(Action);
}

bool IRCHistory::IsTextSel() const {
    return view_->textCursor().hasSelection();
}

QString IRCHistory::TextPlain() const {
    flushPending();
    return chattext_detail::plainTextOf(*view_->document());
}

void IRCHistory::applySize(double points) {
    flushPending();
    sizeMode_ = points;
    chattext_detail::setAllPointSize(view_, points);
    view_->setFontPointSize(points);
}

void IRCHistory::logLine(const QString& line) {
    log_.Append(zz::AppSettings.StripFormatting ? zz::StripFormatCodes(line) : line);
}

void IRCHistory::WriteToLog(const QString& Text) {
    log_.Open(myIdent_, logPath_);
    if (log_.IsOpen()) logLine(Text);
}

void IRCHistory::CloseLog() {
    log_.Close();
}

void IRCHistory::showNotice(const QString& notice) {
    // Bold and red, as the program shows failures in a transcript; it is not logged.
    const QString line = QStringLiteral("\x02\x03"
                                        "04") +
                         notice + QStringLiteral("\r\n");
    if (freeze_ || collecting_) {
        pauseBuffer_ += line;
        return;
    }
    const bool immediate = view_->textCursor().hasSelection();
    // A notice may come from WriteToLog, which must not run other handlers.
    addLines(line, false, immediate, false);
    if (!immediate) scheduleFlush();
}

void IRCHistory::Text(const QString& Message, bool FixedSys) {
    // While the user holds a selection the view is kept up to date line by line, so the
    // selection can follow the text; otherwise the view catches up in one pass shortly after.
    const bool immediate = view_->textCursor().hasSelection();
    if (immediate) flushPending();
    const QTextCursor noted = view_->textCursor();
    int selStart = noted.selectionStart();
    const int selLength = noted.selectionEnd() - selStart;

    QString message = Message;
    if (zz::AppSettings.TimeStamp && !myIdent_.isEmpty() && !message.isEmpty()) {
        // The stamp changes once a minute; a flood takes it from the last second's text.
        const double second = zz::UnixTimeNow(false);
        if (second != stampSecond_) {
            stampSecond_ = second;
            stampText_ = QChar(0x02) + QLatin1Char('[') +
                         zz::UnixToLocalTime(second).toString(QStringLiteral("HH:mm")) + QStringLiteral("] ") +
                         QChar(0x0F);
        }
        message = stampText_ + message;
    }

    collecting_ = true;
    log_.Open(myIdent_, logPath_);
    if (!message.isEmpty() && log_.IsOpen()) logLine(message);
    collecting_ = false;
    isEmpty_ = false;
    if (!message.isEmpty()) lastMessage_ = message;
    if (freeze_) {
        pauseBuffer_ += message + QStringLiteral("\r\n");
        return;
    }

    QString toAdd;
    toAdd.swap(pauseBuffer_);
    if (!message.isEmpty()) toAdd += message + QStringLiteral("\r\n");

    // Trimmed in steps until back under the bound, so long lines cannot outgrow the steps.
    bool trimmed = false;
    while (Length() > MaxLength) {
        cutFront(TrimLength);
        selStart -= TrimLength;
        trimmed = true;
    }

    QPointer<IRCHistory> self(this);
    addLines(toAdd, FixedSys, immediate, true);
    if (!self) return;
    if (!immediate) {
        scheduleFlush();
        return;
    }

    const int end = Length();
    if (selLength == 0 || !trimmed || selStart == TrimLength || selStart < 0 || selStart + selLength > end) {
        caretToEnd();
        return;
    }
    QTextCursor c(view_->document());
    c.setPosition(selStart);
    c.setPosition(selStart + selLength, QTextCursor::KeepAnchor);
    view_->setTextCursor(c);
}

void IRCHistory::caretToEnd() const {
    // The caret goes to the end, which brings the newest line into sight. When it stands there
    // already it moved along with the text, and only the view needs to follow.
    const QTextCursor now = view_->textCursor();
    const int end = view_->document()->characterCount() - 1;
    if (now.hasSelection() || now.position() != end) {
        QTextCursor c(view_->document());
        c.setPosition(end);
        view_->setTextCursor(c);
    }
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

int32_t IRCHistory::Length() const {
    return view_->document()->characterCount() - 1 - pending_->docCut + pending_->length;
}

void IRCHistory::cutFront(int count) {
    chattext_detail::PendingText& p = *pending_;
    const int inDocument = view_->document()->characterCount() - 1 - p.docCut;
    const int fromDocument = qMin(count, inDocument);
    p.docCut += fromDocument;
    count -= fromDocument;
    while (count > 0 && !p.pieces.empty()) {
        chattext_detail::Piece& first = p.pieces.front();
        const int length = first.length();
        if (length <= count) {
            count -= length;
            p.length -= length;
            p.pieces.pop_front();
        } else {
            first.text.remove(0, count);
            p.length -= count;
            count = 0;
        }
    }
}

const QTextCharFormat& IRCHistory::formatFor(quint64 key) const {
    chattext_detail::PendingText& p = *pending_;
    const QString family = fontName();
    if (p.formatsFamily != family || p.formatsSize != sizeMode_) {
        p.formats.clear();
        p.formatsFamily = family;
        p.formatsSize = sizeMode_;
    }
    auto it = p.formats.find(key);
    if (it == p.formats.end()) {
        const chattext_detail::Look look = chattext_detail::Look::fromKey(key);
        QTextCharFormat f;
        if (look.fixedSys) {
            f.setFontFamilies(QStringList{QStringLiteral("Fixedsys")});
            f.setFontFixedPitch(true);
            f.setFontStyleHint(QFont::TypeWriter);
        } else {
            f.setFontFamilies(QStringList{family});
        }
        if (sizeMode_ > 0) f.setFontPointSize(sizeMode_);
        f.setFontWeight(look.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(look.italic);
        f.setFontUnderline(look.underline);
        f.setForeground(zz::ToQColor(look.colour));
        f.setBackground(zz::ToQColor(look.highlight));
        it = p.formats.insert(key, f);
    }
    return *it;
}

void IRCHistory::flushPending() const {
    chattext_detail::PendingText& p = *pending_;
    if (p.docCut == 0 && p.pieces.empty()) return;
    QElapsedTimer took;
    took.start();
    p.flushing = true;
    QTextDocument* doc = view_->document();
    if (p.docCut > 0) {
        // The cut is its own change, so the layout redoes only the line it falls in.
        QTextCursor cut(doc);
        cut.setPosition(qMin(p.docCut, doc->characterCount() - 1), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        p.docCut = 0;
    }
    if (!p.pieces.empty()) {
        QTextCursor c(doc);
        // Inside an edit block the cursor moves without laying the text out, and the layout
        // runs once for everything added.
        c.beginEditBlock();
        c.movePosition(QTextCursor::End);
        for (const chattext_detail::Piece& piece : p.pieces) {
            switch (piece.kind) {
            case chattext_detail::Piece::Text:
                c.insertText(piece.text, formatFor(piece.look));
                break;
            case chattext_detail::Piece::Break:
                c.insertBlock(QTextBlockFormat(), formatFor(piece.look));
                break;
            case chattext_detail::Piece::Picture: {
                QTextImageFormat img;
                img.setName(emoticons::ResourceName(piece.picture).toString());
                // With its size given, the layout need not look the picture up.
                img.setWidth(emoticons::Image(piece.picture).width());
                img.setHeight(emoticons::Image(piece.picture).height());
                img.setProperty(chattext_detail::EmoticonTextProperty, piece.text);
                c.insertImage(img);
                break;
            }
            }
        }
        c.endEditBlock();
        p.pieces.clear();
        p.length = 0;
    }
    p.flushing = false;
    p.lastFlushMs = took.elapsed();
    if (!view_->textCursor().hasSelection()) caretToEnd();
}

void IRCHistory::scheduleFlush() {
    if (flushTimer_->isActive()) return;
    // A flood is shown in steps that leave most of the time for taking lines in: the text a step
    // lays out is bounded by the trimming, so longer steps lay out fewer of the lines that pass.
    flushTimer_->start(qMax<qint64>(RepaintDelayMs, 6 * pending_->lastFlushMs));
}

void IRCHistory::addLines(const QString& text, bool fixedSys, bool immediate, bool pump) {
    QPointer<IRCHistory> self(this);
    chattext_detail::PendingText& p = *pending_;
    const bool gestures = zz::AppSettings.GestIcons;
    ReaderState st;
    st.colour = zz::ColorFromIndex(1);

    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), from);
        QString raw = lf < 0 ? text.mid(from) : text.mid(from, lf - from);
        from = lf < 0 ? text.size() : lf + 1;
        if (lf >= 0 && raw.endsWith(QLatin1Char('\r'))) raw.chop(1);
        // The view is Unicode, so text decoded from UTF-8 names keeps every character.
        const QString& line = raw;

        auto lookOf = [&](const ReaderState& s) {
            return chattext_detail::Look{s.bold, s.italic, s.underline, fixedSys, s.colour, s.highlight}.key();
        };
        auto push = [&](chattext_detail::Piece piece) {
            p.length += piece.length();
            p.pieces.push_back(std::move(piece));
        };
        if (Length() > 0) push(chattext_detail::Piece{chattext_detail::Piece::Break, lookOf(st), QString(), 0});

        QString run;
        quint64 runLook = 0;
        auto flushRun = [&] {
            if (!run.isEmpty()) {
                push(chattext_detail::Piece{chattext_detail::Piece::Text, runLook, run, 0});
                run.clear();
            }
        };
        auto show = [&](QChar ch) {
            const quint64 look = lookOf(st);
            if (run.isEmpty() || look != runLook) {
                flushRun();
                runLook = look;
            }
            run += ch;
            st.lastShown = ch;
        };

        for (qsizetype k = 0; k < line.size(); ++k) {
            const QChar ch = line.at(k);
            if (st.consume > 0) {
                --st.consume;
                continue;
            }
            if (gestures && (st.lastShown == QLatin1Char(' ') || st.lastShown == QLatin1Char('"'))) {
                int length = 0;
                if (const int picture = emoticonAt(line, k, &length)) {
                    flushRun();
                    push(chattext_detail::Piece{chattext_detail::Piece::Picture, lookOf(st), line.mid(k, length),
                                                picture});
                    st.consume = length - 1;
                    continue;
                }
            }
            const char16_t code = ch.unicode();
            switch (code) {
            case 0x02:
                st.bold = !st.bold;
                st.lastHandled = ch;
                continue;
            case 0x16:
                st.italic = !st.italic;
                st.lastHandled = ch;
                continue;
            case 0x1F:
                st.underline = !st.underline;
                st.lastHandled = ch;
                continue;
            case 0x0F:
                st.bold = st.italic = st.underline = false;
                st.colour = zz::ColorFromIndex(1);
                st.highlight = zz::ColorFromIndex(0);
                st.codeOpen = false;
                st.lastHandled = ch;
                continue;
            case 0x03:
                if (st.codeOpen) {
                    if (!st.comma && !st.textDigits.isEmpty()) st.colour = colourOfIndex(st.textDigits);
                    if (st.comma && !st.highlightDigits.isEmpty()) st.highlight = colourOfIndex(st.highlightDigits);
                }
                st.codeOpen = true;
                st.comma = false;
                st.textDigits.clear();
                st.highlightDigits.clear();
                st.lastHandled = ch;
                continue;
            default:
                break;
            }
            if (st.codeOpen) {
                const bool digit = code >= u'0' && code <= u'9';
                if (digit && !st.comma && st.textDigits.size() < 2) {
                    st.textDigits += ch;
                    st.lastHandled = ch;
                    continue;
                }
                if (digit && st.comma && st.highlightDigits.size() < 2) {
                    st.highlightDigits += ch;
                    st.lastHandled = ch;
                    continue;
                }
                if (code == u',' && !st.comma && !st.textDigits.isEmpty()) {
                    st.colour = colourOfIndex(st.textDigits);
                    st.comma = true;
                    st.lastHandled = ch;
                    continue;
                }
                // Any other character closes the code.
                st.codeOpen = false;
                if (!st.comma && !st.textDigits.isEmpty()) st.colour = colourOfIndex(st.textDigits);
                if (st.comma && !st.highlightDigits.isEmpty()) st.highlight = colourOfIndex(st.highlightDigits);
                // A comma that began an empty highlight part is shown after all.
                if (st.comma && st.highlightDigits.isEmpty() && st.lastHandled == QLatin1Char(','))
                    show(QLatin1Char(','));
            }
            st.lastHandled = ch;
            show(ch);
        }
        flushRun();
        if (immediate) flushPending();
        emit Change();
        if (!self) return;

        // Other handlers may run here, and may add lines of their own. Posted calls run after
        // every line; the full pump, which polls every source, at most once a millisecond, which
        // in a flood is still many times per screen refresh.
        if (!pump) continue;
        {
            // A handler that runs here may end the window this view is in; it ends after the pump.
            zz::PumpGuard guard(this);
            static QElapsedTimer sinceFullPump;
            if (sinceFullPump.isValid() && sinceFullPump.nsecsElapsed() < 1000000) {
                QCoreApplication::sendPostedEvents();
            } else {
                QCoreApplication::processEvents();
                sinceFullPump.start();
            }
        }
        if (!self) return;
    }
}

void IRCHistory::Clear() {
    pending_->pieces.clear();
    pending_->length = 0;
    pending_->docCut = 0;
    view_->clear();
    QTextCursor c(view_->document());
    view_->setTextCursor(c);
    if (sizeMode_ > 0) view_->setFontPointSize(sizeMode_);
    isEmpty_ = true;
}

void IRCHistory::setFreeze(bool value) {
    freeze_ = value;
    if (!value) Text(QString(), false);
}

void IRCHistory::SaveHistory(const QString& Filename) {
    flushPending();
    const QString suggested = chatlog::SuggestedSaveName(Filename, chatlog::LocalNow().date());
    QString folder = logPath_;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = zz::GetSpecialFolder(zz::FolderDocuments);
    // A server line may close the window this history is in while the dialog is open: the dialog
    // has no parent that could take it along, and the history is looked up again after it.
    const QPointer<IRCHistory> self(this);
    QString path;
    {
        QFileDialog dialog(nullptr, QStringLiteral("Save History"), folder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::DontConfirmOverwrite); // the question below is asked in any case
        dialog.setNameFilters({QStringLiteral("Rich Text Format (*.rtf)"), QStringLiteral("Text Document (*.txt)"),
                               QStringLiteral("All Files (*.*)")});
        dialog.selectFile(suggested);
        if (platform::ExecModal(&dialog) != QDialog::Accepted || !self) return;
        path = dialog.selectedFiles().value(0);
    }
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    if (info.exists() && info.size() > 0 &&
        (platform::MsgBox(QStringLiteral("Overwrite existing file?"), platform::MbYesNo + platform::MbExclamation,
                          zz::FileNameFromPath(path)) != platform::MbResultYes ||
         !self))
        return;

    bool written = false;
    QString reason;
    if (path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QByteArray bytes = TextRTF().toLatin1();
            written = file.write(bytes) == bytes.size() && file.flush();
            file.close();
            written = written && file.error() == QFileDevice::NoError;
        }
        reason = file.errorString();
    } else {
        // Pictures are saved as the text they were shown for.
        QString plain;
        const QTextDocument* doc = view_->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b != doc->begin()) plain += QLatin1Char('\n');
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                if (!frag.charFormat().isImageFormat()) {
                    plain += frag.text();
                    continue;
                }
                const QString shown = frag.charFormat().stringProperty(chattext_detail::EmoticonTextProperty);
                for (qsizetype n = 0; n < frag.length(); ++n)
                    plain += shown;
            }
        }
        written = zz::WriteTextFile(path, zz::LfToCrLf(plain.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'))));
        reason = QStringLiteral("the file could not be written");
    }
    // The user is told when the history did not reach the file.
    if (!written)
        platform::MsgBox(
            QStringLiteral("The history could not be saved to %1 (%2).").arg(QDir::toNativeSeparators(path), reason),
            platform::MbOkOnly + platform::MbExclamation, QStringLiteral("Save History"), this);
}

QString IRCHistory::TextRTF() const {
    flushPending();
    return rtf::Write(*view_->document(), pictureWriter());
}

void IRCHistory::setTextRTF(const QString& value) {
    rtfTimer_->start();
    pending_->pieces.clear();
    pending_->length = 0;
    pending_->docCut = 0;
    view_->document()->clear();
    QTextCursor c(view_->document());
    rtf::Read(value, c, pictureReader());
    c.movePosition(QTextCursor::Start);
    view_->setTextCursor(c);
}

void IRCHistory::setAutoURLDetect(bool bState) {
    autoUrlDetect_ = bState;
    if (bState && !highlighter_) {
        highlighter_ = new chattext_detail::LinkHighlighter(this);
        highlighter_->setDocument(view_->document());
    } else if (!bState && highlighter_) {
        highlighter_->setDocument(nullptr);
        delete highlighter_;
        highlighter_ = nullptr;
    }
}

void IRCHistory::LinkOver(int32_t iType, int32_t lStart, int32_t lLength) {
    if (iType != WindowMessages::WmLButtonUp) return;
    // The range is the view's, from before any cut that is still to be made.
    const int cut = pending_->docCut;
    flushPending();
    lStart -= cut;
    if (lLength <= 0 || lStart < 0) return;
    QTextCursor c(view_->document());
    const int end = Length();
    c.setPosition(qMin(lStart, end));
    c.setPosition(qMin(lStart + lLength, end), QTextCursor::KeepAnchor);
    QString target = c.selectedText().trimmed();
    // Only web and mail addresses are opened, and only by the desktop's handler for them.
    if (target.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        target.prepend(QLatin1String("http://"));
    else if (target.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive))
        target.prepend(QLatin1String("ftp://"));
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                           scheme != QLatin1String("ftp") && scheme != QLatin1String("mailto")))
        return;
    if (scheme != QLatin1String("mailto") && url.host().isEmpty()) return;
    zz::ShellOpen(target);
}

void IRCHistory::SafeStartURL() {
    if (zz::AppSettings.DisableURLs) return;
    linkHandling_ = true;
    try {
        if (SubclassClientCount(this, WindowMessages::WmNotify) == 0)
            SubclassAttach(this, this, WindowMessages::WmNotify);
    } catch (const SubclassError&) {
        // The links stay visible; clicking them does nothing.
    }
    linkEvents_ = true;
    setAutoURLDetect(true);
}

void IRCHistory::SafeKill() {
    if (!linkHandling_) return;
    SubclassDetach(this, this, WindowMessages::WmNotify);
}

qintptr IRCHistory::WindowProc(QObject*, int iMsg, QEvent* event) {
    if (iMsg != WindowMessages::WmNotify) return 0;
    auto* message = dynamic_cast<WindowMessage*>(event);
    if (!message || !message->lParam) return 0;
    const auto* header = reinterpret_cast<const NotifyHeader*>(message->lParam);
    if (header->hwndFrom != view_ || header->code != WindowMessages::EnLink) return 0;
    const auto* link = reinterpret_cast<const LinkNotification*>(message->lParam);
    LinkOver(link->msg, link->cpMin, link->cpMax - link->cpMin);
    return 0;
}

void IRCHistory::raiseKey(QKeyEvent* event, bool down) {
    int16_t code = static_cast<int16_t>(irckeys::VirtualKeyOf(event));
    int16_t shift = static_cast<int16_t>(irckeys::KeyStateMask(event, down));
    if (down)
        emit KeyDown(code, shift);
    else
        emit KeyUp(code, shift);
}

// Keys that the view did not take come here too; the view has reported them already.
void IRCHistory::keyPressEvent(QKeyEvent* event) {
    if (event != keyFromView_) raiseKey(event, true);
    keyFromView_ = nullptr;
    QWidget::keyPressEvent(event);
}

void IRCHistory::keyReleaseEvent(QKeyEvent* event) {
    if (event != keyFromView_) raiseKey(event, false);
    keyFromView_ = nullptr;
    QWidget::keyReleaseEvent(event);
}

void IRCHistory::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_->setGeometry(rect());
}
