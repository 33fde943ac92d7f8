// A slave's reply to each kind of Modbus request, through the transaction that reads and checks it.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "framework/base/status_error.h"
#include "fuzz/reply_stream.h"
#include "servers/serial/modbus/modbus_reply.h"
#include "servers/serial/modbus/modbus_transaction.h"

namespace {

using namespace qy::modbus;

using FuzzLine = qy::fuzz::StreamTransport;

// Draws one request of a random kind. The request builders may throw a StatusError, which is left
// to the caller.
ModbusRequest RequestOf(FuzzedDataProvider& input) {
    const BYTE slave = input.ConsumeIntegral<BYTE>();
    const WORD offset = input.ConsumeIntegral<WORD>();
    // Both 3 and 4 land in the default case, so multiple writes get two of the five values.
    switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            const BYTE function = input.ConsumeIntegralInRange<BYTE>(1, 4);
            const WORD quantity = input.ConsumeIntegralInRange<WORD>(1, 125);
            // The last argument is drawn apart from the quantity, so the two need not agree.
            return ReadRequest(slave, function, offset, quantity, input.ConsumeIntegralInRange<DWORD>(1, 255));
        }
        case 1:
            return WriteCoilRequest(slave, offset, input.ConsumeBool());
        case 2:
            return WriteRegisterRequest(slave, offset, input.ConsumeIntegral<BYTE>(), input.ConsumeIntegral<BYTE>());
        default: {
            const BYTE function = input.ConsumeBool() ? 15 : 16;
            const std::vector<BYTE> data = input.ConsumeBytes<BYTE>(input.ConsumeIntegralInRange(1, 8));
            // The quantity is the number of bytes actually obtained, which is below the drawn
            // length when the input runs short.
            return WriteMultipleRequest(slave, function, offset, static_cast<WORD>(data.size()), data);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ModbusRequest request;
    try {
        request = RequestOf(input);
    } catch (const qy::StatusError&) {
        // A refused request leaves nothing to match a reply against.
        return 0;
    }
    const std::vector<BYTE> reply = input.ConsumeRemainingBytes<BYTE>();

    // The whole reply is checked directly first, so the checker sees these bytes even if the
    // transaction below would stop reading early.
    ReplyStatus(CheckReply(request, reply));
    qy::fuzz::ReplyStream replies(reply);
    FuzzLine line(replies);
    Bytes readData;
    const DWORD status = RunModbusTransaction(line, request, readData);
    // Broadcasts are left out because Modbus slaves do not answer them, so no data size can be
    // expected.
    if (status == 0 && request.IsRead() && !request.IsBroadcast() && readData.size() != request.replyDataBytes) {
        qy::fuzz::Violated();
    }
    return 0;
}
