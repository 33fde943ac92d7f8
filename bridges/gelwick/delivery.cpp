/*
 * Sends notices, values and failures one of two ways, chosen by a shared host status word:
 * straight to the Pontrel calls, or into an in-process queue and error record that the program
 * collects later. RefreshHostMode sets that word, and the posting functions read it through
 * PontrelHost. The queue and the record each have their own mutex. On the in-process path data is
 * stored first and the occurrence fired afterwards, with the lock already released.
 */
#include "bridges/gelwick/delivery.h"

#include <atomic>
#include <new>
#include <span>

#include "bridges/gelwick/host_table.h"
#include "bridges/hostforms/host_forms.h"

namespace qy::bridges::gelwick {
namespace {

constexpr std::size_t kQueueGrowth = 10;
constexpr std::int16_t kRecordFlag = static_cast<std::int16_t>(0x8000);

// Starts with the Pontrel flag set, so PontrelHost answers true until RefreshHostMode has stored
// the host's own answer.
std::atomic<std::uint16_t> hostStatusWord{kPnPontrelHost};

// Makes room for one more entry, so the push_back that follows cannot allocate. A full array with
// capacity 10 reserves 20. When memory runs out, reserve leaves the entries as they were.
template <typename T>
bool Grow(std::vector<T>& entries) {
    if (entries.size() < entries.capacity()) return true;
    try {
        entries.reserve(entries.capacity() + kQueueGrowth);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool PontrelHost() { return (hostStatusWord.load(std::memory_order_acquire) & kPnPontrelHost) != 0; }

void RefreshHostMode() {
    std::int16_t scratch = 0;
    std::int32_t wideScratch = 0;
    // Preset to the Pontrel flag, so the mode stays Pontrel if the call leaves the word unwritten.
    // The other outputs are not used and share scratch variables.
    std::uint16_t word = kPnPontrelHost;
    PNEStat(0, &scratch, &scratch, &scratch, &scratch, &scratch, &scratch, &wideScratch, 0, &word);
    hostStatusWord.store(word, std::memory_order_release);
    // Bound here, on the host's thread, never first inside a completion.
    if ((word & kPnPontrelHost) == 0) BindHostFunctionTable();
}

std::string CutMessage(std::string text) {
    if (text.size() > kMessageLimit) text.resize(kMessageLimit);
    return text;
}

// The same index in the four arrays makes up one entry, so they must always be changed together
// under the lock.
bool CValueQueue::Push(std::int32_t tagId, double value, double time, std::int32_t hostStatus) {
    std::lock_guard hold(mutex_);
    // Every array grows before any entry is stored, so a refusal leaves the four the same length.
    if (!Grow(tagIds_) || !Grow(values_) || !Grow(times_) || !Grow(statuses_)) return false;
    tagIds_.push_back(tagId);
    values_.push_back(value);
    times_.push_back(time);
    statuses_.push_back(hostStatus);
    return true;
}

// The queue is emptied only after all four host arrays are written. If the third write is refused,
// the first two host arrays already hold new contents, but the queue keeps every entry and the
// next call writes them all again. Holding the lock throughout stops a Push from landing between
// the writes and the clearing, where its entry would be lost.
std::int32_t CValueQueue::TransferAll(GnHandle tagIds, GnHandle values, GnHandle times, GnHandle statuses) {
    std::lock_guard hold(mutex_);
    if (const auto r = WriteHostInt32s(tagIds_, tagIds, &HostResizeHandle); r != 0) return r;
    if (const auto r = WriteHostDoubles(values_, values, &HostResizeHandle); r != 0) return r;
    if (const auto r = WriteHostDoubles(times_, times, &HostResizeHandle); r != 0) return r;
    if (const auto r = WriteHostInt32s(statuses_, statuses, &HostResizeHandle); r != 0) return r;
    tagIds_.clear();
    values_.clear();
    times_.clear();
    statuses_.clear();
    return 0;
}

void CErrorRecord::Set(std::string_view source, std::string_view message, double time, std::int32_t hostStatus) {
    // The strings are built before the lock is taken, so a failed allocation leaves the old record
    // whole. After the swaps they hold the old texts, which are freed once the lock is released.
    std::string newSource(source);
    std::string newMessage(message);
    std::lock_guard hold(mutex_);
    source_.swap(newSource);
    message_.swap(newMessage);
    time_ = time;
    status_ = hostStatus;
}

std::int32_t CErrorRecord::CopyOut(GnHandle source, GnHandle message, double* time, std::int32_t* hostStatus,
                                   std::uint8_t* flag) {
    std::lock_guard hold(mutex_);
    if (const auto r = WriteHostString(source_, source, &HostResizeHandle); r != 0) return r;
    if (const auto r = WriteHostString(message_, message, &HostResizeHandle); r != 0) return r;
    // Reached only when both strings were written, so a refusal leaves the caller's time, status
    // and flag untouched. The record is not cleared, and a second call returns it again.
    if (time != nullptr) *time = time_;
    if (hostStatus != nullptr) *hostStatus = status_;
    if (flag != nullptr) *flag = 0;
    return 0;
}

// Reached from completions, which may still run while the process's exit handlers do: never destroyed.
CValueQueue& ValueQueue() {
    static auto* const queue = new CValueQueue;
    return *queue;
}

CErrorRecord& ErrorRecord() {
    static auto* const record = new CErrorRecord;
    return *record;
}

void PostNotice(std::string_view text, double time, std::int32_t pontrelFlag, std::int32_t hostStatus,
                std::string_view source, std::optional<GnOccurrence> occurrence) {
    const std::string cut = CutMessage(std::string(text));
    if (PontrelHost()) {
        PNEPostErrorMessage(&time, cut.c_str(), pontrelFlag);
        return;
    }
    // Only the latest notice is kept, since each Set replaces the one before. It comes before the
    // occurrence so that the woken program finds this notice; without an occurrence the record
    // just waits to be read.
    ErrorRecord().Set(source, cut, time, hostStatus);
    if (occurrence) HostOccur(*occurrence);
}

void PostToPontrel(std::int32_t tagId, std::int16_t valueKind, double value, double time, std::int32_t hostStatus,
                   GnHandle text) {
    // Initialised by position, so the order here must follow the fields of PnInputQueueRecord.
    const PnInputQueueRecord record{tagId, valueKind, value, time, hostStatus, kRecordFlag};
    std::int32_t scratch = 0;
    PNEWriteInputQ(&record, text, &scratch);
}

// The value 0.0 is only a filler on both paths; hostStatus is what tells the program that the
// reading failed.
void PostFailureRecord(std::int32_t tagId, double time, std::int32_t hostStatus, GnOccurrence valueOccurrence) {
    if (PontrelHost()) {
        PostToPontrel(tagId, 0, 0.0, time, hostStatus, nullptr);
        return;
    }
    ValueQueue().Push(tagId, 0.0, time, hostStatus);
    HostOccur(valueOccurrence);
}

}  // namespace qy::bridges::gelwick
