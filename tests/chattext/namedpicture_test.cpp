// The built-in SVG pictures: every name draws something, different drawings look different, and
// the lookups by menu caption, icon-list number and event kind give the pictures meant.
#include "zuriziziz/chattext/formatpictures.h"
#include "zuriziziz/chattext/namedpicture.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

using namespace zz;

namespace {

// The device pixel ratio is fixed at 1.0, so a size of 16 asks for 16 by 16 pixels on a
// high-density screen too. Format_ARGB32 stores four bytes a pixel with colour not multiplied by
// alpha, which the tests need to read channels with pixel() and to compare raw bytes.
QImage render(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(size, size), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A pixel counts when its alpha is above 40 of 255, so the faint fringe that smoothing leaves
// around a shape does not make a nearly empty picture look drawn. A fully transparent image gives
// 0.
int paintedPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 40;
    return n;
}

} // namespace

TEST(NamedPicture, EveryNameDrawsAVisiblePictureAtSmallAndLargeSizes) {
    const QStringList names = PictureNames();
    // The loop below would pass with an empty list, so a name table that came out nearly empty has
    // to stop the test here.
    ASSERT_GT(names.size(), 100);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "a name is listed twice";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The layers are drawing names joined by '|'. A single name splits into one entry, and a
        // name with no drawings still makes one lookup, which fails instead of being skipped.
        for (const QString& layer : PictureLayers(name).split(u'|'))
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/pictures/%1.svg").arg(layer))) << layer.toStdString();
        const QIcon icon = NamedPicture(name);
        // A null icon has no image to measure, so the test ends at the first such name;
        // SCOPED_TRACE puts that name in the failure message.
        ASSERT_FALSE(icon.isNull());
        const QImage small = render(icon, 16);
        ASSERT_EQ(small.size(), QSize(16, 16));
        EXPECT_GT(paintedPixels(small), 20);
        // Drawn anew at a large size, not a blown-up small one: many more pixels carry the shape.
        const QImage large = render(icon, 64);
        ASSERT_EQ(large.size(), QSize(64, 64));
        // Four times the side is sixteen times the area: a shape with 30 painted pixels at size 16
        // covers about 480 at size 64, and this asks for more than 240. Half the expected growth
        // is enough because thin lines and soft edges do not scale exactly.
        EXPECT_GT(paintedPixels(large), paintedPixels(small) * 8);
    }
    // An unknown name gives a null icon and a null pixmap, not a placeholder, so callers can tell
    // by isNull() that there is no picture.
    EXPECT_TRUE(NamedPicture(QStringLiteral("no-such-picture")).isNull());
    EXPECT_TRUE(NamedPixmap(QStringLiteral("no-such-picture")).isNull());
}

// Two maps work together: firstNameOf drops names whose layers were met before, and seen holds the
// rendered bytes of those that remain. A hit in seen therefore means two different sets of
// drawings that come out the same at this size.
TEST(NamedPicture, DifferentDrawingsLookDifferentAtSixteenPixels) {
    // Names with the same drawings are one picture under two names (who-away and person-away).
    QHash<QString, QString> firstNameOf;
    QHash<QByteArray, QString> seen;
    for (const QString& name : PictureNames()) {
        const QString layers = PictureLayers(name);
        // Without this skip the second name of a shared picture would render to the same bytes and
        // be reported as a lookalike.
        if (firstNameOf.contains(layers)) continue;
        firstNameOf.insert(layers, name);
        const QImage img = render(NamedPicture(name), 16);
        // The constructor copies the pixels, so the key stays valid after img is gone. Rows of
        // four-byte pixels need no padding, so the key is 16 * 16 * 4 = 1024 bytes of picture with
        // no filler that could differ.
        const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
        EXPECT_FALSE(seen.contains(bytes)) << name.toStdString() << " looks like " << seen.value(bytes).toStdString();
        seen.insert(bytes, name);
    }
}

TEST(NamedPicture, ADisabledPictureIsGreyAndFainter) {
    const QIcon icon = NamedPicture(QStringLiteral("person-online"));
    const QImage normal = render(icon, 16), disabled = render(icon, 16, QIcon::Disabled);
    // Counts pixels of the normal picture whose red and blue differ. Were that picture grey
    // already, the grey checks on the disabled one would prove nothing about the change.
    int colourful = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = disabled.pixel(x, y);
            EXPECT_EQ(qRed(p), qGreen(p));
            EXPECT_EQ(qGreen(p), qBlue(p));
            // Compared pixel by pixel, so the disabled picture must not paint where the normal one
            // is clear. Equality has to pass because both are 0 where neither paints.
            EXPECT_LE(qAlpha(p), qAlpha(normal.pixel(x, y)));
            colourful += qRed(normal.pixel(x, y)) != qBlue(normal.pixel(x, y));
        }
    EXPECT_GT(colourful, 20);
}

