/*
 * Gives the administration dialogs their life cycle, and holds helpers for channel names, ban
 * masks and USERHOST requests. ShowModal loads, runs and unloads a dialog; one shown another way
 * is loaded by showEvent and unloaded by done. Flags keep the steps from repeating: onLoad and
 * onUnload run at most once each, and an unloaded instance is not run modally again.
 */
#include "zuriziziz/channeladmin/admindialog.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QLabel>
#include <QFont>
#include <QPointer>

bool TypedChannelNameAccepted(const QString& name, QWidget* owner) {
    // Only these prefixes forbid blanks: "#my room" is refused, "my room" passes. An empty name
    // has no prefix and falls through to the second test.
    const bool standard = name.startsWith(u'#') || name.startsWith(u'&') || name.startsWith(u'+');
    if (standard && name.contains(u' ')) {
        platform::MsgBox(QStringLiteral("Standard channels cannot contain spaces."), platform::MbCritical, QString(),
                         owner);
        return false;
    }
    if (name.isEmpty()) {
        platform::MsgBox(QStringLiteral("You have not specified a channel name."), platform::MbCritical, QString(),
                         owner);
        return false;
    }
    return true;
}

QLabel* HeadingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Left to itself, QLabel guesses the format and would render a name that looks like HTML.
    label->setTextFormat(Qt::PlainText);
    QFont heading = label->font();
    heading.setBold(true);
    heading.setPointSizeF(12);
    label->setFont(heading);
    return label;
}

AdminDialog::AdminDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, zz::ToQColor(zz::State().SkinColor));
    setPalette(pal);
}

void AdminDialog::Load() {
    if (loaded_) return;
    // Set before onLoad, so showing the dialog from inside it does not load it again.
    loaded_ = true;
    onLoad();
}

void AdminDialog::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    onUnload();
    // Deletion waits for the event loop, because done and ShowModal are still running on this
    // object when they call here.
    deleteLater();
}

int AdminDialog::ShowModal() {
    // A second request while the dialog is open (a reply handled inside its own loop) only
    // updates what it shows; it is never shown twice.
    if (running_ || unloaded_) return QDialog::Rejected;
    running_ = true;
    // The dialog may be deleted before ExecModal returns, so its members may be touched only while
    // self still holds.
    QPointer<AdminDialog> self(this);
    Load();
    const int r = platform::ExecModal(this);
    if (!self) return r;
    running_ = false;
    // The dialog may have unloaded itself through its buttons; a test answer may have left it open.
    Unload();
    return r;
}

void AdminDialog::done(int r) {
    QDialog::done(r);
    Unload();
}

void AdminDialog::showEvent(QShowEvent* event) {
    Load();
    QDialog::showEvent(event);
}

namespace zz {

QByteArray BanMaskToWire(const QString& mask, bool ircx) {
    return ircx ? EncodeIrcxName(mask) : EncodeForTarget(mask, QByteArrayView());
}

QString BanMaskShown(QByteArrayView mask, bool ircx) {
    return ircx ? DecodeUtf8Name(mask) : DecodeForTarget(mask, QByteArrayView());
}

QStringList BanMasks(const QString& field) {
    return field.split(u' ', Qt::SkipEmptyParts);
}

void ApplyListFontSize(QWidget* list) {
    QFont f = list->font();
    // A setting other than 0, 1 or 2 keeps the size the list already has.
    switch (AppSettings.FontSize) {
    case 0:
        f.setPointSizeF(8);
        break;
    case 1:
        f.setPointSizeF(9);
        break;
    case 2:
        f.setPointSizeF(11.5);
        break;
    default:
        break;
    }
    list->setFont(f);
}

} // namespace zz

namespace zz {

void SendUserhost(const QByteArray& names, UserhostFor who, const QByteArray& channel) {
    IRCChat* chat = services::frmMain().IRCChat();
    if (!chat) return;
    ProgramState& st = State();
    // These fields say whom the next USERHOST line is for. They have to be set before Send and
    // reset after it, or a later line would count as this caller's.
    st.NextUserhostFor = who;
    st.NextUserhostChannel = channel;
    chat->Send("USERHOST " + names);
    // A line the connection refused took no request with it.
    st.NextUserhostFor = UserhostFor::Typed;
    st.NextUserhostChannel.clear();
}

} // namespace zz
