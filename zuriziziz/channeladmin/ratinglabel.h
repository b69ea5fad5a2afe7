#pragma once
// A channel's content rating as the one-line label kept in its PICS property: four categories
// (language, nudity, sex, violence), each 0 (mildest) to 4. The program writes its own labels and
// reads back only labels of that same form; any other text stays raw.

#include <QByteArray>
#include <QString>

#include <array>

namespace zz {

// The rating service every label names, written and recognised alike.
extern const char RatingServiceId[];

// The categories in the order of the rating sliders.
enum RatingCategory : int { RatingLanguage = 0, RatingNudity = 1, RatingSex = 2, RatingViolence = 3 };
constexpr int RatingCategoryCount = 4;
constexpr int RatingMaxLevel = 4;

// One level per category, indexed by RatingCategory.
using RatingLevels = std::array<int, RatingCategoryCount>;

// The slider caption of a category ("Language:" ...); empty for another index.
QString RatingCategoryCaption(int category);
// What a level of a category means ("Mild expletives" ...); empty outside 0..4.
QString RatingLevelText(int category, int level);

// The zone part of a label for the moment utcSeconds: "+" or "-" and the offset as HHmm; a zone
// behind UTC is "-", UTC itself "+0000".
QString RatingZoneText(qint64 utcSeconds);
// The label for the levels, dated with the local time of utcSeconds.
QString MakeRatingLabelAt(const RatingLevels& levels, qint64 utcSeconds);
// The label for the levels, dated now.
QString MakeRatingLabel(const RatingLevels& levels);

// Whether the text is a label of the program's own form (letter case counts).
bool IsRatingLabel(const QString& label);
// The four levels of a recognised label; false (levels untouched) for any other text.
bool ReadRatingLabel(const QString& label, RatingLevels& levels);

// The line that sets the channel's label; an empty label removes it.
QByteArray RatingPropLine(const QByteArray& channel, const QString& label);

} // namespace zz
