/*
 * Flattens a QTextDocument into a list of comparable runs, so tests can compare what is shown
 * without depending on how Qt splits the text. runsOf walks the blocks and their fragments, turns
 * text fragments into runs through runOf, and joins neighbours of equal look. Breaks and pictures
 * become runs with marker text. The stream operator lets a failed comparison print the runs in
 * readable form.
 */
#pragma once
// The runs of a document, for comparing what controls show: text with its bold, italic,
// underline, colours, size and font. Line breaks are runs of "\n"; pictures are "[picture name]".

#include <QColor>
#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <ostream>

namespace zztest {

struct TextRun {
    TextRun() = default;
    explicit TextRun(QString t) : text(std::move(t)) {}

    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor colour;    // invalid: none set
    QColor highlight; // invalid: none set
    double size = 0;  // points; 0: none set
    QString font;     // empty: none set

    // Two unset colours are both invalid and compare equal. Sizes are compared exactly, which
    // holds for whole and half points such as 9 and 11.5.
    bool sameLook(const TextRun& o) const {
        return bold == o.bold && italic == o.italic && underline == o.underline && colour == o.colour &&
               highlight == o.highlight && size == o.size && font == o.font;
    }
    bool operator==(const TextRun& o) const { return text == o.text && sameLook(o); }
};

// GoogleTest finds this by the argument's namespace when it prints a failed comparison, so it has
// to stay in zztest beside TextRun. Unset values are left out.
inline std::ostream& operator<<(std::ostream& os, const TextRun& r) {
    os << '"' << r.text.toStdString() << '"' << (r.bold ? " b" : "") << (r.italic ? " i" : "")
       << (r.underline ? " u" : "");
    if (r.colour.isValid()) os << " fg" << r.colour.name().toStdString();
    if (r.highlight.isValid()) os << " bg" << r.highlight.name().toStdString();
    if (r.size > 0) os << " " << r.size << "pt";
    if (!r.font.isEmpty()) os << " " << r.font.toStdString();
    return os;
}

inline TextRun runOf(const QTextCharFormat& f, const QString& text) {
    TextRun r;
    r.text = text;
    // Weights above Medium, such as DemiBold, count as bold, not just Bold itself.
    r.bold = f.fontWeight() > QFont::Medium;
    r.italic = f.fontItalic();
    r.underline = f.fontUnderline();
    // The property is checked first because an unset brush still has a colour, black, which would
    // make "none set" look like black text.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        r.colour = f.foreground().color();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        r.highlight = f.background().color();
    if (f.hasProperty(QTextFormat::FontPointSize)) r.size = f.fontPointSize();
    const QStringList fams = f.fontFamilies().toStringList();
    if (!fams.isEmpty()) r.font = fams.first();
    return r;
}

// withLook false: only texts, pictures and breaks count.
inline QList<TextRun> runsOf(const QTextDocument& doc, bool withLook = true) {
    QList<TextRun> out;
    auto add = [&](TextRun r) {
        // Dropping the look before the comparison lets neighbours merge: bold "a" followed by
        // plain "b" becomes the single run "ab".
        if (!withLook) r = TextRun(r.text);
        // Breaks and pictures never merge, on either side, so their number stays visible and text
        // does not grow onto a marker.
        if (!out.isEmpty() && out.last().sameLook(r) && r.text != QLatin1String("\n") &&
            out.last().text != QLatin1String("\n") && !r.text.startsWith(QLatin1String("[picture")) &&
            !out.last().text.startsWith(QLatin1String("[picture")))
            out.last().text += r.text;
        else
            out.append(r);
    };
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A break goes before each block but the first, so three blocks give two breaks and an
        // empty document gives an empty list.
        if (b != doc.begin()) out.append(TextRun(QStringLiteral("\n")));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            if (frag.charFormat().isImageFormat()) {
                add(TextRun(QStringLiteral("[picture %1]").arg(frag.charFormat().toImageFormat().name())));
                continue;
            }
            add(runOf(frag.charFormat(), frag.text()));
        }
    }
    return out;
}

} // namespace zztest
