#include "zuriziziz/channeladmin/admindialog.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/programstate.h"

#include <QPointer>

AdminDialog::AdminDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, zz::ToQColor(zz::State().SkinColor));
    setPalette(pal);
}

void AdminDialog::Load() {
    if (loaded_) return;
    loaded_ = true;
    onLoad();
}

void AdminDialog::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    onUnload();
    deleteLater();
}

int AdminDialog::ShowModal() {
    // A second request while the dialog is open (a reply handled inside its own loop) only
    // updates what it shows; it is never shown twice.
    if (running_ || unloaded_) return QDialog::Rejected;
    running_ = true;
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

} // namespace zz

namespace zz {

void SendUserhost(const QByteArray& names, UserhostFor who, const QByteArray& channel) {
    IRCChat* chat = services::frmMain().IRCChat();
    if (!chat) return;
    ProgramState& st = State();
    st.NextUserhostFor = who;
    st.NextUserhostChannel = channel;
    chat->Send("USERHOST " + names);
    // A line the connection refused took no request with it.
    st.NextUserhostFor = UserhostFor::Typed;
    st.NextUserhostChannel.clear();
}

} // namespace zz
