/*
 * Checks folder browsing, file type icons, the placing of docked popups, twips conversion and the
 * divider line against exact expected values. In the folder tests a Browser is built first, so
 * that its handler is waiting when BrowseForFolder opens a dialog; the handler steers that dialog
 * and fills the fields the test reads after the call returns. The docking test replaces the work
 * area through a setting that stays in force between calls, so it has to be cleared again at its
 * end.
 */
#include "tests/support/answerer.h"
#include "tests/support/testenv.h"
#include "zuriziziz/chattext/assoutil.h"
#include "zuriziziz/chattext/bfolder.h"
#include "zuriziziz/chattext/taskbarmod.h"
#include "zuriziziz/chattext/ucline.h"
#include "zuriziziz/core/module1.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Answers the browser by entering a folder and accepting, and records what it was shown.
struct Browser {
    zztest::BoxAnswerer answers;
    QString title, shownDir;
    std::vector<QString> sidebar;
    // typed: the choice is typed into the name field rather than browsed to.
    explicit Browser(const QString& choose, bool accept = true, bool typed = false) {
        // The strings and flags are captured by value because the constructor has returned by the
        // time a dialog opens. The captured this means a Browser must stay in place while its
        // handler can still be called.
        answers.onModal([=, this](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            EXPECT_NE(fd, nullptr);
            // ASSERT_NE needs a function returning void, so the failure is recorded above and the
            // handler leaves here before using the null pointer. Each return is cast to int
            // because the lambda's return type is deduced and they must agree.
            if (!fd) return int(QDialog::Rejected);
            title = fd->windowTitle();
            // Read before the choice is applied, since setDirectory below would replace the start
            // folder being recorded.
            shownDir = fd->directory().absolutePath();
            for (const QUrl& u : fd->sidebarUrls())
                sidebar.push_back(u.toLocalFile());
            // A null choice leaves the dialog where it opened, which is enough for tests that look
            // only at the start folder.
            if (!choose.isNull() && typed)
                fd->selectFile(choose);
            else if (!choose.isNull())
                fd->setDirectory(choose);
            return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
};

} // namespace

TEST(BrowseForFolder, ReturnsTheChosenFolderOrNothing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("music/jazz")));
    // Cleaned paths have no doubled or trailing separators, so they can be compared as plain
    // strings with what the dialog reports.
    const QString music = QDir::cleanPath(tmp.path() + QStringLiteral("/music"));
    const QString jazz = music + QStringLiteral("/jazz");
    {
        Browser b(jazz);
        EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("Please browse and select your music folder."), music), jazz);
        EXPECT_EQ(b.title, QStringLiteral("Please browse and select your music folder."));
        EXPECT_EQ(b.shownDir, music);
        EXPECT_EQ(b.answers.modalCount(), 1);
    }
    {
        Browser b(jazz, false);
        // The handler still enters the jazz folder here, so an empty result shows that rejecting
        // the dialog outweighs the folder it stood in.
        EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("p"), music), QString()) << "cancelled";
    }
    {
        // A choice without a folder on disk behind it gives nothing.
        Browser b(tmp.path() + QStringLiteral("/gone"), true, true);
        EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("p"), music), QString());
    }
}

TEST(BrowseForFolder, StartsAtTheStartFolderAPathOrASpecialFolderNumber) {
    QTemporaryDir tmp;
    const QString docs = QDir::cleanPath(zz::GetSpecialFolder(zz::FolderDocuments));
    ASSERT_FALSE(docs.isEmpty());
    // The folder may be absent on a bare test account, and a missing start folder falls back to
    // home, which would fail the first two cases.
    QDir().mkpath(docs);
    struct Case {
        QVariant start;
        QString shown;
    };
    // The text "5" must be taken as a special folder number, not as a relative path. An invalid
    // QVariant means no start folder was given.
    const std::vector<Case> cases = {
        {QVariant(int(zz::FolderDocuments)), docs},
        {QVariant(QStringLiteral("5")), docs},
        {QVariant(tmp.path()), QDir::cleanPath(tmp.path())},
        // A folder that does not exist (as the options dialog's "C:\" here) starts at home.
        {QVariant(QStringLiteral("C:\\")), QDir::homePath()},
        {QVariant(), QDir::homePath()},
    };
    for (const Case& c : cases) {
        Browser b(QString(), false);
        BrowseForFolder(nullptr, QStringLiteral("p"), c.start);
        EXPECT_EQ(b.shownDir, c.shown) << c.start.toString().toStdString();
    }
}

TEST(BrowseForFolder, ARootKeepsTheChoiceBelowIt) {
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("logs/2024")));
    const QString root = QDir::cleanPath(tmp.path() + QStringLiteral("/logs"));
    {
        Browser b(root + QStringLiteral("/2024"));
        EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("p"), QVariant(), root), root + QStringLiteral("/2024"));
        EXPECT_EQ(b.shownDir, root) << "no start folder: the root";
        // With a root given, the sidebar offers that one entry and so no shortcut out of it.
        EXPECT_EQ(b.sidebar, std::vector<QString>{root});
    }
    {
        // The dialog is accepted in the parent of the root, so it is the result that must be
        // refused, not the browsing.
        Browser b(QDir::cleanPath(tmp.path()));
        EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("p"), QVariant(), root), QString()) << "above the root";
    }
}

