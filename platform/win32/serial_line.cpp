/*
 * Translates Win32 line settings into termios fields. Both public functions edit only the struct
 * they are given, so the caller fetches it from the terminal first and applies it afterwards. They
 * change separate bits, so either may run first. The helpers return an empty optional for a value
 * with no termios form, which makes SetLineSettings refuse the whole request.
 */
#include "platform/win32/serial_line.h"

#include <optional>
#include <utility>

namespace qy {
namespace {

std::optional<speed_t> SpeedCode(DWORD baudRate) {
    static constexpr std::pair<DWORD, speed_t> kRates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    // Only an exact match counts: 9600 yields B9600, 9601 yields nothing.
    for (const auto& [rate, code] : kRates) {
        if (rate == baudRate) return code;
    }
    return std::nullopt;
}

std::optional<tcflag_t> SizeFlag(BYTE dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        case 8: return CS8;
        default: return std::nullopt;
    }
}

std::optional<tcflag_t> ParityFlags(BYTE parity) {
    switch (parity) {
        // Zero flags is a valid answer here, distinct from nullopt.
        case NOPARITY: return 0;
        case ODDPARITY: return PARENB | PARODD;
        case EVENPARITY: return PARENB;
        // With CMSPAR, PARODD selects the fixed parity bit: 1 with it (mark), 0 without (space).
        case MARKPARITY: return PARENB | CMSPAR | PARODD;
        case SPACEPARITY: return PARENB | CMSPAR;
        default: return std::nullopt;
    }
}

std::optional<tcflag_t> StopFlags(BYTE stopBits) {
    switch (stopBits) {
        case ONESTOPBIT: return 0;
        case TWOSTOPBITS: return CSTOPB;
        default: return std::nullopt;
    }
}

}  // namespace

void MakeRawLine(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // With HUPCL cleared, the last close does not drop the modem control lines.
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | HUPCL);
    t.c_cflag |= CREAD | CLOCAL;
    // With both at zero, a read on an empty line returns 0 at once, so SerialPort::Read checks for
    // a hang-up before treating 0 as the end.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

bool SetLineSettings(termios& t, const SerialLineSettings& settings) {
    const auto speed = SpeedCode(settings.baudRate);
    const auto size = SizeFlag(settings.dataBits);
    const auto parity = ParityFlags(settings.parity);
    const auto stop = StopFlags(settings.stopBits);
    if (!speed || !size || !parity || !stop) return false;
    // Work on a copy, so that a failing speed call leaves t untouched.
    termios changed = t;
    // CSIZE is a multi-bit field: without clearing it, CS7 over an existing CS8 would stay CS8.
    changed.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    changed.c_cflag |= *size | *parity | *stop;
    if (cfsetispeed(&changed, *speed) != 0 || cfsetospeed(&changed, *speed) != 0) return false;
    t = changed;
    return true;
}

}  // namespace qy
