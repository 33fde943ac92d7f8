// S5 item addresses ("DB10:DW4:KF", "FB20:KH") on each transfer procedure, and their text made back.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/reply_stream.h"
#include "servers/serial/quarnel/protocol/s5_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::s5;
    // The provider takes its numbers from the end of the input, so the text below is the input's
    // leading bytes.
    FuzzedDataProvider input(data, size);
    const int procedure = input.ConsumeIntegralInRange(-1, 3);
    // Runs past 65535, so counts beyond 16 bits reach the size and unit arithmetic too.
    const DWORD count = input.ConsumeIntegralInRange<DWORD>(0, 70000);
    const std::string text = input.ConsumeRemainingBytesAsString();

    S5Address address;
    if (ParseSiemensAddress(text, address)) {
        std::string again;
        FormatSiemensAddress(again, address.area, address.format, address.number, address.block, address.word);
        ByteSize(address, count);
        UnitCount(address, count, procedure);
        StartAddress(address);
    }
    // Takes refused texts as well, unlike the calls above, which need a parsed address.
    CheckSiemensItem(text, procedure);
    return 0;
}
