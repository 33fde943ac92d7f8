// A shared library made of the Modbus core and the framework alone, with nothing of a serial line, as a
// device server on a network library links them. Its entry points reach the item set-up, the reply check
// and the batch read task, so loading it with every symbol bound shows the core stands without the line.
#include <cstddef>
#include <typeinfo>

#include "framework/base/status_error.h"
#include "servers/serial/modbus/modbus_batch_read_task.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_reply.h"

extern "C" {

// The item set-up's status for text with a 250-byte limit on every reference.
__attribute__((visibility("default"))) DWORD ModbusCoreParse(const char* text, VARTYPE vt, DWORD count) {
    try {
        qy::modbus::ParseModbusItem(text, vt, count, 2, [](DWORD) { return DWORD{250}; });
        return 0;
    } catch (const qy::StatusError& e) {
        return e.status();
    }
}

// The status of body (no slave byte, no CRC) as the reply to a read of two holding registers.
__attribute__((visibility("default"))) DWORD ModbusCoreReplyBody(const BYTE* body, std::size_t size) {
    const qy::modbus::ModbusRequest request = qy::modbus::ReadRequest(1, 3, 0, 2, 4);
    return qy::modbus::ReplyStatus(qy::modbus::CheckReplyBody(request, {body, size}));
}

// The batch read task's type, whose code comes along with its type information.
__attribute__((visibility("default"))) const char* ModbusCoreBatchTaskType() {
    return typeid(qy::modbus::CModbusBatchReadTask).name();
}

}  // extern "C"
