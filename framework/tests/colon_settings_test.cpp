// The colon form of the serial settings text: which texts are read, which fields they set, which keep
// their earlier values, and which are refused.
#include <gtest/gtest.h>

#include <string>

#include "framework/managers/colon_settings.h"

namespace qy {
namespace {

// expected is the whole state after parsing, kept fields included. name becomes part of the test's
// name, so it must be unique and use only letters, digits and underscores.
struct ColonCase {
    const char* name;
    std::string text;
    bool accepted;
    CCommRS232Mgr::Settings expected;
};

// The values a manager holds before it reads the text.
CCommRS232Mgr::Settings Before() {
    // No text in the table spells out COM9 or 4800, so finding either afterwards shows that the
    // field was kept. The time-out is not set here and stays at its default.
    CCommRS232Mgr::Settings settings;
    settings.port = "COM9";
    settings.baudRate = 4800;
    settings.parity = 1;
    settings.dataBits = 7;
    settings.stopBits = 2;
    return settings;
}

// Takes every field the form can set, so a case must also spell out the values it expects to be
// kept from Before.
CCommRS232Mgr::Settings With(std::string port, int baud, int parity, int dataBits, int stopBits) {
    CCommRS232Mgr::Settings settings;
    settings.port = std::move(port);
    settings.baudRate = baud;
    settings.parity = parity;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    return settings;
}

class ColonSettings : public ::testing::TestWithParam<ColonCase> {};

// Each case starts from a fresh Before, so a refused text must leave all of these fields as they
// were, not only return false.
TEST_P(ColonSettings, ReadsTheFieldsItCanAndKeepsTheRest) {
    const ColonCase& c = GetParam();
    CCommRS232Mgr::Settings settings = Before();
    EXPECT_EQ(ParseColonSettings(c.text, settings), c.accepted);
    EXPECT_EQ(settings.port, c.expected.port);
    EXPECT_EQ(settings.baudRate, c.expected.baudRate);
    EXPECT_EQ(settings.parity, c.expected.parity);
    EXPECT_EQ(settings.dataBits, c.expected.dataBits);
    EXPECT_EQ(settings.stopBits, c.expected.stopBits);
    EXPECT_EQ(settings.timeout, CCommRS232Mgr::kDefaultTimeout) << "the form has no time-out";
}

// The two lengths sit on either side of the limit: kMaxPortText characters are accepted, one more
// is refused.
const std::string kLongPort(CCommRS232Mgr::kMaxPortText + 1, 'P');
const std::string kLongestPort(CCommRS232Mgr::kMaxPortText, 'P');

// Fields are read by position and independently of each other. "COM4:38400" sets port and baud and
// keeps parity 1, data bits 7 and stop bits 2. In "COM1:96x0:None:8:0" the baud stays 4800, yet
// the fields after it are still set. Parity words map to None 0, Odd 1, Even 2, Mark 3 and Space
// 4, and case matters: "even" keeps the earlier 1. A text without a colon is all port, which is
// why the keyed form ends up as a port name.
INSTANTIATE_TEST_SUITE_P(
    Texts, ColonSettings,
    ::testing::Values(
        ColonCase{"all_five_fields", "COM2:19200:Even:8:0", true, With("COM2", 19200, 2, 8, 0)},
        ColonCase{"parity_none", "COM1:9600:None:7:2", true, With("COM1", 9600, 0, 7, 2)},
        ColonCase{"parity_odd", "COM1:9600:Odd:7:1", true, With("COM1", 9600, 1, 7, 1)},
        ColonCase{"parity_mark", "COM1:9600:Mark:8:0", true, With("COM1", 9600, 3, 8, 0)},
        ColonCase{"parity_space", "COM1:9600:Space:8:0", true, With("COM1", 9600, 4, 8, 0)},
        ColonCase{"other_parity_word_leaves_it_unset", "COM1:9600:even:8:0", true, With("COM1", 9600, 1, 8, 0)},
        ColonCase{"parity_code_is_no_word", "COM1:9600:2:8:0", true, With("COM1", 9600, 1, 8, 0)},
        ColonCase{"numbers_pass_unchanged", "COM1:110:None:5:1", true, With("COM1", 110, 0, 5, 1)},
        ColonCase{"blanks_around_fields", " COM3 : 2400 : Odd : 8 : 2 ", true, With("COM3", 2400, 1, 8, 2)},
        ColonCase{"port_only", "COM4", true, With("COM4", 4800, 1, 7, 2)},
        ColonCase{"port_and_baud", "COM4:38400", true, With("COM4", 38400, 1, 7, 2)},
        ColonCase{"trailing_colon", "COM4:38400:", true, With("COM4", 38400, 1, 7, 2)},
        ColonCase{"empty_text", "", true, Before()},
        ColonCase{"empty_port_keeps_it", ":9600:None:8:0", true, With("COM9", 9600, 0, 8, 0)},
        ColonCase{"garbled_baud", "COM1:96x0:None:8:0", true, With("COM1", 4800, 0, 8, 0)},
        ColonCase{"baud_beyond_int", "COM1:99999999999999999999:None:8:0", true, With("COM1", 4800, 0, 8, 0)},
        ColonCase{"negative_numbers_pass_to_the_line_check", "COM1:-1:None:8:0", true, With("COM1", -1, 0, 8, 0)},
        ColonCase{"extra_fields_ignored", "COM1:9600:None:8:0:1000:x", true, With("COM1", 9600, 0, 8, 0)},
        ColonCase{"keyed_form_is_a_port_name", "Port=COM1;BaudRate=9600", true,
                  With("Port=COM1;BaudRate=9600", 4800, 1, 7, 2)},
        ColonCase{"longest_port", kLongestPort + ":9600", true, With(kLongestPort, 9600, 1, 7, 2)},
        ColonCase{"over_long_port_refused", kLongPort + ":9600:None:8:0", false, Before()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy
