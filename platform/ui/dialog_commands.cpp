/*
 * Splits a program's arguments into dialog options and the rest, and turns those options into a
 * script that drives a dialog without a person. The options are gathered in one DialogCommands
 * value, and ScriptOf wraps a copy of it in a callable that is run against a host later. Two small
 * helpers check the environment for a display and format message boxes as text.
 */
#include "platform/ui/dialog_commands.h"

#include <cstdlib>

namespace qy::ui {
namespace {

// Splits at the first '=', so "12=a=b" gives the name "12" and the value "a=b", and "12=" gives an
// empty value.
std::pair<std::string, std::string> Assignment(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw ScriptError("--set wants CONTROL=value (a control number or label), not \"" + text + "\"");
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace

DialogCommands TakeDialogCommands(std::vector<std::string>& args) {
    DialogCommands commands;
    bool ok = false, cancel = false;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--ok") {
            ok = true;
        } else if (arg == "--cancel") {
            cancel = true;
        } else if (arg == "--set") {
            if (i + 1 >= args.size()) {
                throw ScriptError("--set wants CONTROL=value after it");
            }
            // The next argument is consumed whatever it looks like: "--set --ok" fails for want of
            // '=' instead of choosing OK.
            commands.values.push_back(Assignment(args[++i]));
        } else if (arg.rfind("--set=", 0) == 0) {
            commands.values.push_back(Assignment(arg.substr(6)));
        } else {
            rest.push_back(arg);
            continue;
        }
        commands.given = true;
    }
    if (ok && cancel) {
        throw ScriptError("give --ok or --cancel, not both");
    }
    // With neither option the finish is OK, so a lone --set still ends in a click on OK.
    commands.finish = cancel ? DialogCommands::Finish::Cancel : DialogCommands::Finish::Ok;
    // The caller's list is replaced only after the checks above, so a throw leaves it as it was.
    args = std::move(rest);
    return commands;
}

ScriptedHost::Script ScriptOf(const DialogCommands& commands) {
    // The commands are captured by value, so the script may outlive the object it was made from.
    return [commands](ScriptedHost& host) {
        std::vector<std::pair<int, std::string>> set;
        for (const auto& [name, value] : commands.values) {
            set.emplace_back(host.SetNamed(name, value), value);
        }
        // A later value may have changed, disabled or hidden a control set earlier: its dialog would then
        // store something else than was asked for.
        if (commands.finish == DialogCommands::Finish::Ok) {
            for (const auto& [id, value] : set) {
                host.CheckHolds(id, value);
            }
        }
        if (commands.finish == DialogCommands::Finish::Cancel) {
            host.Cancel();
        } else {
            host.ClickOk();
        }
    };
}

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no display.
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

std::string DescribeBoxes(const std::vector<ScriptedHost::Box>& boxes) {
    std::string text;
    for (const ScriptedHost::Box& box : boxes) {
        text += box.caption + ": " + box.text + "\n";
    }
    return text;
}

}  // namespace qy::ui
