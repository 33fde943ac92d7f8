/*
 * Fills a control's state from its template, taking the enabled flag from the absence of
 * WS_DISABLED, and decides whether the focus can rest on it.
 */
#include "platform/ui/control.h"

namespace qy::ui {

Control::Control(ControlOwner& owner, const ControlTemplate& t)
    : owner_(owner),
      text_(t.text),
      id_(t.id),
      kind_(t.kind),
      style_(t.style),
      helpContext_(t.helpContext),
      enabled_((t.style & WS_DISABLED) == 0) {}

bool Control::CanTakeFocus() const {
    return visible_ && enabled_ && kind_ != ControlKind::Label && kind_ != ControlKind::GroupBox &&
           kind_ != ControlKind::Spin;
}

}  // namespace qy::ui
