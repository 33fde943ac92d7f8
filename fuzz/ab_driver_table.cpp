// The driver table and count dtl32.dll reports: at most 16 names, each within the 36 bytes of its entry.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::ab;
    FuzzedDataProvider input(data, size);
    const DWORD reported = input.ConsumeIntegral<DWORD>();
    // The table exactly as long as the library's bytes, on the heap, so that a read past it is caught.
    const std::vector<BYTE> table = input.ConsumeRemainingBytes<BYTE>();
    const std::vector<std::string> names = ReadDriverTable(table.data(), table.size(), reported);
    if (names.size() > kMaxDrivers || names.size() > reported || names.size() * kDriverEntryBytes > table.size())
        qy::fuzz::Violated();
    for (const std::string& name : names)
        if (name.size() > kDriverEntryBytes - kDriverNameOffset || name.find('\0') != std::string::npos)
            qy::fuzz::Violated();
    return 0;
}
