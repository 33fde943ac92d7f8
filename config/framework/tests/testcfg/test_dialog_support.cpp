/*
 * Builds the string table for the test library: the framework's own strings, then the server name,
 * then the dialogs' hint texts and the message for a missing name.
 */
#include "config/framework/tests/testcfg/test_dialog_support.h"

namespace qy::cfg::testcfg {

StringTable TestStrings(const std::string& serverName) {
    StringTable strings = FrameworkStrings();
    // Set after the framework's strings are in, so the table carries the name of this server.
    strings.Set(string_id::kServerName, serverName);
    // The first entry spells out its pair type so that the list's element type can be deduced; the
    // entries after it need only braces.
    for (const auto& [id, text] : {std::pair<UINT, const char*>{1004, "name of this communication resource"},
                                   {1005, "comm port for this resource"},
                                   {1006, "no parity"},
                                   {1013, "maximum allowable interval for read or write requests"},
                                   {1016, "name of this device"},
                                   {1021, "resource upon which this device resides"},
                                   {1027, "settings text of this device"},
                                   {1030, "name of this item"},
                                   {1031, "address of the item in the device"},
                                   {1032, "data type of the item's value"},
                                   {1033, "number of elements"},
                                   {1034, "advise only when the data change"},
                                   {1035, "default rate at which the item is advised upon"},
                                   {kNameMissing, "You must enter a name!"}}) {
        strings.Set(id, text);
    }
    return strings;
}

}  // namespace qy::cfg::testcfg
