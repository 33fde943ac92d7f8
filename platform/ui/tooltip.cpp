/*
 * Ties a tooltip control to a dialog through a pair of pointers, set in Create and undone by the
 * destructor, and keeps one text per control.
 */
#include "platform/ui/tooltip.h"

#include "platform/ui/dialog.h"

namespace qy::ui {

ToolTipCtrl::~ToolTipCtrl() {
    if (owner_ != nullptr) {
        owner_->AttachToolTips(nullptr);
    }
}

BOOL ToolTipCtrl::Create(Dialog& owner) {
    owner_ = &owner;
    owner.AttachToolTips(this);
    return TRUE;
}

BOOL ToolTipCtrl::AddTool(int controlId, const std::string& text) {
    if (owner_ == nullptr) {
        return FALSE;
    }
    // Adding a tool again for the same control replaces its text.
    tools_[controlId] = text;
    return TRUE;
}

std::string ToolTipCtrl::TextOf(int controlId) const {
    const auto it = tools_.find(controlId);
    return it == tools_.end() ? std::string() : it->second;
}

void ToolTipCtrl::RelayEvent(const Message&) { ++relayed_; }

}  // namespace qy::ui
