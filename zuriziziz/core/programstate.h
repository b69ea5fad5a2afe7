#pragma once

// The state that outlives any one window: the six channel slots, what is known of the server and
// the connection, flags that tie a request to its reply, and the program-wide queues and caches.
// Everything lives on the user-interface thread for the whole run. The loaded settings record
// (AppSettings) lives in settings.h.
//
// Byte strings (names, lines and fields as they travel on the wire) are QByteArray; texts typed or
// shown are QString. Windows are held as QPointer so a closed window reads as null.

#include "zuriziziz/core/keyedlist.h"
#include "zuriziziz/core/services/channels.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QHash>

#include <array>
#include <cstdint>
#include <deque>
#include <map>

namespace zz {

// One channel window and what it was opened for.
struct ChannelSlot {
    QByteArray ChannelName; // as the server confirmed it
    bool InUse = false;
    services::GuardedPtr<services::ChannelWindow> Window;
    QByteArray ServerName; // IRCChat.ServerName when the channel was entered
};

// The six channel slots, numbered 1 to 6.
class ChannelSlotTable {
public:
    static constexpr int Count = 6;

    // Slot 1 to 6, or nullptr for any other number.
    ChannelSlot* Slot(int number) { return (number >= 1 && number <= Count) ? &slots_[number - 1] : nullptr; }
    const ChannelSlot* Slot(int number) const {
        return (number >= 1 && number <= Count) ? &slots_[number - 1] : nullptr;
    }
    // Slot 1 to 6. Any other number is a caller's fault: it gets an empty scratch slot that is
    // never found, so no real slot is overwritten.
    ChannelSlot& operator[](int number) {
        if (ChannelSlot* s = Slot(number)) return *s;
        scratch_ = ChannelSlot();
        return scratch_;
    }
    const ChannelSlot& operator[](int number) const {
        if (const ChannelSlot* s = Slot(number)) return *s;
        static const ChannelSlot empty;
        return empty;
    }

private:
    std::array<ChannelSlot, Count> slots_{};
    ChannelSlot scratch_;
};

// The own user modes o, a, g, w and q.
struct UserModes {
    bool o = false, a = false, g = false, w = false, q = false;
    void Clear() { *this = UserModes(); }
    // The flag for a mode letter, or nullptr for a letter that is not kept.
    bool* Flag(char letter);
};

// The frame shared by tabbed channel windows; -1 means unset.
struct ChannelFrame {
    int32_t Left = 0, Top = 0, Width = -1, Height = 0, WindowState = 0, TabOffset = 0;
};

// The access-list entry that the access editor and its entry form share.
struct AccessEntryRecord {
    QString Level = QStringLiteral("DENY");
    QString Mask = QStringLiteral("*!*@*");
    QString SetBy = QStringLiteral("SYSTEM");
    double Timeout = 0;
    QString Reason;
    bool Cancelled = false;
    int ListKind = 0;
};

// Contact rows watched with WATCH, and the server's WATCH limit.
struct WatchCounter {
    int Count = 0;
    int Limit = 0;
};

// The unanswered-event list: entries of a contact identity, a blank and a contact event line, oldest
// first. Appending and removing a contact's oldest entry cost the same whatever the list's size (a
// burst from thousands of senders fills it). It keeps at most MaxEntries entries and MaxBytes of
// text; past either, the oldest entries go, so a flood keeps the newest.
class UnansweredEventList {
public:
    static constexpr qsizetype MaxEntries = 20000;
    static constexpr qsizetype MaxBytes = 8 * 1024 * 1024;

    UnansweredEventList() = default;
    UnansweredEventList(const QByteArrayList& entries) { *this = entries; }
    UnansweredEventList& operator=(const QByteArrayList& entries);

    void append(const QByteArray& entry);
    void clear();
    bool isEmpty() const { return entries_.empty(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    qsizetype count() const { return size(); }
    qsizetype bytes() const { return bytes_; }
    // The oldest entry; empty when there is none.
    QByteArray first() const { return entries_.empty() ? QByteArray() : entries_.begin()->second; }
    // The newest entry; empty when there is none.
    QByteArray last() const { return entries_.empty() ? QByteArray() : entries_.rbegin()->second; }
    QByteArrayList toList() const;
    bool operator==(const QByteArrayList& other) const { return toList() == other; }

    // The oldest entry whose first token equals the nickname without regard to case; false when none.
    bool RemoveOldestOf(QByteArrayView nickname);
    // The oldest entry equal to this one; false when none (the list may have dropped it at its cap).
    bool RemoveEntry(const QByteArray& entry);
    // Every PRIVMSG, NOTICE and MEMO entry of the contact.
    void RemoveMessagesOf(QByteArrayView nickname);

    class const_iterator {
    public:
        using Inner = std::map<quint64, QByteArray>::const_iterator;
        explicit const_iterator(Inner it) : it_(it) {}
        const QByteArray& operator*() const { return it_->second; }
        const QByteArray* operator->() const { return &it_->second; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }
        bool operator!=(const const_iterator& o) const { return it_ != o.it_; }

    private:
        Inner it_;
    };
    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }

private:
    void erase(quint64 seq);
    void trim();

    std::map<quint64, QByteArray> entries_;             // by rising number: oldest first
    QHash<QByteArray, std::deque<quint64>> byContact_;  // folded identity -> its entries, oldest first
    quint64 next_ = 1;
    qsizetype bytes_ = 0;
};

// Alert pop-up states.
enum PopupStates : int { PopupIdle = 0, PopupShowing = 1, PopupClosing = 2, PopupClosed = 3 };

// Modes of the shared kick and ban dialogs.
enum AdminDialogModes : int {
    AdminKick = 0,
    AdminKill = 1,
    AdminKillChannel = 2,
    AdminChangeNick = 3,
    AdminServerBanList = 4
};

// Who asked a USERHOST line, and so takes its reply.
enum class UserhostFor : int {
    Typed,     // the user (the status window shows the reply)
    Poll,      // the contact list's away poll
    Kill,      // the kill dialog's masks
    ServerBan, // the server ban dialog's masks
    Channel    // a channel window's kick or ban dialog
};
struct UserhostRequest {
    QByteArray Names;
    UserhostFor For = UserhostFor::Typed;
    QByteArray Channel; // the asking window's channel
};

struct ProgramState {
    ChannelSlotTable ChannelSlots;

