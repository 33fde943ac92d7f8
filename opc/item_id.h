#pragma once
// An item ID names a device and an item: "device\item", cut at the LAST backslash, so that a device name
// may contain backslashes and an item name may not. Without a backslash both parts are empty (the
// device server then refuses them). The parts go to the device server as narrow text.
#include <string>
#include <string_view>

namespace qy::opc {

// Longest device or item part, in characters; a longer one is refused before it reaches the device server.
constexpr std::size_t kMaxItemIdPart = 511;

struct ItemIdParts {
    std::string device;
    std::string item;
};

// False when a part is longer than kMaxItemIdPart.
bool SplitItemId(std::u16string_view itemId, ItemIdParts& parts);

}  // namespace qy::opc
