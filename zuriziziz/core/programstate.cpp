#include "zuriziziz/core/programstate.h"

#include "zuriziziz/core/keyedlist.h"
#include "zuriziziz/core/module1.h"

namespace zz {

bool* UserModes::Flag(char letter) {
    switch (letter) {
    case 'o':
        return &o;
    case 'a':
        return &a;
    case 'g':
        return &g;
    case 'w':
        return &w;
    case 'q':
        return &q;
    default:
        return nullptr;
    }
}

ProgramState& State() {
    static ProgramState state;
    return state;
}

void ResetProgramState() {
    State() = ProgramState();
}

int FindWindowIndex(QByteArrayView name) {
    const QByteArray folded = FoldKey(name);
    const ChannelSlotTable& table = State().ChannelSlots;
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        const ChannelSlot& s = table[i];
        if (s.InUse && FoldKey(s.ChannelName) == folded) return i;
    }
    return 0;
}

void ListChannelWindows(QByteArrayList& list) {
    ChannelSlotTable& table = State().ChannelSlots;
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        const ChannelSlot& s = table[i];
        if (!s.InUse) continue;
        const services::ChannelWindow* w = s.Window.get();
        list.append(w && w->NewMsg() ? s.ChannelName + " *" : s.ChannelName);
    }
}

void RemoveUnansweredEvents(QByteArrayView nickname, bool allMessages) {
    const QByteArray who = FoldKey(nickname);
    QByteArrayList& events = State().UnansweredEvents;
    QByteArrayList kept;
    kept.reserve(events.size());
    bool removedOne = false;
    for (const QByteArray& entry : std::as_const(events)) {
        if (!removedOne && FoldKey(NextToken(entry, 1)) == who) {
            if (!allMessages) {
                removedOne = true;
                continue;
            }
            const QByteArray type = NextToken(entry, 3).toUpper();
            if (type == "PRIVMSG" || type == "NOTICE" || type == "MEMO") continue;
        }
        kept.append(entry);
    }
    events = std::move(kept);
}

void SetDccAddress(const QString& address) {
    State().ExternalAddress = address;
}

} // namespace zz
