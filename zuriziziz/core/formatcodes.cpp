/*
 * Converts chat text with inline codes to and from characters with a look, over one table of 16
 * colours. StripFormatCodes drops the codes, while ReadFormatCodes keeps a current look and cuts
 * the text into runs wherever that look changes. FormatCodeWriter goes the other way: it collects
 * characters with their looks and works out the codes when Text is called, writing one where the
 * look differs from the character before. Reader and writer both start from black on white without
 * styles. Colours pass between the parts as integers with red in the low byte, and ResolveColor
 * turns system colour references into such values.
 */
#include "zuriziziz/core/formatcodes.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace zz {

namespace {

// Palette as RGB (red first); values are stored with red in the low byte.
constexpr uint32_t kPaletteRgb[16] = {0xFFFFFF, 0x000000, 0x000080, 0x008000, 0xFF0000, 0x400000, 0x800080, 0xFF8000,
                                      0xFFFF00, 0x00FF00, 0x008080, 0x00FFFF, 0x0000C0, 0xFF00FF, 0x808080, 0xC0C0C0};
// Parallel to kPaletteRgb: the same index must name the same colour in both tables.
const char* const kNames[16] = {"White",  "Black", "Navy", "Green", "Red",  "Maroon",  "Purple", "Orange",
                                "Yellow", "Lime",  "Teal", "Aqua",  "Blue", "Fuchsia", "Gray",   "Silver"};

// Swaps the red and blue bytes and leaves green in place: Orange 0xFF8000 becomes 0x0080FF.
constexpr int32_t fromRgb(uint32_t rgb) {
    return static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Going through uchar keeps a byte of 0x80 or more in 0x80..0xFF; where char is signed, a plain
// conversion would extend the sign.
char16_t codeOf(char c) {
    return static_cast<uchar>(c);
}
char16_t codeOf(QChar c) {
    return c.unicode();
}

// Maps a two-digit index into the palette: 20 becomes 4, and 99 goes down in six steps to 3.
int reduced(int index) {
    while (index >= 16)
        index -= 16;
    return index;
}

// The colour-code parse shared by the stripper for bytes and for text.
template <class S> S strip(const S& text) {
    const auto* s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Looks for the first code, so a text without one can be returned as it is.
    while (i < n) {
        const auto c = codeOf(s[i]);
        if (c == CodeBold || c == CodeColor || c == CodePlain || c == CodeItalic || c == CodeUnderline) break;
        ++i;
    }
    if (i == n) return text;
    // Codes are only ever removed, so the input length is enough room; truncate sets the real
    // length at the end.
    S out(n, Qt::Uninitialized);
    auto* d = out.data();
    std::copy(s, s + i, d);
    qsizetype len = i;
    bool open = false, highlight = false;
    int digits = 0;
    for (; i < n; ++i) {
        const auto c = codeOf(s[i]);
        // A style code inside a colour code is dropped without closing it, so digits after it
        // still belong to the colour.
        if (c == CodeBold || c == CodeItalic || c == CodeUnderline) continue;
        if (c == CodePlain) {
            open = false;
            continue;
        }
        if (c == CodeColor) {
            open = true;
            highlight = false;
            digits = 0;
            continue;
        }
        if (open) {
            // An index takes at most two digits; in "123" after a colour code, 12 is the index and
            // 3 is text.
            if (isDigit(c) && digits < 2) {
                ++digits;
                continue;
            }
            if (c == u',' && !highlight && digits >= 1) {
                highlight = true;
                digits = 0;
                continue;
            }
            open = false;
        }
        d[len++] = s[i];
    }
    out.truncate(len);
    return out;
}

} // namespace

int32_t ColorFromIndex(int32_t index) {
    if (index < 0 || index > 15) return 0;
    return fromRgb(kPaletteRgb[index]);
}

// Compares whole stored values, so an unresolved system colour reference matches no entry and
// gives 1.
int IndexFromColor(int32_t colour) {
    for (int i = 0; i < 16; ++i)
        if (fromRgb(kPaletteRgb[i]) == colour) return i;
    return 1;
}

int IndexFromColor(const QColor& colour) {
    return colour.isValid() ? IndexFromColor(FromQColor(colour)) : 1;
}

QString ColorName(int index) {
    return (index >= 0 && index < 16) ? QString::fromLatin1(kNames[index]) : QString();
}

QColor ToQColor(int32_t colour) {
    const int32_t rgb = ResolveColor(colour);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

int32_t ResolveColor(int32_t colour) {
    // Only negative values, those with the high bit set, are system references; for the rest the
    // bits above blue are cleared.
    if (colour >= 0) return colour & 0xFFFFFF;
    // A system colour reference: its low byte is the system colour index.
    QPalette::ColorRole role = QPalette::Button;
    // SystemButtonFace is 0x8000000F, so its low byte is 15 and it takes the default branch, the
    // button colour.
    switch (colour & 0xFF) {
    case 5: // window
        role = QPalette::Base;
        break;
    case 8: // window text
        role = QPalette::WindowText;
        break;
    case 13: // highlight
        role = QPalette::Highlight;
        break;
    case 14: // highlighted text
        role = QPalette::HighlightedText;
        break;
    case 18: // button text
        role = QPalette::ButtonText;
        break;
    default: // the button face (15) and every other kind
        break;
    }
    return FromQColor(QGuiApplication::palette().color(role));
}

// Alpha is not kept. An invalid QColor reads as black here, which is why IndexFromColor tests
// validity first.
int32_t FromQColor(const QColor& colour) {
    return static_cast<int32_t>(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

QByteArray StripFormatCodes(const QByteArray& text) {
    return strip(text);
}

QString StripFormatCodes(const QString& text) {
    return strip(text);
}

QList<FormattedRun> ReadFormatCodes(QStringView text) {
    QList<FormattedRun> runs;
    CharFormat f;
    bool open = false, highlight = false, afterHighlightComma = false;
    QString digits;

    auto show = [&](QChar ch) {
        // A new run starts only when the look differs from the last run's, so codes that cancel
        // out or have no text after them leave no empty run.
        if (runs.isEmpty() || !(runs.back().Format == f)) runs.append(FormattedRun{QString(), f});
        runs.back().Text += ch;
    };
    // Puts the pending index into the text colour or the highlight, whichever highlight selects,
    // and empties it. With no digits it changes nothing, so a bare colour code keeps the current
    // colours. After 20, for example, the index is 4 and the colour is Red.
    auto applyDigits = [&] {
        if (digits.isEmpty()) return;
        const int32_t colour = ColorFromIndex(reduced(digits.toInt()));
        (highlight ? f.Highlight : f.TextColor) = colour;
        digits.clear();
    };

    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == CodeBold || c == CodeItalic || c == CodeUnderline) {
            // They act at once, also inside an open colour code, which stays open.
            bool& flag = c == CodeBold ? f.Bold : (c == CodeItalic ? f.Italic : f.Underline);
            flag = !flag;
            afterHighlightComma = false;
            continue;
        }
        if (c == CodePlain) {
            f = CharFormat();
            open = false;
            digits.clear();
            afterHighlightComma = false;
            continue;
        }
        if (c == CodeColor) {
            // A new colour code also ends the open one, whose digits must take effect before they
            // are cleared.
            if (open) applyDigits();
            open = true;
            highlight = false;
            afterHighlightComma = false;
            digits.clear();
            continue;
        }
        if (open) {
            if (isDigit(c) && digits.size() < 2) {
                digits += ch;
                afterHighlightComma = false;
                continue;
            }
            if (c == u',' && !highlight && !digits.isEmpty()) {
                // Must run before highlight is set, or the text index would be stored as the
                // highlight.
                applyDigits();
                highlight = true;
                afterHighlightComma = true;
                continue;
            }
            // The code closes; a highlight comma with no digits after it is shown after all.
            const bool showComma = digits.isEmpty() && afterHighlightComma;
            // Empties digits, so showComma has to be worked out before it. With index 4, a comma
            // and then "x", the result is one red run ",x".
            applyDigits();
            open = false;
            afterHighlightComma = false;
            if (showComma) show(QChar(u','));
        }
        show(ch);
    }
    return runs;
}

void FormatCodeWriter::AddChar(QChar ch, const CharFormat& format) {
    items_.append(Item{ch, format, false});
}

void FormatCodeWriter::AddText(QStringView text, const CharFormat& format) {
    for (QChar ch : text)
        AddChar(ch, format);
}

void FormatCodeWriter::AddLineBreak() {
    items_.append(Item{QChar(), CharFormat(), true});
}

QString FormatCodeWriter::write(bool colours, int* colourCodes, bool* firstIsBlackOnBlack) const {
    QString out;
    out.reserve(items_.size() + 16);
    // These track the look a reader would have at this point; they must start as CharFormat does,
    // with index 1 (Black) on 0 (White).
    bool bold = false, italic = false, underline = false;
    int fg = 1, bg = 0;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        if (it.lineBreak) {
            out += QLatin1String("\r\n");
            // The state goes back to plain without a code being written, so a styled next line
            // writes its codes again.
            bold = italic = underline = false;
            fg = 1;
            bg = 0;
            continue;
        }
        if (it.format.Bold != bold) {
            out += QChar(CodeBold);
            bold = !bold;
        }
        if (it.format.Italic != italic) {
            out += QChar(CodeItalic);
            italic = !italic;
        }
        if (it.format.Underline != underline) {
            out += QChar(CodeUnderline);
            underline = !underline;
        }
        const int nfg = IndexFromColor(it.format.TextColor);
        const int nbg = IndexFromColor(it.format.Highlight);
        if (nfg != fg || nbg != bg) {
            if (colours) {
                out += QChar(CodeColor);
                // Always two digits, so a digit in the text is not read as part of the index: Red
                // before "5" gives 045 after the code.
                out += QString::number(nfg).rightJustified(2, u'0');
                // A comma right after the text index would read as the start of a highlight
                // index, so before one the highlight is always written.
                if ((nbg != bg && !(nfg == 1 && nbg == 1)) || it.ch == u',') {
                    out += u',';
                    out += QString::number(nbg).rightJustified(2, u'0');
                }
            }
            // Changes are counted even when colours are not written. Since i counts line breaks
            // too, a text that begins with one never sets the flag.
            if (colourCodes && ++*colourCodes == 1 && firstIsBlackOnBlack)
                *firstIsBlackOnBlack = i == 0 && nfg == 1 && nbg == 1;
            fg = nfg;
            bg = nbg;
        }
        out += it.ch;
    }
    return out;
}

QString FormatCodeWriter::Text() const {
    int codes = 0;
    bool blackOnBlack = false;
    // The first pass writes the text and gathers what decides on a second one, which leaves out
    // colours but keeps bold, italic and underline.
    const QString coded = write(true, &codes, &blackOnBlack);
    // A text whose one colour code is black on black at its first character goes without colours.
    if (codes == 1 && blackOnBlack) return write(false, nullptr, nullptr);
    return coded;
}

} // namespace zz
