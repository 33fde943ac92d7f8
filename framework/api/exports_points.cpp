// The exports that name data: I/O points, attributes, device and item lists, device status.
#include <cstring>
#include <string>

#include "framework/objects/device.h"
#include "framework/api/exports_gate.h"
#include "framework/objects/io_point.h"
#include "framework/objects/object_manager.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "framework/api/vexa_api.h"
#include "platform/com/oleauto.h"

namespace {

namespace status = qy::status;

// Building a std::string from a null pointer is undefined, so a host's null becomes an empty text.
// The functions called with the result cannot tell a null from an empty string.
std::string TextOrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Attribute ids.
constexpr DWORD kHostValue = 1;
// The ids run from 1 to 6 without a gap, and GetAttribute tests only the two ends of that range. A
// new id needs both a wider bound there and a case in GetPointAttribute.
constexpr DWORD kBufferCount = 2;
constexpr DWORD kRequestedType = 3;
constexpr DWORD kElementCount = 4;
constexpr DWORD kAdviseRate = 5;
constexpr DWORD kOnChange = 6;

// Copies exactly sizeof(T) bytes, so the type of the value passed in decides how much of the
// host's memory is written. The host gives no size, so changing a getter's return type changes
// what its buffer must hold. memcpy also spares the host any alignment rule.
template <class T>
void Store(void* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

// Relies on GetAttribute having checked id and value. An id outside 1 to 6 would match no case,
// store nothing and still return success.
DWORD GetPointAttribute(qy::CIOPoint& point, DWORD id, void* value) {
    switch (id) {
        case kHostValue: Store(value, point.GetAttribute1()); break;
        case kBufferCount: Store(value, point.GetBufferCount()); break;
        case kRequestedType: Store(value, point.GetRequestedType()); break;
        case kElementCount: Store(value, point.GetElementCount()); break;
        case kAdviseRate: Store(value, point.GetRate()); break;
        // Widened with its sign: a database TRUE (-1) reads as 4294967295.
        case kOnChange: Store(value, static_cast<DWORD>(static_cast<LONG>(point.GetOnChange()))); break;
    }
    return status::kSuccess;
}

// Enters through RunExport although there is no work to do, so a server that is not running
// answers with its state rather than kNotImplemented.
DWORD DeviceStatus() {
    return qy::RunExport([] { return status::kNotImplemented; });
}

}  // namespace

DWORD CreateIOPoint(const char* device, const char* item, DWORD count, VARTYPE type, DWORD* point) {
    return qy::RunExport([&] {
        if (point == nullptr) {
            return status::kGeneralFailure;
        }
        // The type is known here, so the size in bytes is checked along with the sign: with VT_R8,
        // at eight bytes each, 0x1FFFFFFF elements pass and 0x20000000 are refused.
        if (const DWORD refused = qy::CheckElementCount(static_cast<LONG>(count), type)) {
            return refused;
        }
        qy::CIOPoint* created = nullptr;
        const DWORD result = qy::hook::NewIOPoint(TextOrEmpty(device), TextOrEmpty(item), count, type, created);
        // The created pointer is followed only on success; on failure the host's handle variable
        // is left as it was.
        if (result == status::kSuccess) {
            *point = created->Handle();
        }
        return result;
    });
}

DWORD CreateTagIOPoint(const char* item, const char* device, DWORD* point) {
    return qy::RunExport([&] {
        if (point == nullptr) {
            return status::kGeneralFailure;
        }
        qy::CIOPoint* found = nullptr;
        // Lookup takes the item before the device, the reverse of NewIOPoint. Both are strings, so
        // the compiler would not notice a swap.
        const DWORD result = qy::TheIOPointTagTable().Lookup(TextOrEmpty(item), TextOrEmpty(device), found);
        // The pointer decides, not the status: without a point the answer is kTagNotFound whatever
        // Lookup returned. With a point, its handle is handed out together with Lookup's own
        // status.
        if (found == nullptr) {
            return status::kTagNotFound;
        }
        *point = found->Handle();
        return result;
    });
}

DWORD DestroyIOPoint(DWORD point) {
    return qy::RunExport([&] { return qy::DestroyIOPointHandle(point); });
}

DWORD GetAttribute(DWORD object, DWORD id, void* value) {
    return qy::RunExport([&] {
        // The id is judged before the value pointer and the object, so id 7 answers
        // kUnknownAttribute even for a bad handle.
        if (id < kHostValue || id > kOnChange) {
            return status::kUnknownAttribute;
        }
        if (value == nullptr) {
            return status::kGeneralFailure;
        }
        // Keep this reference for the whole body: the point and device pointers below are borrowed
        // from it.
        const qy::WZRef<qy::CWZObject> found = qy::CWZObjectMgr::Global().Lookup(object);
        if (auto* point = dynamic_cast<qy::CIOPoint*>(found.get())) {
            return GetPointAttribute(*point, id, value);
        }
        auto* device = dynamic_cast<qy::CDevice*>(found.get());
        // A device has attribute 1 alone. Ids 2 to 6 are known ids but belong to points, hence a
        // different status from the one for an unknown id.
        if (device == nullptr || id != kHostValue) {
            return status::kAttributeNotOfObject;
        }
        Store(value, device->GetAttribute1());
        return status::kSuccess;
    });
}

DWORD SetAttribute(DWORD object, DWORD id, DWORD value) {
    return qy::RunExport([&] {
        // Only ids 1 and 2 can be set. Ids 3 to 6 are readable through GetAttribute but answer
        // here as unknown.
        if (id != kHostValue && id != kBufferCount) {
            return status::kUnknownAttribute;
        }
        const qy::WZRef<qy::CWZObject> found = qy::CWZObjectMgr::Global().Lookup(object);
        if (auto* point = dynamic_cast<qy::CIOPoint*>(found.get())) {
            id == kHostValue ? point->SetAttribute1(value) : point->SetBufferCount(value);
            return status::kSuccess;
        }
        auto* device = dynamic_cast<qy::CDevice*>(found.get());
        if (device == nullptr || id != kHostValue) {
            return status::kAttributeNotOfObject;
        }
        device->SetAttribute1(value);
        return status::kSuccess;
    });
}

DWORD ValidateIOPoint(const char* device, const char* item, DWORD count, VARTYPE* type, WORD* access) {
    return qy::RunExport([&] {
        if (type == nullptr || access == nullptr) {
            return status::kGeneralFailure;
        }
        qy::CIOPoint* configured = nullptr;
        // Lookup's status is dropped because the pointer alone tells whether the tag is
        // configured. A configured tag is answered from the table, without looking at count or
        // asking the unit.
        qy::TheIOPointTagTable().Lookup(TextOrEmpty(item), TextOrEmpty(device), configured);
        if (configured != nullptr) {
            *type = configured->GetNativeType();
            *access = configured->GetAccess();
            return status::kSuccess;
        }
        // The type is not known yet: only a negative count can be refused before the unit looks at it.
        if (const DWORD refused = qy::CheckElementCount(static_cast<LONG>(count), VT_EMPTY)) {
            *type = 0;
            *access = 0;
            // Type and access are zeroed before the refusal, so the host does not read leftovers
            // of its own variables as a result.
            return refused;
        }
        return qy::hook::CheckIOPoint(TextOrEmpty(device), TextOrEmpty(item), count, *type, *access);
    });
}

// One function under two export names; arguments, if a host passes any, are ignored.
DWORD CheckDeviceStatus() { return DeviceStatus(); }

DWORD DeviceStatusMsg() { return DeviceStatus(); }

DWORD GetDeviceList(char*** names, char*** addresses) {
    return qy::RunExport([&] {
        if (names == nullptr || addresses == nullptr) {
            return status::kGeneralFailure;
        }
        return qy::TheDeviceTagTable().GetDeviceList(names, addresses);
    });
}

// All four output pointers are required, even if the host wants only some of the lists.
DWORD GetDeviceIOPointList(const char* device, char*** names, char*** items, short** types, short** access) {
    return qy::RunExport([&] {
        if (names == nullptr || items == nullptr || types == nullptr || access == nullptr) {
            return status::kGeneralFailure;
        }
        return qy::TheIOPointTagTable().GetDeviceIOPointList(TextOrEmpty(device), names, items, types, access);
    });
}
