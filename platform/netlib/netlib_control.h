#pragma once
// The Modbus Plus network library's stand-in: its four entry points (imported by ordinal, qy_ordinal_exports)
// and the control interface a test, a benchmark or a person's run uses behind them, exported by the same
// loaded file so that it acts on the instance the code under test uses.
//
// Each (adapter, routing path) reaches one slave, made when a path to it is first opened, with coils,
// discrete inputs, input registers and holding registers (65,536 of each unless set otherwise). A slave answers
// functions 1-6, 15 and 16 as Modbus defines them. A request goes to the slave at the send; its reply is in
// place one latency later and a receive waits for it up to the time-out byte x the time-out unit (500 ms),
// then answers 5. A time-out byte of 0 waits without limit. One request may be outstanding on a path: a second
// send before the receive answers 255. A path keeps one reply; a reply that arrives while the path still holds
// an unread one is lost. Every call is thread-safe.
//
// The reply area, as a receive fills it: byte 0 = 0, byte 1 = function code (with the high bit set for an
// exception, whose code is byte 2), byte 2 = byte count of a read, data from byte 3; a write's reply echoes
// bytes 0 to 5 of its request.
#include <cstdint>
#include <type_traits>

#include "platform/win32/library.h"

extern "C" {

// The four entry points, by their ordinals.
constexpr WORD kNetlibOpenOrdinal = 6;     // (path text, adapter) -> path handle, 0 on failure
constexpr WORD kNetlibCloseOrdinal = 9;    // (path handle) -> status
constexpr WORD kNetlibSendOrdinal = 4;     // (path handle, length, request bytes, time-out byte) -> status
constexpr WORD kNetlibReceiveOrdinal = 5;  // (path handle, reply area of 256 bytes, time-out byte) -> status
using QyNetlibOpenFn = std::uint32_t (*)(const char* path, std::int32_t adapter);
using QyNetlibCloseFn = std::int32_t (*)(std::uint32_t handle);
using QyNetlibSendFn = std::int32_t (*)(std::uint32_t handle, std::int32_t length, const std::uint8_t* request,
                                        std::uint8_t timeout);
using QyNetlibReceiveFn = std::int32_t (*)(std::uint32_t handle, std::uint8_t* reply, std::uint8_t timeout);

// Statuses the stand-in answers on its own (the library's numbering).
constexpr std::int32_t kNetlibBadLength = 1;      // a request shorter than 2 or longer than 256 bytes
constexpr std::int32_t kNetlibTimedOut = 5;       // no reply within the time-out
constexpr std::int32_t kNetlibPathClosed = 10;    // a handle that is not (or no longer) open
constexpr std::int32_t kNetlibBusy = 255;         // a request is outstanding on the path

// Memory kinds as the Modbus references number them: 0 coils, 1 discrete inputs, 3 input registers, 4
// holding registers. Bits are one byte each (0 or 1), registers 16-bit host values.
using QyNetlibResetFn = void (*)();
// Sets the slave's size for each kind (made when missing); -1 for an unreadable path or adapter.
using QyNetlibSetSlaveSizeFn = int (*)(std::int32_t adapter, const char* path, std::uint32_t units);
// Reads or writes count units of a slave's memory; 0, or -1 (unknown slave, kind or range).
using QyNetlibMemoryFn = int (*)(std::int32_t adapter, const char* path, int kind, std::uint32_t first,
                                 std::uint32_t count, void* data);
using QyNetlibSetLatencyFn = void (*)(unsigned microseconds);
// The length of one step of the time-out byte, 500,000 microseconds unless set.
using QyNetlibSetTimeoutUnitFn = void (*)(unsigned microseconds);
// The nth call of entry ("open", "close", "send", "receive") from now on (1: the next) answers status and
// does nothing else (an open answers 0). -1 for an unknown entry.
using QyNetlibInjectStatusFn = int (*)(const char* entry, unsigned nth, std::int32_t status);
// A silent slave takes requests and never answers.
using QyNetlibSetSilentFn = int (*)(std::int32_t adapter, const char* path, int silent);
// The slave's next count replies arrive late: just after the receive waiting for each has given up, so the
// next receive on the path finds it.
using QyNetlibSetLateRepliesFn = int (*)(std::int32_t adapter, const char* path, unsigned count);
// The slave's next reply answers exception code instead of doing the request.
using QyNetlibSetExceptionFn = int (*)(std::int32_t adapter, const char* path, int code);
// The slave's next reply has byte index (1: function, 2: byte count or exception code, ...) set to value.
using QyNetlibAlterNextReplyFn = int (*)(std::int32_t adapter, const char* path, unsigned index, int value);
// The requests a slave has received since it was made or reset (at most 4,096 kept, the latest):
// how many there are, and the bytes of the nth (0: the oldest kept) copied into out up to capacity, answering
// the request's length; -1 for none.
using QyNetlibRequestCountFn = int (*)(std::int32_t adapter, const char* path);
using QyNetlibRequestFn = int (*)(std::int32_t adapter, const char* path, unsigned nth, std::uint8_t* out,
                                  unsigned capacity);
// Calls of entry since the last reset (nullptr: of every entry).
using QyNetlibCallsFn = unsigned (*)(const char* entry);
using QyNetlibOpenPathsFn = unsigned (*)();
// A test's hook, called at the start of every receive (in the receiving thread, before anything else and
// outside the stand-in's lock), so that a test can hold the caller there; null removes it. Reset removes it.
using QyNetlibHookFn = void (*)(void* context);
using QyNetlibSetReceiveHookFn = void (*)(QyNetlibHookFn hook, void* context);

}  // extern "C"

