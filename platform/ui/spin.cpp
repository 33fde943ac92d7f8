/*
 * Moves a spin's position, from code or by an arrow press its owner may refuse, clamped to the
 * range whichever way round its ends stand.
 */
#include "platform/ui/spin.h"

#include <algorithm>

namespace qy::ui {

void Spin::SetPos(int pos) { pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_)); }

bool Spin::UserArrow(bool up) {
    NMUPDOWN change{Id(), pos_, DeltaOf(up)};
    if (owner_.NotifyDeltaPos(change) != 0) {
        return false;
    }
    const int before = pos_;
    SetPos(pos_ + change.iDelta);
    return pos_ != before;
}

}  // namespace qy::ui
