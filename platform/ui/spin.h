#pragma once
// An up-down control. Its default range runs from 100 (lower) to 0 (upper), the window system's reversed
// default, so the up arrow, which moves towards the upper end, asks for -1 until the range is set. An arrow
// fires UDN_DELTAPOS with the position before and the change; a handler returning non-zero keeps the
// position, else the position moves within the range and, with UDS_SETBUDDYINT, the buddy edit shows it.
#include "platform/ui/control.h"

namespace qy::ui {

class Spin : public Control {
public:
    Spin(ControlOwner& owner, const ControlTemplate& t) : Control(owner, t), buddy_(t.buddy) {}

    void SetRange(int lower, int upper) {
        lower_ = lower;
        upper_ = upper;
    }
    int Lower() const { return lower_; }
    int Upper() const { return upper_; }
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    int Buddy() const { return buddy_; }

    // The change one press of an arrow asks for.
    int DeltaOf(bool up) const { return (upper_ >= lower_) == up ? 1 : -1; }
    // A person presses an arrow. Returns whether the position moved.
    bool UserArrow(bool up);

private:
    int lower_ = 100;
    int upper_ = 0;
    int pos_ = 0;
    int buddy_;
};

}  // namespace qy::ui
