// liborlemont.so's state and exports: five dispatch objects and the connected flag, one per process, and
// one lock that each export holds for its whole run (Graphlon programs call from several threads).
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>

#include "bridges/hostforms/host_binding.h"
#include "bridges/hostforms/host_forms.h"
#include "bridges/orlemont/orlemont_api.h"
#include "bridges/orlemont/orlemont_errors.h"
#include "bridges/orlemont/orlemont_query.h"
#include "framework/configload/configdb/igelwick.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"
#include "platform/com/com_api.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/variant_values.h"
#include "platform/win32/registry.h"
#include "platform/win32/thread.h"

namespace qy::orlemont {
namespace {

constexpr std::int32_t kProgIdUnknown = 2001;
constexpr std::int32_t kNoDispatch = 2002;

// A current directory that has gone (or is no directory) would fail the database's relative paths; the
// root stands in for the drive root of other systems. A directory that cannot be read for another
// reason is left alone.
void RepairCurrentDirectory() {
    // The error_code overloads keep a failure here from throwing; if the change to the root fails
    // too, connecting simply goes on.
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    const bool gone = ec ? ec == std::errc::no_such_file_or_directory : !std::filesystem::is_directory(current, ec);
    if (gone) std::filesystem::current_path("/", ec);
}

// Puts the code where ReportCurrentFailure can take it back out: 2001 is 0x7D1, so the SCODE is
// 0x800407D1, and subtracting 0x80040000 gives 2001 again.
qy::DispatchException RaisedByInit(std::int32_t code, std::string text) {
    return qy::DispatchException(static_cast<SCODE>(0x80040000u + static_cast<std::uint32_t>(code)), static_cast<WORD>(code),
                                 std::move(text), "Orlemont");
}

void AttachByProgId(const char16_t* progId, qy::DispatchDriver& object) {
    CLSID clsid{};
    // The lookup runs even for an object that is already bound, so an unknown or null ProgID
    // raises 2001 in either case.
    if (progId == nullptr || FAILED(CLSIDFromProgID(progId, &clsid)))
        throw RaisedByInit(kProgIdUnknown, "Error!\nFailed prog. ID lookup.");
    const std::string name = Utf16ToUtf8(progId);
    // A bound object is kept as it is: the first test fails and no second object is created.
    if (!object.IsBound() && !object.AttachDispatchByProgID(name))
        throw RaisedByInit(kNoDispatch, "Error!\nFailed to create dispatch." + name);
}

LONG DeviceRate(double rate) {
    // Truncating before the range test lets 2147483647.9 pass as 2147483647; tested first, it
    // would be refused.
    const double whole = std::trunc(rate);
    // Written as a negated "in range" so that NaN, which fails both comparisons, is refused too.
    // The cast below is undefined for a value outside the range.
    if (!(whole >= std::numeric_limits<LONG>::min() && whole <= std::numeric_limits<LONG>::max()))
        throw qy::OleException(DISP_E_OVERFLOW);
    return static_cast<LONG>(whole);
}

// Narrowing without the test would change the value silently: 65535 would be stored as -1. The
// range let through is -32768 to 32767.
SHORT ItemAccess(std::int32_t access) {
    if (access < std::numeric_limits<SHORT>::min() || access > std::numeric_limits<SHORT>::max())
        throw qy::OleException(DISP_E_OVERFLOW);
    return static_cast<SHORT>(access);
}

// T is deduced from both arguments and must come out the same, which is why callers cast a value
// to the output's exact type.
template <typename T>
void Put(T* output, T value) {
    if (output != nullptr) *output = value;
}

// Holds the process's dispatch objects and the connected flag. Each operation takes lock_ at its
// start and keeps it to the end, and the lock is not recursive, so these operations must not call
// one another. Being bound and being connected are separate states: objects can stay bound after a
// Connect that failed, which is why the operations test both.
class Library {
public:
    ~Library() { ReleaseAll(); }

