#pragma once
// A dialog template declared in code: the template number, the caption, the extended style, and the
// controls in tab order with their ids, styles, texts and help contexts. The order is also the layout order
// a view follows: a label stands beside the control after it; a group box holds the buttons after it.
//
// TemplateBuilder gives every data control (edit, drop list, check box, radio button, spin) the help context
// HelpContext(template, id) and labels, group boxes, OK and Cancel 0, unless told otherwise.
#include <string>
#include <vector>

#include "platform/ui/ui_constants.h"

namespace qy::ui {

enum class ControlKind { Label, GroupBox, Edit, DropList, CheckBox, RadioButton, PushButton, Spin };

struct ControlTemplate {
    ControlKind kind = ControlKind::Label;
    int id = IDC_STATIC;
    std::string text;  // a label's, group box's or button's text; an edit's first text
    DWORD style = 0;
    DWORD helpContext = 0;
    std::vector<std::string> entries;  // a drop list's entries that come with the template
    int buddy = 0;                     // a spin's buddy edit
};

struct DialogTemplate {
    UINT id = 0;
    std::string caption;
    DWORD exStyle = WS_EX_CONTEXTHELP;
    std::vector<ControlTemplate> controls;
};

class TemplateBuilder {
public:
    TemplateBuilder(UINT id, std::string caption, DWORD exStyle = WS_EX_CONTEXTHELP);

    TemplateBuilder& Label(const std::string& text, int id = IDC_STATIC);
    TemplateBuilder& GroupBox(const std::string& text, int id = IDC_STATIC);
    TemplateBuilder& Edit(int id, DWORD style = 0, const std::string& text = {});
    TemplateBuilder& DropList(int id, DWORD style = 0, std::vector<std::string> entries = {});
    TemplateBuilder& CheckBox(int id, const std::string& text, DWORD style = 0);
    // style WS_GROUP on the first button of each group.
    TemplateBuilder& Radio(int id, const std::string& text, DWORD style = 0);
    TemplateBuilder& PushButton(int id, const std::string& text);
    TemplateBuilder& Spin(int id, int buddy = 0, DWORD style = 0);
    TemplateBuilder& OkCancel();
    // Overrides the help context of the control added last.
    TemplateBuilder& Help(DWORD context);

    DialogTemplate Build() const { return t_; }

private:
    TemplateBuilder& Add(ControlKind kind, int id, const std::string& text, DWORD style, bool dataControl);
    DialogTemplate t_;
};

}  // namespace qy::ui
