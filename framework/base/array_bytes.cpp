/*
 * Copies a one-dimensional SAFEARRAY's raw memory into a vector independent of the array; a
 * rejected array or failed access call throws one and the same status.
 */
#include "framework/base/array_bytes.h"

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"

namespace qy {

std::vector<BYTE> ArrayBytes(SAFEARRAY* array) {
    if (array == nullptr || SafeArrayGetDim(array) != 1) {
        ThrowStatus(status::kGeneralFailure);
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        ThrowStatus(status::kGeneralFailure);
    }
    // The size is in bytes, not elements: 10 elements of 4 bytes give 40, and zero elements give
    // an empty vector.
    const std::size_t size = std::size_t{array->rgsabound[0].cElements} * SafeArrayGetElemsize(array);
    const auto* first = static_cast<const BYTE*>(data);
    std::vector<BYTE> bytes(first, first + size);
    if (FAILED(SafeArrayUnaccessData(array))) {
        ThrowStatus(status::kGeneralFailure);
    }
    return bytes;
}

}  // namespace qy
