/*
 * Converts a QTextDocument to RTF text and inserts RTF text at a QTextCursor. Write runs a Writer,
 * which walks blocks and fragments, builds the body first while collecting fonts and colours, and
 * then puts the tables in front of it. Read runs a Reader, a one-pass parser whose group stack
 * decides whether a character becomes text, a table entry or picture data. Both share Style for
 * character properties and TwipsPerPixel for picture sizes, so the defaults Writer leaves out must
 * match those Reader starts from.
 */
#include "zuriziziz/chattext/rtf.h"

#include "zuriziziz/core/codecs.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QList>
#include <QMap>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <cmath>

namespace rtf {

namespace {

// RTF knows only bold on or off, so weights above Medium, DemiBold included, are written as bold
// and come back as QFont::Bold.
bool isBold(const QTextCharFormat& f) {
    return f.fontWeight() > QFont::Medium;
}

// A font name as the font table can hold it: no control characters, no ";" and no braces or
// backslashes, no blanks around it.
QString cleanFontName(const QString& name) {
    QString out;
    for (QChar ch : name) {
        if (ch.unicode() >= 0x20 && ch != QLatin1Char(';') && ch != QLatin1Char('{') && ch != QLatin1Char('}') &&
            ch != QLatin1Char('\\'))
            out += ch;
    }
    return out.trimmed();
}

// Only the first family of the list is kept. If it is missing, or nothing is left after cleaning,
// the document's default font stands in.
QString familyOf(const QTextCharFormat& f, const QFont& fallback) {
    const QStringList families = f.fontFamilies().toStringList();
    const QString name = families.isEmpty() ? QString() : cleanFontName(families.first());
    return name.isEmpty() ? cleanFontName(fallback.family()) : name;
}

int halfPointsOf(const QTextCharFormat& f, const QFont& fallback) {
    // A font sized in pixels reports a point size of -1, which ends up as 12 pt here. RTF counts
    // in half points, so 9.75 pt becomes 19.5 and is rounded to 20.
    qreal pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : fallback.pointSizeF();
    if (pt <= 0) pt = 12;
    return qRound(pt * 2);
}

// The character a control word such as \emdash names; the null character for other words.
QChar namedCharacter(const QString& word) {
    static const struct {
        const char* word;
        char16_t ch;
    } named[] = {
        {"emdash", 0x2014}, {"endash", 0x2013}, {"emspace", 0x2003},   {"enspace", 0x2002},   {"bullet", 0x2022},
        {"lquote", 0x2018}, {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
    };
    for (const auto& n : named)
        if (word == QLatin1String(n.word)) return QChar(n.ch);
    return QChar();
}

QColor colourOf(const QTextFormat& f, int property) {
    // An invalid QColor means "not set"; colourIndex turns it into 0. A NoBrush brush counts as
    // not set too, although it still carries a colour.
    if (!f.hasProperty(property)) return QColor();
    const QBrush brush = f.brushProperty(property);
    if (brush.style() == Qt::NoBrush) return QColor();
    return brush.color();
}

// The character properties the format carries.
struct Style {
    int font = 0;
    // 24 half points are 12 pt, the size RTF assumes without \fs. Writer omits whatever equals
    // these defaults and Reader fills them in, so changing one changes the meaning of files
    // already written.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int colour = 0;    // colour table index; 0 is the automatic colour
    int highlight = 0; // colour table index; 0 is none
    bool operator==(const Style&) const = default;
};

// Builds the RTF for one document. It keeps references to the document and the options, so both
// must outlive it, and its tables grow during run(), so an instance serves for one run.
class Writer {
public:
    Writer(const QTextDocument& doc, const WriteOptions& options) : doc_(doc), options_(options) {
        defaultFont_ = doc.defaultFont();
        // The default font takes slot 0, which the header names with \deff0 and which a fresh
        // Style refers to.
        fonts_.append(cleanFontName(defaultFont_.family()));
    }

    QString run() {
        // The body has to come before the header is put together: styleOf adds to fonts_ and
        // colours_ as it meets new ones, and the tables are complete only after the last fragment.
        QString body;
        Style current; // the reader's state at the start: font 0, 12 pt, plain, automatic colours
        for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
            if (block != doc_.begin()) {
                // The break carries the format the new line starts with.
                body += changes(current, styleOf(block.charFormat()), false);
                body += QStringLiteral("\\par\n");
            }
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                if (!frag.isValid()) continue;
                const QTextCharFormat fmt = frag.charFormat();
                if (fmt.isImageFormat()) {
                    const QString pict = picture(fmt.toImageFormat());
                    // Neighbouring images with the same format share one fragment, whose length is
                    // the number of images, so the picture is repeated that many times.
                    for (qsizetype n = 0; n < frag.length(); ++n)
                        body += pict;
                    continue;
                }
                const QString text = frag.text();
                if (text.isEmpty()) continue;
                body += changes(current, styleOf(fmt), true);
                appendEscaped(body, text);
            }
        }

        QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl");
        for (int i = 0; i < fonts_.size(); ++i) {
            out += QStringLiteral("{\\f%1\\fnil\\fcharset0 ").arg(i);
            appendEscaped(out, fonts_[i]);
            out += QStringLiteral(";}");
        }
        out += QLatin1Char('}');
        if (!colours_.isEmpty()) {
            // The lone ";" is the empty entry 0, the automatic colour. Collected colours therefore
            // start at 1, as colourIndex counts them.
            out += QStringLiteral("{\\colortbl ;");
            for (const QColor& c : colours_)
                out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
            out += QLatin1Char('}');
        }
        out += QStringLiteral("\n\\viewkind4\\uc1\\pard ");
        out += body;
        out += QStringLiteral("}\n");
        return out;
    }

private:
    int fontIndex(const QString& family) {
        qsizetype i = fonts_.indexOf(family);
        if (i < 0) {
            fonts_.append(family);
            i = fonts_.size() - 1;
        }
        return static_cast<int>(i);
    }

