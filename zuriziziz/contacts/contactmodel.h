#pragma once
// The contact list without its window: the contact table with one row per entry (IRCContact), the
// groups, each row's pending-event queue, the group headers (BuddyListHeader) of the last layout
// pass, the layout in twips and the scrolled viewport. The window (BuddyList) draws what this says;
// tests drive it with a host of their own.
//
// Nicknames and event lines are texts of one character per byte, as the settings store them.

#include "zuriziziz/contacts/contactlinks.h"
#include "zuriziziz/contacts/contactwindow.h"
#include "zuriziziz/core/programstate.h"

#include <QByteArray>
#include <QCollatorSortKey>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

class ContactListModel;
class IRCContact;

// What the list needs of its host: the connection, sounds, boxes and the window that shows it.
class ContactListHost {
public:
    virtual ~ContactListHost() = default;
    // frmMain.IRCChat.Send: dropped while not signed on.
    virtual void Send(const QByteArray& Line) = 0;
    virtual QByteArray MyNickname() const = 0;
    virtual QByteArray ServerName() const = 0;
    // frmMain.PlaySound with System True.
    virtual void PlaySound(const QString& Filename) = 0;
    // frmMain.UserMenu: the contact menu.
    virtual void ContactMenu(const QString& Nickname, bool AtLabel) = 0;
    // A box with an OK button: 16 critical, 48 exclamation, 64 information.
    virtual void MessageBox(const QString& Text, int Icon) = 0;
    // One row's picture changed (icon, colours, tooltip).
    virtual void RowChanged(int Index) { (void)Index; }
    // The pictures of the rows between two heights of the body (twips) changed: one repaint.
    virtual void AreaChanged(int TopTwips, int BottomTwips) {
        (void)TopTwips;
        (void)BottomTwips;
    }
    // A layout pass ran, or the viewport moved.
    virtual void LayoutChanged() {}
    virtual void ScrollChanged() {}
    // The keyboard focus goes to this element.
    virtual void FocusElement(int Index, bool IsHeader) {
        (void)Index;
        (void)IsHeader;
    }
    // Opens the in-place rename field of a header.
    virtual void OpenRename(int Index) { (void)Index; }
    // A line for the status window (formatting codes allowed).
    virtual void StatusLine(const QString& Text) { (void)Text; }
    // A row's waiting events changed (queued, opened or deleted).
    virtual void EventsChanged() {}
    // A box with an OK button and a title of its own (empty: the default title).
    virtual void TitledBox(const QString& Text, int Icon, const QString& Title) {
        (void)Title;
        MessageBox(Text, Icon);
    }
    // A question with OK and Cancel buttons: true for OK.
    virtual bool AskOkCancel(const QString& Text, const QString& Title) {
        (void)Text;
        (void)Title;
        return false;
    }
    // The connection speaks IRCX.
    virtual bool IRCX() const { return false; }
    // Sends one memo in the server's dialect (Text one line, line breaks written as "\n").
    virtual void SendMemo(const QByteArray& Nickname, const QByteArray& Text) {
        (void)Nickname;
        (void)Text;
    }

    // --- windows the rows open ---
    // Makes the row's conversation window and sets Row->MessageWindow before the window's load
    // step runs (which replays the row's waiting messages). Leaves it empty when none can be made.
    virtual void NewMessageWindow(IRCContact* Row) { (void)Row; }
    // A new file-transfer or voice window, or null.
    virtual ContactTransfer* NewTransferWindow() { return nullptr; }
    virtual ContactVoice* NewVoiceWindow() { return nullptr; }
    // An invitation or subscription request (a contact event line of type INVITE or REQUEST),
    // shown in a dialog of its own that answers it.
    virtual void OpenInvitation(const QString& Line) { MessageBox(Line, 64); }
    // A received contact list from From, shown in the contact-exchange dialog.
    virtual void IncomingContacts(const QString& From, const QString& List) {
        MessageBox(From + QStringLiteral(" CONTACTS ") + List, 64);
    }
};

// One entry of the contact table.
struct ContactRecord {
    QString Nickname; // empty: the entry is free
    int32_t RowIndex = 0;
    int32_t RowIndexCopy = 0;
    QString Group;
};

// One queued contact event line and whether it stands in the unanswered-event list.
struct QueuedEvent {
    QString Line;
    bool Listed = false;
};

