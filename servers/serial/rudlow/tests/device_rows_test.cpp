// Devices as their rows configure them: the settings string, the byte arrays of older tools, and the
// values that make a device fail to load.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/oleauto.h"
#include "tests/serverhost/rudlow_host.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::rudlow::test {
namespace {

Bytes Utf16(const std::string& text) {
    Bytes bytes;
    for (char c : text) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(0);
    }
    return bytes;
}

Bytes Record(std::initializer_list<std::int32_t> values) {
    Bytes bytes;
    for (std::int32_t v : values) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<BYTE>(static_cast<std::uint32_t>(v) >> shift));
        }
    }
    return bytes;
}

class DeviceRowsTest : public RudlowHostTest {
protected:
    serialkit::PtyPair pty;
};

TEST_F(DeviceRowsTest, SettingsInEveryFormAndTheRowsThatFail) {
    using Form = DeviceDef::Form;
    const std::string wide = SettingsText(4, 1, 500);
    Start({{"COM4", pty.slavePath(), 1000}},
          {
              {"Text", "1", "COM4", wide},
              {"Utf16", "1", "COM4", "", Form::Bytes, Utf16(wide)},
              {"Record", "1", "COM4", "", Form::Bytes, Record({4, 1, 500, 1000, 1000, 100, 100})},
              {"Garbled", "1", "COM4", "Reg Width=4;oops"},
              {"Unset", "1", "COM4", "", Form::Missing},
              {"Width3", "1", "COM4", SettingsText(3, 1, 500)},
              {"Slave300", "300", "COM4", wide},
              {"SlaveText", "one", "COM4", wide},
          });
    // An unset column reads as empty text: the defaults, like a string that does not parse.
    struct Row {
        const char* device;
        DWORD status;  // of a 2-byte register item: 32903 on a device of register width 4
    } rows[] = {
        {"Text", 32903},   {"Utf16", 32903},     {"Record", 32903},   {"Garbled", 0},
        {"Unset", 0}, {"Width3", 32800},   {"Slave300", 32800}, {"SlaveText", 32800},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        DWORD status = 0;
        Point(row.device, "4:0", VT_UI2, 1, &status);
        EXPECT_EQ(status, row.status);
    }
}

}  // namespace
}  // namespace qy::rudlow::test