    int colourIndex(const QColor& c) {
        if (!c.isValid()) return 0;
        // Alpha is dropped before comparing, so colours that differ only in transparency share an
        // entry. The result is one more than the list position: the first colour gets 1, because 0
        // stands for no colour.
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        for (int i = 0; i < colours_.size(); ++i) {
            if ((colours_[i].rgb() & 0xFFFFFF) == rgb) return i + 1;
        }
        colours_.append(QColor::fromRgb(rgb));
        return static_cast<int>(colours_.size());
    }

    Style styleOf(const QTextCharFormat& f) {
        Style s;
        // Besides reading the format, this registers its font and colours in the tables, which is
        // why it cannot be called after the header has been written.
        s.font = fontIndex(familyOf(f, defaultFont_));
        s.halfPoints = halfPointsOf(f, defaultFont_);
        s.bold = isBold(f);
        s.italic = f.fontItalic();
        s.underline = f.fontUnderline();
        s.colour = colourIndex(colourOf(f, QTextFormat::ForegroundBrush));
        s.highlight = colourIndex(colourOf(f, QTextFormat::BackgroundBrush));
        return s;
    }

    // The control words that take the state from current to next.
    static QString changes(Style& current, const Style& next, bool beforeText) {
        QString w;
        if (next.font != current.font) w += QStringLiteral("\\f%1").arg(next.font);
        if (next.halfPoints != current.halfPoints) w += QStringLiteral("\\fs%1").arg(next.halfPoints);
        if (next.bold != current.bold) w += next.bold ? QStringLiteral("\\b") : QStringLiteral("\\b0");
        if (next.italic != current.italic) w += next.italic ? QStringLiteral("\\i") : QStringLiteral("\\i0");
        if (next.underline != current.underline)
            w += next.underline ? QStringLiteral("\\ul") : QStringLiteral("\\ulnone");
        if (next.colour != current.colour) w += QStringLiteral("\\cf%1").arg(next.colour);
        if (next.highlight != current.highlight) w += QStringLiteral("\\highlight%1").arg(next.highlight);
        // From here on the caller's state is the new format, so the next call emits only what
        // differs from it. Going from the defaults to bold 10 pt gives "\fs20\b", and a second run
        // in the same format gives nothing.
        current = next;
        // The blank ends the last control word; without it bold "old" would be read as the word
        // \bold. With no control words there must be no blank, as it would show up as text. Before
        // \par the backslash does the separating.
        if (!w.isEmpty() && beforeText) w += QLatin1Char(' ');
        return w;
    }

