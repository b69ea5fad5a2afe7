// Shows every interface component on an X display of its own (Xvfb) and compares a picture of the
// screen with the kept reference, allowing small differences in anti-aliasing.
#include "tests/support/screenshot.h"

#include <gtest/gtest.h>

TEST(ComponentsScreenshot, MatchesTheReferenceUnderXvfb) {
    zztest::ExpectShowcaseMatchesReference(QStringLiteral(ZZ_SHOWCASE), QStringLiteral("720x430x24"),
                                           QStringLiteral("components"), QStringLiteral("components"));
}
