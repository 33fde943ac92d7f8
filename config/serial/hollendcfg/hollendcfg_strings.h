#pragma once
// The numbers of Hollendcfg's own texts (its string table is in hollendcfg_library.cpp): the tooltips from
// 1004 and the dialogs' messages.
#include "platform/win32/types.h"

namespace qy::cfg::hollend {

inline constexpr const char* kServerName = "Hollend";

namespace text {
// Tooltips.
inline constexpr UINT kTipResourceName = 1004, kTipPort = 1005, kTipBaudRate = 1006, kTipTimeout = 1007,
                      kTipParity = 1008;
inline constexpr UINT kTipDeviceName = 1009, kTipCommResource = 1010, kTipAddress = 1011, kTipType = 1012,
                      kTipModel = 1013, kTipRetryCount = 1014, kTipMaxTransfer = 1015;
inline constexpr UINT kTipItemName = 1016, kTipDevice = 1017, kTipMemoryType = 1018, kTipItemAddress = 1019,
                      kTipDataType = 1020, kTipItemCount = 1021, kTipAdviseRate = 1022, kTipOnChange = 1023;
// Messages.
inline constexpr UINT kNameRequired = 32919;
inline constexpr UINT kCommCheckBase = 2000;  // CheckDirectNETCommSettings 1 to 3: 2000 + code
inline constexpr UINT kDeviceCheckBase = 2010;  // CheckDirectNETDeviceSettings 1 to 5: 2010 + code
inline constexpr UINT kUnrecognizedSettings = 2020;
inline constexpr UINT kResourceInvalid = 2021;
inline constexpr UINT kUnknownType = 2022;
inline constexpr UINT kInvalidModel = 2023;
inline constexpr UINT kCoercing = 2030;
inline constexpr UINT kNotOctal = 2031;
inline constexpr UINT kItemCheckBase = 2030;  // CheckDirectNETItemSettings 2 to 5: 2030 + code
}  // namespace text

}  // namespace qy::cfg::hollend
