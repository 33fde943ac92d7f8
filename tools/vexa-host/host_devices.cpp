#include "tools/vexa-host/host_devices.h"

#include <ostream>

#include "platform/com/oleauto.h"
#include "tools/vexa-host/host_commands.h"
#include "tools/vexa-host/host_points.h"
#include "tools/vexa-host/value_text.h"

namespace qy::host {
namespace {

constexpr DWORD kInvalidItemDefinition = 32819;
constexpr VARTYPE kTypeUnknownToTheServer = VT_ERROR;
// Codes from 0x8080 up are a protocol unit's own: a device that answers an item text with one of them has
// loaded and judged the text itself (an empty address is refused by each unit in its own words).
constexpr DWORD kUnitFirst = 32896;

void FreeStrings(char** strings) {
    if (strings == nullptr) {
        return;
    }
    for (std::size_t i = 0; strings[i] != nullptr; ++i) {
        CoTaskMemFree(strings[i]);
    }
    CoTaskMemFree(strings);
}

// An item text no server reads as the empty one.
constexpr const char* kOtherProbe = "?";

// CreateIOPoint's answer for the text and type; a point it makes is destroyed again.
DWORD ProbeStatus(ServerBinding& server, const std::string& device, const char* item, VARTYPE type) {
    DWORD point = 0;
    const DWORD status = server.CreateIOPoint(device.c_str(), item, 1, type, &point);
    if (status == 0) {
        server.DestroyIOPoint(point);
    }
    return status;
}

ItemRowsReader& TheItemRowsReader() {
    static ItemRowsReader reader;
    return reader;
}

}  // namespace

void SetItemRowsReader(ItemRowsReader reader) { TheItemRowsReader() = std::move(reader); }

std::vector<ItemRowText> ReadItemRows(const std::string& serverName) {
    return TheItemRowsReader() ? TheItemRowsReader()(serverName) : std::vector<ItemRowText>{};
}

DWORD ItemLoadStatus(ServerBinding& server, const ItemRowText& row) {
    const VARTYPE type = ParseTypeName(row.type).value_or(kTypeUnknownToTheServer);
    DWORD point = 0;
    const DWORD status = server.CreateIOPoint(row.device.c_str(), row.item.c_str(), row.count, type, &point);
    if (status == 0) {
        server.DestroyIOPoint(point);
    }
    return status;
}

std::optional<std::vector<DeviceInfo>> ListDevices(ServerBinding& server, DWORD& status) {
    char** names = nullptr;
    char** addresses = nullptr;
    status = server.GetDeviceList(&names, &addresses);
    if (status != 0) {
        return std::nullopt;
    }
    std::vector<DeviceInfo> devices;
    for (std::size_t d = 0; names != nullptr && names[d] != nullptr; ++d) {
        devices.push_back(DeviceInfo{names[d], addresses != nullptr && addresses[d] != nullptr ? addresses[d] : ""});
    }
    FreeStrings(names);
    FreeStrings(addresses);
    return devices;
}

std::optional<std::vector<ConfiguredItem>> ListItems(ServerBinding& server, const std::string& device,
                                                    DWORD& status) {
    char** tags = nullptr;
    char** items = nullptr;
    short* types = nullptr;
    short* access = nullptr;
    status = server.GetDeviceIOPointList(device.c_str(), &tags, &items, &types, &access);
    if (status != 0) {
        return std::nullopt;
    }
    std::vector<ConfiguredItem> list;
    for (std::size_t i = 0; tags != nullptr && tags[i] != nullptr; ++i) {
        list.push_back(ConfiguredItem{tags[i], items[i], static_cast<VARTYPE>(types[i]), access[i]});
    }
    FreeStrings(tags);
    FreeStrings(items);
    CoTaskMemFree(types);
    CoTaskMemFree(access);
    return list;
}

DWORD LoadStatus(ServerBinding& server, const std::string& device) {
    DWORD status = 0;
    const std::optional<std::vector<ConfiguredItem>> items = ListItems(server, device, status);
    if (!items || !items->empty()) {
        return 0;
    }
    status = ProbeStatus(server, device, "", VT_EMPTY);
    if (status < kUnitFirst) {
        return status == kInvalidItemDefinition ? 0 : status;
    }
    // A unit's own code: its refusal of the empty text, or the load status of a device the unit refused (a
    // device type its settings do not give, say). The device that did not load answers every item text and
    // type alike; a loaded one judges another text otherwise.
    return ProbeStatus(server, device, kOtherProbe, VT_UI2) == status ? status : 0;
}

int ExplainDevice(ServerBinding& server, const std::string& serverName, const std::string& device,
                  std::ostream& err) {
    DWORD status = 0;
    const std::optional<std::vector<DeviceInfo>> devices = ListDevices(server, status);
    if (!devices) {
        return kExitDone;  // nothing to add to the caller's own failure
    }
    bool listed = false;
    std::string names;
    for (const DeviceInfo& info : *devices) {
        listed = listed || info.name == device;
        names += (names.empty() ? "" : ", ") + info.name;
    }
    if (!listed) {
        err << "vexa-host: \"" << serverName << "\" has no device \"" << device << "\" ("
            << (names.empty() ? "it has no devices configured" : "its devices: " + names) << ")\n";
        return kExitFailed;
    }
    if (const DWORD load = LoadStatus(server, device); load != 0) {
        err << "vexa-host: device \"" << device << "\" of \"" << serverName << "\" did not load: "
            << StatusText(server, load) << "\n";
        return kExitFailed;
    }
    return kExitDone;
}

}  // namespace qy::host
