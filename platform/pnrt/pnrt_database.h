#pragma once
// The Pontrel run-time database library as this stand-in exports it (C calling convention, unmangled
// names): the three calls a proxy makes to learn which host runs it, to post a message and to queue a
// value. Pontrel is not here; the stand-in reports the host mode a test or host program chose (Graphlon
// unless asked otherwise, switchable between calls) and keeps every message and record decoded, so a
// test reads exactly what the proxy handed over.
#include <cstdint>

#include "platform/graphlonrt/graphlon_runtime.h"

extern "C" {

// Bit 15 of the status word: the calling process is Pontrel.
constexpr std::uint16_t kPnPontrelHost = 0x8000;

// The record of one value, write result or failure: 28 bytes, packed, little-endian.
#pragma pack(push, 1)
struct PnInputQueueRecord {
    std::int32_t tagId;
    std::int16_t valueKind;  // 1 a text (its bytes travel in the handle beside the record), else a number
    double value;
    double time;             // seconds since 1904-01-01
    std::int32_t hostStatus;
    std::int16_t flag;       // always 0x8000
};
#pragma pack(pop)
static_assert(sizeof(PnInputQueueRecord) == 28);

// Fills *status with the host's status word; every other output is scratch. Returns 0.
std::int32_t PNEStat(std::int32_t reserved, std::int16_t* scratch1, std::int16_t* scratch2, std::int16_t* scratch3,
                     std::int16_t* scratch4, std::int16_t* scratch5, std::int16_t* scratch6, std::int32_t* scratch7,
                     std::int32_t reserved2, std::uint16_t* status);
// Posts a message: flag 0x8000 an error, 0 information. Returns 0; -1 for a null time or text.
std::int32_t PNEPostErrorMessage(const double* time, const char* text, std::int32_t flag);
// Queues a record and, for a text, the handle's text (int32 length at 0, the bytes from 4). Returns 0; -1
// for a null record.
std::int32_t PNEWriteInputQ(const PnInputQueueRecord* record, GnHandle text, void* scratch);

}  // extern "C"
