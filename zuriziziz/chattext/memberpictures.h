#pragma once
// The nine status pictures of a channel's member list, drawn in code.

#include <QPixmap>

// Picture n of the member list: 1 spectator (no voice in a moderated channel), 2 ignored, 3 idle,
// 4 participant, 5 host, 6 owner, 7 IRC operator, 8 away, 9 speaking. A null picture for another n.
QPixmap MemberPicture(int image);
