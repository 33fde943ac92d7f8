#pragma once
// An item ID names a device and an item: "device\item", cut at the LAST backslash, so that a device name
// may contain backslashes and an item name may not. Without a backslash both parts are empty (the
// device server then refuses them). The parts go to the device server as narrow text.
#include <string>
#include <string_view>

namespace qy::opc {

// Longest device or item part, in bytes of the narrow text the device server receives (what its buffers
// hold); a longer one is refused before it reaches the device server. A character outside ASCII takes two
// to four bytes, so the count is made after the conversion.
constexpr std::size_t kMaxItemIdPart = 511;

struct ItemIdParts {
    std::string device;
    std::string item;
};

// False when a part, converted, is longer than kMaxItemIdPart bytes.
bool SplitItemId(std::u16string_view itemId, ItemIdParts& parts);

}  // namespace qy::opc
