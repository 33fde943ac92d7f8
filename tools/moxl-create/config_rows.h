#pragma once
// The rows of one server in the active configuration database, read and written through the database's
// dispatch objects (QYMOXL.*) exactly as the configuration libraries and the device servers reach them:
// rows are selected and created with Select, fields written with the property puts, every change inside
// one BeginTrans/CommitTrans (Rollback on any failure), lists read with OpenRecordset.
//
// A refusal throws RowError with a sentence a person can act on (the missing server, device or resource,
// the duplicate name, a database that cannot be opened); any other failure of the database comes through
// as its dispatch exception, with the database's own text. One thread; the object opens the database
// when it is made and closes it when it goes.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"

namespace qy::moxltool {

class RowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A name between double quotes, as the messages show it.
std::string Quoted(const std::string& text);

struct ServerRow {
    std::string name;
    std::string launchPath;
    std::string category;
};

struct ResourceRow {
    std::string name;
    std::string settings;
};

// The fields a command may set; an empty optional leaves the field as it is (or at the table's default
// on a new row).
struct DeviceFields {
    std::optional<std::string> name;  // a rename, on change only
    std::optional<std::string> resource;
    std::optional<std::string> address;
    std::optional<std::string> settings;
    std::optional<std::string> protocol;
    std::optional<LONG> rate;
};

struct DeviceRow {
    std::string name;
    std::string resource;
    std::string address;
    std::string settings;
    std::string protocol;
    LONG rate = 0;
};

struct ItemFields {
    std::optional<std::string> name;  // a rename, on change only
    std::optional<std::string> address;
    std::optional<std::string> type;  // a VARTYPE name, "VT_UI2"
    std::optional<VARTYPE> typeNumber;
    std::optional<LONG> count;
    std::optional<SHORT> access;  // 0 read-only, 2 read/write
    std::optional<double> rate;
    std::optional<bool> onChange;
};

struct ItemRow {
    std::string device;
    std::string name;
    std::string address;
    std::string type;
    LONG count = 1;
    SHORT access = 0;
    double rate = 0;
    bool onChange = false;
};

class ConfigRows {
public:
    // Binds the objects and opens the active database (the registry's "Active MOXL").
    ConfigRows();
    // The same for the database at path.
    explicit ConfigRows(const std::string& path);
    ~ConfigRows();
    ConfigRows(const ConfigRows&) = delete;
    ConfigRows& operator=(const ConfigRows&) = delete;

    const std::string& Path() const { return path_; }

    std::vector<ServerRow> Servers() const;
    // launch: the device server's library (empty when it is not registered); category "VEXA", flag FALSE.
    void AddServer(const std::string& server, const std::string& launch) const;
    // Refused while the server still has resources or devices.
    void RemoveServer(const std::string& server) const;

    std::vector<ResourceRow> Resources(const std::string& server) const;
    void AddResource(const std::string& server, const std::string& name, const std::string& settings) const;
    // A rename carries the devices that use the resource with it.
    void ChangeResource(const std::string& server, const std::string& name, const std::optional<std::string>& rename,
                        const std::optional<std::string>& settings) const;
    // Refused while a device uses the resource.
    void RemoveResource(const std::string& server, const std::string& name) const;

    std::vector<DeviceRow> Devices(const std::string& server) const;
    // The resource must exist.
    void AddDevice(const std::string& server, const std::string& name, const DeviceFields& fields) const;
    // A rename carries the device's items with it.
    void ChangeDevice(const std::string& server, const std::string& name, const DeviceFields& fields) const;
    // Removes the device's items with it; returns how many.
    std::size_t RemoveDevice(const std::string& server, const std::string& name) const;

    // Throw RowError naming what is missing.
    void RequireServer(const std::string& server) const;
    void RequireDevice(const std::string& server, const std::string& name) const;

    // device empty: the items of every device.
    std::vector<ItemRow> Items(const std::string& server, const std::string& device) const;
    void AddItem(const std::string& server, const std::string& device, const std::string& name,
                 const ItemFields& fields) const;
    void ChangeItem(const std::string& server, const std::string& device, const std::string& name,
                    const ItemFields& fields) const;
    void RemoveItem(const std::string& server, const std::string& device, const std::string& name) const;

private:
    template <class Body>
    void InTransaction(Body&& body) const;
    std::vector<std::vector<ComVariant>> Query(const std::string& sql) const;

    void RequireResource(const std::string& server, const std::string& name) const;
    void SelectItem(const std::string& server, const std::string& device, const std::string& name) const;
    void WriteDevice(const DeviceFields& fields) const;
    void WriteItem(const ItemFields& fields) const;

    IManager manager_;
    IVEXAServers servers_;
    IGenericResource resources_;
    IVEXADevices devices_;
    IVEXAItems items_;
    std::string path_;
    bool open_ = false;
};

// A value placed inside an SQL string literal: every apostrophe doubled, the whole in apostrophes.
std::string SqlText(const std::string& value);

}  // namespace qy::moxltool
