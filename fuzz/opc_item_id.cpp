// OPC item IDs as a client passes them (UTF-16, any content): the device and item parts.
#include <string>

#include "fuzz/reply_stream.h"
#include "opc/groups/item_id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string itemId(size / 2, u'\0');
    for (std::size_t i = 0; i < itemId.size(); ++i) itemId[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    qy::opc::ItemIdParts parts;
    if (qy::opc::SplitItemId(itemId, parts)) {
        if (parts.device.size() > qy::opc::kMaxItemIdPart || parts.item.size() > qy::opc::kMaxItemIdPart ||
            parts.item.find('\\') != std::string::npos) {
            qy::fuzz::Violated();
        }
    }
    return 0;
}
