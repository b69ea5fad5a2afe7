#include "zuriziziz/options/frmsounds.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

frmSounds::frmSounds(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSounds"));
    setWindowTitle(QStringLiteral("Sounds"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);

    lvFiles = new QListWidget(this);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    Label1 = new QLabel(QStringLiteral("Optional Message:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtMessage = new QLineEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    Label1->setBuddy(txtMessage);
    CmdAccept = new QPushButton(QStringLiteral("&OK"), this);
    CmdAccept->setObjectName(QStringLiteral("CmdAccept"));
    CmdAccept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(CmdAccept, &QPushButton::clicked, this, &frmSounds::accept);
    connect(CmdCancel, &QPushButton::clicked, this, &frmSounds::reject);
    connect(lvFiles, &QListWidget::itemDoubleClicked, this, &frmSounds::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lvFiles, 1);
    top->addWidget(Label1);
    top->addWidget(txtMessage);
    top->addLayout(buttons);
    resize(300, 320);

    State().ChosenSoundFile.clear();
    State().ChosenSoundMessage.clear();
    current_ = AddTrailingBackslash(AppSettings.MusicPath);
    RefreshData(QString(), QString());
}

void frmSounds::RefreshData(const QString& Path1, const QString& Path2) {
    lvFiles->clear();
    // A folder that cannot be opened leaves the list on the folder it had.
    auto pointAt = [this](const QString& path) {
        if (QFileInfo(path).isDir()) current_ = path;
    };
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

void frmSounds::addAudioFiles() {
    const QStringList names = QDir(current_).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString ending = name.right(4);
        if (ending == QLatin1String(".wav") || ending == QLatin1String(".mp3") || ending == QLatin1String(".wma") ||
            ending == QLatin1String(".mid"))
            lvFiles->addItem(name);
    }
}

void frmSounds::accept() {
    QListWidgetItem* item = lvFiles->currentItem();
    if (!item || !item->isSelected()) {
        platform::MsgBox(QStringLiteral("No audio file selected."), platform::MbExclamation, QString(), this);
        return;
    }
    State().ChosenSoundFile = item->text();
    State().ChosenSoundMessage = txtMessage->text();
    QDialog::accept();
}
