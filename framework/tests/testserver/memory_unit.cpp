// The test kit's protocol unit: a device server whose devices are banks of 64 in-memory 16-bit registers,
// so that a test can drive a whole device-server library the way a host does, with nothing outside the
// process. It is no product: it exists for the framework's tests.
//
// Server name "QYTestServer". Device rows: the protocol text "unreachable" makes the device fail as a port
// that cannot be opened (32830); every resource gets a plain communication manager (a worker, no port).
// Item strings (native type VT_UI2, one register per element):
//   R<n>          registers n .. n+count-1, read and write (access 2)
//   E<code>       every transfer fails with <code>, read only (access 0)
//   P<in>,<out>   a gated read: writes one byte to descriptor <out> when the transfer starts, then waits for
//                 one byte on descriptor <in> before it answers register 0 (lets a test hold a transfer)
// The server's own codes: 32896 "The register bank answered with an error."
// Registry values under the server's key that the hooks honour, so a test steers them as a host would:
//   "Start Status" (DWORD)  the start hook's result;  "Stop Status" (DWORD)  the stop hook's result;
//   "Stop Hook Runs" (DWORD) counted up by every run of the stop hook.
#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <string>

#include "framework/managers/comm_mgr.h"
#include "framework/configload/config_load.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/objects/tag_tables.h"
#include "framework/tasks/task.h"
#include "framework/api/vexa_api.h"
#include "platform/com/oleauto.h"
#include "platform/win32/registry.h"

