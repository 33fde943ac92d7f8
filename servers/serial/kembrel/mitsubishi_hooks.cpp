/*
 * Answers what type and access an item text has without creating an item: a configured item
 * answers from its own fields, any other text from the memory type its address names.
 */
#include "servers/serial/kembrel/mitsubishi_hooks.h"

#include "framework/objects/io_point.h"
#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "servers/serial/kembrel/mitsubishi_device.h"
#include "servers/serial/kembrel/mitsubishi_io_point.h"
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"
#include "servers/serial/kembrel/protocol/mitsubishi_status.h"

namespace qy::kembrel {

const ServerProfile& KembrelHooks::Profile() const {
    static const ServerProfile profile{kServerName, FrameworkRevision::Older, ErrorTextWording{}};
    return profile;
}

DWORD KembrelHooks::CheckIOPoint(const std::string& device, const std::string& item, DWORD, VARTYPE& type,
                                 WORD& access) {
    // Cleared first, so a failing return leaves both at 0.
    type = 0;
    access = 0;
    if (device.empty() || item.empty()) {
        return status::kGeneralFailure;
    }
    CIOPoint* configured = nullptr;
    // Tried before parsing because a configured item keeps its row's access, which can differ from
    // its memory type's.
    if (TheIOPointTagTable().Lookup(item, device, configured) == status::kSuccess && configured != nullptr) {
        type = configured->GetNativeType();
        access = configured->GetAccess();
        return status::kSuccess;
    }
    mitsubishi::MitsubishiAddress parsed;
    if (const DWORD result = mitsubishi::ParseMitsubishiAddress(item, parsed); result != status::kSuccess) {
        return result;
    }
    // The pointer cannot be null here: a parse succeeds only for a type number found in the table.
    const mitsubishi::MemoryType& memory = *mitsubishi::FindMemoryType(parsed.type);
    type = memory.vt;
    access = memory.access;
    return status::kSuccess;
}

}  // namespace qy::kembrel
