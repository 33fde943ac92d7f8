#pragma once
// The control interface of the dtl32.dll stand-in: what a test, a benchmark or a person's run sets up behind
// the library's ordinals, exported by the same loaded file (so it acts on the instance the code under test
// uses). A test loads the file by its path and resolves these with Dtl32Control::Bind.
//
// The simulated network: up to 16 drivers (the list ordinal 137 reports); stations on a driver, each with its
// PLC type text ("PLC5", "SLC500", ...) and data-table files. A file is (letter, number): N, B, D, I, O and A
// hold 16-bit words (A two characters a word, the first in the high byte), F holds 32-bit floats; I and O files
// of a PLC-5 have number -1, those of an SLC-500 the slot. Memory is copied in host order.
//
// Transfers (ordinals 94, 95) end on one of three library threads after the latency; one whose time limit
// passes first ends with 18. Once ordinal 35 or 75 has returned, no callback and no buffer write follows for
// what it ended. Every call is thread-safe.
#include <cstdint>
#include <type_traits>

#include "platform/win32/library.h"

extern "C" {

using QyDtlResetFn = void (*)();
// names: count texts (at most 16 are listed; a longer name is cut to 35 characters).
using QyDtlSetDriversFn = int (*)(const char* const* names, int count);
// reportedCount >= 0: ordinal 137 reports that count (the table still gets at most 16 entries); unterminated:
// every name fills bytes 28-63 of its entry with no terminator. -1 and 0 put the list back to normal.
using QyDtlDriverListFaultFn = void (*)(int reportedCount, int unterminated);
using QyDtlAddStationFn = int (*)(int driver, int station, const char* plcType);
// An absent station keeps its definitions, but no transfer to it ends before its time limit.
using QyDtlSetStationAbsentFn = int (*)(int driver, int station, int absent);
using QyDtlAddFileFn = int (*)(int driver, int station, char letter, int number, int elements);
// Native elements (2 bytes, 4 for F) from first; -1 for a file that does not exist or a range past its end.
using QyDtlMemoryFn = int (*)(int driver, int station, char letter, int number, int first, int count, void* data);
using QyDtlSetLatencyFn = void (*)(unsigned microseconds);
// Held: transfers started from now on never end by themselves (never-ending transfers); released: every
// held transfer ends now with its result, whatever its time limit (late callbacks).
using QyDtlHoldFn = void (*)(int hold);
// The nth call of ordinal from now on (1: the next) answers status and does nothing else; -1 for an ordinal
// the library does not export.
using QyDtlInjectStatusFn = int (*)(int ordinal, unsigned nth, std::uint32_t status);
// The nth transfer started by ordinal 94 or 95 from now on ends with status and moves no data.
using QyDtlInjectCompletionFn = int (*)(int ordinal, unsigned nth, std::uint32_t status);
// The text ordinal 50 gives for status (nullptr: the library's own again). unterminated: every text fills the
// caller's buffer whole, with no terminator.
using QyDtlSetStatusTextFn = void (*)(std::uint32_t status, const char* text);
using QyDtlTextsUnterminatedFn = void (*)(int unterminated);
using QyDtlCallsFn = unsigned (*)(int ordinal);
// Transfers started and not yet ended (callback not returned, or dropped by 35/75); the most at once since reset.
using QyDtlOutstandingFn = unsigned (*)();
using QyDtlMostOutstandingFn = unsigned (*)();
using QyDtlDefinitionsFn = unsigned (*)();
// Transfers started on definitions of this address text (compared as the library reads it: trimmed, any case).
using QyDtlTransfersOfFn = unsigned (*)(const char* address);

// Replaces drivers and stations with what a description file (dtl32_network_file.h) sets up: 0, -1 for a file
// that cannot be read, or the number of the first line it refuses (nothing is changed then).
using QyDtlLoadNetworkFn = int (*)(const char* path);

}  // extern "C"

namespace qy {

// The ordinals of dtl32.dll.
namespace dtl_ordinal {
constexpr WORD kWait = 7, kMaskEmpty = 8, kMaskAdd = 9, kMaskRemove = 10, kMaskTest = 11, kIdReset = 12,
               kIdSignal = 13, kDefine = 17, kDefinitionsAvailable = 19, kInit = 2, kUndefine = 35, kStatusText = 50,
               kUninit = 75, kRead = 94, kWrite = 95, kDriverList = 137, kDriverOpen = 138, kDriverClose = 139;
}

// The control entry points of one loaded stand-in; Bind leaves every pointer null for a library without them.
struct Dtl32Control {
    QyDtlResetFn Reset = nullptr;
    QyDtlSetDriversFn SetDrivers = nullptr;
    QyDtlDriverListFaultFn DriverListFault = nullptr;
    QyDtlAddStationFn AddStation = nullptr;
    QyDtlSetStationAbsentFn SetStationAbsent = nullptr;
    QyDtlAddFileFn AddFile = nullptr;
    QyDtlMemoryFn WriteMemory = nullptr;
    QyDtlMemoryFn ReadMemory = nullptr;
    QyDtlSetLatencyFn SetLatency = nullptr;
    QyDtlHoldFn Hold = nullptr;
    QyDtlInjectStatusFn InjectStatus = nullptr;
    QyDtlInjectCompletionFn InjectCompletion = nullptr;
    QyDtlSetStatusTextFn SetStatusText = nullptr;
    QyDtlTextsUnterminatedFn TextsUnterminated = nullptr;
    QyDtlCallsFn Calls = nullptr;
    QyDtlOutstandingFn Outstanding = nullptr;
    QyDtlMostOutstandingFn MostOutstanding = nullptr;
    QyDtlDefinitionsFn Definitions = nullptr;
    QyDtlTransfersOfFn TransfersOf = nullptr;
    QyDtlLoadNetworkFn LoadNetwork = nullptr;

    bool Bind(HMODULE module) {
        const auto get = [module](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(module, name));
            return fn != nullptr;
        };
        bool all = get(Reset, "QyDtlReset");
        all = get(SetDrivers, "QyDtlSetDrivers") && all;
        all = get(DriverListFault, "QyDtlDriverListFault") && all;
        all = get(AddStation, "QyDtlAddStation") && all;
        all = get(SetStationAbsent, "QyDtlSetStationAbsent") && all;
        all = get(AddFile, "QyDtlAddFile") && all;
        all = get(WriteMemory, "QyDtlWriteMemory") && all;
        all = get(ReadMemory, "QyDtlReadMemory") && all;
        all = get(SetLatency, "QyDtlSetLatency") && all;
        all = get(Hold, "QyDtlHold") && all;
        all = get(InjectStatus, "QyDtlInjectStatus") && all;
        all = get(InjectCompletion, "QyDtlInjectCompletion") && all;
        all = get(SetStatusText, "QyDtlSetStatusText") && all;
        all = get(TextsUnterminated, "QyDtlTextsUnterminated") && all;
        all = get(Calls, "QyDtlCalls") && all;
        all = get(Outstanding, "QyDtlOutstanding") && all;
        all = get(MostOutstanding, "QyDtlMostOutstanding") && all;
        all = get(Definitions, "QyDtlDefinitions") && all;
        all = get(TransfersOf, "QyDtlTransfersOf") && all;
        return get(LoadNetwork, "QyDtlLoadNetwork") && all;
    }
};

}  // namespace qy
