/*
 * Checks what a host sees of the pembrook fields: creation by class name, access to members by
 * name, and stored properties. The first test registers the controls and makes them through
 * platform::createControl, then reads their placement defaults. The second feeds property bags to
 * ReadProperties and looks at what WriteProperties returns. The last shows how a date or address
 * field behaves between its constructor and its first ReadProperties, which is the call that
 * places it.
 */
#include "pembrook/clockbox.h"
#include "pembrook/datebox.h"
#include "pembrook/ipbox.h"
#include "pembrook/pembrook.h"
#include "pembrook/scrollbox.h"
#include "platform/controlfactory.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace pembrook;

namespace {

// Keeps the bag's order, so the caller can check the sequence in which properties are written.
QStringList names(const PropertyBag& bag) {
    QStringList out;
    for (const StoredValue& s : bag)
        out << s.name;
    return out;
}

} // namespace

TEST(PembrookFactory, RegistersTheFourFieldsPlacedAsAHostPlacesThem) {
    // Has to come before the createControl calls, which find the classes by their registered
    // names.
    registerPembrookControls();
    QWidget host;
    struct Case {
        const char* className;
        const char* metaName;
        QVariant text;
    };
    // The text column holds the value right after creation: noon for the clock, no date for the
    // date box, and four empty parts joined by dots for the address. The last class name is in
    // lower case because the lookup ignores case.
    const std::vector<Case> cases = {
        {"VarnelPembrook.ScrollBox", "pembrook::ScrollBox", 12.0},
        {"VarnelPembrook.ClockBox", "pembrook::ClockBox", dateTimeValue(0.5)},
        {"VarnelPembrook.DateBox", "pembrook::DateBox", QVariant()},
        {"varnelpembrook.ipbox", "pembrook::IPBox", QStringLiteral("...")},
    };
    for (const Case& c : cases) {
        QObject* made = platform::createControl(QString::fromLatin1(c.className), &host);
        ASSERT_NE(made, nullptr) << c.className;
        EXPECT_STREQ(made->metaObject()->className(), c.metaName);
        EXPECT_EQ(made->parent(), &host);
        // Hosts reach the members by name.
        EXPECT_EQ(made->property("Text"), c.text) << c.className;
        EXPECT_EQ(made->property("Enabled"), QVariant(true)) << c.className;
        EXPECT_EQ(made->property("Locked"), QVariant(false)) << c.className;
        EXPECT_TRUE(made->setProperty("Locked", true));
        EXPECT_EQ(made->property("Locked"), QVariant(true)) << c.className;
    }
    // A plain object as the parent still takes the field away with it.
    auto owner = std::make_unique<QObject>();
    QPointer<QObject> field = platform::createControl(QStringLiteral("VarnelPembrook.ClockBox"), owner.get());
    ASSERT_TRUE(field);
    owner.reset();
    // With a parent that is not a widget, the field is removed through a deferred delete. No event
    // loop runs here, so the pending event is delivered by hand before checking the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(field.isNull());
    // SetTime is reachable by name as well.
    QObject* clock = platform::createControl(QStringLiteral("VarnelPembrook.ClockBox"), &host);
    bool ok = false;
    // invokeMethod returns false when no method fits the name and argument types. The ASSERT
    // therefore checks the lookup, and ok carries SetTime's own answer.
    ASSERT_TRUE(QMetaObject::invokeMethod(clock, "SetTime", Q_RETURN_ARG(bool, ok), Q_ARG(QVariant, QTime(7, 45))));
    EXPECT_TRUE(ok);
    EXPECT_EQ(clock->property("Text").toDateTime().time(), QTime(7, 45));
}

