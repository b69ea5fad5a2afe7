// The sound picker with a main window and a recording player: its look, the folders it lists, the
// preview through the main window's player, the results, and the preview stopping however it closes.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakemedia.h"
#include "tests/support/testenv.h"

#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmsounds.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace zztest;

namespace {

// Fixture that starts the main window on a settings file naming a sound folder, with sample files
// in that folder and in the program's own Music folder. The tests open frmSounds on top of it and
// read back the recorded media commands and the chosen results in zz::State().
class SoundPickerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        soundFolder = QDir::homePath() + QStringLiteral("/Sounds");
        programMusic = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("zuriziziz/Music"));
        QDir().mkpath(soundFolder);
        QDir().mkpath(programMusic);
        // The settings must be on disk before start(), so that the main window comes up with
        // MusicPath already pointing at the test's folder.
        writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("General/Port"), QStringLiteral("1")},
                       {QStringLiteral("Settings/Status"), QStringLiteral("D")},
                       {QStringLiteral("Sound/MusicPath"), soundFolder}});
        ASSERT_TRUE(start());
        // Guards the path worked out from XDG_DATA_HOME above: if the program looked elsewhere for
        // its Music folder, chime.wav would be put where the picker never lists it.
        ASSERT_EQ(QDir(zz::ProgramFolder()).filePath(QStringLiteral("Music")), QDir(programMusic).path());
        // The first four names have endings the picker lists. SONG.MP3, tune.midi and clip.wave
        // are near misses that must stay out.
        for (const char* f : {"bell.wav", "tune.mp3", "old.wma", "song.mid", "SONG.MP3", "tune.midi", "clip.wave"})
            touch(soundFolder + u'/' + QLatin1String(f));
        touch(programMusic + QStringLiteral("/chime.wav"));
        // Drops whatever starting the main window recorded, so a test can compare the whole
        // command list with what its own dialog caused.
        media.clear();
    }
    // ASSERT_TRUE returns from this helper alone. The failure is recorded, but the calling SetUp
    // carries on.
    static void touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    // Returns the rows in display order, so comparisons against it check the order as well as the
    // contents.
    static QStringList listed(const frmSounds& d) {
        QStringList out;
        for (int i = 0; i < d.lvFiles->count(); ++i)
            out << d.lvFiles->item(i)->text();
        return out;
    }
    // Makes the named row current. The name must match exactly one row, which also keeps items[0]
    // within range.
    static void select(frmSounds& d, const QString& name) {
        const auto items = d.lvFiles->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        d.lvFiles->setCurrentItem(items[0]);
    }

    RecordingMedia media;
    QString soundFolder, programMusic;
};

TEST_F(SoundPickerTest, LoadingStopsSoundsEmptiesTheResultsAndListsTheSoundFolder) {
    // Leftovers from an earlier choice, so that finding both empty below proves the constructor
    // cleared them.
    zz::State().ChosenSoundFile = QStringLiteral("old.wav");
    zz::State().ChosenSoundMessage = QStringLiteral("old");
    frmSounds d;
    EXPECT_EQ(media.commands(), QStringList{"close all"});
    EXPECT_EQ(zz::State().ChosenSoundFile, QString());
    EXPECT_EQ(zz::State().ChosenSoundMessage, QString());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Sounds"));
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d.cmdTest->text(), QStringLiteral("&Preview"));
    EXPECT_EQ(d.Label1->text(), QStringLiteral("Optional Message:"));
    // Endings compared exactly: upper case and longer endings are left out.
    EXPECT_EQ(listed(d), (QStringList{"bell.wav", "old.wma", "song.mid", "tune.mp3"}));
    EXPECT_EQ(d.SoundFolder(), QDir::cleanPath(soundFolder));
    // Both kinds of music share an icon.
    const QIcon mp3 = d.lvFiles->item(3)->icon(), wma = d.lvFiles->item(1)->icon();
    // QIcon has no equality operator, so the cache keys are compared. Rows 3 and 1 are tune.mp3
    // and old.wma in the order checked above.
    EXPECT_EQ(mp3.cacheKey() == wma.cacheKey(), true);
}