// A contact row: presence, pending events and what the row shows.
class IRCContact {
public:
    // A contact's queue keeps at most this many lines and characters; past either, the oldest go.
    static constexpr int MaxQueuedLines = 2000;
    static constexpr qsizetype MaxQueuedChars = 1024 * 1024;
    static constexpr int RowHeight = 315;

    IRCContact(ContactListModel* list, int index);

    int index() const { return index_; }
    // The contact was deleted while this row was in use: it is out of the list and only waits to be freed.
    bool Unloaded() const { return unloaded_; }

    // --- properties ---
    QString Nickname() const { return nickname_; }
    void setNickname(const QString& Value);
    // The label's caption: the display form of the identity.
    QString DisplayName() const { return display_; }
    bool StaticContact = false;
    bool WatchMode() const { return watchMode_; }
    void setWatchMode(bool Value);
    bool IsOper = false;
    int Status() const { return status_; }
    void setStatus(int Value);
    // The tooltip: the away text as the row shows it.
    QString Away() const { return tooltip_; }
    void setAway(const QString& Value);

    // --- public variables ---
    QStringList DeleteOnceOpen;
    bool WatchAway = false;
    int32_t NextUp = 0, NextDown = 0;
    bool NextUpHeader = false, NextDownHeader = false;
    bool WindowOpen = false, WindowHidden = false, WindowTab = false;
    zz::services::GuardedPtr<ContactWindow> MessageWindow;
    bool IsSelected = false;
    // Only the other side removed this contact (a withdrawal): its saved conversation stays at exit.
    bool KeepHistory = false;

    // --- placement, written by the layout ---
    bool Visible = false;
    int Top = 0;
    int Width = 0;
    int Height() const { return RowHeight; }

    // --- what the row shows ---
    int Icon() const { return icon_; }
    bool IconVisible() const { return iconVisible_; }
    // Name label colour (RGB) and whether the row shows the highlight.
    quint32 NameColor() const { return labelColor_; }
    bool Highlighted() const { return highlighted_; }

    // --- methods ---
    void AddEvent(const QString& Text, bool Offline);
    void TimerFire(bool TypeFire);
    bool IsPending(const QString& Text) const;
    bool HasMessages() const;
    void GrabPendingMsgs(QStringList& TheCollection) const;
    void DeleteEvents();
    void MemoIDs(const QString& ID);
    void Reset();
    void Selected();
    // Focus lost: the unselected look, the selection kept.
    void LostFocus();
    void OpenEvent();
    void SendPendingMsgs();

    // --- the conversation window ---
    // Opens or shows the window; in tabbed mode without Bypass, switches to this contact.
    void Message(bool Bypass = false);
    // Opens or shows the window at a place handed over by the tab that was visible.
    void MessageTab(int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t ToolbarLeft,
                    int32_t WindowState);
    // The window while it is loaded; null once it has been closed.
    ContactWindow* GetBox() const;
    void CloseWindow();
    void ResetWindow(int32_t FromPos);
    void DisplayInBox(const QString& Message);
    void Notice(const QString& Nickname, const QString& Message);
    bool NoticeForAnyWindow(const QString& Text);
    void FontSizeChange();
    void UpdateColor();
    void Undelivered(const QString& Nickname, const QString& OriginalMessage);
    void NoSuchNick(const QString& Nickname);

    // --- direct links ---
    void LinkDCC(ContactTransfer* DCCForm);
    void KillDCCSlot(int16_t Index);
    void LinkVoice(ContactVoice* VoiceForm);
    void ResumeAccepted(const QString& Message);
    void AcceptResume(const QString& Message);
    void RequestChat(bool SSL);
    void SecureChat(const QString& Message, bool ShowMsgBox);
    // Offers the dropped files to the contact (folders and missing names are passed over).
    void SendFileRequest(const QStringList& Files);
    // One character per slot: "1" in use, "0" free.
    const QString& DCCSlotUse() const { return dccSlotUse_; }
    // The window of slot i (1-based), null for a free slot.
    ContactTransfer* DCCSlot(int i) const;
    ContactVoice* VoiceWindow() const { return voiceWindow_.get(); }
    bool VoiceLinked() const { return voiceLinked_; }

    // The queue, oldest first.
    const std::deque<QueuedEvent>& Events() const { return queue_; }
    QStringList EventLines() const;
    qsizetype QueuedChars() const { return queuedChars_; }

    // Sort key of the layout: the nickname, a blank and its hex form.
    const QCollatorSortKey& SortKey() const;
    const QString& HexKey() const { return hex_; }

