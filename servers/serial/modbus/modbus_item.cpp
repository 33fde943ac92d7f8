/*
 * Turns item text such as "4:100", with an optional format field in front, into the description a
 * Modbus read or write is built from, and refuses what one transaction cannot carry.
 * ParseModbusItem is the strict way in: it takes the address from ParseModbusItemAddress, has
 * CheckTransferLimits work out quantity and byte count, and throws on the first failure.
 * CheckModbusItem is a separate check that returns a status and proposes a type and an access
 * value. Its rules differ: it accepts an unknown reference, which ParseModbusItem refuses.
 */
#include "servers/serial/modbus/modbus_item.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/base/vartypes.h"
#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_status.h"

namespace qy::modbus {

namespace {

constexpr std::uint64_t kAddressSpace = 65536;

// Saturates where a plain cast would wrap: 4294967300 would become 4 and pass for a valid
// reference.
DWORD Held(std::uint64_t value) {
    return static_cast<DWORD>(std::min<std::uint64_t>(value, std::numeric_limits<DWORD>::max()));
}

// A field of decimal digits only, saturated at the largest 64-bit value; nothing for any other text.
bool DecimalField(std::string_view field, std::uint64_t& value) {
    if (field.empty() || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars leaves value alone on overflow, so the maximum is set here. With digits only in
    // the field, no other error can occur.
    if (error == std::errc::result_out_of_range) {
        value = std::numeric_limits<std::uint64_t>::max();
    }
    return true;
}

// Starts with one empty field, so text without ':' gives one field and "4:" gives two, the second
// empty. Only ASCII letters are raised to upper case.
std::vector<std::string> SplitUpper(std::string_view text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ':') {
            fields.emplace_back();
        } else {
            fields.back().push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
    }
    return fields;
}

// Packed BCD as EncodeBcd writes it has no sign and no exponent. It reads the bytes as an unsigned
// number, so a VT_I2 of -1 would be taken as 65535 and sent as the digits 5535.
bool BcdRefuses(VARTYPE vt) {
    return vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8 || vt == VT_I1;
}

}  // namespace

// quantity is an input too: a reference that is neither bits nor registers keeps the value passed
// in. Both outputs are written before the last two limit checks, so those refusals still report
// the figures, while earlier ones leave them untouched.
DWORD CheckTransferLimits(DWORD byteLimit, DWORD registerWidth, DWORD offset, VARTYPE vt, DWORD count,
                          DWORD reference, DWORD format, DWORD& quantity, DWORD& byteCount) {
    if (format != kFormatHex && format != kFormatBcd) {
        return status::kFormatInvalid;
    }
    if (format == kFormatBcd && BcdRefuses(vt)) {
        return status::kBcdTypeRefused;
    }
    const std::uint64_t size = ElementSize(vt);
    if (size == 0) {
        return qy::status::kUnknownType;
    }
    std::uint64_t units = quantity;
    if (IsBitReference(reference)) {
        if (vt == VT_BOOL) {
            if (count != 1) {
                return status::kBitCountNotOne;
            }
            units = 1;
        } else {
            // MemberData cuts such a member out of a batch from a whole byte on, so it has to
            // begin on one: offset 8 is accepted, 10 is not.
            if (offset % 8 != 0) {
                return status::kBitsNotOnByteBoundary;
            }
            // Three VT_UI2 elements ask for 2 * 3 * 8 = 48 coils.
            units = size * count * 8;
        }
    } else if (IsRegisterReference(reference)) {
        if (vt == VT_BOOL) {
            return status::kRegisterTypeRefused;
        }
        // Rules out a division by zero below, and a quotient of 0 for an element narrower than its
        // register.
        if (registerWidth == 0 || size < registerWidth) {
            return status::kNarrowerThanRegister;
        }
        // Five VT_R4 elements take 10 registers of 2 bytes, or 5 of 4 bytes.
        units = std::uint64_t{count} * (size / registerWidth);
    }
    quantity = Held(units);
    const std::uint64_t bytes = size * count;
    byteCount = Held(bytes);
    if (bytes > byteLimit) {
        return status::kTransferTooLarge;
    }
    // The sum is one past the last unit, so offset 65535 with one unit passes and with two is
    // refused. Adding in 64 bits keeps a saturated offset from wrapping into range.
    if (std::uint64_t{offset} + units > kAddressSpace) {
        return status::kBeyondAddressRange;
    }
    return qy::status::kSuccess;
}

BYTE ReadFunctionCode(DWORD reference) noexcept {
    switch (reference) {
        case kCoils: return 1;
        case kDiscreteInputs: return 2;
        case kInputRegisters: return 4;
        case kHoldingRegisters: return 3;
        default: return 0;
    }
}

// 0 stands for a reference that can only be read, 255 for an unknown one; ParseModbusItem does not
// get 255, because the address parser has refused such references already.
BYTE WriteFunctionCode(DWORD reference, VARTYPE vt, DWORD quantity, DWORD registerWidth) noexcept {
    switch (reference) {
        case kCoils: return vt == VT_BOOL ? 5 : 15;
        // Function 6 writes a single 2-byte register, so one 4-byte register still goes out with
        // 16.
        case kHoldingRegisters: return quantity == 1 && registerWidth == 2 ? 6 : 16;
        case kDiscreteInputs:
        case kInputRegisters: return 0;
        default: return 255;
    }
}

ModbusItemAddress ParseModbusItemAddress(std::string_view text) {
    if (text.empty()) {
        ThrowStatus(qy::status::kInvalidItemDefinition);
    }
    const std::vector<std::string> fields = SplitUpper(text);
    if (fields.size() < 2 || fields.size() > 3) {
        ThrowStatus(qy::status::kInvalidItemDefinition);
    }
    std::uint64_t reference = 0;
    // Counted from the end, so the reference is found with or without a format field in front.
    if (!DecimalField(fields[fields.size() - 2], reference) || ReadFunctionCode(Held(reference)) == 0) {
        ThrowStatus(status::kReferenceInvalid);
    }
    ModbusItemAddress address;
    if (!DecimalField(fields.back(), address.offset)) {
        ThrowStatus(status::kAddressInvalid);
    }
    address.format = fields.size() == 3 ? DataFormat::kBcd : DataFormat::kHex;
    // Fits a byte, since only the references ReadFunctionCode knows get this far.
    address.reference = static_cast<BYTE>(reference);
    return address;
}

ModbusItemInfo ParseModbusItem(std::string_view text, VARTYPE vt, DWORD count, DWORD registerWidth,
                               const std::function<DWORD(DWORD reference)>& byteLimitFor) {
    if (text.empty()) {
        ThrowStatus(qy::status::kInvalidItemDefinition);
    }
    if (ElementSize(vt) == 0) {
        ThrowStatus(qy::status::kUnknownType);
    }
    const ModbusItemAddress address = ParseModbusItemAddress(text);
    const std::uint64_t offset = address.offset;

    ModbusItemInfo parsed;
    parsed.format = address.format;
    parsed.reference = address.reference;
    parsed.vt = vt;
    parsed.count = count;
    parsed.elementSize = static_cast<BYTE>(ElementSize(vt));
    parsed.registerWidth = registerWidth;
    // An offset too large for a DWORD arrives here as 4294967295 and fails the address range test
    // at the latest. The byte limit is asked for only once the reference is known to be valid.
    ThrowIfFailed(CheckTransferLimits(byteLimitFor(parsed.reference), registerWidth, Held(offset), vt, count,
                                      parsed.reference, parsed.format == DataFormat::kBcd ? kFormatBcd : kFormatHex,
                                      parsed.quantity, parsed.byteCount));
    // The cast below depends on this as well: offset 65536 with quantity 0 passes the range test
    // but does not fit in a WORD.
    if (parsed.quantity == 0) {
        ThrowStatus(qy::status::kInvalidItemDefinition);  // a count of 0 would ask the slave for nothing
    }
    // The check held offset + quantity to the address space, so the offset fits its 16 bits now.
    parsed.offset = static_cast<WORD>(offset);
    parsed.readFunction = ReadFunctionCode(parsed.reference);
    parsed.writeFunction = WriteFunctionCode(parsed.reference, vt, parsed.quantity, registerWidth);
    return parsed;
}

DWORD CheckModbusItem(std::string_view deviceName, std::string_view text, DWORD count, VARTYPE& vt, WORD& access) {
    // Cleared before the first check, so that a refusal leaves neither a type nor an access value
    // behind.
    vt = VT_EMPTY;
    access = 0;
    if (text.empty() || deviceName.empty()) {
        return qy::status::kGeneralFailure;
    }
    const std::vector<std::string> fields = SplitUpper(text);
    if (fields.size() > 3) {
        return qy::status::kInvalidItemDefinition;
    }
    // SplitUpper has raised the letters, so "b:4:100" passes too.
    if (fields.size() == 3 && fields[0] != "B") {
        return status::kFormatInvalid;
    }
    if (fields.size() < 2) {
        return qy::status::kInvalidItemDefinition;
    }
    std::uint64_t offset = 0;
    if (!DecimalField(fields.back(), offset) || offset + count < 1 || offset + count > kAddressSpace) {
        return status::kAddressInvalid;
    }
    std::uint64_t reference = 0;
    if (!DecimalField(fields[fields.size() - 2], reference)) {
        return qy::status::kSuccess;  // like any reference the unit does not know: no type, no access
    }
    switch (reference) {
        case kCoils:
        case kDiscreteInputs:
            // The type proposed here is VT_BOOL, which covers one coil. ParseModbusItem can take
            // more when its caller names another type, such as three VT_UI1 elements for 24 coils.
            if (count != 1) {
                return status::kBitCountNotOne;
            }
            vt = VT_BOOL;
            // 2 goes to the references that WriteFunctionCode has a function for, 0 to the two
            // that can only be read.
            access = reference == kCoils ? 2 : 0;
            return qy::status::kSuccess;
        case kInputRegisters:
        case kHoldingRegisters:
            vt = VT_UI2;
            access = reference == kHoldingRegisters ? 2 : 0;
            return qy::status::kSuccess;
        default: return qy::status::kSuccess;
    }
}

}  // namespace qy::modbus
