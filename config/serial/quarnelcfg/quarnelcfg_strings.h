#pragma once
// The numbers of Quarnelcfg's own texts (its string table is in quarnelcfg_library.cpp): the tooltips from
// 1004.
#include "platform/win32/types.h"

namespace qy::cfg::quarnel {

inline constexpr const char* kServerName = "Quarnel";

namespace text {
inline constexpr UINT kTipResourceName = 1004, kTipBaudRate = 1005;
inline constexpr UINT kTipDeviceName = 1006, kTipCommResource = 1007, kTipBatch = 1008, kTipMaxTransfer = 1009,
                      kTipType = 1010, kTipProtocol = 1011, kTipRetry = 1012;
inline constexpr UINT kTipItemName = 1013, kTipDevice = 1014, kTipBlock = 1015, kTipWord = 1016, kTipCount = 1017,
                      kTipOnChange = 1018, kTipAdviseRate = 1019, kTipLocation = 1020, kTipMemoryType = 1021,
                      kTipAccess = 1022, kTipNativeType = 1023, kTipAddress = 1024, kTipFormat = 1025;
}  // namespace text

}  // namespace qy::cfg::quarnel
