#pragma once
// The Applicom settings of the rows Sarnetcfg reads: a resource's and a device's settings text (a text or a
// byte array, as the server decodes them), parsed by the server's own code.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "servers/vendor/applicom/protocol/applicom_settings.h"

namespace qy::sarnetcfg {

// The fields of the selected resource row; nullopt when its text does not give all four.
std::optional<applicom::ApplicomResourceParams> ResourceParams(const IGenericResource& resources);
// The resource as the server takes it (board 1 to 8, mode 0 or 1, an image resource's channel 0 to 3):
// selects the row by name (throws when there is none); nullopt when its settings are not such a resource.
std::optional<applicom::ApplicomResourceParams> UsableResource(const IGenericResource& resources,
                                                               const std::string& name,
                                                               const std::string& serverName);
// Mode and syntax of the selected device row; nullopt when its text does not give both.
std::optional<applicom::ApplicomDeviceParams> DeviceParams(const IVEXADevices& devices);

}  // namespace qy::sarnetcfg
