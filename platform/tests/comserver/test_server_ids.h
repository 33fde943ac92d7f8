#pragma once
// What a client of the test COM server knows about it: its ProgID, CLSID and members.
#include "platform/com/guid.h"

namespace qytest {

inline constexpr const char* kWidgetProgId = "QYTest.Widget";
inline constexpr CLSID kWidgetClsid{0x5E0C1A42, 0x7B3D, 0x4C8E, {0x9A, 0x61, 0x2F, 0x4D, 0x8B, 0x0C, 0x3E, 0x17}};

// Widget members.
inline constexpr DISPID kLabel = 1;       // string property
inline constexpr DISPID kSelect = 2;      // put (create: BOOL, key: string): selects or creates a key
inline constexpr DISPID kSelected = 3;    // get: the selected key
inline constexpr DISPID kDescribe = 4;    // method (string, short, long, double, BOOL) -> "text|short|long|double|1/0"
inline constexpr DISPID kFail = 5;        // method (scode: long, text: string): raises that dispatch exception
inline constexpr DISPID kAnnounce = 6;    // method () -> long: registers the widget as running, returns the cookie

// SCODE of a Select that creates a key that exists.
inline constexpr SCODE kDuplicateKey = static_cast<SCODE>(0x8004025Du);

}  // namespace qytest