    ~IRCContact();
    IRCContact(const IRCContact&) = delete;
    IRCContact& operator=(const IRCContact&) = delete;

private:
    void queue(const QString& line, bool listed);
    void changed();
    // The window while it is loaded; flags that speak of a window that has gone are cleared.
    ContactWindow* liveWindow();
    void createWindow();
    // Brings the window up for a direct chat: tab switch, reshow or a new window.
    void bringUpForChat();
    // The replay of the waiting messages into w (steps shared by opening and SendPendingMsgs).
    void replayInto(ContactWindow* w);

    std::vector<zz::services::GuardedPtr<ContactTransfer>> dccSlots_ = std::vector<zz::services::GuardedPtr<ContactTransfer>>(1);
    QString dccSlotUse_ = QStringLiteral("0");
    bool voiceLinked_ = false;
    zz::services::GuardedPtr<ContactVoice> voiceWindow_;
    // The send time of the last line resent as a memo after a 401, so it goes out once.
    double memoResentFor_ = -1;

    ContactListModel* list_;
    int index_;
    QString nickname_;
    QString display_;
    QString hex_;
    mutable std::unique_ptr<QCollatorSortKey> sortKey_;
    bool watchMode_ = false;
    int status_ = 0;
    QString tooltip_;
    std::deque<QueuedEvent> queue_;
    qsizetype queuedChars_ = 0;
    quint32 lastNameColor_ = 0;
    quint32 labelColor_ = 0;
    bool highlighted_ = false;
    int icon_ = 0;
    bool iconVisible_ = true;
    bool unloaded_ = false;
    friend class ContactListModel;
};

// One header of the last layout pass: a separator, a group header or "Add New Group".
class BuddyListHeader {
public:
    static constexpr int HeaderHeight = 225;

    BuddyListHeader(ContactListModel* list, int index) : list_(list), index_(index) {}

    QString Group;
    bool IsAdd = false;
    bool IsSelected = false;
    bool NotInList = false;
    int32_t NextUp = 0, NextDown = 0;
    bool NextUpHeader = false, NextDownHeader = false;

    bool Visible = false;
    int Top = 0;
    int Width = 0;
    int Height() const { return HeaderHeight; }

    QString Text() const { return text_; }
    void setText(const QString& Value);
    void Status(const QString& Text);
    void ConvertToGroup(bool Direction);
    void ConvertToAdd();
    void RenameGroup();
    void DoAction();
    void Selected();
    void Reset();
    // Focus lost: the unselected look, the selection kept.
    void LostFocus() { highlighted_ = false; }
    // The header's own key action (before the list's KeyDown).
    void KeyDown(int KeyCode, int Shift);

    bool IsGroup() const { return isGroup_; }
    bool Direction() const { return direction_; }
    // What the header shows.
    QString Caption() const { return caption_; }
    int Icon() const { return icon_; }
    bool Italic() const { return italic_; }
    bool Highlighted() const { return highlighted_; }

private:
    ContactListModel* list_;
    int index_;
    QString text_;
    QString caption_;
    bool isGroup_ = false;
    bool direction_ = false;
    int icon_ = 0;
    bool italic_ = false;
    bool highlighted_ = false;
};

// The contact list: table, groups, events, layout and viewport.
class ContactListModel {
public:
    // Rows made for senders who are not contacts: past this many, the oldest whose events have all
    // been opened (and that have no window) are dropped.
    static constexpr int MaxDynamicRows = 1000;
    // Rows of senders with unopened events: at most as many as the unanswered list holds entries.
    static constexpr int MaxStrangerRows = int(zz::UnansweredEventList::MaxEntries);
    // Row numbers are 16-bit: past this many rows a run reuses free entries.
    static constexpr int MaxRows = 32767;
    static constexpr int ToggleBoxHeight = 225;

    explicit ContactListModel(ContactListHost* host);
    virtual ~ContactListModel();
    ContactListModel(const ContactListModel&) = delete;
    ContactListModel& operator=(const ContactListModel&) = delete;

    ContactListHost* host() const { return host_; }

    // Printing a row's line or opening its box pumps events, and a handler inside may delete that
    // contact (or another). While a hold lives, a deleted row leaves the list at once but its object
    // stays, marked Unloaded, until the last hold ends.
    class RowsHeld {
    public:
        explicit RowsHeld(ContactListModel* list);
        ~RowsHeld();
        RowsHeld(const RowsHeld&) = delete;
        RowsHeld& operator=(const RowsHeld&) = delete;

    private:
        ContactListModel* list_;
    };

