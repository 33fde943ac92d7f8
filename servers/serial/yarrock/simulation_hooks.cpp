/*
 * Connects the framework's server calls to the simulation: a constant profile, a stop hook that
 * empties the shared function map, and an item check passed on to CheckItem.
 */
#include "servers/serial/yarrock/simulation_hooks.h"

#include "framework/base/status_codes.h"
#include "servers/serial/yarrock/item_definition.h"
#include "servers/serial/yarrock/simulation_function_map.h"

namespace qy::yarrock {

const ServerProfile& SimulationHooks::Profile() const {
    static const ServerProfile profile{
        kServerName,
        FrameworkRevision::Current,
        ErrorTextWording{
            .productWord = "VEXA", .internalErrorProductWord = "VEXA", .itemWording = ItemWording::IOPoint},
    };
    return profile;
}

DWORD SimulationHooks::ServerStopHook() {
    TheSimulationFunctionMap().Clear();
    return status::kSuccess;
}

// The device name is ignored, so an item gets the same answer on any device.
DWORD SimulationHooks::CheckIOPoint(const std::string&, const std::string& item, DWORD count, VARTYPE& type,
                                    WORD& access) {
    return CheckItem(item, count, type, access);
}

}  // namespace qy::yarrock
