/*
 * Translates Qt key events into virtual-key numbers and a bit mask of the modifiers. The functions
 * keep no state, and a key that has no entry gives 0.
 */
#include "zuriziziz/chattext/irckeys.h"

#include <QKeyEvent>

namespace irckeys {

int VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key; // the same numbers
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    // Qt numbers the function keys in sequence, so F1 gives 112, F5 gives 116 and F24 gives 135.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VkBack;
    // Qt reports Shift+Tab as a key of its own. Both give the Tab number, and Shift still shows in
    // the mask.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VkReturn;
    case Qt::Key_Shift:
        return VkShift;
    case Qt::Key_Control:
        return VkControl;
    case Qt::Key_Alt:
        return VkMenu;
    case Qt::Key_Escape:
        return VkEscape;
    case Qt::Key_Space:
        return VkSpace;
    case Qt::Key_PageUp:
        return VkPrior;
    case Qt::Key_PageDown:
        return VkNext;
    case Qt::Key_End:
        return VkEnd;
    case Qt::Key_Home:
        return VkHome;
    case Qt::Key_Left:
        return VkLeft;
    case Qt::Key_Up:
        return VkUp;
    case Qt::Key_Right:
        return VkRight;
    case Qt::Key_Down:
        return VkDown;
    case Qt::Key_Insert:
        return VkInsert;
    case Qt::Key_Delete:
        return VkDelete;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Meta:
        return 91;
    case Qt::Key_Menu:
        return 93;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    // Qt names a key by the character it produces, so shifted and unshifted characters arrive as
    // different keys. From here on, each pair that shares a key on a US keyboard gets one number.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 222;
    default:
        return 0;
    }
}

int VirtualKeyOf(const QKeyEvent* event) {
    return event ? VirtualKey(event->key()) : 0;
}

int ShiftMask(Qt::KeyboardModifiers modifiers) {
    int mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= MaskShift;
    if (modifiers & Qt::ControlModifier) mask |= MaskCtrl;
    if (modifiers & Qt::AltModifier) mask |= MaskAlt;
    return mask;
}

// Whether an event's modifiers include the key being pressed or released can differ between
// platforms, so that key's own bit is forced on or off here. Pressing Ctrl alone gives 2; letting
// it go while Shift is held gives 1. The event must not be null.
int KeyStateMask(const QKeyEvent* event, bool down) {
    int mask = ShiftMask(event->modifiers());
    int own = 0;
    if (event->key() == Qt::Key_Shift)
        own = MaskShift;
    else if (event->key() == Qt::Key_Control)
        own = MaskCtrl;
    else if (event->key() == Qt::Key_Alt)
        own = MaskAlt;
    return down ? (mask | own) : (mask & ~own);
}

} // namespace irckeys
