// The automatic join that waits for the content advisor: each channel is entered on its own, so that
// each passes its rating check.
#include "zuriziziz/mainwindow/frmmain.h"

#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/programstate.h"

using namespace zz;

void frmMain::TimerAutoJoin_Timer() {
    TimerAutoJoin->stop();
    QByteArray keys;
    const QByteArrayList channels = AutoJoinChannels(&keys);
    const QByteArrayList keyList = keys.isEmpty() ? QByteArrayList() : keys.split(',');
    for (qsizetype i = 0; i < channels.size(); ++i) {
        QByteArray line = "JOIN " + channels[i];
        if (i < keyList.size() && !keyList[i].isEmpty()) line += ' ' + keyList[i];
        State().AutoJoining = true;
        SendJoinChecked(line, this);
    }
}
