/*
 * Turns a buffer of item data from wire form to caller form and back, in place. ConvertReadData
 * checks the digits with IsBcd before ConvertFromWire swaps and decodes; ConvertToWire encodes and
 * then swaps. The BCD steps work on little-endian elements, so they sit on the caller's side of
 * the swap in both directions. ConvertToWire does not refuse a number with too many digits, so its
 * caller has to ask BcdFits first.
 */
#include "servers/serial/modbus/modbus_convert.h"

#include <algorithm>
#include <cstdint>

#include "framework/base/status_codes.h"
#include "platform/com/oleauto.h"

namespace qy::modbus {

namespace {

// Calls each(chunk) for every whole chunk of `size` bytes in data.
template <class Each>
void ForEachChunk(std::span<BYTE> data, std::size_t size, Each&& each) {
    // A size of 0 would keep the loop below from ever advancing.
    if (size == 0) {
        return;
    }
    for (std::size_t at = 0; at + size <= data.size(); at += size) {
        each(data.subspan(at, size));
    }
}

void Reverse(std::span<BYTE> bytes) { std::reverse(bytes.begin(), bytes.end()); }

std::uint64_t LoadLittleEndian(std::span<const BYTE> bytes) {
    std::uint64_t value = 0;
    // Runs from the last byte down so that the first ends up lowest: bytes 34 12 give 0x1234.
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void StoreLittleEndian(std::span<BYTE> bytes, std::uint64_t value) {
    for (BYTE& b : bytes) {
        b = static_cast<BYTE>(value & 0xFF);
        value >>= 8;
    }
}

bool IsBcdRegisterItem(const ModbusItemInfo& item) {
    return item.format == DataFormat::kBcd && IsRegisterReference(item.reference);
}

}  // namespace

void SwapRegisters(std::span<BYTE> data, const ModbusItemInfo& item, const SwapOptions& options) noexcept {
    if (item.IsBits()) {
        if (item.vt == VT_BOOL && data.size() >= 2) {
            StoreLittleEndian(data.first(2), LoadLittleEndian(data.first(2)) & 1u);
        }
        return;
    }
    if (!IsRegisterReference(item.reference)) {
        return;
    }
    if (item.vt == VT_R4) {
        // Wire bytes A B C D become B A D C here and D C B A in the other branch. swapRegisters
        // plays no part for a VT_R4.
        if (options.swapFloats && item.registerWidth == 2) {
            ForEachChunk(data, 2, Reverse);
        } else {
            // One 4-byte register per float, or the float kept high word first: the element reversed.
            ForEachChunk(data, 4, Reverse);
        }
        return;
    }
    if (options.swapRegisters) {
        // Reverses within each register and keeps the registers in order: a 4-byte element A B C D
        // becomes B A D C with 2-byte registers and D C B A with 4-byte ones.
        ForEachChunk(data, item.registerWidth, Reverse);
    }
}

void DecodeBcd(std::span<BYTE> data, DWORD elementSize) noexcept {
    // Chunks are capped at 8 bytes, the most a 64-bit value can hold.
    ForEachChunk(data, std::min<std::size_t>(elementSize, 8), [](std::span<BYTE> element) {
        std::uint64_t packed = LoadLittleEndian(element);
        std::uint64_t value = 0;
        std::uint64_t scale = 1;
        // Two digits a byte, lowest first: 0x1234 gives 4 + 30 + 200 + 1000 = 1234, stored as D2
        // 04.
        for (std::size_t digit = 0; digit < element.size() * 2; ++digit) {
            value += (packed & 0xF) * scale;
            packed >>= 4;
            scale *= 10;
        }
        StoreLittleEndian(element, value);
    });
}

void EncodeBcd(std::span<BYTE> data, DWORD elementSize) noexcept {
    ForEachChunk(data, std::min<std::size_t>(elementSize, 8), [](std::span<BYTE> element) {
        std::uint64_t value = LoadLittleEndian(element);
        std::uint64_t packed = 0;
        // The inverse of DecodeBcd: 1234 yields the digits 4, 3, 2, 1 and packs to 0x1234. Digits
        // beyond the element are dropped, so 12345 in two bytes becomes 0x2345.
        for (std::size_t digit = 0; digit < element.size() * 2; ++digit) {
            packed |= (value % 10) << (4 * digit);
            value /= 10;
        }
        StoreLittleEndian(element, packed);
    });
}

bool BcdFits(std::span<const BYTE> data, const ModbusItemInfo& item) noexcept {
    const std::size_t size = std::min<std::size_t>(item.elementSize, 8);
    if (!IsBcdRegisterItem(item) || size == 0) {
        return true;
    }
    std::uint64_t limit = 1;
    // Two digits a byte: a 2-byte element has the limit 10^4, so 9999 passes and 10000 does not.
    for (std::size_t digit = 0; digit < size * 2; ++digit) {
        limit *= 10;  // at most 10^16: within 64 bits
    }
    for (std::size_t at = 0; at + size <= data.size(); at += size) {
        if (LoadLittleEndian(data.subspan(at, size)) >= limit) {
            return false;
        }
    }
    return true;
}

bool IsBcd(std::span<const BYTE> data, const ModbusItemInfo& item) noexcept {
    const std::size_t size = std::min<std::size_t>(item.elementSize, 8);
    if (!IsBcdRegisterItem(item) || size == 0) {
        return true;
    }
    // Only whole elements are decoded, so only they are judged.
    const std::size_t whole = data.size() / size * size;
    return std::all_of(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(whole),
                       [](BYTE b) { return (b & 0x0F) <= 9 && (b >> 4) <= 9; });
}

void ConvertFromWire(std::span<BYTE> data, const ModbusItemInfo& item, const SwapOptions& options) noexcept {
    SwapRegisters(data, item, options);
    if (IsBcdRegisterItem(item)) {
        DecodeBcd(data, item.elementSize);
    }
}

DWORD ConvertReadData(std::span<BYTE> data, const ModbusItemInfo& item, const SwapOptions& options) noexcept {
    // Has to run before the conversion, since decoding hides a bad digit: 0x1A would come out as
    // 10 + 10 = 20.
    if (!IsBcd(data, item)) {
        std::fill(data.begin(), data.end(), BYTE{0});
        return qy::status::kConversionFailed;
    }
    ConvertFromWire(data, item, options);
    return qy::status::kSuccess;
}

void ConvertToWire(std::span<BYTE> data, const ModbusItemInfo& item, const SwapOptions& options) noexcept {
    if (IsBcdRegisterItem(item)) {
        EncodeBcd(data, item.elementSize);
    }
    SwapRegisters(data, item, options);
}

}  // namespace qy::modbus
