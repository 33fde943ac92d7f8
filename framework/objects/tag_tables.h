#pragma once
// The tag tables: what the configuration load built, by name. The device tag table maps each configured
// device name to its device; the item tag table maps each configured tag name to the points of that name,
// one per device. Both keep failed creations too (a NULL object with the factory hook's status), so that a
// lookup says why a configured device or tag is unusable. They answer the name lookups of the exports and
// the item constructor, and build the two list exports (GetDeviceList, GetDeviceIOPointList).
//
// Order: NameHashMap's (name_hash_map.h); within a tag, the most recently added record first. The lists
// show this order.
//
// Ownership: the tables own their records; the devices and points belong to the object manager.
// Threads: filled by the loader and emptied by ReleaseServerObjects under the exclusive server-state hold;
// read under shared holds without further locking, since nothing changes them while the server runs.
//
// The tables are templates over the device and point classes so that they can be tested with small
// stand-ins; the library's tables are CDeviceTagTable and CIOPointTagTable. What they use of those classes:
//   Device: GetAddress() -> text (std::string_view-convertible): the Devices address column
//   Point:  GetDevice() -> Device*;  GetItemString() -> text: the Items address column;
//           GetNativeType() -> VARTYPE;  GetAccess() -> WORD (0 read only, 2 read/write)
#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/base/name_hash_map.h"
#include "framework/base/status_codes.h"
#include "platform/win32/types.h"

namespace qy {

class CDevice;
class CIOPoint;

// CoTaskMemAlloc'd arrays for the list exports, each ending in a NULL (strings) or 0 (numbers) entry, every
// string its length + 1 bytes. nullptr when an allocation fails (nothing is left allocated then).
char** NewCoTaskStringArray(const std::vector<std::string_view>& strings) noexcept;
short* NewCoTaskShortArray(const std::vector<short>& values) noexcept;
// Free such arrays (a string array with each of its strings); nullptr is allowed.
void FreeCoTaskStringArray(char** strings) noexcept;
void FreeCoTaskShortArray(short* values) noexcept;

// The status a record is filed with: a creation that answered 0 without an object failed all the same
// (32800), so no name is ever filed as a success without its object; lookups and CreateIOPoint on the name
// then answer that status.
inline DWORD FiledStatus(const void* object, DWORD status) noexcept {
    return object == nullptr && status == status::kSuccess ? status::kGeneralFailure : status;
}

template <class Device>
class BasicDeviceTagTable {
public:
    struct DeviceTag {
        Device* device;  // nullptr when the creation failed
        DWORD status;    // the NewDevice hook's result
    };

    // The record's status with its device (nullptr after a failed creation); 32812 and nullptr for a name
    // that is not filed.
    DWORD Lookup(std::string_view name, Device*& device) const {
        const DeviceTag* tag = map_.Find(name);
        device = tag != nullptr ? tag->device : nullptr;
        return tag != nullptr ? tag->status : status::kTagNotFound;
    }

    // Files a new record (FiledStatus); the loader inserts only names it has just looked up in vain.
    void Insert(std::string_view name, Device* device, DWORD status) {
        map_.Insert(name, DeviceTag{device, FiledStatus(device, status)});
    }

    void RemoveAll() { map_.Clear(); }
    std::size_t Size() const { return map_.Size(); }

    // f(const std::string& name, const DeviceTag& tag) in the table's order.
    template <class F>
    void ForEach(F&& f) const {
        map_.ForEach(f);
    }

    // GetDeviceList: two parallel CoTaskMemAlloc'd arrays, the device names and each device's address (""
    // for a failed creation), each closed by NULL, in the table's order; the caller frees every string and
    // both arrays with CoTaskMemFree. 0; when an allocation fails both outputs are NULL and the result 32800.
    DWORD GetDeviceList(char*** names, char*** addresses) const {
        std::vector<std::string_view> nameTexts;
        std::vector<std::string_view> addressTexts;
        map_.ForEach([&](const std::string& name, const DeviceTag& tag) {
            nameTexts.push_back(name);
            addressTexts.push_back(tag.device != nullptr ? std::string_view(tag.device->GetAddress()) : std::string_view());
        });
        *names = NewCoTaskStringArray(nameTexts);
        *addresses = NewCoTaskStringArray(addressTexts);
        if (*names == nullptr || *addresses == nullptr) {
            FreeCoTaskStringArray(*names);
            FreeCoTaskStringArray(*addresses);
            *names = nullptr;
            *addresses = nullptr;
            return status::kGeneralFailure;
        }
        return status::kSuccess;
    }

private:
    NameHashMap<DeviceTag> map_;
};

template <class Point, class Device>
class BasicIOPointTagTable {
public:
    struct IOPointTag {
        Point* point;  // nullptr when the creation failed
        DWORD status;  // the NewIOPointFromRecord hook's result
    };

    // Device lookups go to devices, which must outlive this table.
    explicit BasicIOPointTagTable(const BasicDeviceTagTable<Device>& devices) : devices_(devices) {}

    // The point filed under tag for the named device, with its record's status: the newest record of the tag
    // whose point is on that device. 32812 and nullptr when the tag is not filed, the device name is not
    // filed, or no existing point of the tag is on that device (records of failed creations never match, so
    // such a tag answers 32812 like an unknown one). O(1) in the number of tags and of the tag's devices.
    DWORD Lookup(std::string_view tag, std::string_view deviceName, Point*& point) const {
        point = nullptr;
        Device* device = nullptr;
        if (devices_.Lookup(deviceName, device) == status::kTagNotFound || device == nullptr) {
            return status::kTagNotFound;
        }
        const auto found = newestOnDevice_.find(TagOnDeviceView{tag, device});
        if (found == newestOnDevice_.end()) {
            return status::kTagNotFound;
        }
        point = found->second.point;
        return found->second.status;
    }

