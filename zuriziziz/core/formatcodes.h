#pragma once

// The inline formatting codes of chat text and the 16-colour palette: how the input box writes
// them, how a transcript reads them, and how they are stripped for plain text.
//
// Colour values are held as the settings store them: red in the low byte, green in the second,
// blue in the third (so palette Red, RGB FF0000, is the value 0x0000FF).

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace zz {

enum FormatCode : char {
    CodeBold = 0x02,
    CodeColor = 0x03,
    CodePlain = 0x0F,
    CodeItalic = 0x16,
    CodeUnderline = 0x1F,
};

// Colour value of palette index 0..15; any other index gives black.
int32_t ColorFromIndex(int32_t index);
// Palette index of a colour value; a colour outside the palette gives 1 (Black).
int IndexFromColor(int32_t colour);
int IndexFromColor(const QColor& colour);
// The palette name of an index ("White" ... "Silver"), empty text outside 0..15.
QString ColorName(int index);

// The system button-face colour, which the skin colour may name instead of an RGB value.
constexpr int32_t SystemButtonFace = static_cast<int32_t>(0x8000000F);

// The RGB value a stored colour stands for: a system colour reference (high bit set, such as
// SystemButtonFace) becomes the desktop's colour of that kind; an RGB value stays itself.
int32_t ResolveColor(int32_t colour);
// Conversions between colour values and QColor; system colour references resolve as above.
QColor ToQColor(int32_t colour);
int32_t FromQColor(const QColor& colour);

// The text without formatting codes. The byte form works on raw bytes, so every byte that is not
// part of a code (0x80..0x9F included) comes through unchanged; the text form keeps every character.
// A text without codes comes back shared, without a copy.
QByteArray StripFormatCodes(const QByteArray& text);
QString StripFormatCodes(const QString& text);

// The look of one character.
struct CharFormat {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int32_t TextColor = 0x000000; // black
    int32_t Highlight = 0xFFFFFF; // white
    bool operator==(const CharFormat&) const = default;
};

// A piece of text in one look.
struct FormattedRun {
    QString Text;
    CharFormat Format;
    bool operator==(const FormattedRun&) const = default;
};

// Reads coded text into runs as a transcript shows it, starting plain (black on white). Also
// takes the forms other chat clients send: one-digit indexes, indexes 16..99 (reduced by 16 until
// below 16), a colour code without digits.
QList<FormattedRun> ReadFormatCodes(QStringView text);

// Writes coded text from characters and their looks, as the input box sends it.
class FormatCodeWriter {
public:
    void AddChar(QChar ch, const CharFormat& format);
    void AddText(QStringView text, const CharFormat& format);
    // A line break of the input: CR LF, and the running state back to plain.
    void AddLineBreak();
    QString Text() const;

private:
    struct Item {
        QChar ch;
        CharFormat format;
        bool lineBreak = false;
    };
    QString write(bool colours, int* colourCodes, bool* firstIsBlackOnBlack) const;
    QList<Item> items_;
};

} // namespace zz
