// Offer address numbers both ways, and the binary helpers under them.
#include "zuriziziz/core/dccoffers.h"

#include <gtest/gtest.h>

using namespace zz;

namespace {

TEST(DccOfferAddressTest, DottedAddressesAndNumbersConvertBothWays) {
    const struct {
        const char* dotted;
        const char* number;
    } cases[] = {
        {"192.168.1.10", "3232235786"}, {"10.0.0.1", "167772161"}, {"255.255.255.255", "4294967295"},
        {"0.0.0.0", "0"},               {"127.0.0.1", "2130706433"},
    };
    for (const auto& c : cases) {
        // value_or turns a failed conversion into a plain mismatch with "none", so the loop goes
        // on to the next case.
        EXPECT_EQ(AddressNumber(QString::fromLatin1(c.dotted)).value_or("none"), QByteArray(c.number)) << c.dotted;
        EXPECT_EQ(OfferAddress(QString::fromLatin1(c.number)).value_or(QStringLiteral("none")),
                  QString::fromLatin1(c.dotted))
            << c.number;
    }
}

// A number beyond 32 bits is held to the highest address and a negative one to the lowest. Text
// that is no number passes only if it has a dot. AddressNumber is stricter: it wants exactly four
// numbers from 0 to 255.
TEST(DccOfferAddressTest, OutOfRangeAndForeignFieldsFollowTheRules) {
    EXPECT_EQ(OfferAddress(QStringLiteral("4294967296")), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(OfferAddress(QStringLiteral("99999999999")), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(OfferAddress(QStringLiteral("-5")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(OfferAddress(QStringLiteral("peer.example")), QStringLiteral("peer.example")) << "dotted: unchanged";
    EXPECT_FALSE(OfferAddress(QStringLiteral("fe80::1")));
    EXPECT_FALSE(OfferAddress(QStringLiteral("localhost")));
    for (const char* bad : {"256.1.1.1", "1.2.3", "a.b.c.d", "fe80::1", "", "1.2.3.4.5"})
        EXPECT_FALSE(AddressNumber(QString::fromLatin1(bad))) << bad;
}

TEST(DccOfferAddressTest, BinaryHelpersWeighEachDigitByItsPlace) {
    // The result is padded to 32 digits, so each digit's place is fixed.
    EXPECT_EQ(NumberToBinary(QStringLiteral("1")), QString(31, u'0') + u'1');
    EXPECT_EQ(NumberToBinary(QStringLiteral("4294967295")), QString(32, u'1'));
    EXPECT_FALSE(NumberToBinary(QStringLiteral("twelve")));
    // The 1 stands in the eighth place from the right: 2^7 = 128.
    EXPECT_EQ(BinaryToNumber(QStringLiteral("10000000")), 128);
    // 2^32 - 1 is more than a signed 32-bit integer can hold, so it is compared as a double.
    EXPECT_EQ(BinaryToNumber(QString(32, u'1')), 4294967295.0);
}

} // namespace