    // Answers nothing to the caller. A failed connect shows later, when Query and the row exports
    // answer 1000.
    void Connect() {
        std::lock_guard hold(lock_);
        // Has to come before the path is used, since a relative path is resolved against the
        // current directory.
        RepairCurrentDirectory();
        std::string path;
        // Without an active path the flag goes down, but objects bound by an earlier call stay
        // bound.
        if (!ReadActiveDatabasePath(path)) {
            connected_ = false;
            return;
        }
        try {
            const std::pair<const char16_t*, qy::DispatchDriver*> objects[] = {
                {u"QYMOXL.IManager", &manager_}, {u"QYMOXL.IGelwick", &gelwick_}, {u"QYMOXL.IVEXAServers", &servers_},
                {u"QYMOXL.IVEXADevices", &devices_}, {u"QYMOXL.IVEXAItems", &items_}};
            // Attaches in the table's order. A throw leaves the remaining objects unbound, and the
            // next Connect takes up those still missing.
            for (const auto& [progId, object] : objects) {
                // Tested here as well because AttachByProgId would look up the ProgID even for a
                // bound object.
                if (!object->IsBound()) AttachByProgId(progId, *object);
            }
            // Reached when the five objects are bound. The flag goes up after this call returns,
            // so a throw here ends in the catch block with the flag down.
            manager_.OpenDatabase(path, nullptr);
            // There is no separate database engine library to keep loaded here: recordsets come from the
            // configuration database itself.
            connected_ = true;
        } catch (...) {
            // Nothing is released here; the objects attached so far are kept for the next attempt.
            connected_ = false;
        }
    }

    // Lets go of the row objects first, then closes the database, and releases the manager last,
    // because closing goes through it. Exceptions end here, as the export has no way to report
    // them.
    void Disconnect() {
        std::lock_guard hold(lock_);
        try {
            // The casts give the braced list one element type; with four different pointer types
            // the loop would not compile.
            for (qy::DispatchDriver* object : {static_cast<qy::DispatchDriver*>(&gelwick_), static_cast<qy::DispatchDriver*>(&servers_),
                                               static_cast<qy::DispatchDriver*>(&devices_), static_cast<qy::DispatchDriver*>(&items_)}) {
                object->ReleaseDispatch();
            }
            if (manager_.IsBound()) {
                // The manager can be bound without an open database, after a Connect whose open
                // failed; then it is released without a close.
                if (connected_) {
                    manager_.CloseDatabase();
                    connected_ = false;
                }
                manager_.ReleaseDispatch();
            }
            // The platform keeps in-process servers loaded for the life of the process: there are no
            // unused libraries to let go, only the processor to yield.
            Sleep(0);
        } catch (...) {
        }
    }

    // Needs no connection, since it reads the active path afresh. It answers 1, or 0 without a
    // code for a null handle, a missing path or a refused resize.
    std::int32_t ActivePath(GnHandle handle) {
        std::lock_guard hold(lock_);
        std::string path;
        if (handle == nullptr || !ReadActiveDatabasePath(path)) return 0;
        // Keeps length + 4 below within 32 bits.
        if (path.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 4)) return 0;
        const auto length = static_cast<std::int32_t>(path.size());
        // A path of 10 bytes asks for 14: the count 10 in the first four bytes, then the text
        // without a terminator. If the host refuses, nothing has been written yet.
        if (bridges::HostSetHSzClr(handle, length + 4) != kGnNoError) return 0;
        // The handle is dereferenced after the resize, because resizing may move the block.
        std::memcpy(*handle + 4, path.data(), path.size());
        // Copied bytewise, so the block need not be aligned for a 32-bit integer.
        std::memcpy(*handle, &length, sizeof length);
        return 1;
    }

    std::int32_t RunQuery(const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table, const ErrorOutputs& errors) {
        std::lock_guard hold(lock_);
        // Queries go through the manager, so its binding is the one tested here, not that of a row
        // object.
        if (!manager_.IsBound() || !connected_) {
            errors.Report(kNotConnected, kNotConnectedText);
            return 0;
        }
        // The qualified name is needed: inside the class, plain RunQuery would find this member.
        // The lock stays held while the query fills the table.
        return orlemont::RunQuery(manager_, sql, rows, columns, table, errors);
    }

