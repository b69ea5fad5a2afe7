// Shows a grouped contact list on an X display of its own (Xvfb) and compares a picture of the
// screen with the kept reference, allowing small differences in anti-aliasing.
#include "tests/support/screenshot.h"

#include <gtest/gtest.h>

TEST(ContactListScreenshot, AGroupedListMatchesTheReferenceUnderXvfb) {
    zztest::ExpectShowcaseMatchesReference(QStringLiteral(ZZ_CONTACTS_SHOWCASE), QStringLiteral("260x440x24"),
                                           QStringLiteral("contacts"), QStringLiteral("buddylist"));
}