namespace qy {

// The entry points and controls of one loaded stand-in; Bind leaves every pointer null for a library without them.
struct NetlibControl {
    QyNetlibOpenFn Open = nullptr;
    QyNetlibCloseFn Close = nullptr;
    QyNetlibSendFn Send = nullptr;
    QyNetlibReceiveFn Receive = nullptr;
    QyNetlibResetFn Reset = nullptr;
    QyNetlibSetSlaveSizeFn SetSlaveSize = nullptr;
    QyNetlibMemoryFn ReadMemory = nullptr;
    QyNetlibMemoryFn WriteMemory = nullptr;
    QyNetlibSetLatencyFn SetLatency = nullptr;
    QyNetlibSetTimeoutUnitFn SetTimeoutUnit = nullptr;
    QyNetlibInjectStatusFn InjectStatus = nullptr;
    QyNetlibSetSilentFn SetSilent = nullptr;
    QyNetlibSetLateRepliesFn SetLateReplies = nullptr;
    QyNetlibSetExceptionFn SetException = nullptr;
    QyNetlibAlterNextReplyFn AlterNextReply = nullptr;
    QyNetlibRequestCountFn RequestCount = nullptr;
    QyNetlibRequestFn Request = nullptr;
    QyNetlibCallsFn Calls = nullptr;
    QyNetlibOpenPathsFn OpenPaths = nullptr;
    QyNetlibSetReceiveHookFn SetReceiveHook = nullptr;

    bool Bind(HMODULE module) {
        bool all = true;
        const auto get = [module, &all](auto& fn, LPCSTR nameOrOrdinal) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(module, nameOrOrdinal));
            all = fn != nullptr && all;
        };
        get(Open, MAKEINTRESOURCE(kNetlibOpenOrdinal));
        get(Close, MAKEINTRESOURCE(kNetlibCloseOrdinal));
        get(Send, MAKEINTRESOURCE(kNetlibSendOrdinal));
        get(Receive, MAKEINTRESOURCE(kNetlibReceiveOrdinal));
        get(Reset, "QyNetlibReset");
        get(SetSlaveSize, "QyNetlibSetSlaveSize");
        get(ReadMemory, "QyNetlibReadMemory");
        get(WriteMemory, "QyNetlibWriteMemory");
        get(SetLatency, "QyNetlibSetLatency");
        get(SetTimeoutUnit, "QyNetlibSetTimeoutUnit");
        get(InjectStatus, "QyNetlibInjectStatus");
        get(SetSilent, "QyNetlibSetSilent");
        get(SetLateReplies, "QyNetlibSetLateReplies");
        get(SetException, "QyNetlibSetException");
        get(AlterNextReply, "QyNetlibAlterNextReply");
        get(RequestCount, "QyNetlibRequestCount");
        get(Request, "QyNetlibRequest");
        get(Calls, "QyNetlibCalls");
        get(OpenPaths, "QyNetlibOpenPaths");
        get(SetReceiveHook, "QyNetlibSetReceiveHook");
        return all;
    }
};

}  // namespace qy
