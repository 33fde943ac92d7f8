/*
 * Answers the questions the port and device dialogs share: whether a name is already taken by a
 * row, whether the settings file can hold it, and how to word the refusal or notice. Name look-ups
 * run the library's list queries and compare the rows in code, so they follow the file's rules for
 * equal names instead of the database's.
 */
#include "config/vendor/durnholtcfg/gef_records.h"

#include <stdexcept>

#include "config/framework/query_rows.h"
#include "config/framework/sql_text.h"
#include "config/framework/string_table.h"
#include "config/vendor/durnholtcfg/gef_settings.h"

namespace qy::durnholtcfg {
namespace {

// Returns at the first row whose column 0 matches, and false when the query yields no rows object.
// A missing query throws instead, because answering "not taken" would let a duplicate name
// through.
bool AnyRowNamed(const cfg::DialogLibrary& library, const IManager& manager, UINT query,
                 std::initializer_list<std::string_view> values, const std::string& name) {
    const std::optional<std::string> text = library.strings->Find(query);
    if (!text) throw std::runtime_error("the library has no list query");
    const std::optional<ComVariant> rows = cfg::FetchRows(manager, cfg::BindSqlText(*text, values));
    if (!rows) return false;
    for (LONG row = 0; row < cfg::RowCount(rows->get()); ++row) {
        if (SameSection(cfg::FieldText(rows->get(), 0, row), name)) return true;
    }
    return false;
}

}  // namespace

bool PortRowNamed(const cfg::DialogLibrary& library, const IManager& manager, const std::string& name) {
    return AnyRowNamed(library, manager, cfg::string_id::kResourceListQuery, {"generic resources", library.serverName},
                       name);
}

bool DeviceRowNamed(const cfg::DialogLibrary& library, const IManager& manager, const std::string& name) {
    return AnyRowNamed(library, manager, cfg::string_id::kDeviceListQuery, {library.serverName}, name);
}

// An empty name is not refused here, since SectionNameProblem finds no fault with it; callers have
// to test for that themselves.
std::optional<std::string> SectionNameRefusal(const std::string& name, const std::string& label) {
    switch (SectionNameProblem(name)) {
        case NameProblem::None: return std::nullopt;
        case NameProblem::Timeout:
            return "\"" + name + "\" names the time-out section of gef_cfg.ini: enter another \"" + label + "\".";
        case NameProblem::NotHeld: break;
    }
    return "The \"" + label + "\" names a section of gef_cfg.ini: it cannot hold a line break or \"]\", nor "
           "begin or end with a blank.";
}

std::string SettingsNotWritten(const std::string& kind, const std::string& name) {
    return "The " + kind + " \"" + name + "\" was saved, but its section of gef_cfg.ini could not be written. "
           "Listing the " + kind + "s writes it again.";
}

void SelectStoredEntry(ui::ComboBox& list, const std::string& text, bool whole) {
    // A failed search yields CB_ERR as well, and SetCurSel takes that as clearing the selection.
    // Starting at -1 searches from the first entry.
    list.SetCurSel(text.empty() ? ui::CB_ERR : whole ? list.FindStringExact(-1, text) : list.FindString(-1, text));
}

// Replaces only the first "%s" and by plain text, so a percent sign within the name is never taken
// as a format. Without a string table the result is empty.
std::string NamedMessage(const cfg::DialogLibrary& library, UINT id, const std::string& name) {
    std::string text = library.strings != nullptr ? library.strings->Load(id) : std::string();
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

}  // namespace qy::durnholtcfg
