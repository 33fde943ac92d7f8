/*
 * Turns the settings text of a configuration row into typed Applicom parameters, or into nullopt
 * when the parser rejects it. ResourceParams and DeviceParams work on the row the caller has
 * already selected, while UsableResource selects its row by name first and applies the server's
 * stricter check.
 */
#include "config/vendor/sarnetcfg/sarnet_records.h"

#include "config/framework/dialog/record_values.h"

namespace qy::sarnetcfg {

std::optional<applicom::ApplicomResourceParams> ResourceParams(const IGenericResource& resources) {
    applicom::ApplicomResourceParams params;
    if (!applicom::ParseApplicomResourceParams(cfg::SettingsText(resources.GetSettings().get()), params)) {
        return std::nullopt;
    }
    return params;
}

std::optional<applicom::ApplicomResourceParams> UsableResource(const IGenericResource& resources,
                                                               const std::string& name,
                                                               const std::string& serverName) {
    resources.Select(FALSE, name, serverName);
    applicom::ApplicomResourceParams params;
    // Zero means success here, whereas the Parse functions return true for it, so the two tests
    // cannot be swapped.
    if (applicom::ApplicomResourceFromText(cfg::SettingsText(resources.GetSettings().get()), params) != 0) {
        return std::nullopt;
    }
    return params;
}

std::optional<applicom::ApplicomDeviceParams> DeviceParams(const IVEXADevices& devices) {
    applicom::ApplicomDeviceParams params;
    if (!applicom::ParseApplicomDeviceParams(cfg::SettingsText(devices.GetSettings().get()), params)) {
        return std::nullopt;
    }
    return params;
}

}  // namespace qy::sarnetcfg
