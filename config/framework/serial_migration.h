#pragma once
// Legacy serial resources: older tools kept communication resources in the [serial] table, one row per
// resource name with no owning server. When a library registers, the legacy rows that its server's devices
// use become generic-resource rows of its type, each in a transaction of its own (created, settings
// written, legacy row deleted, or nothing of it). A legacy row is deleted only when no device of another
// server still uses it (that server's device server still reads it), and rows no device uses are left
// alone: with no owner recorded, handing them to whichever library registered first would move another
// server's resources. Runs on the utility's thread with the library connected.
#include <string>

#include "config/framework/config_database.h"

namespace qy::cfg {

// The settings text of the legacy row (its port, baud rate, parity, data bits, stop bits and time-out).
// FALSE when the serial wrapper is unbound or the row cannot be read.
BOOL ReadSerialResource(ConfigDatabase& database, const std::string& resource, std::string& settings);

// Makes the generic row (resource, serverType) from the legacy row, in one transaction; deletes the legacy
// row in it when deleteLegacy. TRUE when done, or when a generic row of that name exists already (nothing
// is changed then); FALSE on any failure (rolled back).
BOOL MigrateSerialResource(ConfigDatabase& database, const std::string& resource, const std::string& serverType,
                           bool deleteLegacy);

// Migrates every legacy row the server's devices use. FALSE when the rows cannot be read; the failure of
// one resource does not stop the others.
BOOL MigrateSerialResources(ConfigDatabase& database, const std::string& queryTemplate, const std::string& serverType);

}  // namespace qy::cfg
