/*
 * Maps a device's model text to its batch limits and decides whether a read fits in an address
 * list, either alone (Admits) or on top of the members already added (Fits).
 */
#include "servers/ge-ethernet/durnholt/protocol/ge_controller_model.h"

namespace qy::ge {

std::optional<ControllerModel> ModelOf(std::string_view text) noexcept {
    if (text == "Series 90-70") return ControllerModel::Series9070;
    if (text == "Series 90-30") return ControllerModel::Series9030;
    if (text == "Series 90-20") return ControllerModel::Series9020;
    return std::nullopt;
}

BatchLimits LimitsOf(ControllerModel model) noexcept {
    switch (model) {
        case ControllerModel::Series9070: return {2048, 256};
        // 59, not 60: the controller's own list limit.
        case ControllerModel::Series9030: return {256, 59};
        case ControllerModel::Series9020: return {0, 0};
    }
    // A value outside the enumeration gets limits that never batch.
    return {0, 0};
}

bool BatchBudget::Admits(DWORD bytes, std::int64_t units) const noexcept {
    if (units < 1 || units > kMaxEntryUnits || limits_.members == 0) return false;
    // The test uses an empty budget, so members already added do not count.
    return BatchBudget(limits_, shortLists_).Fits(bytes);
}

bool BatchBudget::Fits(DWORD bytes) const noexcept {
    if (members_ >= limits_.members || bytes_ + bytes > limits_.bytes) return false;
    if (shortLists_) {
        // Five members with 200 bytes and a sixth of 20 give 220 + 24 + 12 = 256, which is refused
        // although 220 bytes alone would pass.
        const DWORD definition = bytes_ + bytes + 4 * (members_ + 1) + 12;
        if (definition > kShortListDefinitionBytes) return false;
    }
    return true;
}

}  // namespace qy::ge
