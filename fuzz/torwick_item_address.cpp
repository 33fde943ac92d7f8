// Torwick item addresses with an element count, and the light item check.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/reply_stream.h"
#include "servers/serial/torwick/protocol/torwick_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::torwick;
    FuzzedDataProvider input(data, size);
    const DWORD count = input.ConsumeIntegralInRange<DWORD>(0, 70000);
    const std::string text = input.ConsumeRemainingBytesAsString();

    TorwickItem item;
    if (ParseTorwickAddress(text, count, item) == 0) {
        // Holds for count 0 as well: the parser must either refuse it or give a range that is not
        // reversed and has bytes.
        if (item.end < item.start || item.byteCount == 0) qy::fuzz::Violated();
    }
    VARTYPE vt = 0;
    WORD access = 0;
    // Runs on every text, refused or not; its answer is not compared with the parser's.
    CheckTorwickItem("Device", text, count, vt, access);
    return 0;
}
