// The reply area a receive fills, checked against the request of an item of any reference, type and count: an
// accepted read's data lies within the area and is the size the request asked for.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

#include "framework/base/status_error.h"
#include "fuzz/reply_stream.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_request.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

// Builds a read or write request from a drawn item, fills a reply area with the remaining bytes
// and checks that area against the request. The verdict and the status derived from it must agree,
// and the data of an accepted read must have the requested size and lie inside the area.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::modbusplus;
    FuzzedDataProvider input(data, size);
    constexpr DWORD kReferences[] = {0, 1, 3, 4};
    constexpr VARTYPE kTypes[] = {VT_BOOL, VT_UI1, VT_I1, VT_UI2, VT_I2, VT_UI4, VT_I4, VT_R4, VT_R8};
    const DWORD reference = input.PickValueInArray(kReferences);
    const DWORD offset = input.ConsumeIntegralInRange<DWORD>(0, 65535);
    const VARTYPE vt = input.PickValueInArray(kTypes);
    const DWORD count = input.ConsumeIntegralInRange<DWORD>(1, 300);
    const DWORD width = input.ConsumeBool() ? 4 : 2;
    const bool write = input.ConsumeBool();
    const ModbusPlusDeviceSettings settings{static_cast<std::int32_t>(width), 2, 1000, 1000};
    qy::modbus::ModbusRequest request;
    try {
        // Reference 4 with offset 100 gives the text "4:100".
        const std::string text = std::to_string(reference) + ":" + std::to_string(offset);
        // The width passed here is also the one in the settings behind the limit callback, so both
        // work from the same register size.
        const auto item = qy::modbus::ParseModbusItem(text, vt, count, width,
                                                      [&](DWORD r) { return MaxTransferFor(settings, r); });
        if (write) {
            const std::vector<BYTE> wire = input.ConsumeBytes<BYTE>(item.byteCount);
            // ConsumeBytes returns fewer bytes when the input runs short; a write needs its full
            // byteCount, so the run ends here.
            if (wire.size() != item.byteCount) return 0;
            request = ModbusPlusWriteRequest(item, wire);
        } else {
            request = ModbusPlusReadRequest(item);
        }
    } catch (const qy::StatusError&) {
        return 0;
    }
    const std::vector<BYTE> reply = input.ConsumeRemainingBytes<BYTE>();
    ReplyArea area{};
    // A short reply leaves the rest of the area zero, and a long one is cut at the area's size.
    std::copy_n(reply.begin(), std::min(reply.size(), area.size()), area.begin());

    const auto check = CheckModbusPlusReply(request, area);
    const DWORD status = ModbusPlusReplyStatus(check);
    // Status 0 and an accepting verdict must come together, and 32912 must not come out of a reply
    // at all.
    if ((status == 0) != (check.verdict == qy::modbus::ReplyVerdict::kAccept) || status == 32912) {
        qy::fuzz::Violated();
    }
    if (status == 0 && request.IsRead()) {
        const auto got = ModbusPlusReplyData(request, area);
        // The third byte of the area must equal the data size: if the request expects 20 bytes,
        // area[2] must be 20 and the view must hold 20.
        if (got.size() != request.replyDataBytes || got.size() > kMaxReadBytes || area[2] != got.size() ||
            got.data() + got.size() > area.data() + area.size()) {
            qy::fuzz::Violated();
        }
    }
    return 0;
}
