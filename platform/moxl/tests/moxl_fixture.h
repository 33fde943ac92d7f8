#pragma once
// Test support for the configuration database: a private registry with the library registered, COM
// initialised, an empty active database in a private directory opened by a manager, a way to look at the
// file behind the objects' back, and VARIANT builders and a printable form of a VARIANT.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/com_api.h"
#include "platform/com/dispatch_driver.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/win32/registry.h"
#include "temp_dir.h"

namespace qy::moxl::testing {

inline ComVariant Text(const std::string& text) {
    ComVariant v;
    DispatchArg<std::string>::Write(text, *v.Receive());
    return v;
}
inline ComVariant I2(SHORT value) {
    ComVariant v;
    v.get().vt = VT_I2;
    v.get().iVal = value;
    return v;
}
inline ComVariant I4(LONG value) {
    ComVariant v;
    v.get().vt = VT_I4;
    v.get().lVal = value;
    return v;
}
inline ComVariant R8(double value) {
    ComVariant v;
    v.get().vt = VT_R8;
    v.get().dblVal = value;
    return v;
}
inline ComVariant Bool(bool value) {
    ComVariant v;
    v.get().vt = VT_BOOL;
    v.get().boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
inline ComVariant ByteArray(std::initializer_list<BYTE> bytes) {
    ComVariant v;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    LONG i = 0;
    for (BYTE b : bytes) {
        SafeArrayPutElement(array, &i, &b);
        ++i;
    }
    v.get().vt = VT_ARRAY | VT_UI1;
    v.get().parray = array;
    return v;
}

inline ComVariant ByteArray(const std::vector<BYTE>& bytes) {
    ComVariant v;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(data));
        SafeArrayUnaccessData(array);
    }
    v.get().vt = VT_ARRAY | VT_UI1;
    v.get().parray = array;
    return v;
}

// "BSTR:text", "I2:5", "I4:5", "R8:2.5", "BOOL:-1", "NULL", "UI1[]:01 FF", or "vt=N" for anything else.
inline std::string Show(const VARIANT& v) {
    char number[64];
    switch (v.vt) {
        case VT_NULL: return "NULL";
        case VT_EMPTY: return "EMPTY";
        case VT_BSTR: return "BSTR:" + BstrToUtf8(v.bstrVal);
        case VT_I2: return "I2:" + std::to_string(v.iVal);
        case VT_I4: return "I4:" + std::to_string(v.lVal);
        case VT_I8: return "I8:" + std::to_string(v.llVal);
        case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
        case VT_R8:
            std::snprintf(number, sizeof number, "R8:%g", v.dblVal);
            return number;
        case VT_ARRAY | VT_UI1: {
            std::string text = "UI1[]:";
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(v.parray, 1, &lower);
            SafeArrayGetUBound(v.parray, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                BYTE b = 0;
                SafeArrayGetElement(v.parray, &i, &b);
                std::snprintf(number, sizeof number, "%s%02X", i == lower ? "" : " ", b);
                text += number;
            }
            return text;
        }
        default: return "vt=" + std::to_string(v.vt);
    }
}
inline std::string Show(const ComVariant& v) { return Show(v.get()); }

// Looks at the database file through a connection of its own, as a person with the sqlite3 shell would.
class FileProbe {
public:
    explicit FileProbe(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
    ~FileProbe() { sqlite3_close(db_); }
    FileProbe(const FileProbe&) = delete;
    FileProbe& operator=(const FileProbe&) = delete;

    // The first column of each row of a query, as "typeof:quote" (for example "text:'05'", "integer:-1").
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
            return values;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            values.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        }
        sqlite3_finalize(stmt);
        return values;
    }
    // "typeof:quote" of one column of every row of a table.
    std::vector<std::string> Stored(const std::string& table, const std::string& column) {
        const std::string c = "\"" + column + "\"";
        return Column("SELECT typeof(" + c + ") || ':' || quote(" + c + ") FROM \"" + table + "\"");
    }
    void Execute(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << error;
        sqlite3_free(error);
    }