    // --- contact table and operations ---
    void Start();
    void AddUser(const QString& Nickname, bool SkipRefresh, bool StaticContact, bool IsOnline = false);
    void DeleteUser(const QString& Nickname);
    // False when the row could not be put on the watch list because it is full (the row keeps its
    // previous watch state).
    bool UpdateStatic(const QString& Nickname, bool ChangeTo);
    bool GetStatic(const QString& Nickname) const;
    bool IsInList(const QString& Nickname, bool StaticOnly = false) const;
    void GetContactList(QStringList& TheList, bool IncludeGroups = false) const;
    void Expand(const QString& GroupName);
    void MoveGroup(const QString& Nickname, const QString& NewGroup);
    // The entry of the nickname (1-based), 0 when none.
    int FindContact(const QString& Nickname) const;

    // --- storage ---
    // Writes General/ShowAll and ShowGroups, the saved rows to the section Contacts and to
    // Contacts.dat in the log folder, and the section Expanded, then puts the settings on disk.
    // WipeNonStaticHistory deletes the saved conversations of the dynamic rows. Each file is
    // replaced whole or not at all, so a failed save keeps the previous one.
    void SaveContacts(bool WipeNonStaticHistory = false);
    // Reads what SaveContacts wrote (Contacts.dat only when the settings hold no contact), the
    // expanded groups and the view switches; no layout pass. True when a stored contact was found.
    bool LoadContacts();
    // The folder of the saved conversations and Contacts.dat, with its final separator; empty
    // when none is set.
    static QString LogFolder();

    // --- events ---
    void AddEvent(const QString& Nickname, const QString& Message, bool Offline = false, bool Bypass = false);
    bool IsPending(const QString& Nickname, const QString& Text) const;
    void GrabPendingMsgs(QStringList& TheCollection) const;
    void OpenEvent(const QString& Nickname);
    void MemoIDs(const QString& Nickname, const QString& ID);
    // The 500 ms blink clock's tick. Only the rows in view show it, in one repaint: a row out of
    // view takes the phase when the layout places it or the tick finds it in view.
    void BlinkTick();

    // --- presence (presence.cpp) ---
    void AllOffline();
    void RemoveWatches();
    void RemoveWatch(const QString& Nickname);
    // Puts saved rows on the watch list up to the server's limit; nothing is sent.
    void AddWatches();
    // Sends the watch list, restarts the away poll and runs one ISON sweep.
    void SendWatch();
    bool IsUserOnline(const QString& Nickname) const;
    bool IsUserAway(const QString& Nickname) const;
    bool IsIRCOp(const QString& Nickname) const;
    QString GetAwayReason(const QString& Nickname) const;
    void UserOnline(const QString& Nickname, bool SkipRefresh = false);
    void UserOffline(const QString& Nickname, bool SkipRefresh = false);
    void UserAway(const QString& Nickname, bool SkipRefresh = false, const QString& Reason = QString());
    void IRCOper(const QString& Nickname, bool IsStill, bool SkipRefresh = false);
    void SetUserOnline(const QString& Nickname, bool Online);
    // One ISON reply, matched to the oldest ISON line still unanswered.
    void DynamicContacts(const QString& NickList);
    // One ISON sweep (TimerIson) and one away-poll tick (TimerAway).
    void IsonSweep();
    void AwayPollTick();
    int AwayPollCursor = 0;
    // Every ISON and USERHOST line that leaves for the server, whoever typed it, joins the queue of
    // what was asked; the server answers in order, so each reply pairs with the oldest entry.
    void QuerySent(const QByteArray& Line);
    // The oldest USERHOST request still unanswered, taken off the queue (the user's own when none).
    zz::UserhostRequest TakeUserhostRequest();
    // One USERHOST reply: takes its request, applies its entries and says whether the away poll asked
    // for it.
    bool UserHostReply(const QByteArray& Entries);
    // The contacts' presence and operator marks from a USERHOST reply.
    void UserHostPresence(const QByteArray& Entries);
    // Unanswered queries are dropped (a new connection).
    void ForgetQueries();
    // The oldest ISON request was refused by an error reply: no 303 will pair with it.
    void IsonRefused();
    // Prints the line in the contact's conversation window when that is open.
    void DisplayInBox(const QString& Nickname, const QString& Line);