namespace qy::test {
namespace {

constexpr const char* kServerName = "QYTestServer";
constexpr DWORD kRegisterCount = 64;
constexpr DWORD kBankError = 32896;

std::string ServerKey() { return std::string(QY_VEXA_SERVERS_KEY) + "\\" + kServerName; }

DWORD RegistryNumber(const char* value, DWORD fallback) {
    DWORD number = fallback;
    RegGetDword(HKEY_LOCAL_MACHINE, ServerKey(), value, number);
    return number;
}

// A parsed item string.
struct Address {
    enum class Kind { Registers, Failing, Gated } kind;
    DWORD first = 0;        // Registers: first register; Failing: the status
    int gateIn = -1;        // Gated
    int gateOut = -1;
};

bool ParseNumber(std::string_view text, DWORD& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Throws 32819 for a string that is none of the forms, or registers beyond the bank.
Address Parse(const std::string& item, DWORD count) {
    Address address{Address::Kind::Registers};
    const std::string_view rest = item.empty() ? std::string_view() : std::string_view(item).substr(1);
    bool ok = false;
    if (!item.empty() && item[0] == 'R') {
        ok = ParseNumber(rest, address.first) && count >= 1 && address.first < kRegisterCount &&
             count <= kRegisterCount - address.first;
    } else if (!item.empty() && item[0] == 'E') {
        address.kind = Address::Kind::Failing;
        ok = ParseNumber(rest, address.first) && address.first != 0;
    } else if (!item.empty() && item[0] == 'P') {
        address.kind = Address::Kind::Gated;
        const std::size_t comma = rest.find(',');
        DWORD in = 0;
        DWORD out = 0;
        ok = comma != std::string_view::npos && ParseNumber(rest.substr(0, comma), in) &&
             ParseNumber(rest.substr(comma + 1), out) && count == 1;
        address.gateIn = static_cast<int>(in);
        address.gateOut = static_cast<int>(out);
    }
    if (!ok) {
        ThrowStatus(status::kInvalidItemDefinition);
    }
    return address;
}

class MemoryDevice : public CDevice {
public:
    explicit MemoryDevice(const DeviceRow& row) : CDevice(row.name, row.address, row.resource) {
        if (row.protocol == "unreachable") {
            ThrowStatus(status::kNetworkConnectionFailed);
        }
    }

    std::array<std::atomic<WORD>, kRegisterCount> registers{};
};

class MemoryPoint : public CIOPoint {
public:
    MemoryPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
        : CIOPoint(device, item, count, type), address_(Parse(item, count)) {
        if (type != VT_UI2) {
            ThrowStatus(status::kConversionNotSupported);
        }
        itemAddress_ = item;
        access_ = AccessOf(address_);
    }
    explicit MemoryPoint(const ItemRow& row)
        : CIOPoint(ConfiguredFields{row.device, row.itemString, row.nativeType, static_cast<DWORD>(row.count),
                                    row.rate, row.onChange, row.access}),
          address_(Parse(row.itemString, static_cast<DWORD>(row.count))) {}

    static WORD AccessOf(const Address& address) { return address.kind == Address::Kind::Registers ? 2 : 0; }

    DWORD DoRead(CCommMgr*, CTask* task) override {
        if (address_.kind == Address::Kind::Failing) {
            return address_.first;
        }
        if (address_.kind == Address::Kind::Gated) {
            PassGate();
        }
        std::array<WORD, kRegisterCount> values{};
        for (DWORD i = 0; i < GetElementCount(); ++i) {
            values[i] = Bank().registers[address_.first + i].load();
        }
        {
            std::lock_guard guard(*task);
            task->WriteSlot().quality = 3;
        }
        task->PutData(values.data(), GetElementCount() * sizeof(WORD));
        return status::kSuccess;
    }

    DWORD DoWrite(CCommMgr*, CTask* task) override {
        if (address_.kind != Address::Kind::Registers) {
            return address_.kind == Address::Kind::Failing ? address_.first : status::kItemReadOnly;
        }
        const ResultSlot& slot = task->WriteSlot();
        for (DWORD i = 0; i < GetElementCount() && (i + 1) * sizeof(WORD) <= slot.size; ++i) {
            WORD value = 0;
            std::memcpy(&value, slot.data + i * sizeof(WORD), sizeof value);
            Bank().registers[address_.first + i].store(value);
        }
        return status::kSuccess;
    }

private:
    MemoryDevice& Bank() { return static_cast<MemoryDevice&>(*GetDevice()); }

    void PassGate() const {
        const char arrived = 'a';
        if (::write(address_.gateOut, &arrived, 1) != 1) {
            return;
        }
        char open = 0;
        while (::read(address_.gateIn, &open, 1) < 0) {
        }
    }

    Address address_;
};

class MemoryHooks : public ServerHooks {
public:
    MemoryHooks() {
        profile_.name = kServerName;
        profile_.revision = FrameworkRevision::QY_FRAMEWORK_REVISION;
    }

    const ServerProfile& Profile() const override { return profile_; }

    DWORD ServerStartHook() override { return RegistryNumber("Start Status", status::kSuccess); }

    DWORD ServerStopHook() override {
        RegSetDword(HKEY_LOCAL_MACHINE, ServerKey(), "Stop Hook Runs", RegistryNumber("Stop Hook Runs", 0) + 1);
        return RegistryNumber("Stop Status", status::kSuccess);
    }

    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override {
        return NewStartedCommMgr<CCommMgr>(out, resource);
    }

    DWORD NewDevice(CdbRecordset& row, CDevice*& out) override {
        out = NewObject<MemoryDevice>(ReadDeviceRow(row));
        return status::kSuccess;
    }

    DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) override {
        out = NewObject<MemoryPoint>(ReadItemRow(row));
        return status::kSuccess;
    }

    DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                     CIOPoint*& out) override {
        out = NewObject<MemoryPoint>(device, item, count, type);
        return status::kSuccess;
    }

    DWORD LoadServerErrorText(DWORD code, std::string& text) override {
        if (code != kBankError) {
            return status::kInvalidStatusCode;
        }
        text = "The register bank answered with an error.";
        return status::kSuccess;
    }

    DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                       WORD& access) override {
        CDevice* found = nullptr;
        ThrowIfFailed(TheDeviceTagTable().Lookup(device, found));
        const Address address = Parse(item, count);
        type = VT_UI2;
        access = MemoryPoint::AccessOf(address);
        return status::kSuccess;
    }

private:
    ServerProfile profile_;
};

MemoryHooks hooks;
ServerHooksInstaller install(hooks);

}  // namespace
}  // namespace qy::test
