/*
 * Keeps a copy of what callers hand to the exported C functions and lets a test read it back.
 * PNEPostErrorMessage and PNEWriteInputQ append to one process-wide Store under its mutex;
 * Messages and Records return copies taken under the same mutex, and Clear empties both lists.
 * WaitForRecords sleeps on the condition variable that PNEWriteInputQ signals, so a test can wait
 * for records queued from another thread. The host choice is a separate atomic flag, set by
 * SetPontrelHost and read by PNEStat.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/pnrt/pnrt_control.h"

namespace qy::pnrt {
namespace {

struct Store {
    std::mutex mutex;
    std::condition_variable recordKept;
    std::vector<PostedMessage> messages;
    std::vector<QueuedRecord> records;
};

// A proxy's completions may still hand records over while the process's exit handlers run: never destroyed.
Store& Kept() {
    static auto* const store = new Store;
    return *store;
}

std::atomic<bool> pontrelHost{false};

}  // namespace

void SetPontrelHost(bool pontrel) { pontrelHost = pontrel; }

std::vector<PostedMessage> Messages() {
    std::lock_guard hold(Kept().mutex);
    return Kept().messages;
}

std::vector<QueuedRecord> Records() {
    std::lock_guard hold(Kept().mutex);
    return Kept().records;
}

void Clear() {
    std::lock_guard hold(Kept().mutex);
    Kept().messages.clear();
    Kept().records.clear();
}

bool WaitForRecords(std::size_t count, std::uint32_t timeoutMs) {
    std::unique_lock hold(Kept().mutex);
    // The count is tested before the first sleep and again after a wake-up, so records kept
    // earlier satisfy the call at once. The wait gives up the mutex while it sleeps, which lets
    // writers in.
    return Kept().recordKept.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                      [count] { return Kept().records.size() >= count; });
}

}  // namespace qy::pnrt

extern "C" {

__attribute__((visibility("default"))) std::int32_t PNEStat(std::int32_t, std::int16_t*, std::int16_t*,
                                                             std::int16_t*, std::int16_t*, std::int16_t*,
                                                             std::int16_t*, std::int32_t*, std::int32_t,
                                                             std::uint16_t* status) {
    if (status != nullptr) *status = qy::pnrt::pontrelHost ? kPnPontrelHost : 0;
    return 0;
}

__attribute__((visibility("default"))) std::int32_t PNEPostErrorMessage(const double* time, const char* text,
                                                                        std::int32_t flag) {
    if (time == nullptr || text == nullptr) return -1;
    std::lock_guard hold(qy::pnrt::Kept().mutex);
    qy::pnrt::Kept().messages.push_back({*time, text, flag});
    return 0;
}

__attribute__((visibility("default"))) std::int32_t PNEWriteInputQ(const PnInputQueueRecord* record, GnHandle text,
                                                                   void*) {
    if (record == nullptr) return -1;
    qy::pnrt::QueuedRecord kept;
    std::memcpy(kept.bytes.data(), record, kept.bytes.size());
    std::memcpy(&kept.record, kept.bytes.data(), kept.bytes.size());
    if (text != nullptr && *text != nullptr) {
        std::int32_t length = 0;
        // The length sits in the first four bytes of the handle's block. Zero or a negative length
        // gives an empty string, which still differs from no text at all.
        std::memcpy(&length, *text, sizeof length);
        kept.text = std::string(reinterpret_cast<const char*>(*text) + 4, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    {
        std::lock_guard hold(qy::pnrt::Kept().mutex);
        qy::pnrt::Kept().records.push_back(std::move(kept));
    }
    // Signalled after the mutex is released, so a woken waiter does not run straight into it.
    qy::pnrt::Kept().recordKept.notify_all();
    return 0;
}

}  // extern "C"
