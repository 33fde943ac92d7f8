#pragma once
// Frames of the Torwick serial protocol. Every frame is
//     F1 59 | length (2) | command or status | slave | ... | check byte
// with all numbers high byte first. The length counts the bytes between the length field and the check
// byte (6 for a read request: command, slave, start and end address). After the two start bytes every byte
// that equals F1 or 59, the check byte included, is sent twice and the receiver drops the copy. The check
// byte starts at 0; for every byte sent after the start bytes and before the check byte, copies included,
// it is rotated right by one bit and the byte is XORed into it. Worked figures: the read of units 0-3 on
// slave 1 is F1 59 00 06 A2 01 00 00 00 03 1E; the write of 12 34 there on slave 2 ends in BE.
//
// Replies: status 3 carries the data of a read, 0 acknowledges a write, 1 is an error with two error bytes.
// The slave's number is in the low 4 bits of the slave byte. A reply's length field counts as a request's
// does (a read reply 2 + its data, a write reply 2, an error reply 4): the request's 6 and a write reply of 7
// bytes whose length + 5 must not exceed what arrived agree only with that reading. Error replies end with a
// check byte like every frame.
//
// No framework types and no port: the frame code can be fuzzed and table-tested alone. Thread-safe (every
// object is used by one thread at a time).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/win32/types.h"

namespace qy::torwick {

using Bytes = std::vector<BYTE>;

inline constexpr BYTE kStart1 = 0xF1;
inline constexpr BYTE kStart2 = 0x59;
inline constexpr BYTE kReadCommand = 0xA2;
inline constexpr BYTE kWriteCommand = 0xA1;
inline constexpr BYTE kStatusWritten = 0;
inline constexpr BYTE kStatusError = 1;
inline constexpr BYTE kStatusData = 3;

constexpr bool IsStuffed(BYTE b) noexcept { return b == kStart1 || b == kStart2; }

// The check byte after one more byte on the wire.
constexpr BYTE NextCheck(BYTE check, BYTE sent) noexcept {
    return static_cast<BYTE>(((check >> 1) | (check << 7)) ^ sent);
}

// Builds one frame: start bytes, then body bytes stuffed with the check byte kept, then the check byte.
class FrameWriter {
public:
    FrameWriter();
    void Put(BYTE b);
    void PutWord(WORD w);
    // Appends the check byte (stuffed) and hands the frame over.
    Bytes Finish();

private:
    Bytes frame_;
    BYTE check_ = 0;
};

// The read request of units start to end (inclusive).
Bytes ReadRequest(BYTE slave, WORD start, WORD end);
// The write request of units start to end with data (its length field 6 + data bytes).
Bytes WriteRequest(BYTE slave, WORD start, WORD end, std::span<const BYTE> data);

// What a reply must be: the data of a read of byteCount bytes, or a write's acknowledgement.
enum class ReplyKind { Read, Write };

// Reads one reply as it arrives, unstuffing on the way, and never asks for a byte beyond the frame: the
// frame's length follows from its status (the data of the request's byte count, two error bytes, or none),
// so an error reply ends as soon as it is whole and a reply full of stuffed bytes needs no more room than its
// unstuffed length. Feed it exactly Wanted() bytes at a time until Done(); Verdict() then judges it:
//   32842 the start bytes are not F1 59 (known after two bytes);
//   32800 a status the request does not allow (known after six bytes: the rest cannot be framed);
//   32844 a stuffed byte not followed by its copy, or a check byte that does not match;
//   32843 the slave's number differs;
//   32845 a write reply whose length field claims more than it carries;
//   32896 + the two error bytes for an error reply; else 0.
// The declared length of a read reply is not used: replies are framed by their status. Reading a fixed
// count first (the data reply's length) would leave an error reply to a read of 3 or more bytes waiting for
// bytes that never come, and would take a write's error reply for a bad check byte: both show the device's
// code here. The check byte is tested first, error replies included, so a damaged code is never reported as
// the device's.
class ReplyReader {
public:
    ReplyReader(ReplyKind kind, DWORD byteCount);

    // Bytes the line must still deliver (at least that many belong to this frame); 0 once Done.
    std::size_t Wanted() const noexcept;
    bool Done() const noexcept { return done_; }
    // Takes up to Wanted() bytes; bytes beyond it are ignored.
    void Take(std::span<const BYTE> bytes);
    DWORD Verdict(BYTE slave) const noexcept;
    // A good read reply's data bytes.
    std::span<const BYTE> Data() const noexcept;

private:
    static constexpr std::size_t kHead = 6;  // F1 59, length, status, slave
    void TakeOne(BYTE b);
    void Store(BYTE b);
    void AfterHead();

    ReplyKind kind_;
    DWORD byteCount_;
    Bytes frame_;              // unstuffed, start bytes included
    std::size_t expected_;     // unstuffed length of the whole frame, as far as known
    BYTE check_ = 0;           // over the received bytes after the start bytes, before the check byte
    BYTE pendingCopy_ = 0;     // the stuffed byte whose copy is due
    bool copyDue_ = false;
    bool corrupt_ = false;     // a copy that differs from its byte
    bool done_ = false;
    DWORD early_ = 0;          // a verdict known before the frame ended
};

}  // namespace qy::torwick
