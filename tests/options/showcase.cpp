// Shows the options dialog on each of its pages, and the away dialog, and saves a picture of each
// into the folder given: options-General.png ... options-Content.png and away.png. Run on a display
// of its own (Xvfb) with a temporary home, so the settings it writes stay there.
#include "tests/support/showcase.h"
#include "platform/machinepolicy.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmaway.h"
#include "zuriziziz/options/frmoptions.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

// Fixes whatever could make the pictures differ between machines, fills the settings with sample
// values, then shows the two dialogs in turn and saves what they look like. The settings come
// before the forms, which are built to show them. The exit code tells the caller the outcome: 0
// for success, 1 for a page or picture that failed, 2 for a missing folder argument, 3 for a
// window that did not become active.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: options_showcase <folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // Zero stops the text cursor from blinking, which would otherwise make a picture depend on the
    // moment it was taken.
    QApplication::setCursorFlashTime(0);

    // Fixed values, so that nothing of this machine or user shows.
    zz::SetMachinePolicy(std::make_unique<platform::MachinePolicy>(QDir::homePath() + QStringLiteral("/no-policy")));
    const QString logon = QStringLiteral("jdoe");
    zz::SetLogonNameForTesting(&logon);
    const QList<QPair<const char*, const char*>> values = {
        {"General/ServerName", "chat.example.org"},
        {"General/Nickname", "jane"},
        {"General/UserID", "jane"},
        {"General/Password", "secret"},
        {"General/AutoJoin", "#lobby,#help"},
        {"Display/ColorTheme", "16761024"},
        {"Sound/MusicPath", "/home/jane/Music/"},
        {"Logging/LogPath", "/home/jane/Documents/Chat History/"},
        {"Firewall/HostName", "proxy.example.org"},
    };
    for (const auto& [key, value] : values) {
        const QString k = QLatin1String(key);
        // The key is split at the first slash: General/ServerName gives the group General and the
        // name ServerName.
        zz::WriteSetting(k.section(u'/', 0, 0), k.section(u'/', 1), QString::fromLatin1(value));
    }
    // The same number as Display/ColorTheme above; change both together.
    zz::State().SkinColor = 16761024;

    // Counted rather than returned at once, so one bad page does not keep the others from being
    // saved.
    int failures = 0;
    {
        frmOptions options;
        options.move(0, 0);
        options.show();
        if (!zzshow::WaitUntilShownAndActive(&options)) return 3;
        for (int i = 0; i < frmOptions::PageCount; ++i) {
            const QString page = frmOptions::PageName(i);
            // Searched recursively, because a page's node may sit below another one.
            const QList<QTreeWidgetItem*> nodes =
                options.tvList->findItems(page, Qt::MatchExactly | Qt::MatchRecursive);
            if (nodes.isEmpty()) {
                ++failures;
                continue;
            }
            options.tvList->setCurrentItem(nodes.first());
            const QImage shot = zzshow::SettledPicture([&options] { return options.grab(); });
            if (shot.isNull() || !shot.save(out + QStringLiteral("/options-%1.png").arg(page))) ++failures;
        }
    }
    {
        frmAway away;
        // Stopped before the dialog is shown, so that a tick cannot alter it while the picture
        // settles.
        away.Timer1->stop();
        away.move(0, 0);
        away.show();
        if (!zzshow::WaitUntilShownAndActive(&away)) return 3;
        const QImage shot = zzshow::SettledPicture([&away] { return away.grab(); });
        if (shot.isNull() || !shot.save(out + QStringLiteral("/away.png"))) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
