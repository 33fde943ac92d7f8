/*
 * Builds request frames and takes reply frames apart one byte at a time. The writer doubles
 * stuffed bytes and keeps the check byte as it goes; the reader drops the copies and keeps the
 * same check. The reader first wants six bytes, learns the frame's full length from the status
 * among them, and then counts down to the check byte. Its verdict is meaningful once the frame is
 * done, and the data should be used only after a verdict of 0.
 */
#include "servers/serial/torwick/protocol/torwick_frame.h"

#include "framework/base/status_codes.h"
#include "servers/serial/torwick/protocol/torwick_status.h"

namespace qy::torwick {

FrameWriter::FrameWriter() : frame_{kStart1, kStart2} {}

// The copy goes into the check as well, because the check covers what is sent, not what is meant.
void FrameWriter::Put(BYTE b) {
    frame_.push_back(b);
    check_ = NextCheck(check_, b);
    if (IsStuffed(b)) {
        frame_.push_back(b);
        check_ = NextCheck(check_, b);
    }
}

void FrameWriter::PutWord(WORD w) {
    Put(static_cast<BYTE>(w >> 8));
    Put(static_cast<BYTE>(w & 0xFF));
}

Bytes FrameWriter::Finish() {
    // The check byte and its copy are not part of the check, so they bypass Put.
    const BYTE check = check_;
    frame_.push_back(check);
    if (IsStuffed(check)) {
        frame_.push_back(check);
    }
    // The frame is moved out, so a writer builds one frame only.
    return std::move(frame_);
}

Bytes ReadRequest(BYTE slave, WORD start, WORD end) {
    FrameWriter writer;
    // Command, slave and two 2-byte addresses make 6; the length is counted before stuffing.
    writer.PutWord(6);
    writer.Put(kReadCommand);
    writer.Put(slave);
    writer.PutWord(start);
    writer.PutWord(end);
    return writer.Finish();
}

Bytes WriteRequest(BYTE slave, WORD start, WORD end, std::span<const BYTE> data) {
    FrameWriter writer;
    writer.PutWord(static_cast<WORD>(6 + data.size()));
    writer.Put(kWriteCommand);
    writer.Put(slave);
    writer.PutWord(start);
    writer.PutWord(end);
    for (const BYTE b : data) {
        writer.Put(b);
    }
    return writer.Finish();
}

ReplyReader::ReplyReader(ReplyKind kind, DWORD byteCount)
    : kind_(kind), byteCount_(kind == ReplyKind::Read ? byteCount : 0), expected_(kHead) {
    frame_.reserve(kHead + byteCount_ + 1);
}

std::size_t ReplyReader::Wanted() const noexcept {
    if (done_) {
        return 0;
    }
    // A read of 2 bytes expects 6 + 2 + 1 = 9 unstuffed bytes. A pending copy is one more byte on
    // the line that never enters frame_.
    return expected_ - frame_.size() + (copyDue_ ? 1 : 0);
}

void ReplyReader::Take(std::span<const BYTE> bytes) {
    for (const BYTE b : bytes) {
        if (done_) {
            return;
        }
        TakeOne(b);
    }
}

void ReplyReader::TakeOne(BYTE b) {
    if (frame_.size() < 2) {  // the start bytes: never stuffed, not in the check byte
        frame_.push_back(b);
        if (frame_.size() == 2 && (frame_[0] != kStart1 || frame_[1] != kStart2)) {
            early_ = status::kStartBytesOutOfSync;
            done_ = true;
        }
        return;
    }
    // Until the head is whole expected_ equals kHead, and without the second test the slave byte
    // would pass for the check byte.
    const bool isCheckByte = frame_.size() + 1 == expected_ && expected_ > kHead;
    if (copyDue_) {
        copyDue_ = false;
        // A wrong copy is only noted and reading goes on, so the frame still ends at its proper
        // place.
        corrupt_ = corrupt_ || b != pendingCopy_;
        if (frame_.size() == expected_) {  // the copy of the check byte ends the frame
            done_ = true;
        } else {
            check_ = NextCheck(check_, b);
        }
        return;
    }
    if (!isCheckByte) {
        check_ = NextCheck(check_, b);
    }
    // Storing the sixth byte also sets expected_, so the end test below works with the new length.
    Store(b);
    if (IsStuffed(b)) {
        copyDue_ = true;
        pendingCopy_ = b;
        return;
    }
    if (frame_.size() == expected_ && expected_ > kHead) {
        done_ = true;
    }
}

void ReplyReader::Store(BYTE b) {
    frame_.push_back(b);
    if (frame_.size() == kHead) {
        AfterHead();
    }
}

void ReplyReader::AfterHead() {
    // Index 4 is the status and index 5 the slave, after two start bytes and two length bytes.
    const BYTE replyStatus = frame_[4];
    if (replyStatus == kStatusError) {
        expected_ = kHead + 2 + 1;
    } else if (kind_ == ReplyKind::Read && replyStatus == kStatusData) {
        expected_ = kHead + byteCount_ + 1;
    } else if (kind_ == ReplyKind::Write && replyStatus == kStatusWritten) {
        expected_ = kHead + 1;
    } else {
        // The rest cannot be framed; the caller purges the line.
        early_ = qy::status::kGeneralFailure;
        done_ = true;
        copyDue_ = false;
    }
}

// The order of the tests decides which fault is reported: an unfinished frame first, then an early
// verdict, the check byte, the slave, the length, and last the device's own error.
DWORD ReplyReader::Verdict(BYTE slave) const noexcept {
    if (!done_) {
        return qy::status::kTimeout;
    }
    if (early_ != 0) {
        return early_;
    }
    if (corrupt_ || check_ != frame_.back()) {
        return status::kCheckByteInvalid;
    }
    if ((frame_[5] & 0x0F) != (slave & 0x0F)) {
        return status::kSlaveAddressInvalid;
    }
    if (kind_ == ReplyKind::Write) {
        // The length field counts the bytes between itself and the check byte.
        const std::size_t declared = (std::size_t{frame_[2]} << 8) | frame_[3];
        // A 7-byte write reply may declare 2, as 2 + 5 = 7; declaring 3 is refused. A 9-byte error
        // reply may declare 4.
        if (declared + 5 > frame_.size()) {
            return status::kByteCountInvalid;
        }
    }
    if (frame_[4] == kStatusError) {
        return DeviceErrorStatus(frame_[6], frame_[7]);
    }
    return qy::status::kSuccess;
}

std::span<const BYTE> ReplyReader::Data() const noexcept {
    // Neither the check byte nor the slave is tested here; that is left to Verdict. The span
    // points into this reader and is valid only while the reader lives.
    if (!done_ || early_ != 0 || frame_[4] != kStatusData) {
        return {};
    }
    return std::span(frame_).subspan(kHead, byteCount_);
}

}  // namespace qy::torwick