    // One row export: its text outputs emptied, the connection of its row kind checked, then the body's
    // calls in order; a failure leaves what the body wrote before it.
    std::int32_t RunRows(const qy::DispatchDriver& kind, const ErrorOutputs& errors, std::initializer_list<char*> texts,
                         const std::function<void()>& body) {
        std::lock_guard hold(lock_);
        // Done before the connection test, so even a caller who is not connected gets empty texts
        // and not the buffers' old contents. Setters and deletes pass an empty list.
        for (char* text : texts) EmptyText(text);
        // Both conditions are read under the lock, so no Disconnect can slip in between this test
        // and the end of the body.
        if (!kind.IsBound() || !connected_) {
            errors.Report(kNotConnected, kNotConnectedText);
            return 0;
        }
        try {
            // Whatever the body throws is turned into a code and a message here instead of
            // crossing the C interface. Reaching the next line means that the whole body ran.
            body();
            return 1;
        } catch (...) {
            return ReportCurrentFailure(errors);
        }
    }

    // Public so that the exports' bodies can call them. Use them inside RunRows, which holds the
    // lock: a row object keeps its selected row between calls, and another thread's Select would
    // change it.
    IVEXAServers servers_;
    IVEXADevices devices_;
    IVEXAItems items_;
    IGelwick gelwick_;

private:
    // Members are destroyed in reverse order of declaration, which would take the manager first;
    // releasing explicitly keeps it until after the row objects. It takes no lock and is called
    // from the destructor.
    void ReleaseAll() {
        for (qy::DispatchDriver* object : {static_cast<qy::DispatchDriver*>(&gelwick_), static_cast<qy::DispatchDriver*>(&servers_),
                                           static_cast<qy::DispatchDriver*>(&devices_), static_cast<qy::DispatchDriver*>(&items_),
                                           static_cast<qy::DispatchDriver*>(&manager_)}) {
            object->ReleaseDispatch();
        }
    }

    // A plain mutex: locking it twice on one thread is undefined, so code running under it, such
    // as a RunRows body, must not call back into an export that locks.
    std::mutex lock_;
    IManager manager_;
    bool connected_ = false;  // guarded by lock_
};

Library& TheLibrary() {
    // Runs on each call and not just the first, because COM is set up per thread and the exports
    // may be called from several.
    EnsureThreadCom();
    // Built by the first caller. C++ makes this initialisation thread-safe, so two first calls at
    // once still give one Library.
    static Library library;
    return library;
}

}  // namespace
}  // namespace qy::orlemont

using qy::orlemont::ErrorOutputs;
using qy::orlemont::Put;
using qy::orlemont::Required;
using qy::orlemont::StoreText;
using qy::orlemont::TheLibrary;

