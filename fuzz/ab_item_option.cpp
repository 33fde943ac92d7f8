// The Allen-Bradley item option: only the whole text "/ByteOrder=BigEndian" sets the big-endian flag.
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/vendor/allen-bradley/protocol/ab_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::ab;
    const std::string_view text = qy::fuzz::AsText(data, size);
    if (BigEndianOption(text) != (text == "/ByteOrder=BigEndian")) qy::fuzz::Violated();
    return 0;
}
