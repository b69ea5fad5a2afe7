// The main window's sounds through a recording media player: where a file is looked for, which
// sounds stop which, and the names a sound request may not use.
#include "tests/replies/replyfixture.h"
#include "tests/support/fakemedia.h"
#include "tests/support/testenv.h"

#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/media.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace zztest;

namespace {

// Calls the main window's PlaySound with a recording player in place of a real one and compares
// the command strings the player got and the result: -1 when the sound plays, 0 when it does not.
// SetUp makes the folders, writes the settings and starts the program; a test then creates the
// files it needs with touch before it asks for them. The second argument of PlaySound is true for
// an event sound and false for a requested one, which decides what is closed first and whether a
// sound still playing is started again.
class SoundsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        programMusic = data + QStringLiteral("/zuriziziz/Music");
        soundFolder = QDir::homePath() + QStringLiteral("/Sounds");
        // Lies beside the sound folder under the same home, so "../Private" from the sound folder
        // really reaches an existing folder.
        outside = QDir::homePath() + QStringLiteral("/Private");
        for (const QString& d : {programMusic, soundFolder, outside})
            QDir().mkpath(d);
        writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("General/Port"), QStringLiteral("1")},
                       {QStringLiteral("Settings/Status"), QStringLiteral("D")},
                       {QStringLiteral("Sound/MusicPath"), soundFolder}});
        ASSERT_TRUE(start());
        // Both sides are canonical paths, so a symbolic link on the way to the home folder makes
        // no difference. If the folders differed, the tests would put their files where the
        // program does not look.
        ASSERT_EQ(zz::AddTrailingBackslash(QDir(zz::ProgramFolder()).canonicalPath()) + QStringLiteral("Music"),
                  QDir(programMusic).canonicalPath())
            << "the test's Music folder is the program's";
        // Drops whatever was recorded while the program started, so a test can compare the whole
        // command list.
        media.clear();
    }
    // Returns void because ASSERT_TRUE needs that; a failure here ends this helper but not the
    // calling test. Four bytes are enough, as nothing decodes the file.
    static void touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    // Gives an empty string for a file that does not exist, so the file must be created before its
    // expected path is built.
    QString real(const QString& path) const { return QFileInfo(path).canonicalFilePath(); }

    // As a member it exists before SetUp starts the program and lasts until after TearDown.
    RecordingMedia media;
    QString programMusic, soundFolder, outside;
};

TEST_F(SoundsTest, TheProgramsMusicFolderComesFirst) {
    touch(programMusic + QStringLiteral("/ding.wav"));
    touch(soundFolder + QStringLiteral("/ding.wav"));
    EXPECT_EQ(main->PlaySound(QStringLiteral("ding.wav"), true), -1);
    // Only the program's copy is opened although both folders hold the name. No close comes first,
    // since no event sound is current yet.
    EXPECT_EQ(media.commands(),
              (QStringList{"open \"" + real(programMusic + "/ding.wav") + "\" type waveaudio alias WAV", "play WAV"}));
}

TEST_F(SoundsTest, BlanksAndUnderscoresAreTriedBothWays) {
    // This file has a blank where the request has an underscore; the next one is the other way
    // round, and its upper-case ending still selects the sequencer.
    touch(soundFolder + QStringLiteral("/my song.mp3"));
    touch(soundFolder + QStringLiteral("/other_tune.MID"));
    EXPECT_EQ(main->PlaySound(QStringLiteral("my_song.mp3"), false), -1);
    EXPECT_TRUE(
        media.commands().contains("open \"" + real(soundFolder + "/my song.mp3") + "\" type MPEGVideo alias MP3"));
    media.clear();
    EXPECT_EQ(main->PlaySound(QStringLiteral("other tune.MID"), false), -1);
    EXPECT_TRUE(
        media.commands().contains("open \"" + real(soundFolder + "/other_tune.MID") + "\" type sequencer alias MIDI"));
}