TEST(NamedPicture, IconListNumbersGiveThePicturesOfTheirMeaning) {
    // The numbers have gaps. Those listed in the second loop must give nothing; 24 and 25 are in
    // neither list, so this test does not fix their result.
    const QList<QPair<int, const char*>> cases = {
        {3, "event-notice"},         {4, "event-privmsg"},     {6, "person-ircop"},       {7, "event-broadcast"},
        {8, "person-away"},          {9, "person-online"},     {10, "person-offline"},    {11, "channel-enter"},
        {12, "event-dccsend"},       {13, "event-dccchat"},    {14, "event-contacts"},    {15, "event-memo"},
        {16, "group-closed"},        {17, "group-open"},       {18, "group-add"},         {19, "view-everyone"},
        {20, "view-online"},         {21, "view-flat"},        {22, "view-groups"},       {23, "person-connecting-1"},
        {26, "person-connecting-4"}, {27, "person-invisible"}, {28, "channel-enter-new"}, {29, "person-typing"},
        {30, "link-secure"},         {32, "link-direct"},      {33, "link-closed"},       {34, "channel"},
        {35, "channel-join-1"},      {36, "channel-join-2"},   {37, "channel-new"},       {38, "event-dccvoice"},
        {41, "person-dnd"},          {42, "event-request"},
    };
    for (const auto& [number, name] : cases) {
        EXPECT_EQ(IconListName(number), QLatin1String(name)) << number;
        EXPECT_FALSE(IconListPicture(number).isNull()) << number;
    }
    // Gaps inside the range (5, 31, 39, 40) and values past both ends must give an empty name and
    // a null icon, so a lookup that indexes a table has to check its bounds first.
    for (int unused : {-1, 0, 1, 2, 5, 31, 39, 40, 43, 1000}) {
        EXPECT_TRUE(IconListName(unused).isEmpty()) << unused;
        EXPECT_TRUE(IconListPicture(unused).isNull()) << unused;
    }
}

