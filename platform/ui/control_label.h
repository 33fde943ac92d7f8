#pragma once
// The label a person reads beside a dialog's control. The scripted host names and finds controls by it and
// the dialogs' refusals name their field by it, so a person meets one name for a field in both.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

namespace qy::ui {

// Whether the control carries its label as its own text (check boxes, radio buttons, push buttons).
bool HasOwnLabel(ControlKind kind) noexcept;

// The control's own text for those, else the text of the label control just before it in the dialog's
// order; as the template has it ("&Device Name:"). Empty when it has none, or when index or id names no
// control of the dialog.
std::string ControlLabelTextAt(const Dialog& dialog, std::size_t index);
std::string ControlLabelText(const Dialog& dialog, int id);

// A label as a message names the field: without its '&' marks and its trailing ':' and blanks
// ("Device Name").
std::string FieldName(std::string_view label);

}  // namespace qy::ui
