#pragma once
// dtl32.dll, the Allen-Bradley data-table library, bound by ordinal into DtlApi. Every argument and result is
// 32-bit; a result is a library status (0: success) that DtlStatusToError turns into a code. The device server
// and its configuration library both bind it through DtlLibrary.
//
// A mask is 8 bytes of the caller's; ids run from 1 to 40. A completion procedure is called once, on a
// library thread, for each transfer that ordinal 94 or 95 started (result 0); none follows once ordinal 35 (for
// that definition) or 75 has returned. Load and Unload run in the thread that starts and stops the server;
// the entry points may then be called from any thread.
#include <string>

#include "platform/win32/library.h"
#include "platform/win32/types.h"

namespace qy::ab {

using DtlCompletion = void (*)(DWORD parameter, DWORD status);

struct DtlMask {
    BYTE bits[8] = {};
};

// The driver table ordinal 137 fills: at most 16 entries of 64 bytes, the name a zero-ended text at byte 28.
constexpr std::size_t kDriverEntryBytes = 64;
constexpr std::size_t kDriverNameOffset = 28;
constexpr std::size_t kMaxDrivers = 16;
constexpr DWORD kMaxTransactionIds = 40;

struct DtlApi {
    DWORD (*Init)(DWORD maxDefinitions) = nullptr;                                  // 2
    DWORD (*Uninit)(DWORD zero) = nullptr;                                          // 75
    DWORD (*StatusText)(DWORD status, char* text, DWORD size) = nullptr;            // 50
    DWORD (*DefinitionsAvailable)(DWORD* count) = nullptr;                          // 19
    DWORD (*Define)(DWORD* id, const char* text) = nullptr;                         // 17
    DWORD (*Undefine)(DWORD id) = nullptr;                                          // 35
    DWORD (*Read)(DWORD id, void* buffer, DWORD timeLimitMs, DtlCompletion procedure, DWORD parameter) = nullptr;   // 94
    DWORD (*Write)(DWORD id, void* buffer, DWORD timeLimitMs, DtlCompletion procedure, DWORD parameter) = nullptr;  // 95
    DWORD (*DriverList)(void* table, DWORD* count, DWORD timeLimitMs) = nullptr;    // 137
    DWORD (*DriverOpen)(DWORD index, const char* name, DWORD timeLimitMs) = nullptr;  // 138
    DWORD (*DriverClose)(DWORD index, DWORD timeLimitMs) = nullptr;                 // 139
    DWORD (*MaskEmpty)(DtlMask* mask) = nullptr;                                    // 8
    DWORD (*MaskAdd)(DtlMask* mask, DWORD id) = nullptr;                            // 9
    DWORD (*MaskRemove)(DtlMask* mask, DWORD id) = nullptr;                         // 10
    DWORD (*MaskTest)(const DtlMask* mask, DWORD id) = nullptr;                     // 11: non-zero when set
    DWORD (*IdReset)(DWORD id) = nullptr;                                           // 12
    DWORD (*IdSignal)(DWORD id) = nullptr;                                          // 13
    DWORD (*Wait)(const DtlMask* waitMask, DWORD* count, DtlMask* resultMask, DWORD timeLimitMs) = nullptr;  // 7
};

// The process's hold on dtl32.dll.
class DtlLibrary {
public:
    DtlLibrary() = default;
    ~DtlLibrary() { Unload(); }
    DtlLibrary(const DtlLibrary&) = delete;
    DtlLibrary& operator=(const DtlLibrary&) = delete;

    // Loads the library (a bare name is looked for beside the platform, then on the loader's path) and
    // resolves its 18 ordinals: 0 (also when it is loaded already), else 32810 (the server cannot start) with
    // Failure() saying which: the library found nowhere, or the first ordinal it lacks. A library lacking an
    // ordinal is freed again, so that the next Load looks anew rather than answering 0 over a partial table.
    DWORD Load(const char* path = "dtl32.dll");
    void Unload();
    bool Loaded() const { return module_ != nullptr; }
    // Every pointer is set while Loaded().
    const DtlApi& Api() const { return api_; }
    // Why the last Load failed ("" after a good one).
    const std::string& Failure() const { return failure_; }

private:
    HMODULE module_ = nullptr;
    DtlApi api_;
    std::string failure_;
};

}  // namespace qy::ab
