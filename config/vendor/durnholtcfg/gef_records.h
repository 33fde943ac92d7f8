#pragma once
// The GE library's look-ups of the rows behind its dialogs: whether the server has a port or a device of a
// name (as the settings file compares names: without regard to ASCII case), read straight from the database
// with the framework's list queries, without the repairs of the library's own list entry points. Ports and
// devices share one name space in GEF_CFG.INI, so each dialog refuses a name the other kind's rows hold even
// when that row's section is missing.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"
#include "platform/ui/combo_box.h"

namespace qy::durnholtcfg {

// Throw what the database throws.
bool PortRowNamed(const cfg::DialogLibrary& library, const IManager& manager, const std::string& name);
bool DeviceRowNamed(const cfg::DialogLibrary& library, const IManager& manager, const std::string& name);

// Why the name, given in the field of that label, cannot be a port's or device's: nullopt when it can.
std::optional<std::string> SectionNameRefusal(const std::string& name, const std::string& label);

// The notice of a row that was saved while its section could not be written; kind is "port" or "device".
std::string SettingsNotWritten(const std::string& kind, const std::string& name);

// After a stored value was loaded over the defaults: selects the first entry that begins with text (whole:
// that equals it), letter case aside, and no entry when none does or text is empty, so OK never stores the
// default's entry in place of a value the list lacks.
void SelectStoredEntry(ui::ComboBox& list, const std::string& text, bool whole);

// The text of message `id` of the library's table with its "%s" replaced by name.
std::string NamedMessage(const cfg::DialogLibrary& library, UINT id, const std::string& name);

}  // namespace qy::durnholtcfg
