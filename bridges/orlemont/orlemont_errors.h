#pragma once
// The error outputs of Query and the row exports, and the texts they hand back. Failures travel as the
// exceptions of the dispatch wrappers and are turned into a code and a message in one place, inside the
// export's catch block. Messages are copied as they are (never through a format), at most 199 characters
// and a zero.
#include <cstdint>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::orlemont {

constexpr std::int32_t kOtherFailure = 512;
constexpr std::int32_t kNoRecordset = 528;
constexpr std::int32_t kNotConnected = 1000;
// A query table the host will not size (or that no 32-bit size holds); the message is left as it was.
constexpr std::int32_t kTableRefused = 32835;
constexpr const char* kNotConnectedText = "Error!\nMOXL not initialized or not opened.";
constexpr std::size_t kMessageCapacity = 200;

struct ErrorOutputs {
    std::int32_t* code;
    char* message;

    void Report(std::int32_t value, std::string_view text) const;
    void ReportCode(std::int32_t value) const;
};

// A value longer than its text output holds.
struct TextTooLong {
    const char* field;
};

// Called inside a catch block: reports the exception being handled as the error table says (a DAO
// failure, a dispatch exception, a failed COM call, any other) and answers 0.
std::int32_t ReportCurrentFailure(const ErrorOutputs& errors);

// A text output: value and its zero into a buffer of kOrlemontTextCapacity bytes, or TextTooLong naming the
// field with the output left empty. A null output is not written.
void StoreText(char* output, std::string_view value, const char* field);
void EmptyText(char* output);

// A text input: null is refused (E_POINTER) before any call is made.
const char* Required(const char* input);

}  // namespace qy::orlemont
