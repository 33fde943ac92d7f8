#pragma once
// The control interface of the Applicom.dll stand-in: what a test, a benchmark or a person's description file
// sets up behind the library's 31 entry points, exported by the same loaded file (so it acts on the instance
// the code under test uses). A test loads the file by name and resolves these with ApplicomControl::Bind.
//
// Element kinds: 1 bit (a 16-bit cell each, 0 or 1), 2 byte, 3 word (16 bits), 4 double word, 5 float (32 bits).
// Boards are 1 to 8; channel = (board - 1) x 4 + channel number, 0 to 31. Every call is thread-safe.
#include <cstdint>
#include <type_traits>

#include "platform/win32/library.h"

extern "C" {

// One entry-point call as the record keeps it. where: board ID for the database entries, else the channel.
struct QyApplicomCall {
    char entry[16];
    std::int32_t where;
    std::int32_t equipment;  // -1 where the entry has none
    std::int32_t count;
    std::uint32_t address;
    std::int16_t status;
};

using QyApplicomResetFn = void (*)();
using QyApplicomAddBoardFn = int (*)(int board);
// protocol: the code masterinfo reports in byte 2; -1: masterinfo answers 0 with length 0 (nothing to report).
using QyApplicomSetChannelFn = int (*)(int channel, int protocol);
// kind: the word EquipmentInfo reports at byte 6; -1: EquipmentInfo answers 1 (no information).
using QyApplicomSetEquipmentFn = int (*)(int channel, int equipment, int kind);
// The address units one element of kind takes in the equipment's memory (1 to 4; 1 when set up): element i of
// a read, write or memory access at address a is the one at a + i x units. -1 for unknown equipment.
using QyApplicomSetEquipmentUnitsFn = int (*)(int channel, int equipment, int kind, int units);
// Silent equipment never refreshes its cyclic functions: transcyc answers 35 for them for ever.
using QyApplicomSetEquipmentSilentFn = int (*)(int channel, int equipment, int silent);
// Cyclic functions are refreshed every period x 100 ms by the steady clock; held (1), only AdvanceClock moves it.
using QyApplicomHoldClockFn = void (*)(int held);
using QyApplicomAdvanceClockFn = void (*)(unsigned milliseconds);
using QyApplicomBoardMemoryFn = int (*)(int board, int kind, int address, int count, void* data);
// address in the equipment's address units; count elements (see SetEquipmentUnits).
using QyApplicomEquipmentMemoryFn = int (*)(int channel, int equipment, int kind, std::uint32_t address, int count,
                                            void* data);
using QyApplicomSetLatencyFn = void (*)(unsigned microseconds);
// The nth call of entry from now on (1: the next) answers status and does nothing else. -1 for an unknown entry.
using QyApplicomInjectStatusFn = int (*)(const char* entry, unsigned nth, short status);
// Calls of entry since the last reset (nullptr: of every entry).
using QyApplicomCallsFn = unsigned (*)(const char* entry);
using QyApplicomRecordCallsFn = void (*)(int on);
// Copies at most capacity recorded calls, oldest first; returns how many are recorded (at most 65,536 are kept).
using QyApplicomCallRecordFn = unsigned (*)(QyApplicomCall* out, unsigned capacity);
using QyApplicomLiveCyclicFunctionsFn = int (*)(int channel);
// Replaces everything with what a description file (the format of applicom_description.h) sets up; 0, -1
// for a file that cannot be read, or the number of the first line it refuses (nothing is changed then).
using QyApplicomLoadDescriptionFn = int (*)(const char* path);

}  // extern "C"

namespace qy {

// The control entry points of one loaded stand-in; Bind leaves every pointer null for a library without them.
struct ApplicomControl {
    QyApplicomResetFn Reset = nullptr;
    QyApplicomAddBoardFn AddBoard = nullptr;
    QyApplicomSetChannelFn SetChannel = nullptr;
    QyApplicomSetEquipmentFn SetEquipment = nullptr;
    QyApplicomSetEquipmentUnitsFn SetEquipmentUnits = nullptr;
    QyApplicomSetEquipmentSilentFn SetEquipmentSilent = nullptr;
    QyApplicomHoldClockFn HoldClock = nullptr;
    QyApplicomAdvanceClockFn AdvanceClock = nullptr;
    QyApplicomBoardMemoryFn WriteBoard = nullptr;
    QyApplicomBoardMemoryFn ReadBoard = nullptr;
    QyApplicomEquipmentMemoryFn WriteEquipment = nullptr;
    QyApplicomEquipmentMemoryFn ReadEquipment = nullptr;
    QyApplicomSetLatencyFn SetLatency = nullptr;
    QyApplicomInjectStatusFn InjectStatus = nullptr;
    QyApplicomCallsFn Calls = nullptr;
    QyApplicomRecordCallsFn RecordCalls = nullptr;
    QyApplicomCallRecordFn CallRecord = nullptr;
    QyApplicomLiveCyclicFunctionsFn LiveCyclicFunctions = nullptr;
    QyApplicomLoadDescriptionFn LoadDescription = nullptr;

    bool Bind(HMODULE module) {
        const auto get = [module](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(module, name));
            return fn != nullptr;
        };
        bool all = get(Reset, "QyApplicomReset");
        all = get(AddBoard, "QyApplicomAddBoard") && all;
        all = get(SetChannel, "QyApplicomSetChannel") && all;
        all = get(SetEquipment, "QyApplicomSetEquipment") && all;
        all = get(SetEquipmentUnits, "QyApplicomSetEquipmentUnits") && all;
        all = get(SetEquipmentSilent, "QyApplicomSetEquipmentSilent") && all;
        all = get(HoldClock, "QyApplicomHoldClock") && all;
        all = get(AdvanceClock, "QyApplicomAdvanceClock") && all;
        all = get(WriteBoard, "QyApplicomWriteBoard") && all;
        all = get(ReadBoard, "QyApplicomReadBoard") && all;
        all = get(WriteEquipment, "QyApplicomWriteEquipment") && all;
        all = get(ReadEquipment, "QyApplicomReadEquipment") && all;
        all = get(SetLatency, "QyApplicomSetLatency") && all;
        all = get(InjectStatus, "QyApplicomInjectStatus") && all;
        all = get(Calls, "QyApplicomCalls") && all;
        all = get(RecordCalls, "QyApplicomRecordCalls") && all;
        all = get(CallRecord, "QyApplicomCallRecord") && all;
        all = get(LiveCyclicFunctions, "QyApplicomLiveCyclicFunctions") && all;
        return get(LoadDescription, "QyApplicomLoadDescription") && all;
    }
};

}  // namespace qy
