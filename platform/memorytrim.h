#pragma once
// Hands memory that large lists freed back to the system. The allocator keeps freed blocks for
// reuse, so a program that once held a million rows would stay that large after they are gone.

namespace platform {

void TrimFreedMemory();

} // namespace platform
