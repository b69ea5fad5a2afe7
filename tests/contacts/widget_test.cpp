// The contact list window: it draws what the model says, repaints only the rows that change, and
// turns clicks and keys into the model's actions.
#include "tests/support/answerer.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zz;

namespace {

class BuddyListWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        AppSettings = AppSettingsRecord();
        list = std::make_unique<BuddyList>();
        list->resize(220, 400);
        list->Start();
        list->setShowInGroups(true);
    }
    void TearDown() override {
        list.reset();
        ResetProgramState();
    }
    void showAndSettle() {
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get(), 5000));
        QTest::qWait(50);
    }
    QPoint centreOf(int topTwips, int heightTwips) const {
        return QPoint(list->TwipsToPixels(900), list->TwipsToPixels(topTwips + heightTwips / 2));
    }

    zztest::BoxAnswerer answerer;
    std::unique_ptr<BuddyList> list;
};

TEST_F(BuddyListWidgetTest, AnEventRepaintsOnlyItsRow) {
    for (int i = 0; i < 30; ++i)
        list->AddUser(QStringLiteral("c%1:Work").arg(i, 2, 10, QChar(u'0')), true, true, true);
    list->ExpandedGroups << QStringLiteral("Work");
    list->Refresh();
    showAndSettle();
    EXPECT_FALSE(list->NoUsers->isVisible());
    list->Timer.stop(); // the blink clock would repaint waiting rows
    const qint64 before = list->RowsPainted();
    ASSERT_GT(before, 0) << "the visible rows were drawn";
    list->AddEvent(QStringLiteral("c03"), QStringLiteral("c03 PRIVMSG jane :hello"));
    QTest::qWait(50);
    EXPECT_EQ(list->RowsPainted() - before, 1);
    EXPECT_EQ(list->LayoutPasses(), 1) << "no layout for an event that moves nothing";
}

TEST_F(BuddyListWidgetTest, TheEmptyListShowsTheFindAFriendLink) {
    showAndSettle();
    list->Refresh();
    EXPECT_TRUE(list->NoUsers->isVisible());
    int asked = 0;
    QObject::connect(list.get(), &BuddyList::FindFriendRequested, [&] { ++asked; });
    QTest::mouseClick(list->lblFind, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    list->AddUser(QStringLiteral("bob"), false, true);
    EXPECT_FALSE(list->NoUsers->isVisible());
}

TEST_F(BuddyListWidgetTest, ClicksAndKeysOnHeadersAndRows) {
    list->AddUser(QStringLiteral("amy:Work"), true, true, true);
    list->Refresh();
    showAndSettle();
    const BuddyListHeader* work = list->Header(1);
    ASSERT_EQ(work->Group, QStringLiteral("Work"));
    // A click on a group header expands it.
    QTest::mouseClick(list->Body, Qt::LeftButton, {}, centreOf(work->Top, work->Height()));
    EXPECT_TRUE(list->IsGroupExpanded(QStringLiteral("Work")));
    EXPECT_TRUE(list->Header(1)->IsSelected);
    EXPECT_TRUE(list->Contact(1)->Visible);
    // A right click opens the rename field; Enter commits it.
    QTest::mouseClick(list->Body, Qt::RightButton, {}, centreOf(list->Header(1)->Top, 225));
    ASSERT_TRUE(list->txtRename->isVisible());
    EXPECT_TRUE(list->RenamingGroup);
    list->txtRename->setText(QStringLiteral("Office"));
    QTest::keyClick(list->txtRename, Qt::Key_Return);
    EXPECT_FALSE(list->txtRename->isVisible());
    EXPECT_EQ(list->Entry(1).Group, QStringLiteral("Office"));
    // Double click on a row opens its oldest event.
    list->AddEvent(QStringLiteral("amy"), QStringLiteral("amy INVITE #room"));
    const IRCContact* amy = list->Contact(1);
    QTest::mouseClick(list->Body, Qt::LeftButton, {}, centreOf(amy->Top, amy->Height()));
    QTest::mouseDClick(list->Body, Qt::LeftButton, {}, centreOf(amy->Top, amy->Height()));
    EXPECT_TRUE(amy->Events().empty());
    ASSERT_FALSE(answerer.boxes().isEmpty());
    EXPECT_EQ(answerer.boxes().last().text, QStringLiteral("You have received an invitation from amy to join #room."));
    // Enter released on the selected row opens the next one.
    list->AddEvent(QStringLiteral("amy"), QStringLiteral("amy CONTACTS bob,carl"));
    EXPECT_TRUE(amy->IsSelected);
    QTest::keyClick(list->Body, Qt::Key_Return);
    EXPECT_TRUE(amy->Events().empty());
    // Up from the row goes to its group header.
    QTest::keyClick(list->Body, Qt::Key_Up);
    EXPECT_TRUE(list->Header(1)->IsSelected);
    EXPECT_FALSE(amy->IsSelected);
}

TEST_F(BuddyListWidgetTest, FilesDroppedOnAnOfflineRowAreRefused) {
    list->setShowInGroups(false);
    list->AddUser(QStringLiteral("bob"), false, true);
    showAndSettle();
    const IRCContact* bob = list->Contact(1);
    ASSERT_TRUE(bob->Visible);
    list->FilesDropped(1, {QStringLiteral("/tmp/file.txt")});
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("Cannot send file request.  The user is currently offline."));
    EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbExclamation);
}

TEST_F(BuddyListWidgetTest, TheScrollBarMovesTheCanvas) {
    list->setShowInGroups(false);
    for (int i = 0; i < 60; ++i)
        list->AddUser(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')), true, true, true);
    list->Refresh();
    showAndSettle();
    ASSERT_GT(list->VScroll->maximum(), 0);
    EXPECT_TRUE(list->VScroll->isEnabled());
    list->VScroll->setValue(list->VScroll->singleStep());
    EXPECT_EQ(list->View.BodyTop, -315) << "one small step is one row";
    EXPECT_EQ(list->Body->y(), list->MainFrame->frameWidth() + list->TwipsToPixels(-315));
}

} // namespace
