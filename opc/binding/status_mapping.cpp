#include "opc/binding/status_mapping.h"

#include <cmath>
#include <cstdint>

#include "platform/com/opc_da_interfaces.h"
#include "platform/win32/clock.h"

namespace qy::opc {

namespace {
constexpr DWORD kDeviceFacility = 0x80040000u;
constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kTicksPerMs = 10'000;
constexpr std::int64_t kDaysFrom1601To1899 = 109'205;  // 1601-01-01 to 1899-12-30
constexpr double kLastDate = 2'958'465.0;               // 9999-12-31
// A DATE near the present carries about a microsecond of rounding error; this much is added before the
// milliseconds are truncated so that 12:00:00.250 stays .250 and never becomes .249.
constexpr double kRoundingSlackMs = 1e-3;
}  // namespace

HRESULT DeviceStatusToHresult(DWORD status) {
    return status == 0 ? S_OK : static_cast<HRESULT>(kDeviceFacility | status);
}

ReadOutcome MapReadStatus(DWORD status) {
    if (status == 0) return {S_OK, OPC_QUALITY_GOOD};
    if (status == kAdviseStoppedStatus) return {S_OK, OPC_QUALITY_OUT_OF_SERVICE};
    return {DeviceStatusToHresult(status), OPC_QUALITY_BAD};
}

// A write ends with the stop status only when it was stopped or its server ended before it was sent: it put
// nothing on the wire, so it is no success (a stopped read is, with its quality out of service).
HRESULT MapWriteStatus(DWORD status) { return DeviceStatusToHresult(status); }

DWORD MapAccessRights(WORD accessCode) {
    switch (accessCode) {
        case 0: return OPC_READABLE;
        case 1: return OPC_WRITEABLE;
        default: return OPC_READABLE | OPC_WRITEABLE;
    }
}

HRESULT DateToFileTime(double date, FILETIME* fileTime) {
    if (fileTime == nullptr || !std::isfinite(date) || date >= kLastDate + 1.0) return E_FAIL;
    // An OLE DATE counts whole days towards zero and the time of day as the fraction's magnitude, so
    // -1.25 is 29 December 1899, 06:00.
    const double wholeDays = std::trunc(date);
    const double dayFraction = std::fabs(date - wholeDays);
    const std::int64_t days = static_cast<std::int64_t>(wholeDays) + kDaysFrom1601To1899;
    if (days < 0) return E_FAIL;
    std::int64_t ms = static_cast<std::int64_t>(std::floor(dayFraction * kMsPerDay + kRoundingSlackMs));
    if (ms >= kMsPerDay) ms = kMsPerDay - 1;
    const auto ticks = static_cast<std::uint64_t>((days * kMsPerDay + ms) * kTicksPerMs);
    *fileTime = qy::U64ToFileTime(ticks);
    return S_OK;
}

}  // namespace qy::opc