    static void appendEscaped(QString& out, const QString& text) {
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            switch (c) {
            case u'\\':
                out += QStringLiteral("\\\\");
                continue;
            case u'{':
                out += QStringLiteral("\\{");
                continue;
            case u'}':
                out += QStringLiteral("\\}");
                continue;
            case u'\t':
                out += QStringLiteral("\\tab ");
                continue;
            case 0x2028:
            case 0x2029:
                out += QStringLiteral("\\line ");
                continue;
            case 0x00A0:
                out += QStringLiteral("\\~");
                continue;
            case 0xFFFC:
                continue; // an object without a picture
            default:
                break;
            }
            if (c < 0x20)
                out += QStringLiteral("\\'%1").arg(static_cast<int>(c), 2, 16, QLatin1Char('0'));
            else if (c < 0x80)
                out += ch;
            else
                out += QStringLiteral("\\u%1?").arg(static_cast<int>(static_cast<int16_t>(c)));
        }
    }

    QString picture(const QTextImageFormat& fmt) {
        Picture pic;
        // The caller's callback has the first say. If it gives no PNG data, the image comes from
        // the document's resources and is encoded here; an image found in neither place is left
        // out of the output.
        if (options_.picture) pic = options_.picture(fmt);
        if (pic.png.isEmpty()) {
            const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(fmt.name()));
            QImage img;
            if (res.canConvert<QImage>()) img = res.value<QImage>();
            if (img.isNull() && res.canConvert<QPixmap>()) img = res.value<QPixmap>().toImage();
            if (img.isNull()) return QString();
            QBuffer buf(&pic.png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            pic.pixels = img.size();
        }
        // A callback may supply the data without the size, in which case the PNG is decoded just
        // to measure it.
        if (pic.pixels.isEmpty()) {
            QImage img;
            img.loadFromData(pic.png, "PNG");
            pic.pixels = img.size();
        }
        const double tpp = TwipsPerPixel();
        const double dpi = 1440.0 / tpp;
        const double shownW = fmt.width() > 0 ? fmt.width() : pic.pixels.width();
        const double shownH = fmt.height() > 0 ? fmt.height() : pic.pixels.height();
        // picw and pich are the natural size in hundredths of a millimetre, the goals the shown
        // size in twips. At 96 dpi an image 96 pixels wide gives 2540 and 1440; shown at 48
        // pixels, its goal is 720 while picw stays 2540.
        QString out = QStringLiteral("{\\pict\\pngblip\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4\n")
                          .arg(qRound(pic.pixels.width() * 2540.0 / dpi))
                          .arg(qRound(pic.pixels.height() * 2540.0 / dpi))
                          .arg(qRound(shownW * tpp))
                          .arg(qRound(shownH * tpp));
        const QByteArray hex = pic.png.toHex().toUpper();
        // 128 hex digits are 64 bytes a line. The line breaks do no harm on reading, since
        // Reader::run drops them.
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            out += QString::fromLatin1(hex.mid(i, 128));
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('}');
        return out;
    }

    const QTextDocument& doc_;
    const WriteOptions& options_;
    QFont defaultFont_;
    QStringList fonts_;
    QList<QColor> colours_;
};

// Destinations whose content is not text.
bool isSkippedDestination(const QString& word) {
    // The match is exact and case-sensitive. Words introduced by \* need no entry here, because
    // controlWord skips those it does not know anyway. "nonshppict" is listed because it repeats a
    // picture already given in "shppict", which would otherwise appear twice.
    static const QStringList words = {
        QStringLiteral("stylesheet"),
        QStringLiteral("info"),
        QStringLiteral("header"),
        QStringLiteral("headerl"),
        QStringLiteral("headerr"),
        QStringLiteral("headerf"),
        QStringLiteral("footer"),
        QStringLiteral("footerl"),
        QStringLiteral("footerr"),
        QStringLiteral("footerf"),
        QStringLiteral("footnote"),
        QStringLiteral("nonshppict"),
        QStringLiteral("fldinst"),
        QStringLiteral("objdata"),
        QStringLiteral("objclass"),
        QStringLiteral("listtable"),
        QStringLiteral("listoverridetable"),
        QStringLiteral("revtbl"),
        QStringLiteral("rsidtbl"),
        QStringLiteral("filetbl"),
        QStringLiteral("pntext"),
        QStringLiteral("pntxta"),
        QStringLiteral("pntxtb"),
        QStringLiteral("xe"),
        QStringLiteral("tc"),
        QStringLiteral("txe"),
        QStringLiteral("author"),
        QStringLiteral("operator"),
        QStringLiteral("title"),
        QStringLiteral("subject"),
        QStringLiteral("keywords"),
        QStringLiteral("comment"),
        QStringLiteral("doccomm"),
        QStringLiteral("buptim"),
        QStringLiteral("creatim"),
        QStringLiteral("printim"),
        QStringLiteral("revtim"),
        QStringLiteral("template"),
    };
    return words.contains(word);
}