private:
    sqlite3* db_ = nullptr;
};

// One kind of row object: its ProgID, table, the DISPIDs of Select and Delete, and keys for a test row.
struct RowKind {
    const char* progId;
    const char* table;
    DISPID select;
    DISPID remove;
    std::vector<std::string> keys;
};

inline const RowKind kServers{"QYMOXL.IVEXAServers", "servers", 0x68030000, 0x60030008, {"Rudlow"}};
inline const RowKind kDevices{"QYMOXL.IVEXADevices", "devices", 0x6803000C, 0x60030015, {"Rudlow", "PLC1"}};
inline const RowKind kItems{"QYMOXL.IVEXAItems", "items", 0x68030000, 0x60030012, {"Rudlow", "PLC1", "Tank"}};
inline const RowKind kResources{"QYMOXL.IGenericResource", "generic resources", 0x68030001, 0x60030004,
                                   {"COM1", "Rudlow"}};
inline const RowKind kSerial{"QYMOXL.ISerial", "serial", 0x68030007, 0x60030009, {"COM1"}};
inline const RowKind kProxies{"QYMOXL.IGelwick", "proxies", 0x68030004, 0x60030005, {"P1"}};
inline const RowKind* const kAllRowKinds[] = {&kServers, &kDevices, &kItems, &kResources, &kSerial, &kProxies};

// A registered library, an initialised apartment and an empty active database that manager() has open.
class MoxlTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseInMemoryRegistry();
        ASSERT_EQ(qy::moxl::RegisterClasses(), S_OK);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        path_ = CreateActiveDatabase(dir_.File("config.db"));
        manager_ = Bind(kManagerProgId);
        OpenDatabase(manager_, path_);
    }
    void TearDown() override {
        if (manager_.IsBound()) manager_.InvokeMethod<bool>(manager_dispid::kCloseDatabase);
        manager_.ReleaseDispatch();
        CoUninitialize();
    }

    static DispatchDriver Bind(const char* progId) {
        DispatchDriver driver;
        EXPECT_TRUE(driver.AttachDispatchByProgID(progId)) << progId;
        return driver;
    }
    static void OpenDatabase(const DispatchDriver& manager, const std::string& path) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        VARIANT byRef;
        VariantInit(&byRef);
        byRef.vt = VT_BYREF | VT_BOOL;
        byRef.pboolVal = &ok;
        manager.InvokeMethod(manager_dispid::kOpenDatabase, path, byRef);
        EXPECT_EQ(ok, VARIANT_TRUE);
    }
    // Select(create, keys...) with one to three keys.
    static void Select(const DispatchDriver& row, DISPID id, bool create, const std::vector<std::string>& keys) {
        switch (keys.size()) {
            case 1: row.SetParamProperty(id, create, keys[0]); break;
            case 2: row.SetParamProperty(id, create, keys[0], keys[1]); break;
            default: row.SetParamProperty(id, create, keys.at(0), keys.at(1), keys.at(2)); break;
        }
    }
    static void Delete(const DispatchDriver& row, DISPID id, const std::vector<std::string>& keys) {
        switch (keys.size()) {
            case 1: row.InvokeMethod(id, keys[0]); break;
            case 2: row.InvokeMethod(id, keys[0], keys[1]); break;
            default: row.InvokeMethod(id, keys.at(0), keys.at(1), keys.at(2)); break;
        }
    }

    TempDir dir_;
    std::string path_;
    DispatchDriver manager_;
};

// The SCODE a call fails with: the dispatch exception's, or the failed HRESULT of the call; S_OK when it
// does not fail.
template <typename F>
SCODE FailureOf(F&& call) {
    try {
        call();
    } catch (const DispatchException& e) {
        return e.Scode();
    } catch (const OleException& e) {
        return e.Error();
    }
    return S_OK;
}

}  // namespace qy::moxl::testing
