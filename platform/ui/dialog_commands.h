#pragma once
// A dialog run without a person: the values to give its controls and how to finish, as a program's command
// line says them ("--set CONTROL=value", where CONTROL is a control number or its label; "--ok" or
// "--cancel"), turned into a script for the scripted host. A program that opens configuration dialogs uses
// the window view when a display is there and no commands were given, and the scripted host otherwise.
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/scripted_host.h"

namespace qy::ui {

struct DialogCommands {
    enum class Finish { Ok, Cancel };
    std::vector<std::pair<std::string, std::string>> values;  // in the order given
    Finish finish = Finish::Ok;
    bool given = false;  // any of the options was there
};

// Takes the dialog options out of args and leaves the others in order. Throws ScriptError for a --set
// without "=" or a name, a --set with nothing after it, or both --ok and --cancel.
DialogCommands TakeDialogCommands(std::vector<std::string>& args);

// The script that sets each value (ScriptedHost::SetNamed) and then clicks OK or Cancel. Before OK every
// control set must still hold its value (a later one may have changed it); else the script fails, naming it.
ScriptedHost::Script ScriptOf(const DialogCommands& commands);

// Whether a window can be shown to a person (a display is named in the environment).
bool DisplayAvailable();

// The message boxes a run met, one line each ("caption: text"), for a program to print.
std::string DescribeBoxes(const std::vector<ScriptedHost::Box>& boxes);

}  // namespace qy::ui