    // --- conversation windows (each finds the row by nickname and forwards) ---
    void Message(const QString& Nickname);
    void MessageTab(const QString& Nickname, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                    int32_t ToolbarLeft, int32_t WindowState);
    // Tabbed mode: the visible window hands its place over to Nickname, or Nickname's window opens.
    void ToggleBoxes(const QString& Nickname);
    // Appends the contacts that have a tab (a " *" after those with waiting messages).
    void MessageBoxes(QStringList& TheCollection, const QString& Nickname) const;
    void RefreshTabs();
    ContactWindow* GetBox(const QString& Nickname) const;
    void DeleteMessages(const QString& Nickname);
    void CloseAllWindows();
    void ResetWindows(int32_t FromPos);
    void UpdateColor();
    void FontSizeChange();
    bool NoticeForAnyWindow(const QString& Text);
    void Notice(const QString& Nickname, const QString& Message);
    void Undelivered(const QString& Nickname, const QString& OriginalMessage);
    void NoSuchNick(const QString& Nickname);

    // --- direct links ---
    void RequestChat(const QString& Nickname, bool SSL = false);
    void SecureChat(const QString& Nickname, const QString& Message);
    void LinkDCC(const QString& Nickname, ContactTransfer* DCCForm);
    void KillDCCSlot(const QString& Nickname, int16_t SlotID);
    void LinkVoice(const QString& Nickname, ContactVoice* VoiceForm);
    void ResumeAccepted(const QString& Nickname, const QString& Message);
    void AcceptResume(const QString& Nickname, const QString& Message);

    // --- layout ---
    void Refresh(bool SetFocus = false);
    bool IsGroupExpanded(const QString& GroupName) const;
    // True hides offline rows; True shows rows under their groups.
    bool ShowOnline() const { return showOnline_; }
    void setShowOnline(bool on) { showOnline_ = on; }
    bool ShowInGroups() const { return showInGroups_; }
    void setShowInGroups(bool on) { showInGroups_ = on; }

    // --- headers' events ---
    void HeaderRename(int Index, const QString& NewName);
    void HeaderToggleGroup(int Index);
    void HeaderAddGroup(int Index);
    void HeaderRenaming() { RenamingGroup = true; }
    void HeaderResetAll(int Index);
    void HeaderDragDrop(int Index, const QString& SourceNickname);
    void RowResetAll();
    // Up and Down move the selection along the keyboard chain.
    void MoveSelection(int KeyCode);
    // The selected element, or 0.
    int SelectedIndex(bool* IsHeader) const;

    // --- viewport ---
    void ResizeTo(int WidthTwips, int HeightTwips);
    void ScrollTo(int Value);
    void ScrollIntoView(int32_t Index, bool IsHeader);
    // A contact is being dragged with the pointer at Y twips from the top of Body: keep scrolling
    // while it stays near an edge.
    void BeginDragScroll(int Y);
    // One auto-scroll step towards the edge the pointer is near (the tick of TimerDragDown).
    void DragScrollTick();
    // The pointer's height within MainFrame, in twips, during a drag.
    int DragPointerY = 0;

    // --- state ---
    int RowCount() const { return rowCount_; }
    // Entries 1..TableSize().
    int TableSize() const { return int(table_.size()) - 1; }
    const ContactRecord& Entry(int i) const { return table_[size_t(i)]; }
    // The row of entry i, null for a free entry.
    IRCContact* Contact(int i) const;
    IRCContact* Contact(const QString& Nickname) const;
    int HeaderCount() const { return int(headers_.size()) - 1; }
    BuddyListHeader* Header(int i) const;
    int FirstRow() const { return firstRow_; }
    int LayoutPasses() const { return passes_; }
    // Rows that are not saved contacts.
    int DynamicRows() const { return dynamicCount_; }

    QStringList Groups;
    QStringList ExpandedGroups;
    QString SelectedHeaderKey;
    bool RenamingGroup = false;
    QString DragNickname, DragTargetGroup;
    bool BlinkPhase = false;
    bool NoUsersVisible = true;

    // Geometry in twips.
    struct Viewport {
        int FrameWidth = 2715, FrameHeight = 3195;
        int BodyTop = 0, BodyWidth = 2445, BodyHeight = 3180;
        int ScrollLeft = 2400, ScrollWidth = 250, ScrollHeight = 3135;
        int Value = 0, Max = 10, SmallChange = 1, LargeChange = 5;
        bool Enabled = true;
        int NoUsersLeft = 0, NoUsersTop = 300, NoUsersWidth = 2040, NoUsersHeight = 330;
        int FindLeft = 0, FindWidth = 1000;
    } View;