TEST(FileTypeIcon, GivesSmallAndLargeIconsByNameOrExtension) {
    struct Case {
        const char* name;
        int flags;
        int size;
    };
    // The name may be a file name, a bare extension or an extension with its dot. An unknown
    // extension still yields an icon; only the empty name, checked below, yields none.
    const std::vector<Case> cases = {
        {"ding.wav", FileIconSmall, 16},     {"wav", FileIconSmall, 16}, {".mid", 0, 32}, {"notes.txt", 0, 32},
        {"x.unknownext", FileIconSmall, 16},
    };
    for (const Case& c : cases) {
        const QPixmap pm = GetFileTypeIcon(QString::fromLatin1(c.name), c.flags);
        ASSERT_FALSE(pm.isNull()) << c.name;
        // The device independent size divides out the pixel ratio, so the check also holds on a
        // scaled display.
        EXPECT_EQ(pm.deviceIndependentSize().toSize(), QSize(c.size, c.size)) << c.name;
    }
    EXPECT_TRUE(GetFileTypeIcon(QString(), FileIconSmall).isNull());
    EXPECT_TRUE(IconToPicture(QIcon()).isNull());
}

TEST(DockAppBar, AnchorsToTheWorkAreaNotTheScreen) {
    // A panel of 28 pixels along the bottom and one of 40 along the right.
    const QRect area(0, 0, 984, 740);
    SetDockWorkAreaForTesting(area);
    QWidget popup(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto* main = new QWidget(&popup);
    main->setObjectName(QStringLiteral("Main"));
    main->move(6, 6);
    popup.resize(200, 0);
    DockAppBar(&popup, DockBottom);
    // The left edge is 984 - (200 + 24) = 760. At zero height the popup lies exactly on the lower
    // edge of the area, 740.
    EXPECT_EQ(popup.geometry().topLeft(), QPoint(984 - (200 + 24), 740));
    EXPECT_EQ(popup.width(), 200);

    popup.resize(200, 120);
    DockAppBar(&popup, DockBottom);
    // The lower edge stays at 740 while the height grows, so the top moves up to 620.
    EXPECT_EQ(popup.geometry(), QRect(984 - 224, 740 - 120, 200, 120));
    EXPECT_TRUE(popup.testAttribute(Qt::WA_ShowWithoutActivating));

    // The gap of 24 applies sideways only: docked left the popup starts at x = 24 and still rests
    // on the bottom, docked top it keeps x = 760 and starts at y = 0.
    DockAppBar(&popup, DockLeft);
    EXPECT_EQ(popup.geometry(), QRect(24, 620, 200, 120));
    DockAppBar(&popup, DockTop);
    EXPECT_EQ(popup.geometry(), QRect(760, 0, 200, 120));

    // Without a panel "Main" the window sits flush with the corner.
    QWidget bare(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    bare.resize(100, 50);
    // This area does not start at the origin, so its edges count, not its size: 10 + 500 - 100 =
    // 410 and 20 + 400 - 50 = 370.
    SetDockWorkAreaForTesting(QRect(10, 20, 500, 400));
    DockAppBar(&bare, DockBottom);
    EXPECT_EQ(bare.geometry(), QRect(410, 370, 100, 50));
    SetDockWorkAreaForTesting(std::nullopt);
    EXPECT_EQ(DockWorkArea(&bare), QGuiApplication::primaryScreen()->availableGeometry());
}

TEST(TwipsToPixels, UsesTheLogicalResolutionAndRoundsHalvesToEven) {
    const double dpiY = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    const double dpiX = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    EXPECT_EQ(TwipsToPixels(1440, true), int16_t(std::nearbyint(dpiY)));
    EXPECT_EQ(TwipsToPixels(1440, false), int16_t(std::nearbyint(dpiX)));
    // The table holds only at 96 dots per inch, where a pixel is 1440 / 96 = 15 twips. Halves go
    // to the even neighbour: 7.5 twips is 0.5 and gives 0, 22.5 is 1.5 and gives 2, 37.5 is 2.5
    // and also gives 2.
    if (dpiY == 96) {
        struct Case {
            double twips;
            int px;
        };
        for (const Case& c : std::vector<Case>{{15, 1}, {7.5, 0}, {22.5, 2}, {37.5, 2}, {360, 24}, {-15, -1}})
            EXPECT_EQ(TwipsToPixels(c.twips, true), c.px) << c.twips;
    }
}

TEST(UcLine, DrawsAcrossWhenSquareOrWideAndDownWhenTall) {
    struct Case {
        QSize size;
        bool vertical;
    };
    for (const Case& c : std::vector<Case>{{{40, 2}, false}, {{8, 8}, false}, {{2, 30}, true}}) {
        ucLine line;
        line.resize(c.size);
        // grab renders the widget into a pixmap without it being shown.
        const QImage img = line.grab().toImage();
        // Both sides of the comparisons go through fromRgb, which ignores alpha, so only red,
        // green and blue can differ.
        const QColor shadow = QColor::fromRgb(line.palette().color(QPalette::Active, QPalette::Dark).rgb());
        auto at = [&](int x, int y) { return QColor::fromRgb(img.pixel(x, y)); };
        const int w = c.size.width(), h = c.size.height();
        if (c.vertical) {
            EXPECT_EQ(at(0, 0), shadow);
            EXPECT_EQ(at(0, 1), QColor(Qt::white)) << "the dot";
            // The probes at the far end, rows 28 and 29 here, show that the pattern reaches the
            // last pixel.
            EXPECT_EQ(at(0, h - 2), shadow);
            EXPECT_EQ(at(0, h - 1), QColor(Qt::white));
            EXPECT_EQ(at(1, 5), QColor(Qt::white));
        } else {
            EXPECT_EQ(at(0, 0), shadow);
            EXPECT_EQ(at(1, 0), QColor(Qt::white)) << "the dot";
            EXPECT_EQ(at(w - 2, 0), shadow);
            EXPECT_EQ(at(w - 1, 0), QColor(Qt::white));
            EXPECT_EQ(at(3, 1), QColor(Qt::white));
        }
    }
}
