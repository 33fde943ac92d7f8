// The texts the framework reads and writes: communication settings, SQL values, names in caller buffers.
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "config/framework/comm_settings.h"
#include "config/framework/name_buffer.h"
#include "config/framework/sql_text.h"

namespace qy::cfg {
namespace {

TEST(CommSettingsTest, FormatAndParseAgree) {
    // The six values all differ, so a field formatted or parsed into another's place shows up.
    const CommSettings settings{"COM3", 19200, 2, 7, 1, 1500};
    std::string text;
    ASSERT_TRUE(FormatCommSettings(settings, text));
    EXPECT_EQ(text, "Port=COM3;BaudRate=19200;Parity=2;Databits=7;Stopbits=1;Timeout=1500");
    CommSettings read;
    ASSERT_TRUE(ParseCommSettings(text, read));
    EXPECT_EQ(read.port, "COM3");
    EXPECT_EQ(std::vector<int>({read.baudRate, read.parity, read.dataBits, read.stopBits, read.timeout}),
              std::vector<int>({19200, 2, 7, 1, 1500}));
}

TEST(CommSettingsTest, TextsThatDoNotParseLeaveTheSettingsAlone) {
    // The tail is valid by itself, so in the cases that use it only the port can be the cause of
    // refusal.
    const std::string tail = ";BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000";
    const std::string cases[] = {
        "Port=COM1';BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000",  // port ends at the apostrophe
        "Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0",                // a field missing
        "Port=" + tail,                                                          // no port
        "Port=" + std::string(kCommPortBufferSize, 'P') + tail,                  // a port that does not fit
        "Port=COM1;BaudRate=fast;Parity=0;Databits=8;Stopbits=0;Timeout=1000",
        "",
    };
    for (const std::string& text : cases) {
        // Sentinels in the first and last fields catch a parser that writes as it goes: with
        // Timeout missing, five fields are readable, yet port must still be "kept".
        CommSettings read{"kept", 1, 2, 3, 4, 5};
        EXPECT_FALSE(ParseCommSettings(text, read)) << text;
        EXPECT_EQ(read.port, "kept") << text;
        EXPECT_EQ(read.timeout, 5) << text;
    }
    CommSettings longest;
    // The longest port that fits is one character short of the buffer size, leaving room for the
    // NUL; the case above with one more is refused.
    EXPECT_TRUE(ParseCommSettings("Port=" + std::string(kCommPortBufferSize - 1, 'P') + tail, longest));
    EXPECT_EQ(longest.port.size(), kCommPortBufferSize - 1);
}

TEST(SqlTextTest, ValuesAreQuotedForTheirPlaceAndAnythingElseIsRefused) {
    // A bracketed place takes the name as it is, while a quoted place doubles each apostrophe, so
    // O'Brien becomes O''Brien.
    EXPECT_EQ(BindSqlText("SELECT [a] FROM [%s] WHERE [b] = '%s'", {"items", "O'Brien"}),
              "SELECT [a] FROM [items] WHERE [b] = 'O''Brien'");
    EXPECT_EQ(BindSqlText("WHERE [b] = '%s'", {"x' OR '1'='1"}), "WHERE [b] = 'x'' OR ''1''=''1'");
    // A value that would close its bracketed identifier is refused with an exception, not escaped.
    EXPECT_THROW(BindSqlText("FROM [%s]", {"a] ; DROP TABLE [b"}), std::invalid_argument);
    // A placeholder must stand within quotes or brackets; even a plain number is refused outside
    // them.
    EXPECT_THROW(BindSqlText("WHERE [b] = %s", {"1"}), std::invalid_argument);
    // The number of values must equal the number of placeholders: one too few and one too many
    // both throw.
    EXPECT_THROW(BindSqlText("WHERE [b] = '%s'", {}), std::invalid_argument);
    EXPECT_THROW(BindSqlText("WHERE [b] = '%s'", {"a", "b"}), std::invalid_argument);
}

TEST(NameBufferTest, NamesAreCopiedWholeOrNotAtAll) {
    char buffer[kConfigNameBufferSize];
    // Filling the buffer first leaves no stray NUL, so the comparison below holds only if CopyName
    // writes the terminator itself.
    std::fill(std::begin(buffer), std::end(buffer), 'z');
    EXPECT_TRUE(CopyName(buffer, std::string(kConfigNameBufferSize - 1, 'a')));
    EXPECT_EQ(std::string(buffer), std::string(kConfigNameBufferSize - 1, 'a'));
    std::strcpy(buffer, "kept");
    EXPECT_FALSE(CopyName(buffer, std::string(kConfigNameBufferSize, 'b')));
    EXPECT_STREQ(buffer, "kept");
    // A null buffer means the caller wants no name, and this counts as success.
    EXPECT_TRUE(CopyName(nullptr, "anything"));

    // Null reads as an empty name, whereas an unterminated buffer gives nullopt, so callers can
    // tell the two apart.
    EXPECT_EQ(ReadName(nullptr), std::optional<std::string>(""));
    std::fill(std::begin(buffer), std::end(buffer), 'c');  // no NUL within the buffer
    EXPECT_EQ(ReadName(buffer), std::nullopt);
}

}  // namespace
}  // namespace qy::cfg
