/*
 * Converts communication settings to one line of labelled fields and back, with the labels and
 * their order spelled out in both functions, so a change in one needs the same change in the
 * other.
 */
#include "config/framework/comm_settings.h"

#include "framework/managers/settings_cursor.h"

namespace qy::cfg {

BOOL FormatCommSettings(const CommSettings& settings, std::string& text) {
    try {
        // The whole line is built before it is assigned, so an exception while building leaves the
        // caller's text as it was.
        text = "Port=" + settings.port + ";BaudRate=" + std::to_string(settings.baudRate) +
               ";Parity=" + std::to_string(settings.parity) + ";Databits=" + std::to_string(settings.dataBits) +
               ";Stopbits=" + std::to_string(settings.stopBits) + ";Timeout=" + std::to_string(settings.timeout);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL ParseCommSettings(std::string_view text, CommSettings& settings) {
    SettingsCursor cursor(text);
    if (!cursor.Literal("Port=")) return FALSE;
    const auto port = cursor.PortText();
    // A port of 127 characters passes and one of 128 fails, which leaves room for the NUL.
    if (!port || port->size() >= kCommPortBufferSize) return FALSE;

    CommSettings read;
    read.port = std::string(*port);
    // The two arrays run in parallel: entry i of one belongs to entry i of the other.
    int* const numbers[] = {&read.baudRate, &read.parity, &read.dataBits, &read.stopBits, &read.timeout};
    const std::string_view labels[] = {";BaudRate=", ";Parity=", ";Databits=", ";Stopbits=", ";Timeout="};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        if (!cursor.Literal(labels[i])) return FALSE;
        const auto value = cursor.Number();
        if (!value) return FALSE;
        *numbers[i] = *value;
    }
    settings = std::move(read);
    return TRUE;
}

}  // namespace qy::cfg
