// The channel rating label: the text written for four levels at a given moment and zone, which
// texts are recognised as the program's own, and the levels read back.
#include "zuriziziz/channeladmin/ratinglabel.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using zz::RatingLevels;

// Runs the body with the process's local zone set to tz, then puts the old one back.
class ZoneScope {
public:
    explicit ZoneScope(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneScope() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

qint64 utcOf(const char* isoUtc) {
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toSecsSinceEpoch();
}

const QString kHead = QStringLiteral("(PICS-1.1 \"") + QLatin1String(zz::RatingServiceId) + u'"';

TEST(RatingLabel, WrittenTextForTheLevelsTheMomentAndTheZone) {
    EXPECT_TRUE(QString::fromLatin1(zz::RatingServiceId).startsWith(QLatin1String("http://")));
    EXPECT_TRUE(QString::fromLatin1(zz::RatingServiceId).endsWith(QLatin1String("/ratingsv01.html")));
    struct Case {
        const char* tz;
        const char* utc;
        RatingLevels levels; // language, nudity, sex, violence
        const char* tail;
    };
    const Case cases[] = {
        // One hour east of UTC.
        {"CET-1", "2009-03-14T14:09:00Z", {3, 0, 1, 2}, " labels on \"2009.03.14T15:09+0100\" r (n 0 s 1 v 2 l 3))"},
        // Five hours west.
        {"EST5", "2009-01-05T13:07:00Z", {0, 0, 0, 0}, " labels on \"2009.01.05T08:07-0500\" r (n 0 s 0 v 0 l 0))"},
        {"UTC0", "2010-12-31T23:59:00Z", {4, 4, 4, 4}, " labels on \"2010.12.31T23:59+0000\" r (n 4 s 4 v 4 l 4))"},
        // Five and a half hours east, and a zone of 90 minutes west.
        {"IST-5:30", "2009-06-01T00:00:00Z", {1, 2, 3, 4}, " labels on \"2009.06.01T05:30+0530\" r (n 2 s 3 v 4 l 1))"},
        {"XXX1:30", "2009-06-01T00:00:00Z", {0, 1, 0, 1}, " labels on \"2009.05.31T22:30-0130\" r (n 1 s 0 v 1 l 0))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        ZoneScope zone(c.tz);
        const QString label = zz::MakeRatingLabelAt(c.levels, utcOf(c.utc));
        EXPECT_EQ(label, kHead + QLatin1String(c.tail));
        EXPECT_FALSE(label.contains(u'\n'));
    }
}

TEST(RatingLabel, ZoneOffsetFollowsDaylightSaving) {
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(zz::RatingZoneText(utcOf("2009-01-15T12:00:00Z")), QStringLiteral("+0100"));
    EXPECT_EQ(zz::RatingZoneText(utcOf("2009-07-15T12:00:00Z")), QStringLiteral("+0200"));
}

TEST(RatingLabel, OwnLabelsRoundTripThroughWriteAndRead) {
    ZoneScope zone("EST5");
    for (int n = 0; n <= 4; ++n)
        for (int s = 0; s <= 4; ++s)
            for (int v : {0, 2, 4})
                for (int l : {0, 3}) {
                    const RatingLevels levels{l, n, s, v};
                    const QString label = zz::MakeRatingLabel(levels);
                    ASSERT_TRUE(zz::IsRatingLabel(label)) << label.toStdString();
                    RatingLevels back{-1, -1, -1, -1};
                    ASSERT_TRUE(zz::ReadRatingLabel(label, back));
                    EXPECT_EQ(back, levels) << label.toStdString();
                }
}

TEST(RatingLabel, RecognitionIsExact) {
    const QString tail = QStringLiteral(" r (n 1 s 2 v 3 l 4))");
    // Other options before " r" are allowed; the levels come from the closing part.
    const QString withBy = kHead + QStringLiteral(" by \"someone\" labels on \"2009.03.14T15:09+0100\"") + tail;
    EXPECT_TRUE(zz::IsRatingLabel(withBy));
    RatingLevels levels{};
    ASSERT_TRUE(zz::ReadRatingLabel(withBy, levels));
    EXPECT_EQ(levels, (RatingLevels{4, 1, 2, 3}));
    // A digit the sliders cannot show is still read.
    ASSERT_TRUE(zz::ReadRatingLabel(kHead + QStringLiteral(" on \"x\" r (n 9 s 5 v 0 l 7))"), levels));
    EXPECT_EQ(levels, (RatingLevels{7, 9, 5, 0}));
    // An empty run between the blank after the service and " r".
    EXPECT_TRUE(zz::IsRatingLabel(kHead + QStringLiteral("  r (n 0 s 0 v 0 l 0))")));

    const QString refused[] = {
        QString(),
        kHead + QStringLiteral(" on \"x\" r (n 10 s 0 v 0 l 0))"), // two digits
        QStringLiteral("(pics-1.1 \"") + QLatin1String(zz::RatingServiceId) +
            QStringLiteral("\" on r (n 0 s 0 v 0 l 0))"),
        QStringLiteral("(PICS-1.1 \"http://www.other.example/ratingsv01.html\" on r (n 0 s 0 v 0 l 0))"),
        kHead + QStringLiteral(" on r (n 0 s 0 v 0 l 0)) "), // trailing blank
        kHead + QStringLiteral(" on r (n 0 s 0 v 0 l 0)"),   // one closing bracket
        kHead + QStringLiteral(" on r (n x s 0 v 0 l 0))"),
        kHead + QStringLiteral(" on r (n \u0665 s 0 v 0 l 0))"), // a digit of another script
        kHead + QStringLiteral("on r (n 0 s 0 v 0 l 0))"),       // no blank after the service
        kHead + QStringLiteral(" r (n 0 s 0 v 0 l 0))"),         // that blank is not the one of " r"
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(zz::IsRatingLabel(text));
        RatingLevels untouched{1, 1, 1, 1};
        EXPECT_FALSE(zz::ReadRatingLabel(text, untouched));
        EXPECT_EQ(untouched, (RatingLevels{1, 1, 1, 1}));
    }
}

TEST(RatingLabel, CaptionsLevelTextsAndTheSettingLine) {
    EXPECT_EQ(zz::RatingCategoryCaption(zz::RatingLanguage), QStringLiteral("Language:"));
    EXPECT_EQ(zz::RatingCategoryCaption(zz::RatingViolence), QStringLiteral("Violence:"));
    EXPECT_EQ(zz::RatingLevelText(zz::RatingLanguage, 1), QStringLiteral("Mild expletives"));
    EXPECT_EQ(zz::RatingLevelText(zz::RatingNudity, 4), QStringLiteral("Provocative nudity"));
    EXPECT_EQ(zz::RatingLevelText(zz::RatingSex, 2), QStringLiteral("Clothed sexual touching"));
    EXPECT_EQ(zz::RatingLevelText(zz::RatingViolence, 3), QStringLiteral("Killing, blood and gore"));
    EXPECT_EQ(zz::RatingLevelText(zz::RatingViolence, 5), QString());
    EXPECT_EQ(zz::RatingCategoryCaption(4), QString());
    EXPECT_EQ(zz::RatingPropLine("%#Caf\xc3\xa9", QStringLiteral("(PICS-1.1 \u00e9)")),
              QByteArray("PROP %#Caf\xc3\xa9 PICS :(PICS-1.1 \xc3\xa9)"));
    EXPECT_EQ(zz::RatingPropLine("#room", QString()), QByteArray("PROP #room PICS :"));
}

} // namespace