TEST(PembrookFactory, StoredPropertiesAreReadByNameAndWrittenInOrder) {
    ScrollBox scroll;
    // Property names match in any case, and the text "True" is accepted as a boolean. Enabled is
    // missing from the bag and takes its default, true.
    scroll.ReadProperties({{QStringLiteral("TEXT"), 5000}, {QStringLiteral("locked"), QStringLiteral("True")}});
    EXPECT_EQ(scroll.Text().toDouble(), 5000);
    EXPECT_TRUE(scroll.Locked());
    EXPECT_TRUE(scroll.Enabled());
    EXPECT_EQ(names(scroll.WriteProperties()), QStringList({"Enabled", "Locked", "Text"}));
    // A value that cannot be read is skipped; the next is still applied.
    scroll.ReadProperties({{QStringLiteral("Locked"), QStringLiteral("maybe")},
                           {QStringLiteral("Enabled"), false},
                           {QStringLiteral("Text"), QStringLiteral("20")}});
    // Still true from the first bag: an unreadable value keeps the current setting, whereas a
    // missing one goes back to its default, as the empty bag below shows.
    EXPECT_TRUE(scroll.Locked());
    EXPECT_FALSE(scroll.Enabled());
    EXPECT_EQ(scroll.Text().toDouble(), 20);
    scroll.ReadProperties({{QStringLiteral("Text"), nullValue()}});
    // The scroll box cannot take a null and keeps 20. The clock box below accepts the same value
    // and stores it.
    EXPECT_EQ(scroll.Text().toDouble(), 20);
    scroll.ReadProperties({});
    EXPECT_EQ(scroll.Text().toDouble(), 12); // the placement text "12:00"
    EXPECT_FALSE(scroll.Locked());

    ClockBox clock;
    clock.ReadProperties({{QStringLiteral("Text"), nullValue()}});
    EXPECT_TRUE(isNullValue(clock.Text()));
    // Text is written last, so last() is the text entry here and in the checks below.
    EXPECT_TRUE(isNullValue(clock.WriteProperties().last().value));
    clock.ReadProperties({{QStringLiteral("Text"), 0.5}, {QStringLiteral("Locked"), 1}});
    EXPECT_TRUE(clock.Locked());
    EXPECT_EQ(clock.WriteProperties().last().value.toDouble(), 0.5);

    DateBox date;
    date.ReadProperties({{QStringLiteral("Text"), QDate(2003, 3, 1)}});
    EXPECT_EQ(date.Text().toDateTime().date(), QDate(2003, 3, 1));
    // Passes one box's written bag straight to another, so a saved date must come back equal.
    const PropertyBag saved = date.WriteProperties();
    DateBox again;
    again.ReadProperties(saved);
    EXPECT_EQ(again.Text(), date.Text());

    IPBox ip;
    ip.ReadProperties({{QStringLiteral("text"), QStringLiteral("10.1.2.3")}});
    EXPECT_EQ(ip.WriteProperties().last().value, QVariant(QStringLiteral("10.1.2.3")));
}

TEST(PembrookFactory, NewDateAndAddressFieldsBehaveLockedUntilPlaced) {
    // Straight from the constructor the separators are read-only, which the focus rules take as locked.
    QWidget window;
    DateBox date;
    IPBox ip;
    // The fields are locals declared after the window, so they are destroyed before it and leave
    // its child list in time. Otherwise the window would try to delete objects on the stack.
    date.setParent(&window);
    ip.setParent(&window);
    ip.move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(ip.Text().toString(), QStringLiteral("255.255.255.255"));
    auto* octet = ip.findChild<QLineEdit*>(QStringLiteral("txtIP1"));
    // An unlocked field would shorten 007 to 7 on leaving, which the second half of the test shows
    // after ReadProperties.
    octet->setText(QStringLiteral("007"));
    octet->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(octet->hasSelectedText());
    // Moving the focus to the other field is what makes the octet be left.
    date.findChild<QLineEdit*>(QStringLiteral("txtDD"))->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(octet->text(), QStringLiteral("007"));
    ip.ReadProperties({{QStringLiteral("Text"), QStringLiteral("1.2.3.007")}});
    octet = ip.findChild<QLineEdit*>(QStringLiteral("txtIP4"));
    octet->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(octet->hasSelectedText());
    date.findChild<QLineEdit*>(QStringLiteral("txtDD"))->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(octet->text(), QStringLiteral("7"));
}
