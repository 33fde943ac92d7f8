#pragma once
// Where the proxy's values, failures and notices go. When Pontrel's run-time database reports bit 15 of its
// status word, they go to Pontrel (its input queue, its messages); otherwise a Graphlon program collects
// values from the value queue and the latest failure from the last-error record, woken by occurrences.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphlonrt/graphlon_runtime.h"
#include "platform/pnrt/pnrt_database.h"

namespace qy::bridges::gelwick {

// The host status word: Pontrel (bit 15) until the first PNEStat says otherwise.
bool PontrelHost();
// Asks PNEStat again; a Graphlon host's function table is bound now, on the caller's thread.
void RefreshHostMode();

// Messages are cut to this many bytes, the host's buffer of 256 holding the terminator.
constexpr std::size_t kMessageLimit = 255;
std::string CutMessage(std::string text);

// Values for a Graphlon program: four parallel arrays growing by 10 entries, collected all at once.
class CValueQueue {
public:
    // False, the entry dropped, when the arrays cannot grow.
    bool Push(std::int32_t tagId, double value, double time, std::int32_t hostStatus);
    // Tag ids, values, times and statuses into the four handles (count at 0, entries from 4), then empty:
    // 0, or the host's refusal with every entry kept (the handles already written stay written).
    std::int32_t TransferAll(GnHandle tagIds, GnHandle values, GnHandle times, GnHandle statuses);

private:
    std::mutex mutex_;
    std::vector<std::int32_t> tagIds_;
    std::vector<double> values_;
    std::vector<double> times_;
    std::vector<std::int32_t> statuses_;
};

// The latest failure for a Graphlon program; never emptied.
class CErrorRecord {
public:
    void Set(std::string_view source, std::string_view message, double time, std::int32_t hostStatus);
    // 0, or the host's refusal of a text's resize; the record stays as it was either way.
    std::int32_t CopyOut(GnHandle source, GnHandle message, double* time, std::int32_t* hostStatus, std::uint8_t* flag);

private:
    std::mutex mutex_;
    std::string source_;
    std::string message_;
    double time_ = 0.0;
    std::int32_t status_ = 0;
};

CValueQueue& ValueQueue();
CErrorRecord& ErrorRecord();

// Pontrel's message flags.
constexpr std::int32_t kPontrelError = 0x8000;
constexpr std::int32_t kPontrelInformation = 0;

// A notice: to Pontrel as a message with its flag; to a Graphlon program as the last failure with its host
// status, then the occurrence when one is given.
void PostNotice(std::string_view text, double time, std::int32_t pontrelFlag, std::int32_t hostStatus,
                std::string_view source, std::optional<GnOccurrence> occurrence);
// A failure record for a tag: to Pontrel's input queue, or into the value queue with the value occurrence.
void PostFailureRecord(std::int32_t tagId, double time, std::int32_t hostStatus, GnOccurrence valueOccurrence);
// A value to Pontrel's input queue (text: the tag's string handle for a text tag, else null).
void PostToPontrel(std::int32_t tagId, std::int16_t valueKind, double value, double time, std::int32_t hostStatus,
                   GnHandle text);

}  // namespace qy::bridges::gelwick
