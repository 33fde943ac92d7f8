#pragma once
// Controller models as a device row names them, and how much one address-list read of each may carry.
//
// A batch joins due advises of one device into one address list read at once. Its limits: the model's byte
// and member limits ("Series 90-30": 256 bytes and 59 members); each entry of the list at most 255 units
// (the list entry holds its length in one byte); and, on a session whose controller accepts only short
// lists, the list's whole definition (data bytes + 4 per entry + 12) within 250 bytes. That cap is the
// session's (the toolkit applies it when the controller reported neither extended addressing nor
// attributes), whatever the model: a device learns it from the first list the toolkit refuses as too long.
// Pure values: thread-safe.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::ge {

enum class ControllerModel : int { Series9070 = 1, Series9030 = 2, Series9020 = 3 };

// The model of a device row's model text (exact); nothing for any other text.
std::optional<ControllerModel> ModelOf(std::string_view text) noexcept;

struct BatchLimits {
    DWORD bytes = 0;
    DWORD members = 0;  // 0: the model never batches
};
BatchLimits LimitsOf(ControllerModel model) noexcept;

// The longest list definition a short-list session accepts.
constexpr DWORD kShortListDefinitionBytes = 250;
// An entry holds its length in units in one byte.
constexpr std::int64_t kMaxEntryUnits = 255;

// The running size of one batch as members join it.
class BatchBudget {
public:
    BatchBudget(BatchLimits limits, bool shortLists) noexcept : limits_(limits), shortLists_(shortLists) {}

    // Whether a member can take part in any list: within the entry's unit limit and, alone, within the
    // limits. A member that cannot is read on its own.
    bool Admits(DWORD bytes, std::int64_t units) const noexcept;
    // Whether one more member of bytes keeps the batch within every limit.
    bool Fits(DWORD bytes) const noexcept;
    void Add(DWORD bytes) noexcept {
        bytes_ += bytes;
        ++members_;
    }
    DWORD Bytes() const noexcept { return bytes_; }
    DWORD Members() const noexcept { return members_; }
    bool Full() const noexcept { return members_ >= limits_.members; }

private:
    BatchLimits limits_;
    bool shortLists_;
    DWORD bytes_ = 0;
    DWORD members_ = 0;
};

}  // namespace qy::ge
