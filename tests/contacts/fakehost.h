/*
 * Stands in for the program around the contact list, so that a test can read back what the model
 * asked for. The model calls the host; when it needs a conversation, transfer or voice window, the
 * host builds a fake, keeps ownership and hands out a raw pointer. Calls are mostly turned into
 * short text entries in arrival order, which tests compare with expected lists. Plain fields set
 * beforehand decide what the fakes answer. A fake conversation window also reaches back into its
 * row, changing the row's window flags and asking it to replay waiting messages.
 */
#pragma once
// A host for the contact list model: records the lines sent, the sounds played and the boxes shown,
// and makes recording stand-ins for the windows the rows open.

#include "zuriziziz/contacts/contactmodel.h"
#include "zuriziziz/core/programstate.h"

#include <QByteArrayList>
#include <QStringList>

#include <memory>
#include <vector>

namespace zztest {

// A conversation window that records what the row shows in it and asks of it.
struct FakeWindow : ContactWindow {
    QStringList lines;
    QStringList calls;
    // Set by CloseWindow and DeleteWindow and not cleared again by the fake, not even by Reshow.
    bool unloaded = false;
    bool shown = false;
    int state = 0;
    int toolbarLeft = 0;
    // Nothing in the fake writes this or the time below; a test fills them in to choose what
    // LastSentLine and LastSentTime return.
    QByteArray lastMessage;
    double timeLastMessage = 0;
    // Not owned. The host fills it in when it makes the window and ContactGone clears it, so
    // methods that touch the row check for null first.
    IRCContact* contact = nullptr;

