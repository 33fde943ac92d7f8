// An Applicom point set up from whatever bytes an item-syntax library left in the descriptor: a descriptor
// taken is of a known type, a count a slot holds and, for a local point, an address range inside the board's
// database; its slot's bytes fit the largest exchange.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/vendor/applicom/protocol/applicom_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::applicom;
    FuzzedDataProvider input(data, size);
    const bool local = input.ConsumeBool();
    const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(ItemDescriptor::kSize);
    ItemDescriptor descriptor = ItemDescriptor::Initial();
    std::copy(bytes.begin(), bytes.end(), descriptor.bytes.begin());

    ItemFields fields;
    if (ReadItemDescriptor(descriptor, local ? ItemMode::Local : ItemMode::Image, fields) != 0) return 0;
    const int elementSize = ItemTypeElementSize(fields.itemType);
    if (fields.varType == 0 || elementSize == 0 || fields.count == 0 || fields.count > kMaxItemElements)
        qy::fuzz::Violated();
    if (local && (fields.address > 0xFFFF || fields.address + fields.count > 0x10000)) qy::fuzz::Violated();
    if (LocalReadEntry(fields.itemType) == nullptr) qy::fuzz::Violated();
    if (static_cast<std::size_t>(fields.count) * elementSize > std::size_t{kMaxItemElements} * 4) qy::fuzz::Violated();
    return 0;
}
