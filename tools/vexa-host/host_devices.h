#pragma once
// What the host can learn about a server's devices through the C API alone: whether a device is configured
// (GetDeviceList), and whether it loaded.
//
// A device whose creation failed at initialisation (its port could not be opened, its resource is missing)
// is still listed by GetDeviceList, with no configured items; CreateIOPoint on it answers the status its
// load failed with, whatever the item, because the framework binds a new point to its device before the
// unit reads the item text. A loaded device answers an empty item text with the item-level refusal 32819.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "hosts/binding/server_binding.h"

namespace qy::host {

struct DeviceInfo {
    std::string name;
    std::string address;
};

// The devices the server lists; nullopt with the status when GetDeviceList fails.
std::optional<std::vector<DeviceInfo>> ListDevices(ServerBinding& server, DWORD& status);

// The configured items of a device: tag, item string, native type and access, in the server's order.
struct ConfiguredItem {
    std::string tag;
    std::string item;
    VARTYPE type = 0;
    short access = 0;
};
// nullopt with the status when GetDeviceIOPointList fails.
std::optional<std::vector<ConfiguredItem>> ListItems(ServerBinding& server, const std::string& device,
                                                    DWORD& status);

// The status a listed device's load failed with; 0 when it loaded (it lists configured items, or it judges
// an empty item text itself). A device refused with a unit's own code answers two different item texts with
// that same code, which a loaded device, judging each text, does not.
DWORD LoadStatus(ServerBinding& server, const std::string& device);

// One Items row of the server as the configuration database holds it.
struct ItemRowText {
    std::string device;
    std::string tag;
    std::string item;
    std::string type;  // the VARTYPE name, as written
    DWORD count = 1;
};
// The server's Items rows. The C API lists only the items that loaded, so the rows come from the
// configuration database, which the host's program reads (the core links nothing of it); without a reader
// a listing shows the loaded items alone.
using ItemRowsReader = std::function<std::vector<ItemRowText>(const std::string& serverName)>;
void SetItemRowsReader(ItemRowsReader reader);
std::vector<ItemRowText> ReadItemRows(const std::string& serverName);

// Why a configured row did not load: the status CreateIOPoint answers for its item string, count and type
// (a type name the server would not know as VT_ERROR), which is the status its load failed with (the
// device's own for a device that did not load). 0 when the row makes a point now.
DWORD ItemLoadStatus(ServerBinding& server, const ItemRowText& row);

// Why device cannot serve, printed on err as a sentence ("has no device", "did not load: status ..."),
// with kExitFailed; kExitDone when the device is listed and loaded (the caller's own failure stands).
int ExplainDevice(ServerBinding& server, const std::string& serverName, const std::string& device,
                  std::ostream& err);

}  // namespace qy::host
