/*
 * Maps the unit's status codes to their texts through one constant table, which covers 32896 to
 * 32921 without a gap. The array's size is written out, so it has to be raised along with a new
 * row, or the table no longer compiles.
 */
#include "servers/serial/kembrel/protocol/mitsubishi_status.h"

#include <array>
#include <utility>

namespace qy::mitsubishi {
namespace {

// Double blanks inside the texts are the server's own wording.
constexpr std::array<std::pair<DWORD, std::string_view>, 26> kTexts{{
    {32896, "Invalid comm port setting."},
    {32897, "Invalid baud rate setting."},
    {32898, "Invalid parity setting."},
    {32899, "Invalid data bits setting."},
    {32900, "Invalid stop bits setting."},
    {32901, "Invalid timeout setting."},
    {32902, "Invalid model setting."},
    {32903, "Invalid station number setting (outside recommended range of 00 to 0F)."},
    {32904, "The comm resource associated with this device is not valid.  Please choose or create a comm resource."},
    {32905, "No communications resources have been defined.  You must define a comm resource before accessing "
            "this device."},
    {32906, "Invalid PC number.  Value must be between 00 and FF.  Set to FF for all FX devices."},
    {32907, "Invalid wait for message time.  Value must be between 0 and 15, representing wait times of 0 through "
            "150 milliseconds."},
    {32908, "Invalid memory type setting.  Check that the memory type is available on the model of PLC you have "
            "chosen."},
    {32909, "Invalid item count setting."},
    {32910, "Invalid address setting."},
    {32911, "Invalid address range.  Either the head address or the last address is outside the valid bounds."},
    {32912, "Invalid native data type."},
    {32913, "Invalid client data type."},
    {32914, "The configuration of this item's device is invalid."},
    {32915, "Invalid advise rate."},
    {32916, "The device returned a packet with an invalid checksum."},
    {32917, "No comm resource associated with this device."},
    {32918, "No device associated with this item."},
    // The string table had no text for a refusal; a host is told what happened instead of a bare number.
    {32919, "The device refused the request (NAK)."},
    {32920, "An unknown transmission error occurred."},
    {32921, "The device returned noise and failed to acknowledge the communication."},
}};

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and the caller frees
// nothing. Nothing is allocated, which fits the noexcept.
std::string_view MitsubishiStatusText(DWORD code) noexcept {
    // Rows are matched by their code and not by position, so their order is free; of two rows with
    // the same code the first would win.
    for (const auto& [entry, text] : kTexts) {
        if (entry == code) {
            return text;
        }
    }
    // Success and the framework's codes, such as the time-out 32828, have no row and end here.
    // This view's data() is null, so test for empty before passing it on as a C string.
    return {};
}

}  // namespace qy::mitsubishi