// Parses the text in a single forward pass. st_ is the state of the current group and stack_ holds
// those of the groups around it. Text is gathered in pending_ and reaches the cursor through
// flush(), so anything else that inserts at the cursor must flush first.
class Reader {
public:
    Reader(const QString& text, QTextCursor& cursor, const ReadOptions& options)
        : s_(text), cur_(cursor), options_(options) {}

    void run() {
        const qsizetype n = s_.size();
        while (pos_ < n && !done_) {
            const QChar ch = s_.at(pos_++);
            switch (ch.unicode()) {
            case u'{':
                openGroup();
                break;
            case u'}':
                closeGroup();
                break;
            case u'\\':
                escape();
                break;
            // Raw line breaks only wrap the source; paragraphs come from \par or from an escaped
            // line break.
            case u'\r':
            case u'\n':
                break;
            default:
                textChar(ch);
                break;
            }
        }
        // The last run of text is still in pending_ when the loop ends, even if the input broke
        // off inside a group.
        flush();
    }

private:
    enum class Dest { Text, FontTable, ColourTable, Picture, Skip };

    struct State {
        Dest dest = Dest::Text;
        Style style;
        int uc = 1;
    };

    struct Pict {
        QString kind;
        int goalW = 0, goalH = 0, scaleX = 100, scaleY = 100;
        QByteArray data;
        // The first hex digit of an unfinished byte, or -1 when none is waiting.
        int nibble = -1;
    };

    void openGroup() {
        // Beyond 500 saved states, opening braces are only counted, which bounds the stack while
        // closeGroup can still pair each brace. Contents at that depth act on the innermost saved
        // group's state.
        if (ignoredDepth_ > 0 || stack_.size() >= 500) {
            ++ignoredDepth_;
            return;
        }
        stack_.append(st_);
        skipChars_ = 0;
        groupStart_ = true;
    }

    void closeGroup() {
        if (ignoredDepth_ > 0) {
            --ignoredDepth_;
            return;
        }
        skipChars_ = 0;
        if (stack_.isEmpty()) {
            done_ = true;
            return;
        }
        const State closing = st_;
        st_ = stack_.takeLast();
        // Groups nested in a picture inherit its destination, so the picture is finished only when
        // the group around the closed one is not a picture itself. Its style is taken from the
        // closing state, as st_ has already been restored.
        if (closing.dest == Dest::Picture && st_.dest != Dest::Picture) finishPicture(closing);
        if (closing.dest == Dest::FontTable && st_.dest != Dest::FontTable) fontName_.clear();
        if (stack_.isEmpty()) done_ = true; // the document's own group has ended
    }

