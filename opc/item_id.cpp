/*
 * Splits an item ID at its last backslash into UTF-8 device and item names.
 */
#include "opc/item_id.h"

#include "platform/com/oleauto.h"

namespace qy::opc {

bool SplitItemId(std::u16string_view itemId, ItemIdParts& parts) {
    parts = {};
    const std::size_t cut = itemId.rfind(u'\\');
    if (cut == std::u16string_view::npos) return true;
    const std::u16string_view device = itemId.substr(0, cut);
    const std::u16string_view item = itemId.substr(cut + 1);
    // Counts UTF-16 units before conversion, so the UTF-8 text may exceed 511 bytes.
    if (device.size() > kMaxItemIdPart || item.size() > kMaxItemIdPart) return false;
    parts.device = Utf16ToUtf8(device);
    parts.item = Utf16ToUtf8(item);
    return true;
}

}  // namespace qy::opc
