#pragma once
// One read, write or advise of the Graphlon bridge: the buffer the device server fills, and the values,
// status and time of its latest completion as the program collects them.
//
// The device server fills the buffer before each completion and, for an advise, fills it again for the next
// cycle whenever it likes. The completion therefore copies the delivered values under the record's lock,
// and the program's collection reads that copy, never the live buffer: a cycle's elements always reach the
// program together. Host calls (resizing the program's array, firing its occurrence) are made with the lock
// released.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/graphlonrt/graphlon_runtime.h"
#include "platform/win32/types.h"

namespace qy::bridges {

class OperationRecord {
public:
    // count elements of vt, whose size the caller has checked (ConvertedElementSize above 0).
    OperationRecord(VARTYPE vt, std::int32_t count, GnOccurrence occurrence);
    OperationRecord(const OperationRecord&) = delete;
    OperationRecord& operator=(const OperationRecord&) = delete;

    // The buffer handed to the device server with the task.
    std::span<std::uint8_t> DeviceBuffer() { return device_; }
    std::int32_t Count() const { return count_; }

    // A completion: the delivered values (at most the buffer's size of them is copied, the rest of the copy
    // kept), the status and the time in host seconds under the lock; then the occurrence is fired.
    void Complete(std::int32_t status, const std::uint8_t* delivered, std::size_t size, double oleDate);

    // The latest completion into the program's forms: the time and status, then the values into the double
    // array handle. 0, or the handle's refusal (32835) with the record and its values left as they were so
    // the program can collect again.
    std::int32_t ValuesToHost(GnHandle values, double* time, std::int32_t* status) const;
    // The latest completion's time (when time is not null) and status.
    std::int32_t TimeAndStatus(double* time) const;

private:
    const VARTYPE vt_;
    const std::int32_t count_;
    const GnOccurrence occurrence_;
    std::vector<std::uint8_t> device_;

    mutable std::mutex mutex_;  // guards what follows
    std::vector<std::uint8_t> delivered_;
    std::int32_t status_ = 0;
    double time_ = 0.0;
};

}  // namespace qy::bridges
