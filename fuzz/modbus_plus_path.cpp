// Modbus Plus routing paths: a path that reads is normalised to "DM" and five routes of 0 to 255, and its
// normalised form reads back to itself.
#include <algorithm>
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::modbusplus;
    std::string normalised;
    const DWORD status = ParseModbusPlusPath(qy::fuzz::AsText(data, size), normalised);
    if (status != 0) {
        if ((status < 32912 || status > 32914) || !normalised.empty()) qy::fuzz::Violated();
        return 0;
    }
    std::string again;
    if (ParseModbusPlusPath(normalised, again) != 0 || again != normalised ||
        normalised.size() > sizeof "DM.255.255.255.255.255" - 1 ||
        static_cast<int>(std::count(normalised.begin(), normalised.end(), '.')) != 5) {
        qy::fuzz::Violated();
    }
    return 0;
}
