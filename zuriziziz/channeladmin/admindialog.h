#pragma once
// What the shared channel administration dialogs have in common: each is one instance at a time,
// set up by its caller through public members and shown modally; closing it unloads it, and the
// next use loads a fresh one.

#include <QByteArray>
#include <QDialog>
#include <QStringList>

class QLabel;

// A bold 12-point heading that shows a name from the server as it is, "&" included.
QLabel* HeadingLabel(const QString& text, QWidget* parent);

// A channel name typed into a dialog: false, after telling the user, when it is empty or a standard
// channel's name (beginning "#", "&" or "+") that holds a blank.
bool TypedChannelNameAccepted(const QString& name, QWidget* owner);

class AdminDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdminDialog(QWidget* parent = nullptr);
    // Loads (once), runs the dialog modally, then unloads it; returns the dialog's result.
    int ShowModal();
    // Runs once, before the dialog is first shown.
    void Load();
    // Runs once, when the dialog closes; the instance goes later.
    void Unload();
    bool Unloaded() const { return unloaded_; }
    // The dialog is being shown modally just now.
    bool Running() const { return running_; }

protected:
    virtual void onLoad() {}
    virtual void onUnload() {}
    void done(int r) override;
    void showEvent(QShowEvent* event) override;

private:
    bool loaded_ = false;
    bool unloaded_ = false;
    bool running_ = false;
};

namespace zz {
// A ban mask as it goes to the server: IRCX servers take their name escaping and UTF-8; others get
// the mask as typed.
QByteArray BanMaskToWire(const QString& mask, bool ircx);
// A mask from the server as the lists show it: the same form it is sent back in.
QString BanMaskShown(QByteArrayView mask, bool ircx);
// The masks of a mask field: split at blanks, empty pieces skipped.
QStringList BanMasks(const QString& field);
// A list's text in the font size the settings choose (small, normal or large).
void ApplyListFontSize(QWidget* list);
} // namespace zz

namespace zz {
enum class UserhostFor : int;
// Asks the server for the users' addresses; the reply goes to `who` (a channel window names its
// channel), whatever other USERHOST lines are answered meanwhile.
void SendUserhost(const QByteArray& names, UserhostFor who, const QByteArray& channel = QByteArray());
} // namespace zz
