/*
 * Writes and reads PICS-1.1 content labels that carry four rating levels, and supplies the texts
 * that describe those levels. MakeRatingLabelAt writes the levels in the order n, s, v, l;
 * IsRatingLabel checks for that exact ending, and ReadRatingLabel then picks the digits by
 * position. These three depend on one another, so a change to the label's layout must be made in
 * all of them.
 */
#include "zuriziziz/channeladmin/ratinglabel.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/module1.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace zz {

// Both the writer and the pattern in IsRatingLabel use this text, so changing it makes labels
// already set on channels unrecognised.
const char RatingServiceId[] = "http://www.rsac.org/ratingsv01.html";

namespace {

struct CategoryTexts {
    const char* caption;
    const char* levels[RatingMaxLevel + 1];
};

// The category number indexes the rows and the level indexes the texts within a row, so reordering
// either changes what a stored number means.
const CategoryTexts kCategories[RatingCategoryCount] = {
    {"Language:",
     {"Inoffensive slang", "Mild expletives", "Moderate expletives", "Obscene gestures", "Explicit language"}},
    {"Nudity:", {"None", "Revealing attire", "Partial nudity", "Frontal nudity", "Provocative nudity"}},
    {"Sex:", {"None", "Passionate kissing", "Clothed sexual touching", "Non-explicit touching", "Explicit activity"}},
    {"Violence:", {"No violence", "Fighting", "Killing", "Killing, blood and gore", "Wanton violence"}},
};

// The local wall clock of a moment, counted in seconds as if it were UTC.
qint64 localAsUtcSeconds(qint64 utcSeconds) {
    // Reading the local date and time back as UTC makes the difference from the true time equal to
    // the zone offset at that moment, daylight saving included.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime);
    return QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
}

QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString RatingCategoryCaption(int category) {
    if (category < 0 || category >= RatingCategoryCount) return QString();
    return QLatin1String(kCategories[category].caption);
}

// A category or level out of range gives a null string instead of reading past the table.
QString RatingLevelText(int category, int level) {
    if (category < 0 || category >= RatingCategoryCount || level < 0 || level > RatingMaxLevel) return QString();
    return QLatin1String(kCategories[category].levels[level]);
}

QString RatingZoneText(qint64 utcSeconds) {
    // The difference is negative east of UTC, hence the reversed sign below. One hour ahead gives
    // -60 and "+0100"; three and a half hours behind gives 210 and "-0330"; zero gives "+0000".
    const double minutes = double(utcSeconds - localAsUtcSeconds(utcSeconds)) / 60.0;
    const qint64 offset = std::llround(minutes);
    const qint64 magnitude = offset < 0 ? -offset : offset;
    return (offset > 0 ? QStringLiteral("-") : QStringLiteral("+")) + twoDigits(magnitude / 60) +
           twoDigits(magnitude % 60);
}

// Levels are written unchecked, and only single digits make a label that IsRatingLabel accepts.
// Nudity 1, sex 0, violence 2 and language 3 end it with "r (n 1 s 0 v 2 l 3))".
QString MakeRatingLabelAt(const RatingLevels& levels, qint64 utcSeconds) {
    const QString zone = RatingZoneText(utcSeconds);
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime);
    const QChar quote(34);
    return QStringLiteral("(PICS-1.1 ") + quote + QLatin1String(RatingServiceId) + quote +
           QStringLiteral(" labels on ") + quote + local.toString(QStringLiteral("yyyy.MM.ddTHH:mm")) + zone + quote +
           QStringLiteral(" r (n ") + QString::number(levels[RatingNudity]) + QStringLiteral(" s ") +
           QString::number(levels[RatingSex]) + QStringLiteral(" v ") + QString::number(levels[RatingViolence]) +
           QStringLiteral(" l ") + QString::number(levels[RatingLanguage]) + QStringLiteral("))");
}

QString MakeRatingLabel(const RatingLevels& levels) {
    return MakeRatingLabelAt(levels, qint64(UnixTimeNow(false)));
}

bool IsRatingLabel(const QString& label) {
    // Compiled once and anchored at both ends, so text before or after the label makes it fail.
    // The service name is escaped so that its dots match only dots.
    static const QRegularExpression form(
        QStringLiteral("\\A\\(PICS-1\\.1 \"") + QRegularExpression::escape(QLatin1String(RatingServiceId)) +
        QStringLiteral("\" [\\s\\S]* r[\\s\\S]* \\(n [0-9] s [0-9] v [0-9] l [0-9]\\)\\)\\z"));
    return form.match(label).hasMatch();
}

bool ReadRatingLabel(const QString& label, RatingLevels& levels) {
    // On failure the caller's levels stay untouched. On success the ending is known to be well
    // formed, which is what makes the fixed positions below valid.
    if (!IsRatingLabel(label)) return false;
    const QStringList items = label.split(u' ', Qt::KeepEmptyParts);
    const qsizetype n = items.size();
    // Counted from the end: language last, then violence, sex and nudity every second item.
    auto digitAt = [&](qsizetype fromEnd) { return items[n - fromEnd].at(0).digitValue(); };
    // The last item still has its brackets, as in "3))", so only its first character is read.
    // Extra spaces earlier in the label do not shift these positions.
    levels[RatingLanguage] = digitAt(1);
    levels[RatingViolence] = digitAt(3);
    levels[RatingSex] = digitAt(5);
    levels[RatingNudity] = digitAt(7);
    return true;
}

// The colon keeps the label, which contains spaces, together as one last parameter. It is encoded
// without a channel, as frmSetProp does for PICS.
QByteArray RatingPropLine(const QByteArray& channel, const QString& label) {
    return "PROP " + channel + " PICS :" + EncodeForTarget(label, QByteArrayView());
}

} // namespace zz
