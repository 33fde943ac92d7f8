#include "opc/groups/item_id.h"

#include <utility>

#include "platform/com/oleauto.h"

namespace qy::opc {

bool SplitItemId(std::u16string_view itemId, ItemIdParts& parts) {
    parts = {};
    const std::size_t cut = itemId.rfind(u'\\');
    if (cut == std::u16string_view::npos) return true;
    const std::u16string_view device = itemId.substr(0, cut);
    const std::u16string_view item = itemId.substr(cut + 1);
    // Every UTF-16 unit gives at least one byte: a part with more units than the limit is refused unread.
    if (device.size() > kMaxItemIdPart || item.size() > kMaxItemIdPart) return false;
    ItemIdParts converted{Utf16ToUtf8(device), Utf16ToUtf8(item)};
    if (converted.device.size() > kMaxItemIdPart || converted.item.size() > kMaxItemIdPart) return false;
    parts = std::move(converted);
    return true;
}

}  // namespace qy::opc
