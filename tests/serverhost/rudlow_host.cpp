/*
 * Formats the Modbus server's settings as one semicolon-separated text; seven numbers of eleven
 * characters each would still fit the 200-byte buffer, at 157 characters plus the terminator.
 */
#include "tests/serverhost/rudlow_host.h"

#include <cstdio>

namespace qy::rudlow::test {

std::string SettingsText(int width, int retries, int timeout, int maxCoils, int maxDiscretes, int maxHRegs,
                         int maxIRegs) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Reg Width=%d;Retry Count=%d;Timeout=%d;Max Coils=%d;Max Discretes=%d;Max HRegs=%d;Max IRegs=%d",
                  width, retries, timeout, maxCoils, maxDiscretes, maxHRegs, maxIRegs);
    return text;
}

}  // namespace qy::rudlow::test
