#pragma once
// The sound picker: lists the audio files of one or two folders, previews the selected one, and
// hands the chosen file name (and the optional message) back through ChosenSoundFile and
// ChosenSoundMessage. Every opening starts afresh: loading empties both results and lists the
// sound folder; closing, whichever way, stops the preview.

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmSounds : public QDialog {
    Q_OBJECT
public:
    explicit frmSounds(QWidget* parent = nullptr);

    // Lists the audio files of Path1, then those of Path2 unless the list already points at that
    // folder; both empty lists the folder the list points at.
    void RefreshData(const QString& Path1, const QString& Path2);

    // Preview: plays the selected file (stopping every other sound); nothing without a selection.
    void cmdTest_Click();
    // OK: the selected file becomes the result and the dialog closes; without a selection the user
    // is told and the dialog stays.
    void accept() override;
    void done(int result) override;

    // The folder the file list points at.
    QString SoundFolder() const { return current_; }

    QWidget* Main = nullptr;
    QListWidget* lvFiles = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtMessage = nullptr;
    QPushButton* cmdTest = nullptr;
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Points the file list at a folder; one that cannot be opened leaves it where it was.
    void pointAt(const QString& path);
    void addAudioFiles();

    QString current_;
    QHash<QString, QIcon> icons_; // by ending: ".wav", ".mp3", ".mid"
};
