#pragma once
// What a person does in the configuration utility to give a server a line, a device and an item: a
// configuration library (its identity and dialogs) is registered with a database and its Register* entry
// points run the dialogs, each driven by a script through the scripted host. For the end-to-end tests: the
// device server then loads that database.
#include <string>

#include <gtest/gtest.h>

#include "config/serial/testkit/dialog_fixture.h"

namespace qy::cfg::testing {

struct DialogScripts {
    ui::ScriptedHost::Script resource;
    ui::ScriptedHost::Script device;
    ui::ScriptedHost::Script item;  // a new item of the device named `device`
};

// Each entry point must answer 0 (a gtest failure otherwise). Initialises COM for its own time.
void AddThroughDialogs(ConfigLibraryIdentity identity, const DialogsOf& dialogs, const std::string& databasePath,
                       const std::string& device, const DialogScripts& scripts);

// Makes the port name the dialogs offer ("COM3") open the device path (a pseudo-terminal).
void MapComPort(const std::string& devicePath, const std::string& port);

}  // namespace qy::cfg::testing
