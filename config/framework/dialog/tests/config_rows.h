#pragma once
// Rows of a configuration library's server written as another tool would, through the database's own
// wrappers behind the dialogs' back, and the file read the same way: the dialog tests of every library use it.
#include <optional>
#include <string>
#include <vector>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_values.h"
#include "platform/moxl/tests/moxl_fixture.h"

namespace qy::cfg::testing {

inline void WriteResourceRow(ConfigDatabase& db, const std::string& server, const std::string& name,
                             const std::string& settings) {
    db.GenericResource().Select(TRUE, name, server);
    db.GenericResource().SetSettings(TextVariant(settings).get());
}

struct DeviceRow {
    std::string name;
    std::string resource;
    std::string address;
    std::string protocol;
};

inline void WriteDeviceRow(ConfigDatabase& db, const std::string& server, const DeviceRow& row,
                           const VARIANT& settings) {
    const IVEXADevices& devices = db.Devices();
    devices.Select(TRUE, server, row.name);
    devices.SetCommResource(row.resource);
    devices.SetAddress(row.address);
    devices.SetProtocol(row.protocol);
    devices.SetSettings(settings);
}

struct ItemRow {
    std::string device;
    std::string name;
    std::string address;
    std::string nativeType;
    LONG count = 1;
    double rate = 1000.0;
    std::optional<BOOL> onChange;  // left as the database makes it when not given
};

inline void WriteItemRow(ConfigDatabase& db, const std::string& server, const ItemRow& row) {
    const IVEXAItems& items = db.Items();
    items.Select(TRUE, server, row.device, row.name);
    items.SetAddress(row.address);
    items.SetNativeDataType(row.nativeType);
    items.SetCount(LongVariant(row.count).get());
    items.SetRate(DoubleVariant(row.rate).get());
    if (row.onChange) items.SetOnDataChange(*row.onChange);
}

// The first column of a query on the database file, one text per row (NULL as "NULL").
inline std::vector<std::string> QueryRows(const std::string& path, const std::string& sql) {
    moxl::testing::FileProbe probe(path);
    return probe.Column(sql);
}

}  // namespace qy::cfg::testing
