#pragma once
// How far a batch read of due advises may grow on a Modbus Plus device: a span of one reference widens to
// take in a member only while the item the batch would read (bits from a multiple of 8, in whole bytes;
// registers two bytes each) stays within the device's byte limit. Pure function: thread-safe.
#include "platform/win32/types.h"
#include "servers/serial/modbus/modbus_batch.h"

namespace qy::modbusplus {

// True, with span widened to cover member, when the batch item of the wider span reads at most byteLimit
// bytes (MaxTransferFor the reference); false, span unchanged, otherwise. A member inside the span joins as
// it is.
bool WidenModbusPlusBatch(modbus::UnitSpan& span, modbus::UnitSpan member, DWORD reference, DWORD byteLimit) noexcept;

}  // namespace qy::modbusplus
