// The channel side of channel voice: the transport asks the channel windows whether the user may
// talk, which keys to use and whom to drop, and tells them who is talking; the record button is
// push-to-talk.
#include "zuriziziz/channels/channelevents.h"

#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

using namespace zz;

namespace {

frmChannel* channelWindow(QByteArrayView channel) {
    const int n = FindWindowIndex(channel);
    return n > 0 ? dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get()) : nullptr;
}

IRCChat* chat() {
    frmMain* m = MainForm();
    return m ? m->IRCChat() : nullptr;
}

void playSystemSound(const char* name) {
    // A missing sound never stops recording.
    if (frmMain* m = MainForm()) m->PlaySound(QString::fromLatin1(name), true);
}

} // namespace

namespace zz {

void SetVoiceChannel(const QByteArray& channel) {
    // While the user talks, the voice goes on to the channel it started in.
    IRCChat* c = chat();
    if (c && c->Record()) return;
    State().VoiceChannel = channel;
}

void ConnectChannelVoice(IRCChat* c, QWidget* owner) {
    QObject::connect(c, &IRCChat::CanRecord, owner, [](QByteArray& channel, bool& canRecord) {
        if (frmChannel* w = channelWindow(channel)) canRecord = w->cmdRecord->isEnabled();
    });
    QObject::connect(c, &IRCChat::GetKeys, owner,
                     [](QByteArray& channel, QByteArray& key1, QByteArray& key2, bool& current) {
                         frmChannel* w = channelWindow(channel);
                         if (!w) return;
                         key1 = w->EncryptKey1;
                         key2 = w->EncryptKey2;
                         current = w->CurrentKey != 0;
                     });
    QObject::connect(c, &IRCChat::SetKey, owner, [](QByteArray& channel, QByteArray& key, bool& keyType) {
        if (frmChannel* w = channelWindow(channel)) w->SetVoiceKey(key, keyType);
    });
    QObject::connect(c, &IRCChat::IsIgnored, owner, [](QByteArray& channel, QByteArray& nick, bool& ignored) {
        frmChannel* w = channelWindow(channel);
        if (!w) return;
        if (w->members()->GetStatus(nick) & MemberIgnored) {
            w->members()->Spoke(nick);
            ignored = true;
        } else {
            ignored = false;
        }
    });
    QObject::connect(c, &IRCChat::Speaking, owner, [](QByteArray& channel, QByteArray& nick, bool& playing) {
        frmChannel* w = channelWindow(channel);
        if (!w) return;
        SetVoiceChannel(channel);
        w->Speaking(nick, playing);
    });
    QObject::connect(c, &IRCChat::Recording, owner, [](QByteArray& channel, QByteArray& nick, bool& recording) {
        if (frmChannel* w = channelWindow(channel)) w->Recording(nick, recording);
        if (!recording) playSystemSound("record_off.wav");
    });
}

} // namespace zz

// --- the channel window's part ---

void frmChannel::SetVoiceKey(const QByteArray& Key, bool KeyType) {
    if (KeyType)
        EncryptKey1 = Key;
    else
        EncryptKey2 = Key;
    CurrentKey = KeyType ? -1 : 0;
    PlainVoiceTold = false;
}

void frmChannel::Speaking(const QByteArray& Nickname, bool IsPlaying) {
    QPointer<frmChannel> self(this);
    if (IsPlaying) IRCMembers_->Spoke(Nickname);
    if (self) IRCMembers_->Speaking(Nickname, IsPlaying);
}

void frmChannel::Recording(const QByteArray& Nickname, bool IsRecording) {
    QPointer<frmChannel> self(this);
    Speaking(Nickname, IsRecording);
    if (!self || !IsRecording) return;
    // The transport sends voice in the clear when the key it would use has not arrived: the user
    // is told once, until a key comes.
    const QByteArray& key = CurrentKey != 0 ? EncryptKey1 : EncryptKey2;
    if (key.isEmpty() && !PlainVoiceTold) {
        PlainVoiceTold = true;
        const bool unread = NewMsg();
        Text(QStringLiteral("\x03"
                            "4--Info-- Your voice is sent unencrypted: no voice key has arrived for this channel."));
        if (self) setNewMsg(unread);
    }
}

void frmChannel::RecordPress(bool byKey) {
    if (!byKey) TimerRecord->stop();
    SetVoiceChannel(MyName);
    playSystemSound("record_on.wav");
    if (IRCChat* c = chat()) c->setRecord(true);
}

void frmChannel::RecordRelease(bool byKey) {
    if (byKey) SetVoiceChannel(MyName);
    TimerRecord->start();
    if (byKey) {
        cmdRecord->setEnabled(false);
        cmdRecord->setEnabled(true);
    }
}

void frmChannel::TimerRecordTick() {
    TimerRecord->stop();
    SetVoiceChannel(MyName);
    if (IRCChat* c = chat()) c->setRecord(false);
    cmdRecord->setEnabled(false);
    cmdRecord->setEnabled(true);
}
