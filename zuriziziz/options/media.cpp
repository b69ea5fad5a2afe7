#include "zuriziziz/options/media.h"

namespace zz {

void StopAllSounds() {}

void CloseMedia(MediaRecord& record) {
    record.State = 0;
}

} // namespace zz
