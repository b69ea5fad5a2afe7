// What the contact row asks of its conversation window besides placement: the text size and the
// last line sent.
#include "zuriziziz/conversations/frmmessage.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/core/settings.h"

using namespace zz;

void frmMessage::FontSizeChange(int Size) {
    if (IRCHistory_) ApplyFontSize(*IRCHistory_, Size);
    if (IRCSender_) ApplyFontSize(*IRCSender_, Size);
}