extern "C" {

// The attribute keeps the function exported even when the library is built with hidden visibility
// by default.
__attribute__((visibility("default"))) void ConnectDB() { TheLibrary().Connect(); }

__attribute__((visibility("default"))) void DisconnectDB() { TheLibrary().Disconnect(); }

__attribute__((visibility("default"))) std::int32_t GetActiveMOXL(GnHandle path) { return TheLibrary().ActivePath(path); }

// Works on the caller's own object and uses neither the Library nor its lock, so calls that share
// an object must be kept apart by the caller. Its exceptions reach the caller, unlike those of the
// row exports.
__attribute__((visibility("default"))) std::int32_t InitDispatchObject(const char16_t* progId, qy::DispatchDriver* object) {
    // Needed here because this export does not pass through TheLibrary, which does it for the
    // others.
    qy::orlemont::EnsureThreadCom();
    if (object == nullptr) throw qy::OleException(E_POINTER);
    qy::orlemont::AttachByProgId(progId, *object);
    return 1;
}

__attribute__((visibility("default"))) std::int32_t Query(const char* sql, std::int32_t* rows, std::int32_t* columns,
                                                          GnHandle table, std::int32_t* errorCode, char* message) {
    return TheLibrary().RunQuery(sql, rows, columns, table, ErrorOutputs{errorCode, message});
}

// Goes straight to the host binding, without COM or the lock. A host function that is already
// bound keeps its old address, so call this before the first export that writes to a handle.
__attribute__((visibility("default"))) HMODULE SetGNRTModule(HMODULE module) { return qy::bridges::SetHostModule(module); }

__attribute__((visibility("default"))) std::int32_t GetServerRow(const char* server, std::int32_t* serverFlag,
                                                                 char* category, char* launchPath, char* configToolPath,
                                                                 std::int32_t* errorCode, char* message) {
    auto& db = TheLibrary();
    // The body captures by reference, which holds because RunRows calls it before returning and
    // does not keep it.
    return db.RunRows(db.servers_, {errorCode, message}, {category, launchPath, configToolPath}, [&] {
        // Select comes first, since the getters below take no key and read the row it chose. The
        // getters' exports pass FALSE here and the setters' exports TRUE.
        db.servers_.Select(FALSE, Required(server));
        Put(serverFlag, static_cast<std::int32_t>(db.servers_.GetServerFlag()));
        // A category of 256 bytes throws here: the flag is already written, the category is empty,
        // and the two paths stay empty from RunRows.
        StoreText(category, db.servers_.GetCategory(), "Category");
        StoreText(launchPath, db.servers_.GetLaunchPath(), "LaunchPath");
        StoreText(configToolPath, db.servers_.GetConfigToolPath(), "ConfigToolPath");
    });
}

__attribute__((visibility("default"))) std::int32_t SetServerRow(const char* server, std::int32_t serverFlag,
                                                                 const char* category, const char* launchPath,
                                                                 const char* configToolPath, std::int32_t* errorCode,
                                                                 char* message) {
    auto& db = TheLibrary();
    return db.RunRows(db.servers_, {errorCode, message}, {}, [&] {
        // Checks and copies the texts before a row is selected, so a null one is refused without
        // touching the database.
        const std::string texts[] = {Required(category), Required(launchPath), Required(configToolPath)};
        db.servers_.Select(TRUE, Required(server));
        db.servers_.SetServerFlag(serverFlag);
        db.servers_.SetCategory(texts[0]);
        db.servers_.SetLaunchPath(texts[1]);
        db.servers_.SetConfigToolPath(texts[2]);
    });
}

__attribute__((visibility("default"))) std::int32_t DeleteServerRow(const char* server, std::int32_t* errorCode,
                                                                    char* message) {
    auto& db = TheLibrary();
    // Required throws before Delete is entered, so a null name answers 0 with E_POINTER and
    // deletes nothing.
    return db.RunRows(db.servers_, {errorCode, message}, {}, [&] { db.servers_.Delete(Required(server)); });
}

__attribute__((visibility("default"))) std::int32_t GetDeviceRow(const char* device, char* protocol,
                                                                 std::int32_t* deviceFlag2, std::int32_t* deviceFlag1,
                                                                 double* rate, char* address, const char* server,
                                                                 std::int32_t* errorCode, char* message) {
    auto& db = TheLibrary();
    return db.RunRows(db.devices_, {errorCode, message}, {protocol, address}, [&] {
        // The export takes the device before the server, but Select wants the server first. Both
        // are plain texts, so the compiler would not notice a swap.
        db.devices_.Select(FALSE, Required(server), Required(device));
        StoreText(protocol, db.devices_.GetProtocol(), "Protocol");
        Put(deviceFlag2, static_cast<std::int32_t>(db.devices_.GetDeviceFlag2()));
        Put(deviceFlag1, static_cast<std::int32_t>(db.devices_.GetDeviceFlag1()));
        Put(rate, static_cast<double>(db.devices_.GetRate()));
        StoreText(address, db.devices_.GetAddress(), "Address");
    });
}

__attribute__((visibility("default"))) std::int32_t SetDeviceRow(const char* device, const char* protocol,
                                                                 std::int32_t deviceFlag2, std::int32_t deviceFlag1,
                                                                 double rate, const char* address, const char* server,
                                                                 std::int32_t* errorCode, char* message) {
    auto& db = TheLibrary();
    return db.RunRows(db.devices_, {errorCode, message}, {}, [&] {
        // Checked before the row is selected, so a refused value writes nothing.
        const LONG milliseconds = qy::orlemont::DeviceRate(rate);
        // Comes after the rate, so a call with both a bad rate and a null text answers
        // DISP_E_OVERFLOW, not E_POINTER.
        const std::string texts[] = {Required(protocol), Required(address), Required(server)};
        // The server selects the row here and is also written as a field at the end of the body.
        db.devices_.Select(TRUE, texts[2], Required(device));
        db.devices_.SetProtocol(texts[0]);
        db.devices_.SetDeviceFlag2(deviceFlag2);
        db.devices_.SetDeviceFlag1(deviceFlag1);
        db.devices_.SetRate(milliseconds);
        db.devices_.SetAddress(texts[1]);
        db.devices_.SetServer(texts[2]);
    });
}

// Takes the server first, unlike the get and set exports for devices, which begin with the device.
__attribute__((visibility("default"))) std::int32_t DeleteDeviceRow(const char* server, const char* device,
                                                                    std::int32_t* errorCode, char* message) {
    auto& db = TheLibrary();
    return db.RunRows(db.devices_, {errorCode, message}, {},
                      [&] { db.devices_.Delete(Required(server), Required(device)); });
}

__attribute__((visibility("default"))) std::int32_t GetItemRow(
    const char* item, char* address, char* nativeDataType, std::int32_t* itemFlag, double* rate, std::int16_t* access,
    double* extraValue2, std::int32_t* extraValue2Present, double* extraValue1, std::int32_t* extraValue1Present,
    char* extraText, std::int32_t* extraTextPresent, std::int32_t* bitCount, std::int32_t* bitCountPresent,
    const char* device, const char* server, std::int32_t* errorCode, char* message) {
    auto& db = TheLibrary();
    return db.RunRows(db.items_, {errorCode, message}, {address, nativeDataType, extraText}, [&] {
        // The key runs from server through device to item, the reverse of the order in which the
        // export receives them.
        db.items_.Select(FALSE, Required(server), Required(device), Required(item));
        StoreText(address, db.items_.GetAddress(), "Address");
        StoreText(nativeDataType, db.items_.GetNativeDataType(), "NativeDataType");
        Put(itemFlag, static_cast<std::int32_t>(db.items_.GetItemFlag()));
        const qy::ComVariant itemRate = db.items_.GetRate();
        // The variant's type says which union member is valid, so it is tested before dblVal is
        // read. A rate that is not a double reads as 0.0, the value SetItemRow does not write, so
        // handing it back leaves the field alone.
        Put(rate, itemRate.vt() == VT_R8 ? itemRate.get().dblVal : 0.0);
        Put(access, static_cast<std::int16_t>(db.items_.GetAccess()));
        // An extra value that is not a double leaves the caller's value and flag as they were.
        const qy::ComVariant second = db.items_.GetExtraValue2();
        // Nothing is written in the other case, so a caller who tells absence by the flag has to
        // set it to 0 before the call. The same holds for the first extra value.
        if (second.vt() == VT_R8) {
            Put(extraValue2, second.get().dblVal);
            Put(extraValue2Present, 1);
        }
        const qy::ComVariant first = db.items_.GetExtraValue1();
        if (first.vt() == VT_R8) {
            Put(extraValue1, first.get().dblVal);
            Put(extraValue1Present, 1);
        }
        const qy::ComVariant text = db.items_.GetExtraText();
        // A text that is too long throws here, before its flag is written, so the flag and both
        // bit count outputs keep the caller's values.
        if (text.vt() == VT_BSTR) StoreText(extraText, qy::BstrToUtf8(text.get().bstrVal), "ExtraText");
        // Unlike the flags of the two extra numbers, this one is written either way, 0 meaning
        // that the row has no text.
        Put(extraTextPresent, text.vt() == VT_BSTR ? 1 : 0);
        const qy::ComVariant bits = db.items_.GetBitCount();
        // When the count is absent its value is left alone, but the flag below still becomes 0.
        if (bits.vt() == VT_I4) Put(bitCount, static_cast<std::int32_t>(bits.get().lVal));
        Put(bitCountPresent, bits.vt() == VT_I4 ? 1 : 0);
    });
}

__attribute__((visibility("default"))) std::int32_t SetItemRow(
    const char* item, const char* address, const char* nativeDataType, std::int32_t itemFlag, double rate,
    std::int32_t access, double extraValue2, std::int32_t extraValue2Present, double extraValue1,
    std::int32_t extraValue1Present, const char* extraText, std::int32_t extraTextPresent, std::int32_t bitCount,
    std::int32_t bitCountPresent, const char* device, const char* server, std::int32_t* errorCode, char* message) {
    auto& db = TheLibrary();
    return db.RunRows(db.items_, {errorCode, message}, {}, [&] {
        // The checks in this line and the two below come before Select, so a refused input leaves
        // the row as it was.
        const SHORT itemAccess = qy::orlemont::ItemAccess(access);
        const std::string texts[] = {Required(address), Required(nativeDataType), Required(device), Required(server)};
        // The extra text may be null while its flag is 0; it is required just when the flag says
        // that it is present.
        const std::string extra = extraTextPresent != 0 ? Required(extraText) : "";
        db.items_.Select(TRUE, texts[3], texts[2], Required(item));
        db.items_.SetAddress(texts[0]);
        db.items_.SetNativeDataType(texts[1]);
        db.items_.SetItemFlag(itemFlag);
        // The test also skips -0.0, which compares equal to zero. A rate already in the row
        // therefore cannot be reset to 0 through this export.
        if (rate != 0.0) db.items_.SetRate(qy::RealVariant(rate).get());
        db.items_.SetAccess(itemAccess);
        // The temporary variant lives until the end of the statement, so what get() hands over
        // stays valid during the call. The lines below rely on the same rule.
        if (extraValue2Present != 0) db.items_.SetExtraValue2(qy::RealVariant(extraValue2).get());
        if (extraValue1Present != 0) db.items_.SetExtraValue1(qy::RealVariant(extraValue1).get());
        if (extraTextPresent != 0) db.items_.SetExtraText(qy::TextVariant(extra).get());
        if (bitCountPresent != 0) db.items_.SetBitCount(qy::LongVariant(bitCount).get());
        // Device and server were used to select the row and are now written as its fields, after
        // the values.
        db.items_.SetDevice(texts[2]);
        db.items_.SetServer(texts[3]);
    });
}

// The key parts come in the same order as Delete takes them: server, device, item.
__attribute__((visibility("default"))) std::int32_t DeleteItemRow(const char* server, const char* device,
                                                                  const char* item, std::int32_t* errorCode,
                                                                  char* message) {
    auto& db = TheLibrary();
    return db.RunRows(db.items_, {errorCode, message}, {},
                      [&] { db.items_.Delete(Required(server), Required(device), Required(item)); });
}

__attribute__((visibility("default"))) std::int32_t GetProxyRow(const char* proxy, char* text1, char* text2,
                                                                char* text3, std::int32_t* errorCode, char* message) {
    auto& db = TheLibrary();
    // Proxy rows go through gelwick_, so its binding is the one RunRows tests.
    return db.RunRows(db.gelwick_, {errorCode, message}, {text1, text2, text3}, [&] {
        db.gelwick_.Select(FALSE, Required(proxy));
        // The texts are stored in turn: if the second is too long, the first is already in place
        // and the third stays empty.
        StoreText(text1, db.gelwick_.GetText1(), "Text1");
        StoreText(text2, db.gelwick_.GetText2(), "Text2");
        StoreText(text3, db.gelwick_.GetText3(), "Text3");
    });
}

__attribute__((visibility("default"))) std::int32_t SetProxyRow(const char* proxy, const char* text1,
                                                                const char* text2, const char* text3,
                                                                std::int32_t* errorCode, char* message) {
    auto& db = TheLibrary();
    return db.RunRows(db.gelwick_, {errorCode, message}, {}, [&] {
        // The three texts are needed on each call, even to change one of them; an empty string is
        // accepted, a null is not.
        const std::string texts[] = {Required(text1), Required(text2), Required(text3)};
        db.gelwick_.Select(TRUE, Required(proxy));
        db.gelwick_.SetText1(texts[0]);
        db.gelwick_.SetText2(texts[1]);
        db.gelwick_.SetText3(texts[2]);
    });
}

__attribute__((visibility("default"))) std::int32_t DeleteProxyRow(const char* proxy, std::int32_t* errorCode,
                                                                   char* message) {
    auto& db = TheLibrary();
    // No text outputs to empty, so the list is empty; a null name is refused before Delete runs.
    return db.RunRows(db.gelwick_, {errorCode, message}, {}, [&] { db.gelwick_.Delete(Required(proxy)); });
}

}  // extern "C"
