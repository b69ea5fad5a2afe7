// The tabbed channel frame drawn on an X display of its own (Xvfb), compared with the kept
// reference picture, allowing small differences in anti-aliasing.
#include "tests/support/screenshot.h"

#include <gtest/gtest.h>

TEST(ChannelTabsScreenshot, TheTabbedFrameMatchesTheReferenceUnderXvfb) {
    zztest::ExpectShowcaseMatchesReference(QStringLiteral(ZZ_TABSHOWCASE), QStringLiteral("800x600x24"),
                                           QStringLiteral("channels"), QStringLiteral("channeltabs"));
}
