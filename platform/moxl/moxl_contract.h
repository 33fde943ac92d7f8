#pragma once
// The fixed face of the configuration database: the ProgIDs its objects are created from and the DISPID of
// every member. The stand-in serves these and the dispatch wrappers call them; neither may change a value.
// Properties have one DISPID for get and put. Select is a parameterised put: (create, keys...) with the
// last key as the value put.
#include "platform/win32/types.h"

namespace qy::moxl {

inline constexpr const char* kManagerProgId = "QYMOXL.IManager";
inline constexpr const char* kServersProgId = "QYMOXL.IVEXAServers";
inline constexpr const char* kDevicesProgId = "QYMOXL.IVEXADevices";
inline constexpr const char* kItemsProgId = "QYMOXL.IVEXAItems";
inline constexpr const char* kGenericResourceProgId = "QYMOXL.IGenericResource";
inline constexpr const char* kSerialProgId = "QYMOXL.ISerial";
inline constexpr const char* kGelwickProgId = "QYMOXL.IGelwick";

// Where the file of the active configuration database is named (HKEY_LOCAL_MACHINE).
inline constexpr const char* kActiveDatabaseKey = "SOFTWARE\\Tarvex\\QY-Servers";
inline constexpr const char* kActiveDatabaseValue = "Active MOXL";

// The SCODE of a create or rename onto keys that another row has.
inline constexpr SCODE kDuplicateRowScode = static_cast<SCODE>(0x8004025Du);

namespace manager_dispid {
inline constexpr DISPID kBeginTrans = 0x60030014;
inline constexpr DISPID kCommitTrans = 0x60030015;
inline constexpr DISPID kRollback = 0x6003001A;
inline constexpr DISPID kOpenRecordset = 0x6003001C;  // (SQL: string, type: short) -> IDispatch
inline constexpr DISPID kCloseDatabase = 0x60030023;  // () -> BOOL
inline constexpr DISPID kOpenDatabase = 0x60030024;   // (path: string, out ok: BOOL*)
}  // namespace manager_dispid

namespace servers_dispid {
inline constexpr DISPID kSelect = 0x68030000;  // put (create, server name)
inline constexpr DISPID kConfigToolPath = 0x68030001;
inline constexpr DISPID kLaunchPath = 0x68030002;
inline constexpr DISPID kCategory = 0x68030004;
inline constexpr DISPID kServerFlag = 0x68030006;
inline constexpr DISPID kDelete = 0x60030008;  // (server name)
}  // namespace servers_dispid

namespace devices_dispid {
inline constexpr DISPID kProtocol = 0x6803000B;
inline constexpr DISPID kSelect = 0x6803000C;  // put (create, server, device)
inline constexpr DISPID kAddress = 0x6803000D;
inline constexpr DISPID kRate = 0x6803000E;
inline constexpr DISPID kDeviceFlag1 = 0x6803000F;
inline constexpr DISPID kDeviceFlag2 = 0x68030010;
inline constexpr DISPID kServer = 0x68030011;
inline constexpr DISPID kCommResource = 0x68030012;
inline constexpr DISPID kName = 0x68030013;
inline constexpr DISPID kSettings = 0x68030014;
inline constexpr DISPID kDelete = 0x60030015;  // (server, device)
}  // namespace devices_dispid

namespace items_dispid {
inline constexpr DISPID kSelect = 0x68030000;  // put (create, server, device, item)
inline constexpr DISPID kOnDataChange = 0x68030001;
inline constexpr DISPID kItemFlag = 0x68030002;
inline constexpr DISPID kDataType = 0x68030003;
inline constexpr DISPID kNativeDataType = 0x68030004;
inline constexpr DISPID kAccess = 0x68030005;
inline constexpr DISPID kRate = 0x68030006;
inline constexpr DISPID kAddress = 0x68030007;
inline constexpr DISPID kName = 0x68030008;
inline constexpr DISPID kDevice = 0x68030009;
inline constexpr DISPID kCount = 0x6803000A;
inline constexpr DISPID kBitCount = 0x6803000B;
inline constexpr DISPID kExtraText = 0x6803000C;
inline constexpr DISPID kExtraValue1 = 0x6803000D;
inline constexpr DISPID kExtraValue2 = 0x6803000E;
inline constexpr DISPID kServer = 0x6803000F;
inline constexpr DISPID kOptions = 0x68030010;
inline constexpr DISPID kDelete = 0x60030012;  // (server, device, item)
}  // namespace items_dispid

namespace generic_resource_dispid {
inline constexpr DISPID kName = 0x68030000;
inline constexpr DISPID kSelect = 0x68030001;  // put (create, resource name, server type)
inline constexpr DISPID kType = 0x68030002;
inline constexpr DISPID kSettings = 0x68030003;
inline constexpr DISPID kDelete = 0x60030004;  // (resource name, server type)
}  // namespace generic_resource_dispid

namespace serial_dispid {
inline constexpr DISPID kParity = 0x68030000;
inline constexpr DISPID kBaudRate = 0x68030001;
inline constexpr DISPID kDataBits = 0x68030002;
inline constexpr DISPID kStopBits = 0x68030003;
inline constexpr DISPID kTimeout = 0x68030004;
inline constexpr DISPID kPort = 0x68030005;
inline constexpr DISPID kSelect = 0x68030007;  // put (create, resource name)
inline constexpr DISPID kDelete = 0x60030009;  // (resource name)
}  // namespace serial_dispid

namespace gelwick_dispid {
inline constexpr DISPID kText1 = 0x68030000;
inline constexpr DISPID kText3 = 0x68030001;
inline constexpr DISPID kText2 = 0x68030003;
inline constexpr DISPID kSelect = 0x68030004;  // put (create, proxy name)
inline constexpr DISPID kDelete = 0x60030005;  // (proxy name)
}  // namespace gelwick_dispid

}  // namespace qy::moxl
