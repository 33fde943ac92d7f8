/*
 * Turns the raw bytes of an advise stream into plain structs that tests can compare. FromBlock
 * copies a global memory block into a reader, and Data or WriteComplete then walks the header and
 * the entries, taking each field through Le, which refuses to read past the end. One missing field
 * makes the whole decode nullopt, so a caller never sees a partly filled stream. Number turns the
 * raw value bits of a decoded item into a double.
 */
#pragma once
// A reader of the advise streams written from their published byte layouts (not from the server's
// encoder), for the tests: little-endian fields read byte by byte, every offset checked against the
// stream's size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/opc_hglobal.h"
#include "platform/win32/types.h"

namespace qy::opc::test {

// One entry of a data stream together with the value it points to. valueOffset and end both count
// from the start of the stream, not from the entry. data keeps all eight bytes whatever the type
// is, so for narrower types only the low bytes count.
struct DecodedItem {
    std::uint32_t clientHandle = 0;
    std::uint32_t valueOffset = 0;
    std::uint16_t quality = 0;
    std::uint16_t reserved = 0;
    std::uint64_t time = 0;      // data with time only
    std::uint16_t vt = 0;        // the value's type
    std::uint64_t data = 0;      // the eight bytes at offset 8 of the value
    std::uint32_t textBytes = 0;  // a string's byte length
    std::u16string text;          // a string's characters
    bool terminated = false;      // a string's null character is there
    std::size_t end = 0;          // the offset right after the value
};

// Holds the result of either decoder: Data fills items and leaves writeResults empty, and
// WriteComplete does the opposite.
struct DecodedStream {
    std::uint32_t totalSize = 0;  // not in a write-complete stream
    std::uint32_t count = 0;
    std::uint32_t clientGroup = 0;
    std::uint32_t transactionId = 0;
    std::uint32_t status = 0;
    std::vector<DecodedItem> items;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writeResults;  // client handle, error
};

class StreamReader {
public:
    explicit StreamReader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    // Copies the bytes, so the reader stays usable after the block is freed; the block itself
    // remains the caller's. If the lock gives null the reader is empty, and both decoders then
    // answer nullopt.
    static StreamReader FromBlock(HGLOBAL block) {
        const std::size_t size = GlobalSize(block);
        const auto* base = static_cast<const unsigned char*>(GlobalLock(block));
        std::vector<unsigned char> bytes(base, base + (base ? size : 0));
        if (base) GlobalUnlock(block);
        return StreamReader(std::move(bytes));
    }

    std::size_t size() const { return bytes_.size(); }

    // The width is compared with the bytes left, not added to the offset, so a huge offset cannot
    // wrap past the check. In a 20-byte stream, offset 18 with width 4 fails because only 2 bytes
    // are left. Bytes 34 12 (hex) read with width 2 give 0x1234. Width must be at most 8 to fit
    // the result.
    std::optional<std::uint64_t> Le(std::size_t offset, std::size_t width) const {
        if (offset > bytes_.size() || width > bytes_.size() - offset) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes_[offset + i]} << (8 * i);
        return value;
    }