TEST_F(SoundsTest, UnknownKindsAndMissingFilesPlayNothing) {
    touch(soundFolder + QStringLiteral("/song.ogg"));
    EXPECT_EQ(main->PlaySound(QStringLiteral("song.ogg"), false), 0);
    EXPECT_EQ(main->PlaySound(QStringLiteral("absent.wav"), false), 0);
    // A request stops all sounds before the file is looked for, so each of the two calls leaves a
    // "close all" even though neither plays.
    EXPECT_EQ(media.commands(), (QStringList{"close all", "close all"})) << "nothing is opened";
    // A refused play gives 0 too.
    touch(soundFolder + QStringLiteral("/x.wma"));
    media.setPlayFails(true);
    EXPECT_EQ(main->PlaySound(QStringLiteral("x.wma"), false), 0);
}

TEST_F(SoundsTest, EventSoundsReplaceEachOtherAndRequestsStopAll) {
    touch(soundFolder + QStringLiteral("/one.wav"));
    touch(soundFolder + QStringLiteral("/two.wav"));
    touch(soundFolder + QStringLiteral("/tune.mp3"));
    EXPECT_EQ(main->PlaySound(QStringLiteral("one.wav"), true), -1);
    EXPECT_EQ(main->PlaySound(QStringLiteral("tune.mp3"), false), -1);
    EXPECT_FALSE(media.isPlaying(QStringLiteral("WAV"))) << "a requested sound stops the event sound";
    EXPECT_TRUE(media.isPlaying(QStringLiteral("MP3")));
    media.clear();
    EXPECT_EQ(main->PlaySound(QStringLiteral("two.wav"), true), -1);
    // The request for tune.mp3 had already stopped one.wav, yet the event sound's own alias is
    // still closed first. A "close all" here would silence the music.
    EXPECT_EQ(media.commands().first(), QStringLiteral("close WAV")) << "only the previous event sound closes";
    EXPECT_TRUE(media.isPlaying(QStringLiteral("MP3")));
    EXPECT_TRUE(media.isPlaying(QStringLiteral("WAV")));
    EXPECT_EQ(main->CurrentSystemSound.FileName, real(soundFolder + "/two.wav"));
    // An event sound of no kind leaves no current event sound.
    EXPECT_EQ(main->PlaySound(QStringLiteral("beep.ogg"), true), 0);
    // Kind 0 stands for no event sound: the entry for two.wav is gone although nothing took its
    // place.
    EXPECT_EQ(main->CurrentSystemSound.Kind, 0);
}

TEST_F(SoundsTest, AnEventSoundStillPlayingIsNotStartedAgain) {
    touch(soundFolder + QStringLiteral("/join.wav"));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(main->PlaySound(QStringLiteral("join.wav"), true), -1);
    // The repeats return -1 like the first call, but the player got one open and one play for all
    // fifty.
    EXPECT_EQ(media.commands(), (QStringList{"open \"" + real(soundFolder + "/join.wav") + "\" type waveaudio alias WAV",
                                             "play WAV"}));
    // A requested sound is always started afresh.
    touch(soundFolder + QStringLiteral("/tune.mp3"));
    media.clear();
    EXPECT_EQ(main->PlaySound(QStringLiteral("tune.mp3"), false), -1);
    EXPECT_EQ(main->PlaySound(QStringLiteral("tune.mp3"), false), -1);
    EXPECT_EQ(media.commands().count(QStringLiteral("play MP3")), 2);
}

TEST_F(SoundsTest, AFoundFileThatGoesAwayIsLookedUpAgain) {
    touch(soundFolder + QStringLiteral("/chime.wav"));
    EXPECT_EQ(main->PlaySound(QStringLiteral("chime.wav"), true), -1);
    // The sound has to end first: while it still played, the next call would return -1 without
    // needing the file.
    media.endPlaying(QStringLiteral("WAV"));
    ASSERT_TRUE(QFile::remove(soundFolder + QStringLiteral("/chime.wav")));
    // The place where the file was found before must not be trusted once the file is gone.
    EXPECT_EQ(main->PlaySound(QStringLiteral("chime.wav"), true), 0);
    // Put in the program's Music folder instead, it is found there.
    touch(programMusic + QStringLiteral("/chime.wav"));
    media.clear();
    EXPECT_EQ(main->PlaySound(QStringLiteral("chime.wav"), true), -1);
    EXPECT_TRUE(media.commands().contains("open \"" + real(programMusic + "/chime.wav") + "\" type waveaudio alias WAV"));
    // Another sound folder is searched at once.
    const QString other = QDir::homePath() + QStringLiteral("/Other");
    QDir().mkpath(other);
    touch(other + QStringLiteral("/bell.wav"));
    EXPECT_EQ(main->PlaySound(QStringLiteral("bell.wav"), true), 0);
    // Changed in the running settings right after a miss for the same name. A remembered miss that
    // ignored the folder would give 0 in the next call.
    zz::AppSettings.MusicPath = other;
    EXPECT_EQ(main->PlaySound(QStringLiteral("bell.wav"), true), -1);
}

