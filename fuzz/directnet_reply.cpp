// A DirectNET slave's answers to a read and a write: enquiry and header acknowledgements, data blocks, EOT.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/serial/hollend/protocol/directnet_transfer.h"

namespace {

using namespace qy::dnet;

using FuzzLine = qy::fuzz::StreamTransport;

}  // namespace

// Plays the slave's side of one read or write: the input picks the direction, retry limit and
// size, and its remaining bytes become the reply stream. The transfer's result is not checked
// here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool read = input.ConsumeBool();
    const std::uint16_t retries = input.ConsumeIntegralInRange<std::uint16_t>(0, 3);
    const std::size_t bytes = input.ConsumeIntegralInRange<std::size_t>(1, 600);
    const std::vector<BYTE> reply = input.ConsumeRemainingBytes<BYTE>();

    qy::fuzz::ReplyStream replies(reply);
    FuzzLine line(replies);
    // Exactly the requested length, on the heap, so a read storing more than was asked for is
    // caught by AddressSanitizer; a write sends these bytes as zeros.
    std::vector<BYTE> buffer(bytes);
    const Request request = BuildRequest(1, read ? Operation::Read : Operation::Write, '1', 0x401, bytes);
    if (read) {
        ReadTransfer(line, request, retries, buffer);
    } else {
        WriteTransfer(line, request, retries, buffer);
    }
    return 0;
}
