#pragma once
// The numbers of Kembrelcfg's own texts (its string table is in kembrelcfg_library.cpp): the tooltips from
// 1004; the refusals are the check codes' own numbers (32896 to 32915, the server's texts).
#include "platform/win32/types.h"

namespace qy::cfg::kembrel {

inline constexpr const char* kServerName = "Kembrel";

namespace text {
inline constexpr UINT kTipResourceName = 1004, kTipPort = 1005, kTipParity = 1006, kTipDataBits = 1007,
                      kTipStopBits = 1008, kTipBaudRate = 1009, kTipTimeout = 1010;
inline constexpr UINT kTipDeviceName = 1011, kTipCommResource = 1012, kTipStation = 1013, kTipModel = 1014,
                      kTipPcNumber = 1015, kTipWait = 1016, kTipBatch = 1017;
inline constexpr UINT kTipItemName = 1018, kTipDevice = 1019, kTipCount = 1020, kTipMemoryType = 1021,
                      kTipHeadAddress = 1022, kTipLetters = 1023, kTipOnChange = 1024, kTipAdviseRate = 1025;
// Refusals and repairs: the codes of the checks.
inline constexpr UINT kFirstCheckText = 32896;
inline constexpr UINT kLastCheckText = 32915;
inline constexpr UINT kStationInvalid = 32903;
inline constexpr UINT kResourceInvalid = 32904;
inline constexpr UINT kPcNumberInvalid = 32906;
inline constexpr UINT kAddressInvalid = 32910;
}  // namespace text

}  // namespace qy::cfg::kembrel
