#pragma once
// The server hooks: the one interface between the framework, which is the same in every device server, and
// the protocol unit linked beside it into one device-server library.
//
// Binding: a protocol unit derives one class from ServerHooks, overrides the hooks it defines, and installs
// one instance when its library loads, with a namespace-scope ServerHooksInstaller:
//
//     namespace { ModbusHooks hooks; qy::ServerHooksInstaller install(hooks); }
//
// so each device-server library has exactly one implementation of each hook, in force before any export
// runs. Until a unit installs its own (and in tests that need none) the framework's defaults answer, as
// documented on each hook. Tests install a hooks object of their own for a scope with ScopedServerHooks.
//
// The framework never calls a hook object directly: it calls the wrappers in namespace qy::hook, which apply
// the rules every hook shares, so a unit may simply throw:
//   - no exception leaves a hook: a StatusError becomes the result, std::bad_alloc 32835, anything else 32800;
//   - a factory's out pointer is nullptr whenever the result is not 0; a factory that answers 0 without an
//     object is a failure (32800);
//   - a factory builds its object with NewObject<T> (wz_object.h): the object is then registered with the
//     object manager, which owns it; the out pointer is a borrowed pointer.
// Strings arrive as references to std::string; hooks do not keep them.
#include <string>

#include "framework/base/error_text.h"
#include "platform/win32/types.h"

class CdbRecordset;  // one row of a configuration recordset (framework/configload/configdb)

namespace qy {

class CCommMgr;
class CDevice;
class CIOPoint;

// Which framework revision a device server carries (the differences are named points in the one
// framework source).
enum class FrameworkRevision {
    Current,  // Rudlow, Velbrin, Yarrock
    Older,    // Torwick, Quarnel, Kembrel: one value buffer per task, no callback thread
    Later,    // Hollend, Baskel: persistent batch advises, synchronous serial I/O
};

// How the serial manager reads the settings text of a generic-resource row.
enum class SerialSettingsForm {
    Keyed,  // "Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000"
    Colon,  // "COM1:9600:None:8:0", the Torwick server's form (colon_settings.h)
};

// Where the worker lets the unit group (CDevice::PrepareTask) in the steps it takes for each task.
enum class WorkerOrder {
    ByRevision,       // the later revision groups first, every other one after the started stamp
    GroupBeforeSlot,  // PrepareTask, then NextSlot of what it returned: a batch takes its members' slots itself
    GroupAfterStart,  // NextSlot and the started stamp, then PrepareTask: a batch copies that started time and
                      // takes (and on failure gives back) only its other members' slots
};

// What the framework needs to know of the server it is built into.
struct ServerProfile {
    std::string name;  // keys the server row, the Devices and Items queries and the registry key
    FrameworkRevision revision = FrameworkRevision::Current;
    ErrorTextWording wording{};
    // Wenlow's points on top of the current revision: result slots rounded up to the device's data
    // alignment, and advises counted among their device's active ones. Meaningful with revision Current.
    bool wenlow = false;
    SerialSettingsForm serialSettings = SerialSettingsForm::Keyed;
    WorkerOrder workerOrder = WorkerOrder::ByRevision;
    // While TerminateVEXAServer releases the objects the server state reads 0x8000 (server_state.h), so
    // workers and a unit's library threads can tell the server is going; else it stays 0 until the end.
    bool stoppingStateDuringRelease = false;
};

// Every hook is called by framework code on a caller's thread; the comment says when and what the framework
// relies on. The hooks object must outlive its installation.
class ServerHooks {
public:
    virtual ~ServerHooks() = default;

    // Default: empty name, current revision, the reference wording.
    virtual const ServerProfile& Profile() const;

    // InitializeVEXAServer, after the time base is set and before the configuration database is opened.
    // Non-zero ends the initialisation with that code and no clean-up hook runs. Default: 0.
    virtual DWORD ServerStartHook();

