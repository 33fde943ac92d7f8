#pragma once
// The byte streams that carry values and write results to a group's advise sinks, in the three clipboard
// formats of stream_formats.h. Pure functions: a list of item records in, one global block out. All
// fields are little-endian and unaligned; offsets count from the start of the stream.
//
//   data with time: group header (20 bytes: total size, item count, client group handle, transaction
//                   id, status), then per item 20 bytes (client handle, value offset, quality (16 bits),
//                   reserved 0 (16 bits), time stamp (FILETIME)), then the values in item order
//   data:           the same group header, per item 12 bytes (client handle, value offset, quality,
//                   reserved 0), then the values
//   write complete: group header (16 bytes: item count, client group handle, transaction id, status),
//                   per item 8 bytes (client handle, error); no values
//
// A value is its 16-byte VARIANT; a string's is followed by its byte length (4 bytes) and its characters
// with the terminating null. The string pointer inside the VARIANT is written as 0: a reader takes the
// characters that follow.
#include <span>

#include "platform/com/opc_hglobal.h"
#include "platform/com/oleauto.h"
#include "platform/com/opc_da_interfaces.h"

namespace qy::opc {

// Owns one global block; frees it when it goes.
class GlobalBlock {
public:
    GlobalBlock() = default;
    explicit GlobalBlock(HGLOBAL block) : block_(block) {}
    GlobalBlock(GlobalBlock&& other) noexcept : block_(other.Detach()) {}
    GlobalBlock& operator=(GlobalBlock&& other) noexcept;
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    ~GlobalBlock();

    HGLOBAL Get() const { return block_; }
    HGLOBAL Detach();
    explicit operator bool() const { return block_ != nullptr; }

private:
    HGLOBAL block_ = nullptr;
};

// One item of a data stream; the value is the caller's and is only read.
struct DataStreamItem {
    OPCHANDLE clientHandle = 0;
    const VARIANT* value = nullptr;  // null is written as an empty value
    WORD quality = OPC_QUALITY_BAD;
    FILETIME time{};
};

struct WriteStreamItem {
    OPCHANDLE clientHandle = 0;
    HRESULT error = S_OK;
};

enum class DataStreamKind { Data, DataWithTime };

// The status field is S_OK in every stream this server sends. An empty block when memory is short or the
// stream would not fit the 32-bit size field.
GlobalBlock EncodeDataStream(DataStreamKind kind, OPCHANDLE clientGroup, DWORD transactionId,
                             std::span<const DataStreamItem> items);
GlobalBlock EncodeWriteCompleteStream(OPCHANDLE clientGroup, DWORD transactionId,
                                      std::span<const WriteStreamItem> items);

}  // namespace qy::opc
