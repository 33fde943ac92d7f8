/*
 * Finds the text that labels a control, either its own or that of a Label placed directly before
 * it, and strips such a text down for use in messages.
 */
#include "platform/ui/control_label.h"

#include <algorithm>
#include <iterator>

namespace qy::ui {

bool HasOwnLabel(ControlKind kind) noexcept {
    return kind == ControlKind::CheckBox || kind == ControlKind::RadioButton || kind == ControlKind::PushButton;
}

std::string ControlLabelTextAt(const Dialog& dialog, std::size_t index) {
    const auto& controls = dialog.Controls();
    if (index >= controls.size()) {
        return {};
    }
    const Control& c = *controls[index];
    if (HasOwnLabel(c.Kind())) {
        return c.GetWindowText();
    }
    // Only the immediate neighbour counts: in the order Label, edit, edit, the second edit has no
    // label.
    if (index > 0 && controls[index - 1]->Kind() == ControlKind::Label) {
        return controls[index - 1]->GetWindowText();
    }
    return {};
}

std::string ControlLabelText(const Dialog& dialog, int id) {
    const auto& controls = dialog.Controls();
    const auto at = std::find_if(controls.begin(), controls.end(), [id](const auto& c) { return c->Id() == id; });
    // A miss gives the end position, which equals the size, so the bounds check in
    // ControlLabelTextAt answers with an empty text.
    return ControlLabelTextAt(dialog, static_cast<std::size_t>(at - controls.begin()));
}

std::string FieldName(std::string_view label) {
    std::string name;
    std::copy_if(label.begin(), label.end(), std::back_inserter(name), [](char c) { return c != '&'; });
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) {
        name.pop_back();
    }
    return name;
}

}  // namespace qy::ui
