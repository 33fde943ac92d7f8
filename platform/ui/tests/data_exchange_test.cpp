// Data exchange: values refused with the class library's message and the focus on the control, accepted
// values reaching the fields, and what OK does with each.
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/data_exchange.h"
#include "platform/ui/scripted_host.h"
#include "sample_dialog.h"

namespace qy::ui::testing {
namespace {

// One value typed into one control, and the message OK must then show.
struct RefusalCase {
    const char* name;
    int control;
    const char* typed;
    std::string message;  // empty: accepted
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, OkShowsTheMessageFocusesTheControlAndStaysOpen) {
    const RefusalCase& c = GetParam();
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    host.Type(c.control, c.typed);
    host.ClickOk();
    // An accepted value closes the dialog with IDOK and shows no box, so the checks below, which
    // need an open dialog and one recorded box, are skipped.
    if (c.message.empty()) {
        EXPECT_FALSE(host.IsOpen());
        EXPECT_EQ(host.EndCode(), IDOK);
        EXPECT_TRUE(host.Boxes().empty());
        return;
    }
    EXPECT_TRUE(host.IsOpen());
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, c.message);
    EXPECT_EQ(host.Boxes()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(host.FocusId(), c.control);
    const EditControl& edit = dialog.Edit(c.control);
    // The refused text is selected from end to end, so the next thing typed replaces it.
    EXPECT_EQ(edit.SelStart(), 0);
    EXPECT_EQ(edit.SelEnd(), static_cast<int>(edit.GetWindowText().size()));
}

// Text that is no number, or one too large for the field, gets the number message; a number
// outside 0 to 100 gets the range message. So 99999999999 is refused as a number while 101 is
// refused for its range, and "-0" passes as 0. The name has exactly the 8 characters allowed.
const RefusalCase kRefusalCases[] = {
    {"number", kNumber, "12", ""},
    {"number_with_blanks", kNumber, " 12 ", ""},
    {"negative_in_range", kNumber, "-0", ""},
    {"not_a_number", kNumber, "abc", NumberExpectedText(true)},
    {"trailing_letters", kNumber, "12a", NumberExpectedText(true)},
    {"empty_number", kNumber, "", NumberExpectedText(true)},
    {"too_large_for_the_field", kNumber, "99999999999", NumberExpectedText(true)},
    {"over_the_range", kNumber, "101", RangeText("0", "100", true)},
    {"under_the_range", kNumber, "-1", RangeText("0", "100", true)},
    {"name_at_the_limit", kName, "12345678", ""},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Model, Refusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Typing drops the ninth character, so the exchange would not see a text that is too long from the
// keyboard. SetWindowText gets past that limit, which is why the exchange has to check the length
// as well.
TEST(Exchange, MaxCharsLimitsTypingAndRefusesLongerTextFromCode) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    host.Type(kName, "123456789");
    EXPECT_EQ(host.Text(kName), "12345678");
    dialog.Edit(kName).SetWindowText("far too long a name");
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, MaxCharsText(8));
}

// The click changes the radio button but not the field. UpdateData stops at the number, before the
// exchange reaches parity, so parity stays 0.
TEST(Exchange, ARefusalStopsTheExchangeAtTheControl) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    host.Click(kRadioB);
    host.Type(kNumber, "x");
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.parity, 0);  // the fields after the refused one keep their values
}

constexpr int kCount = 1001;
constexpr int kRate = 1002;

// The DDV calls are given a value but no control number, so each one directly follows the DDX_Text
// of its own field; a refusal then belongs to the control just read.
struct ExchangeDialog : Dialog {
    ExchangeDialog() : Dialog(TemplateBuilder(151, "Exchange").Edit(kCount).Edit(kRate).OkCancel().Build()) {}
    unsigned count = 5;
    double rate = 2.5;
    int min = 0, max = 10;

    void DoDataExchange(DataExchange& dx) override {
        DDX_Text(dx, kCount, count);
        DDV_MinMaxUInt(dx, count, 1, 1000);
        DDX_Text(dx, kRate, rate);
        DDV_MinMaxDouble(dx, rate, 0.5, 10.0);
    }
};

TEST(Exchange, UnsignedAndDoubleFields) {
    struct Case {
        const char* count;
        const char* rate;
        std::string message;
    };
    // 4294967296 is one more than a 32-bit unsigned can hold, so it gets the number message and
    // not the range message. "1e" lacks its exponent digits and is refused as a number, while
    // "nan" is read as a number and fails the range check. The flag is true for the whole-number
    // field and false for the double.
    const Case cases[] = {
        {"7", "0.5", ""},
        {"-1", "1", NumberExpectedText(true)},
        {"0", "1", RangeText("1", "1000", true)},
        {"4294967296", "1", NumberExpectedText(true)},
        {"7", "1e", NumberExpectedText(false)},
        {"7", "10.01", RangeText("0.5", "10", false)},
        {"7", "nan", RangeText("0.5", "10", false)},
    };
    // A new host and dialog for each row keep the recorded boxes and the fields of one case out of
    // the next.
    for (const Case& c : cases) {
        ScriptedHost host;
        ExchangeDialog dialog;
        ASSERT_TRUE(host.Open(dialog));
        // Opening the dialog has already copied the fields into the controls, so the starting
        // values 5 and 2.5 show before anything is typed.
        EXPECT_EQ(host.Text(kCount), "5");
        EXPECT_EQ(host.Text(kRate), "2.5");
        host.Type(kCount, c.count);
        host.Type(kRate, c.rate);
        const BOOL accepted = dialog.UpdateData(TRUE);
        EXPECT_EQ(accepted != FALSE, c.message.empty()) << c.count << " " << c.rate;
        if (!c.message.empty()) {
            ASSERT_EQ(host.Boxes().size(), 1u);
            EXPECT_EQ(host.Boxes()[0].text, c.message);
        }
    }
}

}  // namespace
}  // namespace qy::ui::testing
