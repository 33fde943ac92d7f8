#pragma once
// The status codes that every export, server hook and framework operation answers with. A status is a DWORD;
// 0 is success. The framework owns 32768-32895; a protocol unit owns 32896-33792 and keeps their texts in its
// own table (reached through the LoadServerErrorText hook). Codes cross the library boundary unchanged: hosts
// compare them (32812 sends them from CreateTagIOPoint to CreateIOPoint, 32768 marks a stopped advise).
#include "platform/win32/types.h"

namespace qy::status {

constexpr DWORD kSuccess = 0;

constexpr DWORD kFrameworkFirst = 32768;  // 0x8000
constexpr DWORD kFrameworkLast = 32895;   // 0x807F
constexpr DWORD kUnitFirst = 32896;       // 0x8080
constexpr DWORD kUnitLast = 33792;        // 0x8400

constexpr DWORD kTaskTerminated = 32768;  // also the stop status of Stop and of a stopped advise's last result
constexpr DWORD kTaskPending = 32769;     // a result slot that has not been filled
constexpr DWORD kGeneralFailure = 32800;  // no text of its own in most servers
constexpr DWORD kInvalidItem = 32801;
constexpr DWORD kInvalidCompletion = 32802;
constexpr DWORD kInvalidTask = 32803;
constexpr DWORD kInvalidHandle = 32804;
constexpr DWORD kInvalidStatusCode = 32805;  // ErrorMsg / LoadServerErrorText: no text for the code
constexpr DWORD kUnknownType = 32806;
constexpr DWORD kTaskBufferOverflow = 32807;
constexpr DWORD kNotInitialized = 32808;  // the server state before InitializeVEXAServer
constexpr DWORD kAlreadyInitialized = 32809;
constexpr DWORD kInitializationFailed = 32810;
constexpr DWORD kShutdown = 32811;
constexpr DWORD kTagNotFound = 32812;
constexpr DWORD kItemInUse = 32814;
constexpr DWORD kCompletionInUse = 32815;
constexpr DWORD kTaskStillPending = 32816;
constexpr DWORD kUnknownAttribute = 32817;
constexpr DWORD kAttributeNotOfObject = 32818;
constexpr DWORD kInvalidItemDefinition = 32819;
constexpr DWORD kItemReadOnly = 32820;
constexpr DWORD kItemWriteOnly = 32821;
constexpr DWORD kConversionNotSupported = 32822;
constexpr DWORD kIoFailed = 32823;
constexpr DWORD kItemTooLarge = 32824;
constexpr DWORD kConversionFailed = 32825;
constexpr DWORD kDeviceFaulted = 32826;
constexpr DWORD kDeviceOffline = 32827;
constexpr DWORD kTimeout = 32828;
constexpr DWORD kNetworkCommunicationFailed = 32829;
constexpr DWORD kNetworkConnectionFailed = 32830;  // a communication resource that cannot be opened
constexpr DWORD kConfigDatabaseNotConfigured = 32831;
constexpr DWORD kConfigDatabaseFailed = 32832;
constexpr DWORD kServerNotConfigured = 32833;
constexpr DWORD kNoConfiguredDevices = 32834;
constexpr DWORD kOutOfMemory = 32835;
constexpr DWORD kOperatingSystemError = 32836;  // a thread or event cannot be created
constexpr DWORD kNotImplemented = 32837;
constexpr DWORD kInternalError = 32838;
constexpr DWORD kUnknownError = 32839;
constexpr DWORD kTagNotDestroyable = 32842;    // DestroyIOPoint of a configured point
constexpr DWORD kBatchPointDestroyed = 32843;  // a batch advise that dissolved (later revision)

constexpr bool IsFrameworkCode(DWORD code) { return code >= kFrameworkFirst && code <= kFrameworkLast; }
constexpr bool IsUnitCode(DWORD code) { return code >= kUnitFirst && code <= kUnitLast; }

}  // namespace qy::status
