#pragma once
// The sound picker: lists the audio files of one or two folders and hands the chosen file name (and
// the optional message) back through ChosenSoundFile and ChosenSoundMessage. For now it has no
// preview and no file-type icons.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmSounds : public QDialog {
    Q_OBJECT
public:
    // Loading empties both results and lists the sound folder.
    explicit frmSounds(QWidget* parent = nullptr);

    // Lists the audio files of Path1, then those of Path2 unless it is the same folder; both empty
    // lists the folder the list points at.
    void RefreshData(const QString& Path1, const QString& Path2);

    // OK: the selected file becomes the result and the dialog unloads; without a selection the user
    // is told and the dialog stays.
    void accept() override;

    QListWidget* lvFiles = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtMessage = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;

private:
    void addAudioFiles();
    // The folder the list points at.
    QString current_;
};