TEST_F(SoundPickerTest, TwoFoldersAreListedEachOnce) {
    frmSounds d;
    d.RefreshData(programMusic + u'/', soundFolder);
    // chime.wav comes before bell.wav, so the second folder's files follow the first's instead of
    // being sorted in among them.
    EXPECT_EQ(listed(d), (QStringList{"chime.wav", "bell.wav", "old.wma", "song.mid", "tune.mp3"}));
    // The sound folder is the program's own Music folder: listed once.
    d.RefreshData(programMusic + u'/', programMusic);
    // The two arguments differ by a trailing slash and still count as one folder.
    EXPECT_EQ(listed(d), QStringList{"chime.wav"});
    // A folder that cannot be opened leaves the list on the folder it had.
    d.RefreshData(QDir::homePath() + QStringLiteral("/none"), QString());
    EXPECT_EQ(listed(d), QStringList{"chime.wav"});
    // Both empty: the folder it points at.
    d.RefreshData(QString(), QString());
    EXPECT_EQ(listed(d), QStringList{"chime.wav"});
}

TEST_F(SoundPickerTest, PreviewPlaysTheSelectionAndClosingStopsIt) {
    // One round for each way out: 0 is Cancel, 1 is closing the window, 2 is OK. A new dialog is
    // built per round, and its constructor empties the results again.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        auto* d = new frmSounds(main.get());
        d->show();
        // The constructor has already sent its own "close all", which would spoil the check that
        // an empty selection plays nothing.
        media.clear();
        d->cmdTest->click();
        EXPECT_TRUE(media.commands().isEmpty()) << "nothing selected, nothing played";
        select(*d, QStringLiteral("tune.mp3"));
        d->cmdTest->click();
        EXPECT_TRUE(media.isPlaying(QStringLiteral("MP3")));
        EXPECT_TRUE(media.commands().contains(
            QStringLiteral("open \"%1\" type MPEGVideo alias MP3")
                .arg(QFileInfo(soundFolder + QStringLiteral("/tune.mp3")).canonicalFilePath())));
        // Cleared while the tune is still playing, so the single "close all" expected below can
        // come only from the closing.
        media.clear();
        if (way == 0) d->CmdCancel->click();
        if (way == 1) d->close();
        if (way == 2) d->CmdAccept->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(media.commands(), QStringList{"close all"});
        EXPECT_FALSE(media.isPlaying(QStringLiteral("MP3")));
        // Of the three ways out, OK alone leaves a file name behind.
        EXPECT_EQ(zz::State().ChosenSoundFile, way == 2 ? QStringLiteral("tune.mp3") : QString());
        delete d;
    }
}

TEST_F(SoundPickerTest, OkNeedsASelectionAndHandsBackFileAndMessage) {
    frmSounds d;
    d.show();
    d.txtMessage->setText(QStringLiteral("listen"));
    d.CmdAccept->click();
    // Stops the test here if no box was shown, since boxes()[0] is read next.
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("No audio file selected."));
    EXPECT_EQ(answerer.boxes()[0].icon(), int(platform::MbExclamation));
    EXPECT_TRUE(d.isVisible());
    // A double click on an empty part of the list asks the same.
    QTest::mouseDClick(d.lvFiles->viewport(), Qt::LeftButton, {}, QPoint(5, d.lvFiles->viewport()->height() - 3));
    // The count runs on from the refused OK above, so 2 means one more box. The click lands 3
    // pixels above the bottom edge of the list, clear of its four rows.
    EXPECT_EQ(answerer.boxes().size(), 2);
    EXPECT_EQ(zz::State().ChosenSoundFile, QString());
    // A double click on a file chooses it.
    select(d, QStringLiteral("bell.wav"));
    const QRect row = d.lvFiles->visualItemRect(d.lvFiles->currentItem());
    QTest::mouseDClick(d.lvFiles->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(zz::State().ChosenSoundFile, QStringLiteral("bell.wav"));
    // The message typed at the start has survived both refused attempts.
    EXPECT_EQ(zz::State().ChosenSoundMessage, QStringLiteral("listen"));
}

} // namespace