    // TerminateVEXAServer after every object is destroyed and the tag tables are emptied (non-zero is
    // returned and the server stays running); also a failed initialisation's unwinding (result ignored).
    // Default: 0.
    virtual DWORD ServerStopHook();

    // The CDevice row constructor when no communication manager exists yet for the resource name. On 0, out
    // is a manager for that resource whose Start succeeded; a manager that fails to start is destroyed and
    // the result is 32800. Default: 32837 (the unit builds no managers).
    virtual DWORD NewCommMgr(const std::string& resource, CCommMgr*& out);

    // LoadDevices, once per device row whose name is not filed yet; the device reads its columns from the
    // current row without moving the recordset. Default: 32837.
    virtual DWORD NewDevice(CdbRecordset& row, CDevice*& out);

    // LoadItems, once per item row whose (tag, device) pair is not filed yet; as NewDevice. Default: 32837.
    virtual DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out);

    // CreateIOPoint and the units' batching code, arguments in CreateIOPoint's order; the point is entered
    // in no tag table. Default: 32837.
    virtual DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                             CIOPoint*& out);

    // Not called by the framework; units that copy points define it. Default: 32837.
    virtual DWORD CloneIOPoint(const CIOPoint& source, CIOPoint*& out);

    // ErrorMsg for codes 32896-33792: 0 with the unit's text in text, or 32805 when the unit has none.
    // The framework bounds the copy into the caller's buffer. Default: 32805.
    virtual DWORD LoadServerErrorText(DWORD code, std::string& text);

    // ValidateIOPoint when (device, item) is not a configured tag: checks the item string for the device
    // without creating anything; on 0, type is the item's native VARTYPE and access 0 (read only) or 2 (read
    // and write). The wrapper sets both to 0 before the call. Default: 32837.
    virtual DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                               WORD& access);
};

// The hooks in force: the installed object, else the framework's defaults. Thread-safe.
ServerHooks& ActiveServerHooks() noexcept;

// Installs hooks (nullptr: the defaults again). Install before any thread calls an export.
void InstallServerHooks(ServerHooks* hooks) noexcept;

// Makes the framework's default hooks and their profile now. The application object calls it at load so
// that they outlive it: a server its host leaves running is terminated by the application object at
// unload, after the unit's installer has put the defaults back.
void BuildDefaultHooks() noexcept;

// The unit's installation at library load: installs in the constructor, restores the defaults in the
// destructor (library unload).
class ServerHooksInstaller {
public:
    explicit ServerHooksInstaller(ServerHooks& hooks) noexcept { InstallServerHooks(&hooks); }
    ~ServerHooksInstaller() { InstallServerHooks(nullptr); }
    ServerHooksInstaller(const ServerHooksInstaller&) = delete;
    ServerHooksInstaller& operator=(const ServerHooksInstaller&) = delete;
};

// For tests: installs hooks for a scope and puts back what was installed before.
class ScopedServerHooks {
public:
    explicit ScopedServerHooks(ServerHooks& hooks) noexcept;
    ~ScopedServerHooks();
    ScopedServerHooks(const ScopedServerHooks&) = delete;
    ScopedServerHooks& operator=(const ScopedServerHooks&) = delete;

private:
    ServerHooks* previous_;
};

// The calls the framework makes, with the shared rules above applied. None throws.
namespace hook {
const ServerProfile& Profile() noexcept;
DWORD ServerStartHook() noexcept;
DWORD ServerStopHook() noexcept;
DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) noexcept;
DWORD NewDevice(CdbRecordset& row, CDevice*& out) noexcept;
DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) noexcept;
DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                 CIOPoint*& out) noexcept;
DWORD CloneIOPoint(const CIOPoint& source, CIOPoint*& out) noexcept;
// text is cleared first and stays empty unless the result is 0.
DWORD LoadServerErrorText(DWORD code, std::string& text) noexcept;
DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                   WORD& access) noexcept;
}  // namespace hook

}  // namespace qy
