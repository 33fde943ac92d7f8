// ErrorMsg: the framework's texts, the unit's range through the hook, the wording of each server, and the
// bounds of the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/base/error_text.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_error.h"

namespace {

using qy::ErrorMsg;
using qy::kErrorTextBufferSize;

// One table row: the code passed in, the value ErrorMsg must return, and the text it must leave in
// the buffer. In these tables a non-zero result goes with an empty text. 32805 is the usual answer
// for a code without a text, yet it is itself a code that has one.
struct Expected {
    DWORD code;
    DWORD result;
    const char* text;
};

// Returns the text as a string and the return value through result, so one call checks both. The
// fill leaves no NUL in the buffer, so the conversion to a string depends on ErrorMsg writing one
// on its failure paths too.
std::string Message(DWORD code, DWORD* result) {
    char buffer[kErrorTextBufferSize];
    std::memset(buffer, 'x', sizeof buffer);  // an older text must never show through
    *result = ErrorMsg(code, buffer);
    return buffer;
}

// The reference wording, every code of the framework range that has a text, and codes that have none.
TEST(ErrorMsgTest, ReferenceTable) {
    // Texts are compared character for character, so the exact spelling of a row is part of what
    // is checked. Gaps such as 32813, 32840 and 32844 must answer 32805 with an empty text. 32895
    // is the last code before 32896, where the unit's range begins.
    const Expected cases[] = {
        {0, 0, "WZK operation was successful."},
        {32768, 0, "Task is terminated."},
        {32769, 0, "The task is pending."},
        {32800, 0, "A general error occurred."},  // every code a server returns has a text
        {32801, 0, "An invalid item was specified."},
        {32802, 0, "An invalid completion was specified."},
        {32803, 0, "An invalid task ID was specified."},
        {32804, 0, "An invalid WZHandle was specified."},
        {32805, 0, "An invalid status code was specified."},
        {32806, 0, "An unknown WZType was specified."},
        {32807, 0, "A task buffer overflow occurred."},
        {32808, 0, "The WZK server has not been initialized."},
        {32809, 0, "The WZK server has already been initialized."},
        {32810, 0, "The WZK server initialization has failed."},
        {32811, 0, "The WZK server is shutdown."},
        {32812, 0, "The specified tag name was not found."},
        {32813, 32805, ""},
        {32814, 0, "The item is in use."},
        {32815, 0, "The completion is in use."},
        {32816, 0, "The task is still pending."},
        {32817, 0, "The specified attribute is unknown."},
        {32818, 0, "The attribute is not a property of the specified object."},
        {32819, 0, "The item definition string is not valid."},
        {32820, 0, "The item is read only."},
        {32821, 0, "The item is write only."},
        {32822, 0, "The type conversion is not supported for the specified item."},
        {32823, 0, "The I/O operation has failed."},
        {32824, 0, "The item specified is too large."},
        {32825, 0, "The type coversion failed."},
        {32826, 0, "The device has faulted."},
        {32827, 0, "The device is offline."},
        {32828, 0, "The timeout period has expired."},
        {32829, 0, "The network communication has failed."},
        {32830, 0, "The network connection has failed."},
        {32831, 0, "The MOXL server is not configured or could not be found."},
        {32832, 0, "MOXL server initialization failed."},
        {32833, 0, "The server has not been configured or could not be found."},
        {32834, 0, "There are no configured devices for the server."},
        {32835, 0, "Memory allocation has failed."},
        {32836, 0, "An unrecoverable operating system error has occurred."},
        {32837, 0, "The WZK operation is not implemented."},
        {32838, 0, "An unrecoverable WZK server internal error has occurred."},
        {32839, 0, "An unknown error condition has occurred."},
        {32840, 32805, ""},
        {32842, 0, "Tags created with CreateTagIOPoint cannot be destroyed."},
        {32843, 0, "The batch IO point has been destroyed."},
        {32844, 32805, ""},
        {32895, 32805, ""},
        // Outside both ranges: never another string of the library (600 and 602 are registry names).
        {1, 32805, ""},
        {600, 32805, ""},
        {602, 32805, ""},
        {32767, 32805, ""},
        {33793, 32805, ""},
        {0xFFFFFFFFu, 32805, ""},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed code tells
    // which row failed. Message must run before result is compared, because it is what fills it.
    for (const Expected& c : cases) {
        DWORD result = 0;
        EXPECT_EQ(Message(c.code, &result), c.text) << c.code;
        EXPECT_EQ(result, c.result) << c.code;
    }
}

// A unit whose table has texts for 32896 and 33000 and throws for two codes.
class TextHooks : public qy::ServerHooks {
public:
    // The hook's answer is a status plus a text, and the text counts only when the status is 0.
    // The default branch writes a text and still returns 32805, so a caller that looked at the
    // text alone would be caught.
    DWORD LoadServerErrorText(DWORD code, std::string& text) override {
        switch (code) {
            case 32896:
                text = "Unit text one.";
                return 0;
            case 33000:
                text = std::string(400, 'L');  // longer than any caller's buffer
                return 0;
            case 33001:
                text = "half written";
                throw qy::StatusError(32823);
            case 33002:
                throw std::bad_alloc();
            case 33003:
                throw std::runtime_error("unit fault");
            default:
                text = "must not be shown";
                return 32805;
        }
    }
};

// Codes 32896 to 33792 are answered by the installed hooks. The rows cover both ends of that range
// and 33793 just past it, where the framework's table answers again.
TEST(ErrorMsgTest, UnitRangeGoesThroughTheHook) {
    TextHooks hooks;
    // Declared after hooks, so it is destroyed first and the hooks object outlives its
    // installation. Swapping the two lines would break that order.
    qy::ScopedServerHooks installed(hooks);
    // Exceptions from the hook must not leave ErrorMsg but become its result: StatusError(32823)
    // gives 32823, std::bad_alloc gives 32835, and the std::runtime_error of 33003 gives the
    // general 32800. In all three the buffer ends up holding an empty string.
    const Expected cases[] = {
        {32896, 0, "Unit text one."},
        {33792, 32805, ""},  // the last unit code still goes to the unit
        {32897, 32805, ""},
        {33001, 32823, ""},  // a status thrown by the hook is the result; its partial text is not shown
        {33002, 32835, ""},
        {33003, 32800, ""},
        {33793, 32805, ""},  // back to the framework's table
        {32812, 0, "The specified tag name was not found."},
    };
    for (const Expected& c : cases) {
        DWORD result = 0;
        EXPECT_EQ(Message(c.code, &result), c.text) << c.code;
        EXPECT_EQ(result, c.result) << c.code;
    }
}

// Nothing is installed here, so the default hooks answer. A code of the unit's range then looks
// like one without a text, the same result as a gap in the framework's table.
TEST(ErrorMsgTest, DefaultHooksHaveNoUnitTexts) {
    DWORD result = 0;
    EXPECT_EQ(Message(32896, &result), "");
    EXPECT_EQ(result, 32805u);
}

TEST(ErrorMsgTest, CopiesNoMoreThanTheBuffer) {
    TextHooks hooks;
    qy::ScopedServerHooks installed(hooks);

    // The export's buffer: 256 bytes, a unit text of 400 characters is cut to 255 and its NUL.
    std::vector<char> big(kErrorTextBufferSize + 16, '#');
    // The vector is 16 characters longer than the size ErrorMsg assumes when none is passed, so a
    // write past the limit lands on guard characters and not in foreign memory.
    EXPECT_EQ(ErrorMsg(33000, big.data()), 0u);
    // Building the string stops at the first NUL, so equality with 255 letters also proves that
    // the NUL stands at index 255.
    EXPECT_EQ(std::string(big.data()), std::string(kErrorTextBufferSize - 1, 'L'));
    for (std::size_t i = kErrorTextBufferSize; i < big.size(); ++i) {
        EXPECT_EQ(big[i], '#') << "written past the buffer at " << i;
    }

    // A short buffer gets the start of the text, terminated, and nothing after it.
    char shortBuffer[8];
    std::memset(shortBuffer, '#', sizeof shortBuffer);
    // A size of 5 leaves room for four characters and the NUL: "WZK " fills indexes 0 to 3, the
    // NUL goes to index 4, and index 5 must keep its '#'. Cutting the text is not an error, so the
    // result stays 0.
    EXPECT_EQ(ErrorMsg(0, shortBuffer, 5), 0u);
    EXPECT_STREQ(shortBuffer, "WZK ");
    EXPECT_EQ(shortBuffer[5], '#');

    // With a null buffer or a size of 0 there is no room even for the NUL. Both calls must return
    // 32800 before they write anything, although code 0 has a text.
    EXPECT_EQ(ErrorMsg(0, nullptr), 32800u);
    char untouched = '#';
    EXPECT_EQ(ErrorMsg(0, &untouched, 0), 32800u);
    EXPECT_EQ(untouched, '#');
}

// The wording differences between servers, each through the profile its hooks publish.
class WordingHooks : public qy::ServerHooks {
public:
    // Only the wording is changed; the rest of the profile keeps its defaults.
    explicit WordingHooks(qy::ErrorTextWording wording) { profile_.wording = wording; }
    // Hands out a reference to the member, so the hooks object has to live as long as anyone may
    // read the profile.
    const qy::ServerProfile& Profile() const override { return profile_; }

private:
    qy::ServerProfile profile_;
};

// One server's wording with the rows that show its effect. The name appears only in failure
// messages, since the same code occurs in several cases.
struct WordingCase {
    const char* name;
    qy::ErrorTextWording wording;
    std::vector<Expected> expected;
};

// Each case installs one wording and checks the texts it changes along with some it must leave
// alone.
TEST(ErrorMsgTest, ServerWordings) {
    // An entry replaces the framework's text for its code. With a null text the code behaves like
    // one that has none, so 32812 gives 32805 and an empty string.
    static const qy::ErrorTextEntry kOwnTexts[] = {
        {32819, "The item definition is not valid."},
        {32842, "The start bits from the device are out of sync"},
        {32800, "A general error occurred."},
        {32812, nullptr},  // a server may also take a text away
        {600, "not a status text"},  // outside the framework range: ignored
    };
    // Wording fields not named in a case keep their defaults. That is why the second case still
    // says WZK for code 0 but VEXA for 32838. The item wording changes 32801, 32819, 32822 and
    // 32824, or 32822 alone in the third case, and never touches the "IO point" already in 32842
    // and 32843.
    const WordingCase cases[] = {
        {"product word and I/O point",
         {.productWord = "VEXA", .internalErrorProductWord = "VEXA", .itemWording = qy::ItemWording::IOPoint},
         {{0, 0, "VEXA operation was successful."},
          {32808, 0, "The VEXA server has not been initialized."},
          {32838, 0, "An unrecoverable VEXA server internal error has occurred."},
          {32801, 0, "An invalid I/O point was specified."},
          {32819, 0, "The I/O point definition string is not valid."},
          {32822, 0, "The type conversion is not supported for the specified I/O point."},
          {32824, 0, "The I/O point specified is too large."},
          {32842, 0, "Tags created with CreateTagIOPoint cannot be destroyed."},
          {32843, 0, "The batch IO point has been destroyed."},
          {32804, 0, "An invalid WZHandle was specified."}}},
        {"product word in the internal error only",
         {.internalErrorProductWord = "VEXA"},
         {{0, 0, "WZK operation was successful."},
          {32838, 0, "An unrecoverable VEXA server internal error has occurred."}}},
        {"I/O point in the conversion text only",
         {.itemWording = qy::ItemWording::IOPointInConversionOnly},
         {{32801, 0, "An invalid item was specified."},
          {32822, 0, "The type conversion is not supported for the specified I/O point."},
          {32843, 0, "The batch IO point has been destroyed."}}},
        {"texts of the server's own",
         {.overrides = kOwnTexts},
         {{32819, 0, "The item definition is not valid."},
          {32842, 0, "The start bits from the device are out of sync"},
          {32800, 0, "A general error occurred."},
          {32812, 32805, ""},
          {600, 32805, ""}}},
    };
    for (const WordingCase& c : cases) {
        // Hooks and installer are created afresh in each pass and removed at its end, installer
        // first, so no case sees the wording of the one before.
        WordingHooks hooks(c.wording);
        qy::ScopedServerHooks installed(hooks);
        for (const Expected& e : c.expected) {
            DWORD result = 0;
            EXPECT_EQ(Message(e.code, &result), e.text) << c.name << ", code " << e.code;
            EXPECT_EQ(result, e.result) << c.name << ", code " << e.code;
        }
    }
}

}  // namespace
