/*
 * Carries a completion from the device server's buffer to the program's array by way of a second
 * buffer. Complete fills that copy and ValuesToHost converts it, both under one mutex.
 */
#include "bridges/brannock/operation_record.h"

#include <algorithm>
#include <cstring>

#include "bridges/hostforms/host_binding.h"
#include "bridges/hostforms/host_forms.h"
#include "bridges/hostforms/host_values.h"

namespace qy::bridges {

// The copy takes its size from device_, so device_ must stay declared before delivered_. Three
// VT_I2 elements give 6 bytes in each.
OperationRecord::OperationRecord(VARTYPE vt, std::int32_t count, GnOccurrence occurrence)
    : vt_(vt),
      count_(count),
      occurrence_(occurrence),
      device_(ConvertedElementSize(vt) * static_cast<std::size_t>(count)),
      delivered_(device_.size()) {}

void OperationRecord::Complete(std::int32_t status, const std::uint8_t* delivered, std::size_t size,
                               double oleDate) {
    {
        std::lock_guard lock(mutex_);
        // A null delivery keeps the earlier values while status and time still move on. One byte 9
        // delivered over {1, 2} leaves {9, 2}.
        if (delivered != nullptr) std::memcpy(delivered_.data(), delivered, std::min(size, delivered_.size()));
        status_ = status;
        time_ = OleDateToHostSeconds(oleDate);
    }
    // Fired after the lock is released: the program may collect the moment it wakes.
    HostOccur(occurrence_);
}

std::int32_t OperationRecord::ValuesToHost(GnHandle values, double* time, std::int32_t* status) const {
    std::vector<double> doubles(static_cast<std::size_t>(count_));
    {
        std::lock_guard lock(mutex_);
        *time = time_;
        *status = status_;
        // Converting under the lock keeps the values, time and status from the same completion.
        BufferToDoubles(vt_, delivered_, doubles);
    }
    return CopyToHostDoubles(doubles, values);
}

std::int32_t OperationRecord::TimeAndStatus(double* time) const {
    std::lock_guard lock(mutex_);
    if (time != nullptr) *time = time_;
    return status_;
}

}  // namespace qy::bridges
