// A Torwick slave's reply to a read or a write, read through the exchange, and a read's data turned into
// the item's values.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/serial/torwick/protocol/torwick_address.h"
#include "servers/serial/torwick/protocol/torwick_data.h"
#include "servers/serial/torwick/protocol/torwick_transaction.h"

namespace {

using namespace qy::torwick;

using FuzzLine = qy::fuzz::StreamTransport;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const ReplyKind kind = input.ConsumeBool() ? ReplyKind::Read : ReplyKind::Write;
    const BYTE slave = input.ConsumeIntegralInRange<BYTE>(0, 15);
    // At most 12 characters, and it ends early at a backslash followed by another character, which
    // leaves the rest of the input to the reply.
    const std::string address = input.ConsumeRandomLengthString(12);
    const std::vector<BYTE> reply = input.ConsumeRemainingBytes<BYTE>();

    TorwickItem item;
    // A refused address is replaced by a fixed one, so the requests and the reader below work from
    // a parsed item and the reply bytes are still exercised.
    if (ParseTorwickAddress(address, 1, item) != 0) ParseTorwickAddress("%MW0", 1, item);
    qy::fuzz::ReplyStream replies(reply);
    FuzzLine line(replies);
    ReplyReader reader(kind, item.byteCount);
    const Bytes request = kind == ReplyKind::Read ? ReadRequest(slave, item.start, item.end)
                                                  : WriteRequest(slave, item.start, item.end, Bytes(item.byteCount));
    // Only a read that succeeded has data to judge; a failed exchange is an ordinary outcome. The
    // size is checked before WireToCaller converts the data by the item's layout.
    if (RunTorwickExchange(line, request, reader, slave) == 0 && kind == ReplyKind::Read) {
        if (reader.Data().size() != item.byteCount) qy::fuzz::Violated();
        WireToCaller(item, reader.Data());
    }
    return 0;
}
