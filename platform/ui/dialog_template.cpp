/*
 * Builds a DialogTemplate step by step through chained calls. The public methods for the control
 * kinds fix the kind and the styles that go with it and pass the rest to Add, which appends one
 * entry to the list. Some then fill in further fields of the entry just appended, so the order of
 * calls is both the order of the controls and what decides which control a later Help applies to.
 */
#include "platform/ui/dialog_template.h"

#include <utility>

namespace qy::ui {

TemplateBuilder::TemplateBuilder(UINT id, std::string caption, DWORD exStyle) {
    t_.id = id;
    t_.caption = std::move(caption);
    t_.exStyle = exStyle;
}

TemplateBuilder& TemplateBuilder::Add(ControlKind kind, int id, const std::string& text, DWORD style,
                                      bool dataControl) {
    ControlTemplate& c = t_.controls.emplace_back();
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.style = style;
    // Static controls share one id, so a help context made from it could not tell them apart; they
    // get 0 even if flagged as data controls.
    c.helpContext = dataControl && id != IDC_STATIC ? HelpContext(t_.id, id) : 0;
    return *this;
}

TemplateBuilder& TemplateBuilder::Label(const std::string& text, int id) {
    return Add(ControlKind::Label, id, text, 0, false);
}
TemplateBuilder& TemplateBuilder::GroupBox(const std::string& text, int id) {
    return Add(ControlKind::GroupBox, id, text, 0, false);
}
TemplateBuilder& TemplateBuilder::Edit(int id, DWORD style, const std::string& text) {
    return Add(ControlKind::Edit, id, text, style | WS_TABSTOP, true);
}
TemplateBuilder& TemplateBuilder::DropList(int id, DWORD style, std::vector<std::string> entries) {
    Add(ControlKind::DropList, id, {}, style | CBS_DROPDOWNLIST | WS_TABSTOP, true);
    // Add has just appended this control, so back() is the drop list itself.
    t_.controls.back().entries = std::move(entries);
    return *this;
}
TemplateBuilder& TemplateBuilder::CheckBox(int id, const std::string& text, DWORD style) {
    return Add(ControlKind::CheckBox, id, text, style | WS_TABSTOP, true);
}
TemplateBuilder& TemplateBuilder::Radio(int id, const std::string& text, DWORD style) {
    // Unlike the other data controls, a radio button gets no WS_TABSTOP here; a caller that wants
    // one passes it in style.
    return Add(ControlKind::RadioButton, id, text, style, true);
}
TemplateBuilder& TemplateBuilder::PushButton(int id, const std::string& text) {
    return Add(ControlKind::PushButton, id, text, WS_TABSTOP, false);
}
TemplateBuilder& TemplateBuilder::Spin(int id, int buddy, DWORD style) {
    Add(ControlKind::Spin, id, {}, style, true);
    t_.controls.back().buddy = buddy;
    return *this;
}
TemplateBuilder& TemplateBuilder::OkCancel() {
    // WS_GROUP starts a new group at OK, which ends a group of radio buttons standing before it.
    Add(ControlKind::PushButton, IDOK, "OK", WS_TABSTOP | WS_GROUP, false);
    return Add(ControlKind::PushButton, IDCANCEL, "Cancel", WS_TABSTOP, false);
}
TemplateBuilder& TemplateBuilder::Help(DWORD context) {
    // Before the first control there is nothing to change and the call does nothing. After
    // OkCancel it reaches Cancel only.
    if (!t_.controls.empty()) {
        t_.controls.back().helpContext = context;
    }
    return *this;
}

}  // namespace qy::ui