    // Adds a record at the head of the tag's list, filing the tag when it is new. A failed allocation throws.
    void Insert(std::string_view tag, Point* point, DWORD status) {
        Records* records = map_.Find(tag);
        if (records == nullptr) {
            records = &map_.Insert(tag, Records{});
        }
        records->push_front(IOPointTag{point, FiledStatus(point, status)});
        if (point != nullptr) {
            // The newest record on a device is the first a walk from the tag's head would meet.
            try {
                newestOnDevice_.insert_or_assign(TagOnDevice{std::string(tag), point->GetDevice()}, records->front());
            } catch (...) {
                records->pop_front();  // listed and found, or neither (the tag may stay filed, empty)
                throw;
            }
        }
    }

    void RemoveAll() {
        newestOnDevice_.clear();
        map_.Clear();
    }
    // Tag names filed.
    std::size_t Size() const { return map_.Size(); }

    // f(const std::string& tag, const IOPointTag& record) for every record in the table's order.
    template <class F>
    void ForEach(F&& f) const {
        map_.ForEach([&](const std::string& tag, const Records& records) {
            for (const IOPointTag& record : records) {
                f(tag, record);
            }
        });
    }

    // GetDeviceIOPointList: the configured points of one device as four parallel CoTaskMemAlloc'd arrays
    // (tag names, item strings, native VARTYPEs, access), each closed by NULL or 0, in the table's order.
    // A device name that is not filed: 32812 and four NULL outputs. A device whose creation failed lists no
    // points. When an allocation fails: four NULL outputs and 32835. Ownership as for GetDeviceList.
    DWORD GetDeviceIOPointList(std::string_view deviceName, char*** names, char*** items, short** types,
                               short** access) const {
        *names = nullptr;
        *items = nullptr;
        *types = nullptr;
        *access = nullptr;
        Device* device = nullptr;
        if (devices_.Lookup(deviceName, device) == status::kTagNotFound) {
            return status::kTagNotFound;
        }
        std::vector<std::string_view> nameTexts;
        std::vector<std::string_view> itemTexts;
        std::vector<short> typeValues;
        std::vector<short> accessValues;
        ForEach([&](const std::string& tag, const IOPointTag& record) {
            if (device != nullptr && record.point != nullptr && record.point->GetDevice() == device) {
                nameTexts.push_back(tag);
                itemTexts.push_back(std::string_view(record.point->GetItemString()));
                typeValues.push_back(static_cast<short>(record.point->GetNativeType()));
                accessValues.push_back(static_cast<short>(record.point->GetAccess()));
            }
        });
        *names = NewCoTaskStringArray(nameTexts);
        *items = NewCoTaskStringArray(itemTexts);
        *types = NewCoTaskShortArray(typeValues);
        *access = NewCoTaskShortArray(accessValues);
        if (*names == nullptr || *items == nullptr || *types == nullptr || *access == nullptr) {
            FreeListOutputs(names, items, types, access);
            return status::kOutOfMemory;
        }
        return status::kSuccess;
    }

private:
    using Records = std::list<IOPointTag>;
    // The lookups' index: for each tag and device, a copy of the newest record of the tag whose point is on
    // that device (points never change device). Key and record sit in the index's own node, so a lookup
    // touches little memory however many tags there are.
    struct TagOnDevice {
        std::string tag;
        const Device* device;
    };
    struct TagOnDeviceView {
        std::string_view tag;
        const Device* device;
    };
    struct TagOnDeviceHash {
        using is_transparent = void;
        std::size_t operator()(const TagOnDeviceView& key) const noexcept {
            return std::hash<std::string_view>()(key.tag) ^ (std::hash<const Device*>()(key.device) << 1);
        }
        std::size_t operator()(const TagOnDevice& key) const noexcept { return (*this)(View(key)); }
    };
    struct TagOnDeviceEqual {
        using is_transparent = void;
        bool operator()(const TagOnDeviceView& a, const TagOnDeviceView& b) const noexcept {
            return a.device == b.device && a.tag == b.tag;
        }
        bool operator()(const TagOnDevice& a, const TagOnDeviceView& b) const noexcept { return (*this)(View(a), b); }
        bool operator()(const TagOnDeviceView& a, const TagOnDevice& b) const noexcept { return (*this)(a, View(b)); }
        bool operator()(const TagOnDevice& a, const TagOnDevice& b) const noexcept { return (*this)(View(a), View(b)); }
    };
    static TagOnDeviceView View(const TagOnDevice& key) noexcept { return {key.tag, key.device}; }

    static void FreeListOutputs(char*** names, char*** items, short** types, short** access);

    const BasicDeviceTagTable<Device>& devices_;
    NameHashMap<Records> map_;
    std::unordered_map<TagOnDevice, IOPointTag, TagOnDeviceHash, TagOnDeviceEqual> newestOnDevice_;
};

template <class Point, class Device>
void BasicIOPointTagTable<Point, Device>::FreeListOutputs(char*** names, char*** items, short** types,
                                                          short** access) {
    FreeCoTaskStringArray(*names);
    FreeCoTaskStringArray(*items);
    FreeCoTaskShortArray(*types);
    FreeCoTaskShortArray(*access);
    *names = nullptr;
    *items = nullptr;
    *types = nullptr;
    *access = nullptr;
}

using CDeviceTagTable = BasicDeviceTagTable<CDevice>;
using CIOPointTagTable = BasicIOPointTagTable<CIOPoint, CDevice>;

// The library's two tables (the item table looks devices up in the device table).
CDeviceTagTable& TheDeviceTagTable();
CIOPointTagTable& TheIOPointTagTable();

}  // namespace qy
