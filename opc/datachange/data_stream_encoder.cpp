/*
 * Packs item values or write results into one movable global memory block. EncodeDataStream works
 * in two passes: it adds up the exact size with ValueBytes, then fills a LockedBlock through
 * StreamWriter, with the group header first, then all item headers, then the values they point to.
 * EncodeWriteCompleteStream needs no value area, so its size follows from the item count alone.
 * Either returns an empty GlobalBlock on failure, and a partly written block is freed on the way
 * out.
 */
#include "opc/datachange/data_stream_encoder.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace qy::opc {

namespace {

constexpr std::size_t kGroupHeaderBytes = 20;
constexpr std::size_t kWriteGroupHeaderBytes = 16;
// Client handle, value offset, quality and a zero word make 12 bytes; the FILETIME adds 8.
constexpr std::size_t kItemHeaderWithTimeBytes = 20;
constexpr std::size_t kItemHeaderBytes = 12;
constexpr std::size_t kWriteItemBytes = 8;
constexpr std::size_t kVariantBytes = sizeof(VARIANT);
// Holds for the 32-bit VARIANT layout; a 64-bit build, where it is 24 bytes, stops here instead of
// changing the stream format.
static_assert(kVariantBytes == 16);

bool IsString(const VARIANT* value) { return value != nullptr && value->vt == VT_BSTR; }

// Bytes of one value in the stream: the VARIANT, and for a string its length and characters with the null.
std::size_t ValueBytes(const VARIANT* value) {
    // A null pointer also counts as a full VARIANT, matching the empty one that PutValue writes.
    // The string "AB" takes 16 + 4 + 4 + 2 = 26 bytes.
    if (!IsString(value)) return kVariantBytes;
    return kVariantBytes + sizeof(DWORD) + SysStringByteLen(value->bstrVal) + sizeof(OLECHAR);
}

// Writes into a block of known size; every write is checked against the end, so a miscount can only
// fail the stream, never run past the block.
class StreamWriter {
public:
    StreamWriter(std::byte* base, std::size_t size) : base_(base), size_(size) {}

    bool Put(std::size_t offset, const void* data, std::size_t bytes) {
        // Written as a subtraction because offset + bytes could wrap round and pass the test.
        if (offset > size_ || bytes > size_ - offset) return false;
        if (bytes != 0) std::memcpy(base_ + offset, data, bytes);
        return true;
    }
    bool PutDword(std::size_t offset, std::uint32_t value) { return Put(offset, &value, sizeof value); }
    bool PutWord(std::size_t offset, std::uint16_t value) { return Put(offset, &value, sizeof value); }