TEST_F(SoundsTest, APlayThatFailsLaterIsReportedWithItsKind) {
    touch(soundFolder + QStringLiteral("/tune.mp3"));
    QList<int> failed;
    QObject::connect(&zz::MediaFailures(), &zz::MediaReports::PlaybackFailed, main.get(),
                     [&](int kind, const QString&) { failed << kind; });
    EXPECT_EQ(main->PlaySound(QStringLiteral("tune.mp3"), false), -1);
    // PlaySound has already returned -1, so a failure that comes afterwards can only be told
    // through the signal.
    EXPECT_TRUE(failed.isEmpty());
    ASSERT_TRUE(media.failPlaying(QStringLiteral("MP3")));
    EXPECT_EQ(failed, QList<int>{zz::MediaMp3});
    // The next sound of that kind closes it first and plays.
    EXPECT_EQ(main->PlaySound(QStringLiteral("tune.mp3"), false), -1);
    EXPECT_TRUE(media.isPlaying(QStringLiteral("MP3")));
}

TEST_F(SoundsTest, RequestedNamesMayNotLeaveTheSoundFolders) {
    touch(outside + QStringLiteral("/secret.wav"));
    touch(soundFolder + QStringLiteral("/ok..wav"));
    // The link's own name is harmless and lies in the sound folder; only its resolved target is
    // outside.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.wav"), soundFolder + QStringLiteral("/link.wav")));
    // The names cover parent steps with both separators, absolute paths, a drive letter, more than
    // one folder down and a null character in the middle. "ok..wav" exists in the sound folder and
    // is still refused for its two dots. "Private/secret.wav" has an allowed form but matches no
    // folder inside a sound folder.
    const QList<QString> refused = {
        QStringLiteral("../Private/secret.wav"),
        QStringLiteral("..\\Private\\secret.wav"),
        outside + QStringLiteral("/secret.wav"),
        QStringLiteral("Private/secret.wav"),
        QStringLiteral("/Private/secret.wav"),
        QStringLiteral("a/b/secret.wav"),
        QStringLiteral("a\\..\\secret.wav"),
        QStringLiteral("C:secret.wav"),
        QStringLiteral("..wav"),
        QStringLiteral("ok..wav"),
        QStringLiteral("secret.wav") + QChar(0) + QStringLiteral(".wav"),
        QStringLiteral("link.wav"),
    };
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        media.clear();
        EXPECT_EQ(main->PlaySound(name, false), 0);
        // Only opening counts: a refused request may still close what was playing.
        for (const QString& command : media.commands())
            EXPECT_FALSE(command.startsWith(QLatin1String("open"))) << command.toStdString();
    }
}

// A request may name a file one folder down inside a sound folder, with either separator.
TEST_F(SoundsTest, ARequestedFileOneFolderDownPlaysFromThatFolder) {
    QDir().mkpath(soundFolder + QStringLiteral("/bells"));
    touch(soundFolder + QStringLiteral("/bells/ding.wav"));
    for (const QString& name : {QStringLiteral("bells\\ding.wav"), QStringLiteral("bells/ding.wav")}) {
        SCOPED_TRACE(name.toStdString());
        media.clear();
        EXPECT_EQ(main->PlaySound(name, false), -1);
        // Ends before the closing quote, so the comparison covers the path and leaves out the type
        // and alias.
        const QString opened = QStringLiteral("open \"") + real(soundFolder + QStringLiteral("/bells/ding.wav"));
        bool found = false;
        for (const QString& command : media.commands())
            found = found || command.startsWith(opened);
        EXPECT_TRUE(found) << media.commands().join(u'|').toStdString();
    }
}

} // namespace
