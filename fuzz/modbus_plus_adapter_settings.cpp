// Modbus Plus resource settings: the adapter number of a settings text.
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::modbusplus;
    int adapter = 0;
    if (ParseModbusPlusAdapter(qy::fuzz::AsText(data, size), adapter)) {
        int again = adapter + 1;
        if (!ParseModbusPlusAdapter(FormatModbusPlusAdapter(adapter), again) || again != adapter) {
            qy::fuzz::Violated();
        }
    }
    return 0;
}
