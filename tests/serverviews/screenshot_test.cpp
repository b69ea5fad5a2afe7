// Shows the channel list and the links tree on an X display of its own (Xvfb) and compares a
// picture of the screen with the kept reference, allowing small differences in anti-aliasing.
#include "tests/support/screenshot.h"

#include <gtest/gtest.h>

TEST(ServerViewsScreenshot, TheChannelKindsAndALinksTreeMatchTheReferenceUnderXvfb) {
    zztest::ExpectShowcaseMatchesReference(QStringLiteral(ZZ_SERVERVIEWS_SHOWCASE), QStringLiteral("680x310x24"),
                                           QStringLiteral("serverviews"), QStringLiteral("serverviews"));
}
