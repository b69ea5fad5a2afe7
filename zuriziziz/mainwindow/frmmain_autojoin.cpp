// The automatic join that waits for the content advisor, and the channel-list toolbar: its four
// buttons (also Alt+C, Alt+E and Alt+L) and its "Registered Only" box.
#include "zuriziziz/mainwindow/frmmain.h"

#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/frmchanmodetopic.h"
#include "zuriziziz/channeladmin/frmenter.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace zz;

namespace {

bool hasChannelPrefix(const QString& name) {
    const QChar first = name.isEmpty() ? QChar() : name.at(0);
    return first == u'%' || first == u'#' || first == u'&' || first == u'+';
}

// A channel of the setting as it is sent: a bare name is an IRCX channel.
QByteArray settingChannel(const QString& name) {
    if (hasChannelPrefix(name)) return EncodeForTarget(name, QStringView(name));
    return "%#" + EncodeIrcxName(name);
}

// The channel list shown again through a filter of registered channels (1) or of every channel (0).
void refilter(::IRCChannels* list, int regChannels) {
    if (!list) return;
    list->setFilterRegChannels(regChannels);
    list->setFilterOn(true);
    list->EndList();
}

} // namespace

void frmMain::TimerAutoJoin_Timer() {
    TimerAutoJoin->stop();
    const QString setting = AppSettings.AutoJoin;
    QString keys = NextToken(setting, 2, true);
    if (!keys.isEmpty()) keys.prepend(u' ');
    QString list = NextToken(setting, 1);
    // The fields past the setting's own are channels of windows held from a dropped connection,
    // already in the form the server sent.
    int ownFields = 0;
    // The setting's channels as sent, to tell a held window's channel among them (a bare name
    // held as its IRCX form included).
    QString sent = QStringLiteral(",");
    for (QString field; !(field = NextToken(list, ownFields + 1, false, false, ',')).isEmpty(); ++ownFields)
        sent += WidenBytes(settingChannel(field)).toUpper() + u',';
    ProgramState& st = State();
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        const ChannelSlot& slot = st.ChannelSlots[n];
        if (slot.ChannelName.isEmpty() || slot.InUse) continue;
        const QString name = WidenBytes(slot.ChannelName);
        if ((u',' + list.toUpper() + u',').contains(u',' + name.toUpper() + u',')) continue;
        if (sent.contains(u',' + name.toUpper() + u',')) continue;
        list += (list.isEmpty() ? QString() : QStringLiteral(",")) + name;
    }
    if (list.isEmpty()) return;
    st.AutoJoining = true;
    const QPointer<frmMain> self(this);
    const int count = CountChar(list, ',') + 1;
    for (int i = 1; i <= count; ++i) {
        const QString field = NextToken(list, i, false, false, ',');
        if (field.isEmpty()) continue;
        const QByteArray channel = i > ownFields ? NarrowChars(field) : settingChannel(field);
        QString key = NextToken(keys, i, false, false, ',');
        if (!key.isEmpty()) key.prepend(u' ');
        // The rating check pumps events while it waits: the window may be gone after it.
        SendJoinChecked("JOIN " + channel + EncodeForTarget(key, QByteArrayView()), this);
        if (!self) return;
    }
}

void frmMain::RunChannelToolbarButton(const QString& Key) {
    ProgramState& st = State();
    st.AutoJoining = false;
    if (Key == QLatin1String("Create")) {
        frmChanModeTopic* d = frmChanModeTopic::Instance();
        d->FormMode(1, QByteArray(), QByteArray());
        d->txtChannel->clear();
        d->setModes("nt");
        d->ShowModal();
    } else if (Key == QLatin1String("Enter")) {
        frmEnter dialog(this);
        const QByteArray channel = channelList->SelectedChannel();
        dialog.txtChannel->setText(channel.isEmpty() ? QString() : DecodeIrcxName(channel));
        dialog.Channel = channel;
        dialog.txtPassword->clear();
        dialog.Label2->setText(QStringLiteral("Optional Password:"));
        st.IdentifyMode = false;
        dialog.txtChannel->setFocus();
        platform::ExecModal(&dialog);
    } else if (Key == QLatin1String("Refresh")) {
        st.ChannelListInterrupted = false;
        channelList->Reset();
        ChanToolbar->Refresh();
    } else if (Key == QLatin1String("Leave All")) {
        // The activity timer enables it again while a channel is still open.
        ChanToolbar->setEnablePart(false);
        chat_->Send("JOIN 0");
    }
}

void frmMain::ChanToolbarRegisteredOnlyClicked() {
    channelList->setFocus();
    if (ChanToolbar->Registered()) {
        refilter(channelList, 1);
    } else if (State().ChannelListComplete) {
        refilter(channelList, 0);
    } else if (State().RegisteredFlag) {
        ChanToolbar->Refresh();
    }
}