    // The value at `offset`; returns the offset after it.
    bool PutValue(std::size_t& offset, const VARIANT* value) {
        // A null value is sent as a zeroed VARIANT, that is VT_EMPTY. The copy is bitwise and owns
        // nothing, so it must not be cleared with VariantClear.
        VARIANT copy{};
        if (value != nullptr) std::memcpy(&copy, value, kVariantBytes);
        if (IsString(value)) copy.bstrVal = nullptr;  // meaningless to the reader: the characters follow
        if (!Put(offset, &copy, kVariantBytes)) return false;
        offset += kVariantBytes;
        if (!IsString(value)) return true;
        // The length is in bytes and leaves out the terminator, which is still written after the
        // characters.
        const std::uint32_t length = SysStringByteLen(value->bstrVal);
        if (!PutDword(offset, length)) return false;
        offset += sizeof(DWORD);
        if (length != 0 && !Put(offset, value->bstrVal, length)) return false;
        offset += length;
        const OLECHAR terminator = 0;
        if (!Put(offset, &terminator, sizeof terminator)) return false;
        offset += sizeof terminator;
        return true;
    }

private:
    std::byte* base_;
    std::size_t size_;
};

// A zero-filled block of `bytes`, locked for the writer; empty when memory is short.
class LockedBlock {
public:
    explicit LockedBlock(std::size_t bytes) : block_(GlobalAlloc(GHND, bytes)) {
        if (block_) base_ = static_cast<std::byte*>(GlobalLock(block_.Get()));
    }
    // Unlocks before the member block_ is destroyed and frees the memory.
    ~LockedBlock() {
        if (base_) GlobalUnlock(block_.Get());
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    std::byte* Base() const { return base_; }
    GlobalBlock Take() {
        if (base_) GlobalUnlock(block_.Get());
        // Cleared so that the destructor does not unlock a second time.
        base_ = nullptr;
        return std::move(block_);
    }

private:
    GlobalBlock block_;
    std::byte* base_ = nullptr;
};

// The data stream stores its total size and its value offsets as 32-bit numbers.
constexpr std::size_t kMaxStreamBytes = std::numeric_limits<std::uint32_t>::max();

}  // namespace

GlobalBlock& GlobalBlock::operator=(GlobalBlock&& other) noexcept {
    // Without this test a self-move would free the block and then keep its stale handle.
    if (this != &other) {
        if (block_) GlobalFree(block_);
        block_ = other.Detach();
    }
    return *this;
}

GlobalBlock::~GlobalBlock() {
    if (block_) GlobalFree(block_);
}

HGLOBAL GlobalBlock::Detach() { return std::exchange(block_, nullptr); }

GlobalBlock EncodeDataStream(DataStreamKind kind, OPCHANDLE clientGroup, DWORD transactionId,
                             std::span<const DataStreamItem> items) {
    const bool withTime = kind == DataStreamKind::DataWithTime;
    const std::size_t headerBytes = withTime ? kItemHeaderWithTimeBytes : kItemHeaderBytes;
    // Dividing the limit avoids an overflow in the multiplication below; an item needs at least
    // its header and one VARIANT.
    if (items.size() > (kMaxStreamBytes - kGroupHeaderBytes) / (headerBytes + kVariantBytes)) return {};
    std::size_t total = kGroupHeaderBytes + items.size() * headerBytes;
    for (const DataStreamItem& item : items) {
        total += ValueBytes(item.value);
        if (total > kMaxStreamBytes) return {};
    }
    LockedBlock block(total);
    if (block.Base() == nullptr) return {};
    StreamWriter out(block.Base(), total);

    bool ok = out.PutDword(0, static_cast<std::uint32_t>(total)) &&
              out.PutDword(4, static_cast<std::uint32_t>(items.size())) && out.PutDword(8, clientGroup) &&
              out.PutDword(12, transactionId) && out.PutDword(16, static_cast<std::uint32_t>(S_OK));
    // Values start behind the whole header table. For two items with time, a VT_I4 and the string
    // "AB", the headers lie at 20 and 40, the values at 60 and 76, and the total is 102.
    std::size_t valueOffset = kGroupHeaderBytes + items.size() * headerBytes;
    for (std::size_t i = 0; ok && i < items.size(); ++i) {
        const DataStreamItem& item = items[i];
        const std::size_t at = kGroupHeaderBytes + i * headerBytes;
        // The order matters: the header must record valueOffset before PutValue moves it on to the
        // next value.
        ok = out.PutDword(at, item.clientHandle) && out.PutDword(at + 4, static_cast<std::uint32_t>(valueOffset)) &&
             out.PutWord(at + 8, item.quality) && out.PutWord(at + 10, 0) &&
             (!withTime || (out.PutDword(at + 12, item.time.dwLowDateTime) &&
                            out.PutDword(at + 16, item.time.dwHighDateTime))) &&
             out.PutValue(valueOffset, item.value);
    }
    // Catches any disagreement between ValueBytes and PutValue, which have to change together.
    if (!ok || valueOffset != total) return {};
    return block.Take();
}

GlobalBlock EncodeWriteCompleteStream(OPCHANDLE clientGroup, DWORD transactionId,
                                      std::span<const WriteStreamItem> items) {
    if (items.size() > (kMaxStreamBytes - kWriteGroupHeaderBytes) / kWriteItemBytes) return {};
    const std::size_t total = kWriteGroupHeaderBytes + items.size() * kWriteItemBytes;
    LockedBlock block(total);
    if (block.Base() == nullptr) return {};
    StreamWriter out(block.Base(), total);
    // Unlike the data stream, this header carries no total size and begins with the item count;
    // two items give 16 + 2 * 8 = 32 bytes.
    bool ok = out.PutDword(0, static_cast<std::uint32_t>(items.size())) && out.PutDword(4, clientGroup) &&
              out.PutDword(8, transactionId) && out.PutDword(12, static_cast<std::uint32_t>(S_OK));
    for (std::size_t i = 0; ok && i < items.size(); ++i) {
        const std::size_t at = kWriteGroupHeaderBytes + i * kWriteItemBytes;
        ok = out.PutDword(at, items[i].clientHandle) && out.PutDword(at + 4, static_cast<std::uint32_t>(items[i].error));
    }
    if (!ok) return {};
    return block.Take();
}

}  // namespace qy::opc