    // Data and data-with-time streams; nullopt when a field lies outside the stream.
    std::optional<DecodedStream> Data(bool withTime) const {
        DecodedStream s;
        auto total = Le(0, 4), count = Le(4, 4), group = Le(8, 4), txn = Le(12, 4), status = Le(16, 4);
        if (!total || !count || !group || !txn || !status) return std::nullopt;
        s.totalSize = static_cast<std::uint32_t>(*total);
        s.count = static_cast<std::uint32_t>(*count);
        s.clientGroup = static_cast<std::uint32_t>(*group);
        s.transactionId = static_cast<std::uint32_t>(*txn);
        s.status = static_cast<std::uint32_t>(*status);
        // Entries follow the 20-byte stream header; the time adds 8 bytes to each. The second
        // entry therefore starts at 32 without time and at 40 with it. A count larger than the
        // stream can hold ends in nullopt at the first entry that does not fit.
        const std::size_t headerBytes = withTime ? 20 : 12;
        for (std::uint32_t i = 0; i < s.count; ++i) {
            const std::size_t at = 20 + i * headerBytes;
            DecodedItem item;
            auto client = Le(at, 4), offset = Le(at + 4, 4), quality = Le(at + 8, 2), reserved = Le(at + 10, 2);
            if (!client || !offset || !quality || !reserved) return std::nullopt;
            item.clientHandle = static_cast<std::uint32_t>(*client);
            item.valueOffset = static_cast<std::uint32_t>(*offset);
            item.quality = static_cast<std::uint16_t>(*quality);
            item.reserved = static_cast<std::uint16_t>(*reserved);
            if (withTime) {
                auto time = Le(at + 12, 8);
                if (!time) return std::nullopt;
                item.time = *time;
            }
            auto vt = Le(item.valueOffset, 2), data = Le(item.valueOffset + 8, 8);
            if (!vt || !data) return std::nullopt;
            item.vt = static_cast<std::uint16_t>(*vt);
            item.data = *data;
            item.end = item.valueOffset + 16;
            // A string's characters follow its 16-byte value: a 4-byte length in bytes, the UTF-16
            // units, then a terminator the length leaves out. For "AB" with the value at 32, the
            // length 4 is at 48, the characters at 52 and 54, the terminator at 56, and end is 58.
            // An odd length cannot be whole units and is refused.
            if (item.vt == 8 /* VT_BSTR */) {
                auto length = Le(item.end, 4);
                if (!length || *length % 2 != 0) return std::nullopt;
                item.textBytes = static_cast<std::uint32_t>(*length);
                std::size_t p = item.end + 4;
                for (std::size_t k = 0; k < item.textBytes / 2; ++k, p += 2) {
                    auto c = Le(p, 2);
                    if (!c) return std::nullopt;
                    item.text.push_back(static_cast<char16_t>(*c));
                }
                auto terminator = Le(p, 2);
                if (!terminator) return std::nullopt;
                // A terminator that is present but not zero does not fail the decode; it is only
                // recorded, for the test to check.
                item.terminated = *terminator == 0;
                item.end = p + 2;
            }
            s.items.push_back(std::move(item));
        }
        return s;
    }

    // This header has no total size, so it is 16 bytes long and its fields sit 4 bytes earlier
    // than in Data. Each result takes 8 bytes: the second has its client handle at 24 and its
    // error at 28.
    std::optional<DecodedStream> WriteComplete() const {
        DecodedStream s;
        auto count = Le(0, 4), group = Le(4, 4), txn = Le(8, 4), status = Le(12, 4);
        if (!count || !group || !txn || !status) return std::nullopt;
        s.count = static_cast<std::uint32_t>(*count);
        s.clientGroup = static_cast<std::uint32_t>(*group);
        s.transactionId = static_cast<std::uint32_t>(*txn);
        s.status = static_cast<std::uint32_t>(*status);
        for (std::uint32_t i = 0; i < s.count; ++i) {
            auto client = Le(16 + i * 8, 4), error = Le(20 + i * 8, 4);
            if (!client || !error) return std::nullopt;
            s.writeResults.emplace_back(static_cast<std::uint32_t>(*client), static_cast<std::uint32_t>(*error));
        }
        return s;
    }

private:
    std::vector<unsigned char> bytes_;
};

// The value of a decoded item as a number, by its type (I2, I4, R4, R8, BOOL, UI1 ...).
inline double Number(const DecodedItem& item) {
    // The signed casts restore the sign after masking: low bytes 0xFFFF as VT_I2 give -1.
    switch (item.vt) {
        case 2: return static_cast<std::int16_t>(item.data & 0xFFFF);       // VT_I2
        case 3: return static_cast<std::int32_t>(item.data & 0xFFFFFFFFu);  // VT_I4
        case 4: {                                                           // VT_R4
            const auto bits = static_cast<std::uint32_t>(item.data & 0xFFFFFFFFu);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        case 5: {  // VT_R8
            double d;
            std::memcpy(&d, &item.data, sizeof d);
            return d;
        }
        // Any non-zero pattern counts as true and gives -1, the numeric value of VARIANT_TRUE.
        case 11: return (item.data & 0xFFFF) != 0 ? -1 : 0;  // VT_BOOL
        case 17: return static_cast<double>(item.data & 0xFF);  // VT_UI1
        // Strings and other types give 0, which cannot be told from a real zero, so check vt where
        // that matters.
        default: return 0;
    }
}

}  // namespace qy::opc::test