    void escape() {
        if (pos_ >= s_.size()) return;
        const QChar ch = s_.at(pos_);
        if (isAsciiLetter(ch)) {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && isAsciiLetter(s_.at(pos_)))
                ++pos_;
            const QString word = s_.mid(start, pos_ - start);
            bool hasParam = false;
            bool negative = false;
            qint64 param = 0;
            if (pos_ < s_.size() && s_.at(pos_) == QLatin1Char('-') && pos_ + 1 < s_.size() &&
                s_.at(pos_ + 1).isDigit()) {
                negative = true;
                ++pos_;
            }
            while (pos_ < s_.size() && s_.at(pos_).unicode() >= u'0' && s_.at(pos_).unicode() <= u'9') {
                hasParam = true;
                // Further digits are consumed but no longer added, so the value stays at or below
                // 999999999 and fits an int.
                if (param < 100000000) param = param * 10 + (s_.at(pos_).unicode() - u'0');
                ++pos_;
            }
            // One blank after a control word belongs to the word; a second one is text.
            if (pos_ < s_.size() && s_.at(pos_) == QLatin1Char(' ')) ++pos_;
            controlWord(word, hasParam, static_cast<int>(negative ? -param : param));
            return;
        }
        ++pos_;
        switch (ch.unicode()) {
        case u'\'': {
            int value = 0;
            int digits = 0;
            while (digits < 2 && pos_ < s_.size()) {
                const int d = hexValue(s_.at(pos_));
                if (d < 0) break;
                value = value * 16 + d;
                ++digits;
                ++pos_;
            }
            if (digits == 0) return;
            if (skipChars_ > 0) {
                --skipChars_;
                return;
            }
            character(zz::AnsiChar(static_cast<uchar>(value)));
            return;
        }
        case u'*':
            starred_ = true;
            return;
        case u'~':
            textChar(QChar(0x00A0));
            return;
        case u'_':
            textChar(QChar(0x2011));
            return;
        case u'-':
        case u':':
        case u'|':
            return;
        case u'\r':
        case u'\n':
            controlWord(QStringLiteral("par"), false, 0);
            return;
        default:
            textChar(ch); // \\, \{, \} and any other escaped character stand for themselves
            return;
        }
    }

    void controlWord(const QString& word, bool hasParam, int param) {
        // Both flags apply to one control word only, so they are taken and cleared before anything
        // can return. This also holds inside skipped groups.
        const bool starred = starred_;
        const bool firstInGroup = groupStart_;
        starred_ = false;
        groupStart_ = false;
        if (st_.dest == Dest::Skip) return;

        // Destinations, named by the first word of a group.
        if (firstInGroup || starred) {
            if (word == QLatin1String("fonttbl")) {
                st_.dest = Dest::FontTable;
                return;
            }
            if (word == QLatin1String("colortbl")) {
                st_.dest = Dest::ColourTable;
                colourParts_ = 0;
                return;
            }
            if (word == QLatin1String("pict")) {
                // Text before the picture has to be inserted now, or finishPicture would put the
                // image in front of it.
                flush();
                st_.dest = Dest::Picture;
                pict_ = Pict();
                return;
            }
            if (word == QLatin1String("shppict")) return; // the picture inside is read
            if (starred || isSkippedDestination(word)) {
                st_.dest = Dest::Skip;
                return;
            }
        }

        if (word == QLatin1String("bin")) {
            // Raw bytes follow; they belong to a picture or are dropped.
            const qsizetype count = hasParam ? qMax(0, param) : 0;
            // The count is cut to what is left of the input, so an overlong one cannot read past
            // the end. Braces and backslashes among these bytes are not parsed.
            const qsizetype end = qMin<qsizetype>(s_.size(), pos_ + count);
            if (st_.dest == Dest::Picture) {
                for (qsizetype i = pos_; i < end; ++i)
                    pict_.data.append(static_cast<char>(s_.at(i).unicode() & 0xFF));
            }
            pos_ = end;
            return;
        }

        switch (st_.dest) {
        case Dest::FontTable:
            if (word == QLatin1String("f") && hasParam) {
                fontNumber_ = param;
                fontName_.clear();
            } else if (word == QLatin1String("u") && hasParam) {
                fontName_ += QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param));
                skipChars_ = st_.uc;
            } else if (word == QLatin1String("uc") && hasParam) {
                st_.uc = qMax(0, param);
            }
            return;
        case Dest::ColourTable:
            // The bits record that a component was named. They tell black, "\red0\green0\blue0;",
            // from the empty entry ";", which stands for the automatic colour.
            if (word == QLatin1String("red"))
                red_ = param, colourParts_ |= 1;
            else if (word == QLatin1String("green"))
                green_ = param, colourParts_ |= 2;
            else if (word == QLatin1String("blue"))
                blue_ = param, colourParts_ |= 4;
            return;
        case Dest::Picture:
            if (word == QLatin1String("pngblip") || word == QLatin1String("jpegblip") ||
                word == QLatin1String("wmetafile") || word == QLatin1String("emfblip") ||
                word == QLatin1String("dibitmap") || word == QLatin1String("wbitmap") ||
                word == QLatin1String("macpict"))
                pict_.kind = word;
            else if (word == QLatin1String("picwgoal"))
                pict_.goalW = param;
            else if (word == QLatin1String("pichgoal"))
                pict_.goalH = param;
            else if (word == QLatin1String("picscalex") && hasParam)
                pict_.scaleX = param;
            else if (word == QLatin1String("picscaley") && hasParam)
                pict_.scaleY = param;
            return;
        case Dest::Skip:
            return;
        case Dest::Text:
            break;
        }

        Style& s = st_.style;
        const bool on = !hasParam || param != 0;
        if (word == QLatin1String("par") || word == QLatin1String("sect") || word == QLatin1String("page") ||
            word == QLatin1String("row")) {
            paragraph();
        } else if (word == QLatin1String("line")) {
            textChar(QChar(0x2028));
        } else if (word == QLatin1String("tab") || word == QLatin1String("cell")) {
            textChar(QLatin1Char('\t'));
        } else if (word == QLatin1String("b")) {
            s.bold = on;
        } else if (word == QLatin1String("i")) {
            s.italic = on;
        } else if (word == QLatin1String("ulnone")) {
            s.underline = false;
        } else if (word == QLatin1String("ul") || word == QLatin1String("uld") || word == QLatin1String("uldb") ||
                   word == QLatin1String("ulw") || word == QLatin1String("uldash") || word == QLatin1String("ulwave") ||
                   word == QLatin1String("ulth")) {
            s.underline = on;
        } else if (word == QLatin1String("plain")) {
            const int uc = st_.uc;
            s = Style();
            // \plain goes back to the font named by \deff, which need not be number 0.
            s.font = deff_;
            st_.uc = uc;
        } else if (word == QLatin1String("f") && hasParam) {
            s.font = param;
        } else if (word == QLatin1String("fs") && hasParam) {
            s.halfPoints = param > 0 ? param : 24;
        } else if (word == QLatin1String("cf") && hasParam) {
            s.colour = qMax(0, param);
        } else if ((word == QLatin1String("highlight") || word == QLatin1String("cb") ||
                    word == QLatin1String("chcbpat")) &&
                   hasParam) {
            s.highlight = qMax(0, param);
        } else if (word == QLatin1String("deff") && hasParam) {
            deff_ = param;
            // The current group takes the default font at once, so text that never names a font
            // with \f still gets it.
            s.font = param;
        } else if (word == QLatin1String("uc") && hasParam) {
            st_.uc = qMax(0, param);
        } else if (word == QLatin1String("u") && hasParam) {
            character(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param)));
            skipChars_ = st_.uc;
        } else if (const QChar named = namedCharacter(word); !named.isNull()) {
            textChar(named);
        }
    }

    // A character of the text, written as itself or named by a control word or symbol; while the
    // stand-ins after \u are being skipped, it is one of them.
    void textChar(QChar ch) {
        groupStart_ = false;
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        character(ch);
    }

    void character(QChar ch) {
        switch (st_.dest) {
        case Dest::Text:
            if (pending_.isEmpty() || !(pendingStyle_ == st_.style)) {
                flush();
                pendingStyle_ = st_.style;
            }
            pending_ += ch;
            return;
        case Dest::FontTable:
            if (ch == QLatin1Char(';')) {
                // A name is stored only at its ";", under the number of the last \f. A repeated
                // number replaces the earlier name.
                fonts_[fontNumber_] = fontName_.trimmed();
                fontName_.clear();
            } else {
                fontName_ += ch;
            }
            return;
        case Dest::ColourTable:
            if (ch == QLatin1Char(';')) {
                colours_.append(colourParts_
                                    ? QColor(qBound(0, red_, 255), qBound(0, green_, 255), qBound(0, blue_, 255))
                                    : QColor());
                red_ = green_ = blue_ = 0;
                colourParts_ = 0;
            }
            return;
        case Dest::Picture: {
            const int d = hexValue(ch);
            // Anything that is not a hex digit, such as a blank, is passed over. Digits pair up
            // across it: "4", then "F" gives 4 * 16 + 15 = 79.
            if (d < 0) return;
            if (pict_.nibble < 0) {
                pict_.nibble = d;
            } else {
                pict_.data.append(static_cast<char>(pict_.nibble * 16 + d));
                pict_.nibble = -1;
            }
            return;
        }
        case Dest::Skip:
            return;
        }
    }

    // Colour indexes count from the table's first entry, which is usually the automatic colour.
    QTextCharFormat formatOf(const Style& s) const {
        QTextCharFormat f;
        // A font number missing from the table leaves the family unset, and a colour index beyond
        // the table leaves that colour unset, so bad references do not stop the reading.
        const auto font = fonts_.constFind(s.font);
        if (font != fonts_.cend() && !font->isEmpty()) f.setFontFamilies(QStringList{*font});
        f.setFontPointSize(s.halfPoints / 2.0);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        if (s.colour >= 0 && s.colour < colours_.size() && colours_[s.colour].isValid())
            f.setForeground(colours_[s.colour]);
        // Highlight 0 means none even if the table's first entry holds a colour, whereas text
        // colour 0 does use that entry when it is valid.
        if (s.highlight > 0 && s.highlight < colours_.size() && colours_[s.highlight].isValid())
            f.setBackground(colours_[s.highlight]);
        return f;
    }

    void flush() {
        if (pending_.isEmpty()) return;
        cur_.insertText(pending_, formatOf(pendingStyle_));
        pending_.clear();
    }

    void paragraph() {
        // The gathered text belongs to the paragraph that ends here. The new block starts with the
        // current style, so even an empty line keeps its font and size, matching the format Writer
        // emits before \par.
        flush();
        skipChars_ = 0;
        cur_.insertBlock(QTextBlockFormat(), formatOf(st_.style));
    }

    void finishPicture(const State& state) {
        // Only PNG and JPEG data are turned into images; other kinds, and data that does not
        // decode, leave nothing in the text.
        if (pict_.kind != QLatin1String("pngblip") && pict_.kind != QLatin1String("jpegblip")) return;
        QImage img;
        if (!img.loadFromData(pict_.data) || img.isNull()) return;
        QString name;
        if (options_.pictureName) name = options_.pictureName(pict_.data, img);
        // Without a name from the callback the picture is stored in the document under the SHA-1
        // of its bytes, so the same picture read twice shares one resource. A name the callback
        // does give is used as it is, and no resource is added for it.
        if (name.isEmpty()) {
            name = QStringLiteral("rtf-picture:") +
                   QString::fromLatin1(QCryptographicHash::hash(pict_.data, QCryptographicHash::Sha1).toHex());
            cur_.document()->addResource(QTextDocument::ImageResource, QUrl(name), img);
        }
        QTextImageFormat f;
        f.merge(formatOf(state.style));
        f.setName(name);
        const double tpp = TwipsPerPixel();
        if (pict_.goalW > 0) {
            // At 15 twips per pixel a goal of 1440 scaled to 50 percent is 48 pixels. The width is
            // set only if it differs from the image's own after rounding, so an unscaled picture
            // keeps its natural size.
            const double w = pict_.goalW * pict_.scaleX / 100.0 / tpp;
            if (qRound(w) != img.width()) f.setWidth(w);
        }
        if (pict_.goalH > 0) {
            const double h = pict_.goalH * pict_.scaleY / 100.0 / tpp;
            if (qRound(h) != img.height()) f.setHeight(h);
        }
        cur_.insertImage(f);
    }

    static bool isAsciiLetter(QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    }

    static int hexValue(QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    }

    // References to what Read was given; they must stay valid until run() returns.
    const QString& s_;
    QTextCursor& cur_;
    const ReadOptions& options_;
    qsizetype pos_ = 0;
    bool done_ = false;
    int ignoredDepth_ = 0;
    bool starred_ = false;
    bool groupStart_ = false;
    int skipChars_ = 0;
    QList<State> stack_;
    State st_;
    int deff_ = 0;
    QMap<int, QString> fonts_;
    int fontNumber_ = 0;
    QString fontName_;
    QList<QColor> colours_;
    int red_ = 0, green_ = 0, blue_ = 0, colourParts_ = 0;
    Pict pict_;
    QString pending_;
    Style pendingStyle_;
};

} // namespace

double TwipsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // An inch has 1440 twips: 96 dpi gives 15 and 120 dpi gives 12. Without a screen 96 dpi is
    // assumed, so the result is always positive and can be divided by.
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

QString Write(const QTextDocument& document, const WriteOptions& options) {
    Writer writer(document, options);
    return writer.run();
}

bool Read(const QString& text, QTextCursor& cursor, const ReadOptions& options) {
    // Text without the RTF signature is inserted unchanged as plain text, and the false result
    // tells the caller so.
    if (!text.startsWith(QLatin1String("{\\rtf"))) {
        cursor.insertText(text);
        return false;
    }
    // The edit block joins all insertions into a single undo step. Once the signature matches the
    // result is true, even if the input is cut short.
    cursor.beginEditBlock();
    Reader reader(text, cursor, options);
    reader.run();
    cursor.endEditBlock();
    return true;
}

} // namespace rtf
