/*
 * Builds the library's identity and its dialogs' shared view of it from one string table: the
 * framework's strings with this server's name put in.
 */
#include "config/serial/yarrockcfg/yarrock_strings.h"

namespace qy::cfg::yarrock {
namespace {

const StringTable& YarrockStrings() {
    static const StringTable strings = [] {
        StringTable table = FrameworkStrings();
        table.Set(cfg::string_id::kServerName, kServerName);
        return table;
    }();
    return strings;
}

}  // namespace

ConfigLibraryIdentity YarrockIdentity() {
    ConfigLibraryIdentity identity;
    identity.serverName = kServerName;
    identity.supportedProcedures = kSerialLibraryProcedures;
    identity.strings = YarrockStrings();
    return identity;
}

const DialogLibrary& YarrockDialogLibrary() {
    // Points at the table, which is built first and so destroyed last.
    static const DialogLibrary library{kServerName, std::string(), &YarrockStrings()};
    return library;
}

}  // namespace qy::cfg::yarrock
