#pragma once
// Push buttons, check boxes and radio buttons. Code setting a check fires nothing; a person's click fires
// BN_CLICKED after the button changed (a check box toggles, a radio button is checked and the others of its
// group cleared, which the dialog does since it knows the groups).
#include "platform/ui/control.h"

namespace qy::ui {

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

class Button : public Control {
public:
    using Control::Control;

    void SetCheck(int state) { check_ = state == BST_UNCHECKED ? BST_UNCHECKED : BST_CHECKED; }
    int GetCheck() const { return check_; }

private:
    int check_ = BST_UNCHECKED;
};

}  // namespace qy::ui
