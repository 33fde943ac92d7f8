// How the host reads values from the command line and shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/com/oleauto.h"
#include "tools/vexa-host/value_text.h"

namespace qy::host {
namespace {

// The `shown` column does double duty: an empty optional means the text must be refused, and a
// string is what FormatValue must print from the parsed bytes. Each accepted row is thus a round
// trip, so "+7" comes back as "7" and "-2.25e2" as "-225".
TEST(ParseValue, TakesNumbersThatFitTheType) {
    const struct {
        const char* text;
        VARTYPE type;
        std::optional<std::string> shown;  // FormatValue of the parsed bytes; nullopt: refused
    } cases[] = {
        {"42", VT_I4, "42"},          {"-42", VT_I4, "-42"},         {"+7", VT_I2, "7"},
        {"32767", VT_I2, "32767"},    {"32768", VT_I2, std::nullopt}, {"-1", VT_UI2, std::nullopt},
        {"255", VT_UI1, "255"},       {"256", VT_UI1, std::nullopt},  {"4294967295", VT_UI4, "4294967295"},
        {"1.5", VT_R4, "1.5"},        {"1e39", VT_R4, std::nullopt},  {"-2.25e2", VT_R8, "-225"},
        {"1e999", VT_R8, std::nullopt}, {"nan", VT_R8, std::nullopt}, {"12abc", VT_I4, std::nullopt},
        {"", VT_I4, std::nullopt},    {"1.0", VT_I4, std::nullopt},   {"+-3", VT_I4, std::nullopt},
        {"true", VT_BOOL, "true"},    {"0", VT_BOOL, "false"},        {"yes", VT_BOOL, std::nullopt},
        {"1", VT_BSTR, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::vector<BYTE>> parsed = ParseValue(c.text, c.type);
        // A mismatch has to end the test here, because `*c.shown` below may only be read when both
        // sides hold a value.
        ASSERT_EQ(parsed.has_value(), c.shown.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->size(), ElementBytes(c.type));
            EXPECT_EQ(FormatValue(*parsed, c.type), *c.shown);
        }
    }
}

// Two bytes are too few for the four of VT_I4, while VT_BSTR has no fixed element size, so no
// amount of data helps it. A type outside the table still gets a name, made from its number.
TEST(FormatValue, NeedsAWholeElementOfAKnownType) {
    EXPECT_EQ(FormatValue({1, 0}, VT_I4), "?");
    EXPECT_EQ(FormatValue({1, 0, 0, 0}, VT_BSTR), "?");
    EXPECT_EQ(TypeName(VT_R8), "VT_R8");
    EXPECT_EQ(TypeName(static_cast<VARTYPE>(99)), "VT_99");
}

TEST(ParseValues, TakesACommaSeparatedListOfExactlyTheCount) {
    std::string why;
    const std::optional<std::vector<BYTE>> three = ParseValues("7,-1,300", VT_I2, 3, why);
    ASSERT_TRUE(three.has_value()) << why;
    EXPECT_EQ(three->size(), 6u);
    EXPECT_EQ(FormatValues(*three, VT_I2, 3), "7,-1,300");
    // The same six bytes read as unsigned: -1 is stored as 0xFFFF, which is 65535.
    EXPECT_EQ(FormatValues(*three, VT_UI2, 3), "7,65535,300");
    EXPECT_EQ(FormatValues(*three, VT_I2, 4), "7,-1,300,?");  // data shorter than the count

    EXPECT_FALSE(ParseValues("1,2", VT_I2, 3, why));
    EXPECT_EQ(why, "the item has 3 element(s) and \"1,2\" gives 2 (separate them with commas)");
    // Three elements are given here, so the count is right and it is the empty middle one that is
    // refused.
    EXPECT_FALSE(ParseValues("1,,3", VT_I2, 3, why));
    EXPECT_EQ(why, "\"\" is not a value of type VT_I2");
    EXPECT_FALSE(ParseValues("1,2,70000", VT_I2, 3, why));
    EXPECT_EQ(why, "\"70000\" is not a value of type VT_I2");
}

TEST(ParseTypeName, KnowsTheNamesItPrintsInAnyCase) {
    EXPECT_EQ(ParseTypeName("VT_UI4"), VT_UI4);
    EXPECT_EQ(ParseTypeName("vt_r8"), VT_R8);
    EXPECT_EQ(ParseTypeName("VT_NOPE"), std::nullopt);
    // A known name with a trailing character must not match by its prefix.
    EXPECT_EQ(ParseTypeName("VT_I2x"), std::nullopt);
}

TEST(FormatTime, ShowsMillisecondsOfUtc) {
    // 1 January 2000 is day 36526 of the OLE calendar; a quarter day and a bit later.
    EXPECT_EQ(FormatTime(36526.25 + 0.5 / 86400), "2000-01-01 06:00:00.500");
    // Ten billion days lies far beyond year 9999, where OLE dates end, so the conversion fails.
    EXPECT_EQ(FormatTime(1e10), "?");
}

}  // namespace
}  // namespace qy::host
