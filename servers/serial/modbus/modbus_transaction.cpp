/*
 * Carries one request over a line and returns a single status for whatever happened.
 * RunModbusTransaction brackets Exchange with purges; Exchange sends the frame, then lets
 * ModbusReplyReader dictate how many bytes each receive asks for until it reaches a verdict.
 */
#include "servers/serial/modbus/modbus_transaction.h"

#include <algorithm>
#include <array>

#include "framework/base/status_codes.h"
#include "servers/serial/modbus/modbus_reply.h"

namespace qy::modbus {

namespace {

DWORD Exchange(ModbusLine& line, const ModbusRequest& request, Bytes& readData) {
    if (request.IsBroadcast() && request.IsRead()) {
        return qy::status::kItemWriteOnly;
    }
    if (const DWORD sent = line.Send(request.frame); sent != qy::status::kSuccess) {
        return sent;
    }
    if (request.IsBroadcast()) {
        return qy::status::kSuccess;
    }
    ModbusReplyReader reader(request);
    std::array<BYTE, 260> chunk{};  // the longest step: a whole read reply after its head
    // Wanted is nonzero until Done, so each pass either feeds the reader or leaves with the line's
    // error.
    while (!reader.Done()) {
        const std::span<BYTE> wanted = std::span(chunk).first(std::min(reader.Wanted(), chunk.size()));
        if (const DWORD received = line.Receive(wanted); received != qy::status::kSuccess) {
            return received;
        }
        reader.Take(wanted);
    }
    if (const DWORD verdict = ReplyStatus(reader.Result()); verdict != qy::status::kSuccess) {
        return verdict;
    }
    const auto data = reader.Data();
    // Reached only after an accepted reply, so a failure leaves readData as it was; an accepted
    // write empties it.
    readData.assign(data.begin(), data.end());
    return qy::status::kSuccess;
}

}  // namespace

DWORD RunModbusTransaction(ModbusLine& line, const ModbusRequest& request, Bytes& readData) {
    line.Purge();
    const DWORD status = Exchange(line, request, readData);
    if (status != qy::status::kSuccess) {
        line.Purge();
    }
    return status;
}

}  // namespace qy::modbus