    // Settings and looks.
    QString SettingsAppName;
    int32_t SkinColor = 0; // colour value, red in the low byte
    QString UiFontName;    // "Arial" after the first settings load

    // The server and the connection.
    int ServerLevel = 0; // 0 other server, 1 older Quorvel server, 2 VarnelIRC or Quorvel 2/3
    bool ServerAwayNotify = false;
    int32_t MaxLineLength = 0; // 512 from each socket connection
    bool RegisteredFlag = false;
    bool ServerHasSafeList = false;
    int32_t ServerChannelCount = 0;
    bool VoiceRelayActive = false;
    bool ShowReplies = false;
    bool SuppressNextReply = false;
    UserModes OwnUserModes;
    QString ExternalAddress;

    // Requests waiting for their replies.
    bool BackgroundWhois = false;
    bool OwnNickRegistered = false;
    bool NickPasswordRequested = false;
    bool AuthCancelled = false;
    bool CertificateAccepted = false;
    int32_t CertTrustStatus = -1; // -1 until the certificate manager reports one
    QByteArray PendingLastSeen;
    int PendingWhoCount = 0;
    int PendingUserhostCount = 0; // USERHOST lines of the away poll still unanswered
    // USERHOST lines sent, oldest first, each with the one its reply is for; the server answers in order.
    std::deque<UserhostRequest> UserhostQueryQueue;
    // Who the next USERHOST line is for; a line sent without naming one is the user's own.
    UserhostFor NextUserhostFor = UserhostFor::Typed;
    QByteArray NextUserhostChannel;
    bool RatingQueryPending = false;
    KeyedList<QByteArray> RatingLabelCache; // channel name -> rating label
    QByteArray PendingTopicCommand;         // "TOPIC", the channel, " :", the topic
    bool OwnTopicPending = false;
    bool MemoSendPendingFlag = false;
    bool IdentifyMode = false;
    int AdminDialogMode = AdminKick;
    QByteArray LastSentText; // lines joined with the two characters "\n"
    QByteArray LastSentNick;
    double LastActivityTime = 0;
    QByteArray LastDccRequest;
    QByteArray DccAltReply;
    QByteArray LastChatRequest;
    QByteArray ChatAltReply;
    QByteArray VoiceChannel;

    // Windows and dialogs.
    QPointer<QWidget> ActiveChatWindow;
    ChannelFrame SharedChannelFrame;
    bool GroupMsgOpen = false;
    int PopupState = PopupIdle;
    bool ExitingFlag = false;
    bool OptionsOpenFlag = false;
    bool ForceJoinInvite = false;
    bool AutoJoining = false;
    bool MessageTabSwitching = false;
    bool ServerPromptActive = false;
    bool ChannelListInterrupted = false;
    bool ChannelListComplete = false;
    bool MenuShownByKey = false;
    QPointer<QWidget> WhoisWindow;
    QPointer<QWidget> CtcpWaitWindow;
    QByteArray CtcpWaitKey; // nickname, blank, request word
    QPointer<QWidget> ProfileWaitWindow;
    QString ChosenSoundFile;
    QString ChosenSoundMessage;
    AccessEntryRecord AccessEntry;
    bool AccessDialogOpen = false;
    bool PropertiesDialogOpen = false;

    // Queues and caches.
    UnansweredEventList UnansweredEvents;  // nickname, blank, contact event line; oldest first
    KeyedList<QByteArray> WatchAlertQueue; // "ID" + channel
    QByteArrayList IsonQueryQueue;         // nickname lists of the ISON lines sent
    KeyedList<QByteArray> AwayProbeList;   // "ID" + nickname
    QByteArrayList MemoReadQueue;          // memo ids to fetch
    QByteArrayList MemoDeleteQueue;        // read memo ids to delete
    QByteArray MemoTextBuffer;             // the memo being received
    bool MemoPurgeSent = false;
    WatchCounter WatchCount;
    KeyedList<QByteArray> AddressCache; // "ID" + nickname -> nickname!user@host, at most 100
    QByteArrayList IgnoreMaskList;      // nickname!user@host masks with wildcards
};

// The one program-wide state.
ProgramState& State();
// Puts every value back to its start value (for tests).
void ResetProgramState();

// The slot number 1 to 6 of the open channel of that name (without regard to case), or 0.
int FindWindowIndex(QByteArrayView name);
// Appends the name of every open channel, slot order, followed by " *" when it has unread lines.
void ListChannelWindows(QByteArrayList& list);
// Drops a contact's entries from the unanswered-event list: the oldest one, or with allMessages
// every PRIVMSG, NOTICE and MEMO entry.
void RemoveUnansweredEvents(QByteArrayView nickname, bool allMessages = false);
// Stores the own address as the server sees it.
void SetDccAddress(const QString& address);

} // namespace zz
