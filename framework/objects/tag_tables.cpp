/*
 * Builds and frees the terminated COM task memory arrays that the list exports return, and holds
 * the two tables as statics created on first use. The free functions rely on the layout the
 * builders produce: a string array is walked up to its NULL entry.
 */
#include "framework/objects/tag_tables.h"

#include <cstring>

#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "platform/com/oleauto.h"

namespace qy {

char** NewCoTaskStringArray(const std::vector<std::string_view>& strings) noexcept {
    auto* array = static_cast<char**>(CoTaskMemAlloc((strings.size() + 1) * sizeof(char*)));
    if (array == nullptr) {
        return nullptr;
    }
    // Zeroing every slot first means a failure at the third string leaves two pointers followed by
    // NULL, which is what the cleanup walk needs to stop in the right place.
    std::memset(array, 0, (strings.size() + 1) * sizeof(char*));
    for (std::size_t i = 0; i < strings.size(); ++i) {
        auto* copy = static_cast<char*>(CoTaskMemAlloc(strings[i].size() + 1));
        if (copy == nullptr) {
            FreeCoTaskStringArray(array);
            return nullptr;
        }
        strings[i].copy(copy, strings[i].size());
        copy[strings[i].size()] = '\0';
        array[i] = copy;
    }
    return array;
}

short* NewCoTaskShortArray(const std::vector<short>& values) noexcept {
    auto* array = static_cast<short*>(CoTaskMemAlloc((values.size() + 1) * sizeof(short)));
    if (array == nullptr) {
        return nullptr;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given; the result is
    // then just the closing 0.
    if (!values.empty()) {
        std::memcpy(array, values.data(), values.size() * sizeof(short));
    }
    array[values.size()] = 0;
    return array;
}

void FreeCoTaskStringArray(char** strings) noexcept {
    if (strings == nullptr) {
        return;
    }
    for (char** entry = strings; *entry != nullptr; ++entry) {
        CoTaskMemFree(*entry);
    }
    CoTaskMemFree(strings);
}

void FreeCoTaskShortArray(short* values) noexcept { CoTaskMemFree(values); }

// The library's device and point classes meet what the tables use of them.
template class BasicDeviceTagTable<CDevice>;
template class BasicIOPointTagTable<CIOPoint, CDevice>;

CDeviceTagTable& TheDeviceTagTable() {
    static CDeviceTagTable table;
    return table;
}

CIOPointTagTable& TheIOPointTagTable() {
    // The device table is constructed first as the argument, so it is also destroyed after this
    // table, which keeps a reference to it.
    static CIOPointTagTable table(TheDeviceTagTable());
    return table;
}

}  // namespace qy