    void HistoryText(const QString& Message) override { lines << QStringLiteral("text:") + Message; }
    void TextToDisplay(const QString& Nickname, const QString& Message, bool NoFlash, bool, bool) override {
        // All three values go into one arg call, which fills the places in a single pass, so a
        // message that itself contains %1 is recorded unchanged. The two unnamed flags are not
        // recorded.
        lines << QStringLiteral("show:%1:%2:%3").arg(Nickname, Message, NoFlash ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void CloseWindow() override {
        calls << QStringLiteral("CloseWindow");
        unloaded = true;
        shown = false;
    }
    bool Unloaded() const override { return unloaded; }
    void ContactGone() override { contact = nullptr; }
    void Show() override {
        calls << QStringLiteral("Show");
        shown = true;
    }
    // The row's flags are set before SendPendingMsgs, so the replay finds the row already marked
    // as open. A state of 1 goes back to 0 unless NoRestore is set; that change is written
    // directly and leaves no "State:" entry in calls.
    void Reshow(bool NoRestore) override {
        calls << QStringLiteral("Reshow:%1").arg(NoRestore);
        shown = true;
        if (contact) {
            contact->WindowHidden = contact->WindowTab = false;
            contact->WindowOpen = true;
        }
        if (state == 1 && !NoRestore) state = 0;
        if (contact) contact->SendPendingMsgs();
    }
    int WindowState() const override { return state; }
    void setWindowState(int State) override {
        calls << QStringLiteral("State:%1").arg(State);
        state = State;
    }
    void Move(int Left, int Top, int Width, int Height) override {
        calls << QStringLiteral("Move:%1,%2,%3,%4").arg(Left).arg(Top).arg(Width).arg(Height);
    }
    void MoveTo(int Left, int Top) override { calls << QStringLiteral("MoveTo:%1,%2").arg(Left).arg(Top); }
    void ZOrder() override { calls << QStringLiteral("ZOrder"); }
    int ToolbarLeft() const override { return toolbarLeft; }
    void setToolbarLeft(int Left) override {
        calls << QStringLiteral("ToolbarLeft:%1").arg(Left);
        toolbarLeft = Left;
    }
    void ProcessTab(const QString& Nickname) override { calls << QStringLiteral("ProcessTab:") + Nickname; }
    void RefreshTab() override { calls << QStringLiteral("RefreshTab"); }
    // Clears only the row's tab flag and leaves shown as it was, unlike CloseWindow, which resets
    // shown but does not touch the row.
    void DeleteWindow() override {
        calls << QStringLiteral("DeleteWindow");
        if (contact) contact->WindowTab = false;
        unloaded = true;
    }
    void UpdateColor() override { calls << QStringLiteral("UpdateColor"); }
    void FontSizeChange(int Size) override { calls << QStringLiteral("Font:%1").arg(Size); }
    QByteArray LastSentLine() const override { return lastMessage; }
    double LastSentTime() const override { return timeLastMessage; }
    void RequestSecureConnection(bool SSL) override { calls << QStringLiteral("RequestSecureConnection:%1").arg(SSL); }
    void SecureChat(const QString& IPAddress, const QString& Port) override {
        calls << QStringLiteral("SecureChat:%1:%2").arg(IPAddress, Port);
    }
};

// A file-transfer window that records what it is asked.
struct FakeTransfer : ContactTransfer {
    bool sending = false;
    int remotePort = 0, localPort = 0;
    QString caption;
    // The answer SendRequest gives. The request is recorded whether it is true or false.
    bool offerResult = true;
    QStringList calls;
    bool TranMode() const override { return sending; }
    int RemotePort() const override { return remotePort; }
    int LocalPort() const override { return localPort; }
    QString FileCaption() const override { return caption; }
    void ResumeAccepted(const QString& Message) override { calls << QStringLiteral("ResumeAccepted:") + Message; }
    void Accept(const QString& Message) override { calls << QStringLiteral("Accept:") + Message; }
    bool SendRequest(const QString& Nickname, const QString& Filename) override {
        calls << QStringLiteral("SendRequest:%1:%2").arg(Nickname, Filename);
        return offerResult;
    }
    void GetFile(const QString& Nickname, const QString& Filename, const QString& IPAddress, int Port,
                 qint64 Size) override {
        calls << QStringLiteral("GetFile:%1:%2:%3:%4:%5").arg(Nickname, Filename, IPAddress).arg(Port).arg(Size);
    }
    void Show() override { calls << QStringLiteral("Show"); }
};

// Unload leaves no entry in calls; a test looks at the flag instead.
struct FakeVoice : ContactVoice {
    QStringList calls;
    bool unloaded = false;
    void AcceptRequest(const QString& Nickname, const QString& IPAddress, const QString& Port) override {
        calls << QStringLiteral("AcceptRequest:%1:%2:%3").arg(Nickname, IPAddress, Port);
    }
    void Show() override { calls << QStringLiteral("Show"); }
    void Unload() override { unloaded = true; }
};

struct FakeContactHost : ContactListHost {
    QByteArrayList sent;
    QStringList sounds;
    QStringList boxes;
    QStringList titles;
    QStringList statusLines;
    QByteArray me = "jane";
    QByteArray server = "irc.example.net";
    int layouts = 0;
    QList<int> changedRows;
    QList<QPair<int, int>> changedAreas; // top and bottom, twips
    // From here to transferOffers, switches a test sets before acting. With makeWindows false, a
    // row that asks for a window gets none.
    bool ircx = true;
    bool answerOk = true;
    bool makeWindows = true;
    bool transferOffers = true;
    // Held by pointer so that growth of the vector does not move a window a row still points to.
    // Unloaded windows stay here too, so their records can still be read.
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<std::unique_ptr<FakeTransfer>> transfers;
    std::vector<std::unique_ptr<FakeVoice>> voices;

    void Send(const QByteArray& Line) override { sent << Line; }
    QByteArray MyNickname() const override { return me; }
    QByteArray ServerName() const override { return server; }
    void PlaySound(const QString& Filename) override { sounds << Filename; }
    void ContactMenu(const QString&, bool) override {}
    void MessageBox(const QString& Text, int) override { boxes << Text; }
    void StatusLine(const QString& Text) override { statusLines << Text; }
    // A titled box leaves its title in titles and its text in boxes, so a check on boxes covers
    // plain and titled boxes alike.
    void TitledBox(const QString& Text, int Icon, const QString& Title) override {
        titles << Title;
        MessageBox(Text, Icon);
    }
    bool AskOkCancel(const QString& Text, const QString&) override {
        boxes << Text;
        return answerOk;
    }
    bool IRCX() const override { return ircx; }
    // As the memo code sends it.
    void SendMemo(const QByteArray& Nickname, const QByteArray& Text) override {
        // The form depends on the global server level. For amy and the text hi, level 2 gives
        // "MEMO SEND amy :hi" and other levels give "MEMOSERV SENDX amy hi". The line goes
        // straight into sent, so a derived host that overrides Send does not see it.
        if (zz::State().ServerLevel == 2)
            sent << "MEMO SEND " + Nickname + " :" + Text;
        else
            sent << "MEMOSERV SENDX " + Nickname + ' ' + Text;
    }
    void RowChanged(int Index) override { changedRows << Index; }
    void AreaChanged(int TopTwips, int BottomTwips) override { changedAreas << QPair{TopTwips, BottomTwips}; }
    void LayoutChanged() override { ++layouts; }
    // Both links, window to row and row to window, must be in place before the replay, because the
    // waiting messages are shown through the row's window.
    void NewMessageWindow(IRCContact* Row) override {
        if (!makeWindows) return;
        windows.push_back(std::make_unique<FakeWindow>());
        FakeWindow* w = windows.back().get();
        w->contact = Row;
        Row->MessageWindow = w;
        // The load step replays what waits.
        Row->SendPendingMsgs();
    }
    ContactTransfer* NewTransferWindow() override {
        transfers.push_back(std::make_unique<FakeTransfer>());
        // Copied when the transfer is made, so changing transferOffers later affects only new
        // transfers.
        transfers.back()->offerResult = transferOffers;
        return transfers.back().get();
    }
    ContactVoice* NewVoiceWindow() override {
        voices.push_back(std::make_unique<FakeVoice>());
        return voices.back().get();
    }
    // The window the row has now, or null.
    static FakeWindow* windowOf(const IRCContact* row) {
        // The downcast holds because the host hands out no other kind of conversation window.
        return row ? static_cast<FakeWindow*>(row->GetBox()) : nullptr;
    }
};

} // namespace zztest
