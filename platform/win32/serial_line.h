#pragma once
// The line settings of a serial port in termios form. For the platform layer and its tests only: it
// includes <termios.h>, which code outside platform/ does not see.
#include <termios.h>

#include "platform/win32/serial_port.h"

namespace qy {

// Raw mode: bytes pass unchanged both ways (no CR/LF translation, no stripping, a parity error is not
// turned into marks, since the protocols check their frames themselves), no echo, no signals, no flow
// control, receiver on, modem lines ignored, reads that never block in the driver. Speed, character
// size, parity and stop bits are left as they are.
void MakeRawLine(termios& t);

// Sets speed, character size, parity (mark and space as the parity bit held fixed, CMSPAR) and stop
// bits. False, with t unchanged, for a rate that is not standard, data bits outside 5-8, an unknown
// parity code, or stop bits other than one or two (one and a half has no termios form).
bool SetLineSettings(termios& t, const SerialLineSettings& settings);

}  // namespace qy
