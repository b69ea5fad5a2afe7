/*
 * Builds the picker window in code and fills its list from the folder held in current_. pointAt
 * moves that folder, addAudioFiles appends the matching names found there, and RefreshData decides
 * which folders are visited and in what order. The list holds bare file names, and that bare name
 * is what goes to the preview and into the result. Results travel through the shared program
 * state: the constructor empties them and accept fills them, so a cancelled dialog leaves both
 * empty.
 */
#include "zuriziziz/options/frmsounds.h"

#include "platform/messagebox.h"
#include "zuriziziz/chattext/assoutil.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/skin.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/media.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace zz;

frmSounds::frmSounds(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSounds"));
    setWindowTitle(QStringLiteral("Sounds"));
    // Opened from windows that may themselves stay on top: the picker stays above them all.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    FillWithSkin(this);
    Main = new QWidget(this);
    Main->setObjectName(QStringLiteral("Main"));
    FillWithSkin(Main);

    lvFiles = new QListWidget(Main);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setIconSize(QSize(16, 16));
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1 = new QLabel(QStringLiteral("Optional Message:"), Main);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtMessage = new QLineEdit(Main);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    Label1->setBuddy(txtMessage);
    cmdTest = new QPushButton(QStringLiteral("&Preview"), Main);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    CmdAccept = new QPushButton(QStringLiteral("&OK"), Main);
    CmdAccept->setObjectName(QStringLiteral("CmdAccept"));
    CmdAccept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), Main);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(cmdTest, &QPushButton::clicked, this, &frmSounds::cmdTest_Click);
    connect(CmdAccept, &QPushButton::clicked, this, &frmSounds::accept);
    connect(CmdCancel, &QPushButton::clicked, this, &frmSounds::reject);
    // A double click anywhere on the list is OK, on an item or not.
    lvFiles->viewport()->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest);
    buttons->addStretch(1);
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    auto* inner = new QVBoxLayout(Main);
    inner->addWidget(lvFiles, 1);
    inner->addWidget(Label1);
    inner->addWidget(txtMessage);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Main);
    setFixedSize(300, 320);
    // This comes after setFixedSize because rect() must already have the final size. On a 1920 by
    // 1080 screen at the origin the centres are (959, 539) and (149, 159), so the window goes to
    // (810, 380).
    if (QScreen* s = screen()) move(s->geometry().center() - rect().center());

    StopAllSounds();
    State().ChosenSoundFile.clear();
    State().ChosenSoundMessage.clear();
    // The icons must be in place before RefreshData runs, since addAudioFiles copies them into the
    // items. An ending without an icon is left out of the table, and its files are then listed
    // with an empty icon.
    for (const QString& ending : {QStringLiteral(".wav"), QStringLiteral(".mp3"), QStringLiteral(".mid")}) {
        const QPixmap icon = GetFileTypeIcon(ending, FileIconSmall);
        if (!icon.isNull()) icons_.insert(ending, QIcon(icon));
    }
    // If the music folder cannot be opened, current_ stays empty and the list starts empty.
    pointAt(AddTrailingBackslash(AppSettings.MusicPath));
    RefreshData(QString(), QString());
}

void frmSounds::pointAt(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir() || !QDir(path).isReadable()) return;
    // The list reports its folder in one spelling, with or without a final separator given.
    current_ = QDir::cleanPath(path);
}

// After Path1 is listed, first remembers where the list points, so a second folder that resolves
// to the same place is not listed twice: "/a" and "/a/" both become "/a". A Path1 that cannot be
// opened leaves current_ alone, and the folder already pointed at is listed instead. With Path1
// empty, first stays empty and the final step lists whatever current_ names.
void frmSounds::RefreshData(const QString& Path1, const QString& Path2) {
    lvFiles->clear();
    QString first;
    if (!Path1.isEmpty()) {
        pointAt(Path1);
        first = current_;
        addAudioFiles();
    }
    if (!Path2.isEmpty()) pointAt(Path2);
    if (current_ == first) return;
    addAudioFiles();
}

// Appends to the list without clearing it, which lets RefreshData show two folders one after the
// other, each sorted by name. The last four characters decide whether a file is taken, and ".wma"
// borrows the ".mp3" icon.
void frmSounds::addAudioFiles() {
    if (current_.isEmpty()) return;
    const QStringList names = QDir(current_).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString ending = name.right(4);
        QString iconKey;
        if (ending == QLatin1String(".wav"))
            iconKey = QStringLiteral(".wav");
        else if (ending == QLatin1String(".mp3") || ending == QLatin1String(".wma"))
            iconKey = QStringLiteral(".mp3");
        else if (ending == QLatin1String(".mid"))
            iconKey = QStringLiteral(".mid");
        else
            continue;
        lvFiles->addItem(new QListWidgetItem(icons_.value(iconKey), name));
    }
}

void frmSounds::cmdTest_Click() {
    if (!IsListItemSelected(lvFiles)) return;
    services::frmMain().PlaySound(lvFiles->currentItem()->text(), false);
}

void frmSounds::accept() {
    if (!IsListItemSelected(lvFiles)) {
        platform::MsgBox(QStringLiteral("No audio file selected."), platform::MbExclamation, QString(), this);
        return;
    }
    State().ChosenSoundFile = lvFiles->currentItem()->text();
    State().ChosenSoundMessage = txtMessage->text();
    QDialog::accept();
}

// The filter sits on the viewport because that is the widget that receives a list's mouse events.
// Returning true ends the double click here, so the list does not handle it as well.
bool frmSounds::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvFiles->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's accept and reject both end in done, so this one override covers OK, Cancel and the
// window's close button.
void frmSounds::done(int result) {
    // A preview still playing ends with the dialog.
    StopAllSounds();
    QDialog::done(result);
}