TEST(NamedPicture, EventKindsChooseTheirPictureAndBroadcastsTheirOwn) {
    // The type is matched without regard to case, as "privmsg" and "DccChat" show. For PRIVMSG and
    // NOTICE the target decides next: "*" alone or a leading '$' makes a broadcast, while "x*"
    // stays a notice, since the star must be the whole target. A kind without a picture, such as
    // TYPING, gives an empty name.
    const struct {
        const char* type;
        const char* target;
        const char* name;
    } cases[] = {
        {"PRIVMSG", "jane", "event-privmsg"},     {"privmsg", "*", "event-broadcast"},
        {"PRIVMSG", "$*", "event-broadcast"},     {"NOTICE", "jane", "event-notice"},
        {"NOTICE", "$server", "event-broadcast"}, {"NOTICE", "x*", "event-notice"},
        {"MEMO", "jane", "event-memo"},           {"INVITE", "#room", "event-invite"},
        {"CONTACTS", "", "event-contacts"},       {"DCCSEND", "", "event-dccsend"},
        {"DCCVOICE", "", "event-dccvoice"},       {"DccChat", "", "event-dccchat"},
        {"REQUEST", "S", "event-request"},        {"TYPING", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventPictureName(QLatin1String(c.type), QLatin1String(c.target)), QLatin1String(c.name))
            << c.type << " " << c.target;
}

TEST(NamedPicture, MenuCaptionsFindTheirPictureWithoutTheirMarksAndBlanks) {
    // The same command under slightly different captions in different menus shows one picture.
    EXPECT_EQ(MenuPictureName(QStringLiteral("S&end Contacts...   ")), QStringLiteral("contacts-send"));
    EXPECT_EQ(MenuPictureName(QStringLiteral("S&end Contacts...")), QStringLiteral("contacts-send"));
    // This line and the next compare one lookup with another, so they would also pass if both
    // captions were unknown; the menus below demand a picture for these captions.
    EXPECT_EQ(MenuPictureName(QStringLiteral("&Encrypted   ")), MenuPictureName(QStringLiteral("&Encrypted")));
    EXPECT_EQ(MenuPictureName(QStringLiteral("Send &File...")), MenuPictureName(QStringLiteral("Send &File")));
    EXPECT_EQ(MenuPictureName(QStringLiteral("List &Members...   ")), QStringLiteral("channel-members"));
    // The whole caption decides, not its first word, so a lookup by prefix would mix up these two
    // commands.
    EXPECT_NE(MenuPictureName(QStringLiteral("&Kill...")), MenuPictureName(QStringLiteral("&Kill Channel...")));
    EXPECT_TRUE(MenuPictureName(QStringLiteral("&Copy")).isEmpty());
    EXPECT_TRUE(MenuPicture(QStringLiteral("&Copy")).isNull());

    // The member menu's pictures and the who list's: one each, all different within a menu except
    // the two "&Ban / Unban..." items, which share one.
    const QStringList member = {"&Send Message",
                                "Make &Participant",
                                "Make &Spectator",
                                "&Ignore Member(s)    ",
                                "Make &Owner",
                                "Make &Host",
                                "&Invite to...",
                                "Send &File...",
                                "Secure &Chat",
                                "&Encrypted   ",
                                "&Normal",
                                "&Add Contact",
                                "&Ban / Unban...",
                                "&Kick...",
                                "Host &Controls",
                                "&User Details",
                                "IRCop &Controls",
                                "&Gag",
                                "&Ungag",
                                "&Kill...",
                                "Change &Nickname...",
                                "Force &Join...",
                                "&Tag User",
                                "&Untag User",
                                "S&end Contacts...",
                                "&Voice Chat"};
    // Some captions differ from the member menu's only in their dots or trailing blanks, such as
    // "Send &File" here and "Send &File..." there, so both spellings must lead to a picture.
    const QStringList who = {"&Join Channel",     "&Send Message", "Send &File",      "Secure &Chat",
                             "&Normal",           "&Encrypted",    "&Voice Chat",     "&Invite to...",
                             "S&end Contacts...", "&User Details", "IRCop &Controls", "&Kill...",
                             "&Ban / Unban...",   "&Gag",          "&Ungag",          "Change &Nickname...",
                             "Force &Join...",    "&Add Contact"};
    for (const QStringList& menu : {member, who}) {
        // The set starts afresh for each menu: one command may show the same picture in both
        // menus, but two commands in one menu may not.
        QSet<QString> names;
        for (const QString& caption : menu) {
            const QString name = MenuPictureName(caption);
            EXPECT_FALSE(MenuPicture(caption).isNull()) << caption.toStdString();
            // Drawings are compared instead of names, since two names with equal layers would look
            // the same to the user.
            EXPECT_FALSE(names.contains(PictureLayers(name))) << caption.toStdString();
            names.insert(PictureLayers(name));
        }
    }
}

TEST(NamedPicture, FormatToolbarAndGesturePicturesComeFromTheDrawings) {
    for (const char* key : {"TextColor", "Highlight", "Bold", "Italic", "Underline", "Gestures", "Sounds", "Pause"}) {
        const QPixmap pm = FormatButtonPicture(QLatin1String(key));
        // A null pixmap has size 0 by 0, so a missing picture stops the test here before its
        // pixels are counted.
        ASSERT_EQ(pm.size(), QSize(16, 16)) << key;
        EXPECT_GT(paintedPixels(pm.toImage().convertToFormat(QImage::Format_ARGB32)), 15) << key;
    }
    EXPECT_TRUE(FormatButtonPicture(QStringLiteral("Strike")).isNull());
    // The gesture's caption leads to a picture name in lower case with a hyphen for the blank.
    // Comparing images tests the pixels, not whether both calls hand out the same pixmap object.
    EXPECT_EQ(GesturePicture(QStringLiteral("Big Smile")).toImage(),
              NamedPixmap(QStringLiteral("gesture-big-smile")).toImage());
    // An unknown gesture shows the plain smile.
    EXPECT_EQ(GesturePicture(QStringLiteral("Yawn")).toImage(), GesturePicture(QStringLiteral("Smile")).toImage());
    // The check above would also pass if every gesture fell back to the smile; this one rules that
    // out.
    EXPECT_NE(GesturePicture(QStringLiteral("Wink")).toImage(), GesturePicture(QStringLiteral("Smile")).toImage());
}

TEST(NamedPicture, NumberedListsNameExistingPicturesAndNothingOutside) {
    // Each list is numbered from 1, and count is its highest number.
    const struct {
        QString (*lookup)(int);
        int count;
    } lists[] = {{ChannelKindName, 12},
                 {MemberPictureName, 9},
                 {WhoPictureName, 3},
                 {UserDetailsPictureName, 21},
                 {GroupSendPictureName, 6}};
    for (const auto& list : lists) {
        QSet<QString> names;
        for (int n = 1; n <= list.count; ++n) {
            const QString name = list.lookup(n);
            EXPECT_FALSE(NamedPicture(name).isNull()) << n << " " << name.toStdString();
            names.insert(PictureLayers(name));
        }
        // A set ignores a repeated entry, so twelve numbers of which two share their drawings
        // would leave 11 here.
        EXPECT_EQ(names.size(), list.count) << "two numbers of one list share a picture";
        // Both neighbours of the valid range, such as 0 and 13 for the channel kinds, give an
        // empty name instead of reading past the list.
        EXPECT_TRUE(list.lookup(0).isEmpty());
        EXPECT_TRUE(list.lookup(list.count + 1).isEmpty());
    }
    // The full kinds are the plain kinds six places on; the member list's numbers keep their roles.
    EXPECT_EQ(ChannelKindName(9), ChannelKindName(3) + QStringLiteral("-full"));
    // The loop would still pass if two entries of a list changed places, so a few exact names pin
    // the order that callers' numbers depend on.
    EXPECT_EQ(ChannelKindName(5), QStringLiteral("channel-auditorium"));
    EXPECT_EQ(MemberPictureName(6), QStringLiteral("member-owner"));
    EXPECT_EQ(MemberPictureName(9), QStringLiteral("member-speaking"));
    EXPECT_EQ(UserDetailsPictureName(20), QStringLiteral("whois-remote-server"));
}
