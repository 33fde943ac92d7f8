#include "servers/vendor/modbus-plus/protocol/modbus_plus_batch.h"

#include <cstdint>
#include <limits>

#include "framework/base/vartypes.h"

namespace qy::modbusplus {

bool WidenModbusPlusBatch(modbus::UnitSpan& span, modbus::UnitSpan member, DWORD reference, DWORD byteLimit) noexcept {
    modbus::UnitSpan wider = span;
    modbus::WidenSpan(wider, member, std::numeric_limits<DWORD>::max());
    if (wider == span) return true;  // inside already: the batch reads nothing more
    try {
        const modbus::BatchItem item = modbus::MakeBatchItem(reference, wider);
        if (std::uint64_t{item.count} * ElementSize(item.vt) > byteLimit) return false;
    } catch (...) {
        return false;  // the item's text could not be made: no batch
    }
    span = wider;
    return true;
}

}  // namespace qy::modbusplus
