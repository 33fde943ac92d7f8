// Texts dtl32.dll writes for a status (terminated or not, with or without a comma) and the status mapping:
// the description stays inside the buffer, and no failing status maps to success or below the framework's
// codes.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::ab;
    FuzzedDataProvider input(data, size);
    const DWORD status = input.ConsumeIntegral<DWORD>();
    const std::vector<char> buffer = input.ConsumeRemainingBytes<char>();
    const std::string description = StatusDescription(buffer.data(), buffer.size());
    if (description.size() > buffer.size() || description.find('\0') != std::string::npos) qy::fuzz::Violated();
    const DWORD code = DtlStatusToError(status);
    if (status != 0 && code < 32768) qy::fuzz::Violated();
    return 0;
}