    QTimer Timer;     // blink clock, 500 ms
    QTimer TimerIson; // presence polling, 15000 ms
    QTimer TimerAway; // away polling, 5000 ms
    QTimer TimerMove; // deferred group move, 10 ms
    QTimer TimerDragDown; // drag auto-scroll, 100 ms
    // The one layout pass after a burst of events that added or moved rows.
    QTimer LayoutTimer;
    bool LayoutPending() const { return layoutPending_; }
    void FlushLayout() {
        if (layoutPending_) Refresh(false);
    }

    // An element placed by the last pass, in layout order (for drawing and hit tests).
    struct Placed {
        bool IsHeader;
        int Index;
        int Top;
        int Height;
    };
    const std::vector<Placed>& PlacedElements() const { return placed_; }
    // The element at a point of Body (twips), or false.
    bool ElementAt(int BodyY, Placed* Out) const;

    // Called by the rows.
    void rowChanged(int index);
    // A row's events were opened: idle dynamic rows may be dropped again.
    void eventsOpened();
    void eventsChanged();

protected:
    void scrollRangeUpdate(int referenceHeight, bool always);
    // The host is going away: nothing reaches it any more.
    void detachHost() { host_ = nullptr; }

private:
    friend class IRCContact;
    friend class BuddyListHeader;

    void splitNickname(const QString& text, bool staticContact, QString* nick, QString* group);
    void addRow(const QString& nick, const QString& group, bool SkipRefresh, bool StaticContact, bool IsOnline);
    // A stored "nickname:group" value: the group is all after the first ":".
    void addStored(const QString& value);
    bool refused(const QString& nick) const;
    int newEntry(const QString& nick, const QString& group);
    void unloadRow(int i);
    void dropIdleDynamicRows();
    // A dynamic row whose events are all opened, with no window or selection, may give way.
    bool idleDynamic(const IRCContact* row) const;
    void dropDynamicRow(int i);
    // With every row number in use: the oldest idle dynamic row gives way; false when none can.
    bool dropOneIdleDynamicRow();
    // Takes the oldest ISON request from the queue (empty when none).
    QByteArray takeIsonQuery();
    // Drops up to most idle dynamic rows, oldest first; returns how many went.
    int dropIdleDynamic(int most);
    void updateNoUsers();
    void addName(QStringList& set, const QString& name);
    bool removeName(QStringList& set, const QString& name);
    bool hasName(const QStringList& set, const QString& name) const;
    int newHeader();
    void chainAppend(bool isHeader, int index);
    void setLinks(bool isHeader, int index, int up, bool upHeader, int down, bool downHeader, bool setUp, bool setDown);
    void placeRow(int i, bool visible, int& y, int& rowNumber, int& lastRow);
    void selectElement(int index, bool isHeader);
    // Lays the list out once after the burst (Refresh unless SkipRefresh).
    void presenceLayout(bool skipRefresh);
    void presenceSound(const QString& effect);
    // The row's status changed: its picture follows at once, not at the next blink.
    void statusShown(IRCContact* row);
    bool pollSending_ = false; // the away poll's USERHOST line is leaving

    ContactListHost* host_;
    std::vector<ContactRecord> table_;               // index 0 unused
    std::vector<std::unique_ptr<IRCContact>> rows_;  // by entry
    // Entries at the front of the ISON queue that were asked before the last sweep.
    int isonBeforeSweep_ = 0;
    // Rows deleted while held, freed when the last hold ends.
    std::vector<std::unique_ptr<IRCContact>> retired_;
    int holds_ = 0;
    QHash<QString, int> byNick_;                     // folded nickname -> entry
    std::deque<int> dynamicOrder_;                   // entries of dynamic rows, oldest first
    std::vector<int> freeEntries_;                   // entries unloaded since, for reuse
    int dynamicCount_ = 0;
    int rowCount_ = 0;
    std::vector<std::unique_ptr<BuddyListHeader>> headers_; // index 0: the template
    int firstRow_ = 0;
    int passes_ = 0;
    std::vector<Placed> placed_;
    // The keyboard chain's last element during a pass.
    int chainLast_ = 0;
    bool chainLastHeader_ = false;
    bool scrollingByCode_ = false;
    bool layoutPending_ = false;
    // While a blink tick runs, the span of the rows it changed (twips; empty when top >= bottom).
    bool blinking_ = false;
    int blinkTop_ = 0, blinkBottom_ = 0;
    bool showOnline_ = false;
    bool showInGroups_ = false;
    bool idleDynamicPossible_ = true;
};

// Rounds to the nearest whole number, halves to even.
int NearestEven(double x);
