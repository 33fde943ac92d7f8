#pragma once
// The names of the server's communication resources for a device dialog's resource list, through the
// configuration API's list query (GetCommResourceList), in the order the database gives them.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/combo_box.h"

namespace qy::cfg {

class CConfigLibApp;

// How a device dialog asks for the names; throws when the query fails (not connected, database failure).
using CommResourceLister = std::function<std::vector<std::string>()>;

// The library's names (list_queries.h); throws std::runtime_error when the library is not connected or the
// query fails.
std::vector<std::string> CommResourceNames(CConfigLibApp& app);
// The names of the library's devices (GetDeviceList's), in the query's order; throws as CommResourceNames.
std::vector<std::string> ServerDeviceNames(CConfigLibApp& app);

// Fills a device dialog's resource list with the names and selects the first (throws what the lister throws,
// so a device dialog that cannot list its resources ends with result 3 instead of writing whichever row was
// selected before); the first entry, empty when there is none.
std::string FillResourceList(ui::ComboBox& list, const CommResourceLister& names);

// The entry of a resource list that is exactly the name (letter case too: a resource named "line" is not
// "Line"); CB_ERR when none is.
int FindResourceEntry(const ui::ComboBox& list, const std::string& name);

}  // namespace qy::cfg
