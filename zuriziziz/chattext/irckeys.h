#pragma once
// Key codes and the key-state mask as the transcript and the input box report them to their
// hosts: the desktop's virtual-key numbers (A-Z 65-90, 0-9 48-57, Enter 13, Up 38, Down 40, ...)
// and the mask 1 Shift, 2 Ctrl, 4 Alt.

#include <Qt>

class QKeyEvent;

namespace irckeys {

enum Mask : int { MaskShift = 1, MaskCtrl = 2, MaskAlt = 4 };

enum Keys : int {
    VkBack = 8,
    VkTab = 9,
    VkReturn = 13,
    VkShift = 16,
    VkControl = 17,
    VkMenu = 18,
    VkEscape = 27,
    VkSpace = 32,
    VkPrior = 33,
    VkNext = 34,
    VkEnd = 35,
    VkHome = 36,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
    VkInsert = 45,
    VkDelete = 46,
};

// The virtual-key number of a Qt key, 0 for a key without one.
int VirtualKey(int qtKey);
int VirtualKeyOf(const QKeyEvent* event);
// The key-state mask of the modifiers.
int ShiftMask(Qt::KeyboardModifiers modifiers);
// The key-state mask while the key goes down or up: a modifier key counts itself while it is down.
int KeyStateMask(const QKeyEvent* event, bool down);

} // namespace irckeys
