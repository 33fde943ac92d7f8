// libgelwick.so: the proxy's servers, tags and exports. The host makes its calls one at a time on its own
// thread, so the server table needs no lock of its own; the device servers' completions find their
// operation through the 32-bit user data, an identifier of the operation table, whose lock is its own.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridges/brannock/record_table.h"
#include "bridges/gelwick/delivery.h"
#include "bridges/gelwick/gelwick_api.h"
#include "bridges/gelwick/gelwick_internal.h"
#include "bridges/gelwick/host_table.h"
#include "bridges/gelwick/proxy_database.h"
#include "bridges/gelwick/status_map.h"
#include "bridges/hostforms/host_forms.h"
#include "bridges/hostforms/host_values.h"
#include "framework/base/vartypes.h"
#include "hosts/binding/server_binding.h"
#include "platform/win32/clock.h"
#include "platform/win32/library.h"

namespace qy::bridges::gelwick {
namespace {

using qy::host::EntryPoint;

constexpr std::int32_t kFailed = 32800;
constexpr std::int32_t kUnknownType = 32806;
constexpr std::int32_t kNotInitialised = 32808;
constexpr std::int32_t kAlreadyRunning = 32809;
constexpr std::int32_t kBadDefinition = 32819;
constexpr std::int32_t kNoConversion = 32822;
constexpr std::int32_t kDeviceOffline = 32827;
constexpr std::int32_t kNoServerRow = 32832;
constexpr std::int32_t kNoMemory = 32835;
constexpr std::int32_t kTagFailed = 32838;
constexpr std::int32_t kEnded = 32768;
constexpr std::int32_t kDatabaseHostStatus = ProxyFailure(0x8040);
constexpr std::int32_t kSystemHostStatus = ProxyFailure(0x8044);
constexpr std::int32_t kTagTableHostStatus = ProxyFailure(0x802B);
constexpr std::int32_t kWriteNoticeHostStatus = -3;
constexpr DWORD kResultSlots = 10;
constexpr DWORD kResultSlotsAttribute = 2;
constexpr std::int16_t kTextKind = 1;
constexpr std::int32_t kAdviseKind = 1;
constexpr std::int32_t kWriteKind = 0;
constexpr std::int32_t kModeRead = 0;
constexpr std::int32_t kModeReadWrite = 2;

// Write limits: pending writes when a tag's write is reached.
constexpr std::int32_t kEnableAtOrBelow = 100;
constexpr std::int32_t kWarnAtOrAbove = 300;
constexpr std::int32_t kRefuseAtOrAbove = 500;

// The 15 entry points the proxy resolves, in the order it resolves them; five are never called.
constexpr EntryPoint kRequired[] = {
    EntryPoint::InitializeVEXAServer, EntryPoint::TerminateVEXAServer, EntryPoint::CreateIOPoint,
    EntryPoint::DestroyIOPoint,       EntryPoint::WriteA,              EntryPoint::Stop,
    EntryPoint::Clear,                EntryPoint::Advise,              EntryPoint::CreateAsynchCBCompletion,
    EntryPoint::ReleaseCompletion,    EntryPoint::Wait,                EntryPoint::CheckDeviceStatus,
    EntryPoint::ErrorMsg,             EntryPoint::SetAttribute,        EntryPoint::CreateTagIOPoint,
};

// Days from 1601-01-01 (the file time's origin) to 1899-12-30 (the OLE date's).
constexpr double kFileTimeToOleDays = 109205.0;
constexpr double kFileTimeUnitsPerDay = 864000000000.0;

double SystemHostTime() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t units = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return OleDateToHostSeconds(static_cast<double>(units) / kFileTimeUnitsPerDay - kFileTimeToOleDays);
}

std::atomic<HostClock> hostClock{&SystemHostTime};

double HostNow() { return hostClock.load(std::memory_order_acquire)(); }

std::string Format(const char* format, const std::string& name) {
    char text[kMessageLimit + 1] = {};
    std::snprintf(text, sizeof text, format, name.c_str());
    return text;
}

std::string Format(const char* format, const std::string& name, std::int32_t code, bool codeFirst) {
    char text[kMessageLimit + 1] = {};
    if (codeFirst) {
        std::snprintf(text, sizeof text, format, code, name.c_str());
    } else {
        std::snprintf(text, sizeof text, format, name.c_str(), code);
    }
    return text;
}

std::int32_t Mapped(std::int32_t status) {
    MapServerStatus(status);
    return status;
}

class CProxyServer;

struct CProxyTag {
    CProxyServer* server = nullptr;
    GnOccurrence errorOccurrence = 0;
    GnOccurrence valueOccurrence = 0;
    std::string device;
    std::string item;
    std::int32_t count = 1;
    std::int32_t tagId = 0;
    double rate = 0.0;
    // 4 + size bytes, zeroed when made (a write-only text tag's is never filled by the server), the size at 0.
    std::vector<std::uint8_t> block;
    std::uint8_t* blockAddress = nullptr;  // the string handle's target
    std::int32_t size = 0;
    std::int32_t onChange = 0;
    std::int16_t valueKind = 0;
    VARTYPE vt = VT_EMPTY;
    std::int32_t mode = 0;
    std::int32_t status = 0;
    DWORD point = 0;
    DWORD adviseTask = 0;

    GnHandle TextHandle() { return blockAddress == nullptr ? nullptr : &blockAddress; }
    // Only the two readable modes: a write-only tag, or a mode the host does not define, gets no values.
    bool Advised() const { return mode == kModeRead || mode == kModeReadWrite; }
};

struct ProxyOperation {
    CProxyTag* tag = nullptr;
    std::int32_t kind = kAdviseKind;
    DWORD task = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t id = 0;
};

// What a completion reaches lives as long as the process and is never destroyed: a host may end its process
// with servers running, whose callback threads go on delivering while the exit handlers run.
RecordTable<ProxyOperation>& Operations() {
    static auto* const table = new RecordTable<ProxyOperation>;
    return *table;
}

// The write state of every server together.
struct WriteState {
    std::mutex lock;
    std::atomic<std::int32_t> pending{0};
    std::condition_variable settled;  // a write completed (signalled under lock)
    bool warned = false;
    bool disabled = false;
};

WriteState& Writes() {
    static auto* const state = new WriteState;
    return *state;
}

void ProxyCompletionCallback(DWORD item, DWORD status, void* data, DWORD size, double date, DWORD userData);

// A failed step of the server's construction or teardown.
struct ServerFailure {
    std::int32_t kind = 0;  // 0 none, 1 system error, 2 device-server status
    std::int32_t code = 0;
};

// The caller's parallel arrays of one ProxyInitServer.
struct TagRequest {
    std::vector<std::string> devices;
    std::vector<std::string> items;
    const std::int16_t* kinds = nullptr;
    const std::int16_t* modes = nullptr;
    const std::int32_t* onChange = nullptr;
    const std::int32_t* ids = nullptr;
    GnOccurrence valueOccurrence = 0;
    GnOccurrence errorOccurrence = 0;
};

class CProxyServer {
public:
    CProxyServer(std::int32_t id, std::string name, GnOccurrence errorOccurrence)
        : id_(id), name_(std::move(name)), errorOccurrence_(errorOccurrence) {}
    CProxyServer(const CProxyServer&) = delete;
    CProxyServer& operator=(const CProxyServer&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    GnOccurrence ErrorOccurrence() const { return errorOccurrence_; }
    bool Running() const { return failure_.kind == 0 && tags_ != nullptr; }
    DWORD Completion() const { return completion_; }
    const qy::host::ServerBinding& Api() const { return *binding_; }
    std::map<std::string, std::int32_t>& Offline() { return offline_; }

    CProxyTag* Tag(std::int32_t tagId) {
        if (!tags_) return nullptr;
        const auto found = tags_->find(tagId);
        return found == tags_->end() ? nullptr : found->second.get();
    }

    // Loads the library and, with tags, initialises the server and makes them. busyPaths: libraries other
    // ids have bound, which this one may not initialise again (nor terminate on its failure).
    ServerFailure Construct(const ProxyDatabase& database, const TagRequest& request,
                            const std::set<std::string>& busyPaths) {
        if (!database.GetServerLaunchPath(name_, path_)) return failure_ = {2, kNoServerRow};
        if (busyPaths.count(path_) != 0) return failure_ = {2, kAlreadyRunning};
        SetLastError(0);
        auto binding = std::make_unique<qy::host::ServerBinding>(path_, kRequired);
        if (!binding->Ok()) {
            DWORD code = GetLastError();
            if (code == 0) code = binding->Missing().empty() ? ERROR_MOD_NOT_FOUND : ERROR_PROC_NOT_FOUND;
            return failure_ = {1, static_cast<std::int32_t>(code)};
        }
        binding_ = std::move(binding);
        if (request.items.empty()) return failure_;
        try {
            tags_ = std::make_unique<std::map<std::int32_t, std::unique_ptr<CProxyTag>>>();
        } catch (const std::bad_alloc&) {
            return failure_ = {2, kNoMemory};
        }
        if (const DWORD status = binding_->InitializeVEXAServer(); status != 0) {
            return failure_ = {2, static_cast<std::int32_t>(status)};
        }
        initialised_ = true;
        if (const DWORD status = binding_->CreateAsynchCBCompletion(&ProxyCompletionCallback, &completion_); status != 0) {
            return failure_ = {2, static_cast<std::int32_t>(status)};
        }
        try {
            for (std::size_t i = 0; i < request.items.size(); ++i) {
                // The first tag of an id keeps it: a later one with the same id would leave the first
                // advised out of reach.
                if (tags_->count(request.ids[i]) != 0) continue;
                auto tag = std::make_unique<CProxyTag>();
                MakeTag(database, request, i, *tag);
                tags_->emplace(request.ids[i], std::move(tag));
            }
        } catch (const std::bad_alloc&) {
            return failure_ = {2, kNoMemory};
        } catch (...) {
            return failure_ = {2, kTagFailed};
        }
        return failure_;
    }

    // Advises every readable tag once, in the caller's order; a tag that failed, and each repeat of an id,
    // gets a failure record.
    void StartAdvises(double time, const TagRequest& request) {
        if (!tags_) return;
        std::set<std::int32_t> seen;
        for (std::size_t i = 0; i < request.items.size(); ++i) {
            const std::int32_t tagId = request.ids[i];
            if (!seen.insert(tagId).second) {
                PostFailureRecord(tagId, time, Mapped(kFailed), request.valueOccurrence);
                continue;
            }
            CProxyTag* tag = Tag(tagId);
            if (tag == nullptr) continue;
            if (tag->status == 0 && tag->Advised()) tag->status = Advise(*tag);
            if (tag->status != 0) PostFailureRecord(tagId, time, Mapped(tag->status), tag->valueOccurrence);
        }
    }

    // The teardown. onlyWhatWasInitialised: the clean-up of a failed start, which terminates the server only
    // when this start initialised it. A failure leaves the tags and the library for the server's threads
    // that may still run; the caller then keeps the server (see Stranded).
    ServerFailure TearDown(bool onlyWhatWasInitialised) {
        if (binding_ && (initialised_ || !onlyWhatWasInitialised)) {
            const DWORD status = binding_->TerminateVEXAServer();
            FreePendingWrites();
            if (status != 0) return {2, static_cast<std::int32_t>(status)};
        }
        tags_.reset();
        binding_.reset();
        return {};
    }

    // A write's bookkeeping, under the write lock.
    void AddPendingWrite(ProxyOperation& operation) {
        std::lock_guard hold(writeTables_);
        pendingWrites_[operation.task] = operation.id;
        for (auto task = completedWrites_.begin(); task != completedWrites_.end();) {
            if (binding_->Wait(*task, 0) == 0) {
                binding_->Clear(*task);
                task = completedWrites_.erase(task);
            } else {
                ++task;
            }
        }
    }

    void CompleteWrite(const ProxyOperation& operation) {
        std::lock_guard hold(writeTables_);
        pendingWrites_.erase(operation.task);
        completedWrites_.insert(operation.task);
    }

private:
    void MakeTag(const ProxyDatabase& database, const TagRequest& request, std::size_t i, CProxyTag& tag) {
        tag.server = this;
        tag.errorOccurrence = request.errorOccurrence;
        tag.valueOccurrence = request.valueOccurrence;
        tag.device = request.devices[i];
        tag.item = request.items[i];
        tag.valueKind = request.kinds[i];
        tag.mode = static_cast<std::uint16_t>(request.modes[i]);
        tag.onChange = request.onChange[i];
        tag.tagId = request.ids[i];
        if ((tag.status = ReadRows(database, tag)) != 0) return;
        tag.status = static_cast<std::int32_t>(binding_->CreateTagIOPoint(tag.item.c_str(), tag.device.c_str(), &tag.point));
        if (tag.status != 0) return;
        tag.status = static_cast<std::int32_t>(binding_->SetAttribute(tag.point, kResultSlotsAttribute, kResultSlots));
        tag.block.assign(static_cast<std::size_t>(tag.size) + 4, 0);
        std::memcpy(tag.block.data(), &tag.size, sizeof tag.size);
        tag.blockAddress = tag.block.data();
    }

    // The item row (count, type, rate, on-change) and, for a rate the row leaves open, the device row.
    std::int32_t ReadRows(const ProxyDatabase& database, CProxyTag& tag) const {
        double rate = 0.0;
        try {
            const IVEXAItems& items = database.Items();
            items.Select(FALSE, name_, tag.device, tag.item);
            const qy::ComVariant count = items.GetCount();
            tag.count = count.vt() == VT_I4 ? count.get().lVal : 1;
            tag.vt = TheVARTYPEMap().Lookup(items.GetNativeDataType());
            if (tag.vt == VT_ERROR) return kUnknownType;
            const qy::ComVariant itemRate = items.GetRate();
            if (itemRate.vt() == VT_R8 && itemRate.get().dblVal > 0.0) {
                rate = itemRate.get().dblVal;
            } else {
                database.Devices().Select(FALSE, name_, tag.device);
                rate = static_cast<double>(database.Devices().GetRate());
            }
            tag.onChange = items.GetOnDataChange() ? 1 : 0;
        } catch (...) {
            return kFailed;
        }
        // A type without a conversion would leave its values open: such a tag is never advised.
        const std::size_t element = ConvertedElementSize(tag.vt);
        if (element == 0) return kNoConversion;
        if (tag.count <= 0 || static_cast<std::size_t>(tag.count) > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 4) / element)
            return kBadDefinition;
        tag.size = static_cast<std::int32_t>(element * static_cast<std::size_t>(tag.count));
        // A rate below a millisecond would truncate to 0, which asks for "as fast as possible"; one beyond
        // 32 bits of milliseconds, or no number at all, is no usable rate.
        if (!(rate >= 0.0) || rate > static_cast<double>(std::numeric_limits<std::int32_t>::max())) return kBadDefinition;
        tag.rate = rate > 0.0 && rate < 1.0 ? 1.0 : rate;
        return 0;
    }

    std::int32_t Advise(CProxyTag& tag) {
        auto operation = std::make_shared<ProxyOperation>();
        operation->tag = &tag;
        operation->kind = kAdviseKind;
        operation->id = Operations().Insert(operation);
        if (operation->id == 0) return kNoMemory;
        const DWORD status = binding_->Advise(tag.point, static_cast<DWORD>(tag.rate), (tag.onChange & 0xFF) != 0 ? TRUE : FALSE,
                                              tag.block.data() + 4, static_cast<DWORD>(tag.size), completion_,
                                              operation->id, &tag.adviseTask);
        if (status != 0) Operations().Take(operation->id);
        return static_cast<std::int32_t>(status);
    }

    void FreePendingWrites() {
        std::lock_guard hold(writeTables_);
        for (const auto& [task, id] : pendingWrites_) Operations().Take(id);
        pendingWrites_.clear();
    }

    const std::int32_t id_;
    const std::string name_;
    const GnOccurrence errorOccurrence_;
    ServerFailure failure_;
    std::string path_;
    std::unique_ptr<qy::host::ServerBinding> binding_;
    bool initialised_ = false;
    DWORD completion_ = 0;
    std::unique_ptr<std::map<std::int32_t, std::unique_ptr<CProxyTag>>> tags_;
    std::map<std::string, std::int32_t> offline_;  // only the completion thread reads and writes it
    std::mutex writeTables_;
    std::set<DWORD> completedWrites_;
    std::map<DWORD, std::uint32_t> pendingWrites_;  // task to operation id
};

// The servers and their tags, never destroyed either (see Operations).
std::map<std::int32_t, std::unique_ptr<CProxyServer>>& Servers() {
    static auto* const servers = new std::map<std::int32_t, std::unique_ptr<CProxyServer>>;
    return *servers;
}

// Servers whose teardown failed: their device server may still call back into their tags, so they are
// kept, unreachable, for the rest of the process.
std::vector<std::unique_ptr<CProxyServer>>& Stranded() {
    static auto* const servers = new std::vector<std::unique_ptr<CProxyServer>>;
    return *servers;
}

ProxyDatabase& Database() {
    static ProxyDatabase database;
    return database;
}

// The texts of a char table: each row's bytes up to its first zero. Nothing when the header is unusable.
std::optional<std::vector<std::string>> ReadNames(GnHandle table) {
    if (table == nullptr || *table == nullptr) return std::nullopt;
    const std::int32_t rows = ReadInt32(*table, 0);
    const std::int32_t width = ReadInt32(*table, 4);
    if (rows < 0 || width < 0 || std::int64_t{rows} * width > std::numeric_limits<std::int32_t>::max() - 8)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(rows));
    for (std::int32_t row = 0; row < rows; ++row) {
        std::string text = CharTableRow(*table, row);
        text.resize(std::strlen(text.c_str()));
        names.push_back(std::move(text));
    }
    return names;
}

void FailEveryTag(const TagRequest& request, std::size_t count, double time) {
    for (std::size_t i = 0; i < count; ++i) {
        PostFailureRecord(static_cast<std::int32_t>(i), time, kTagTableHostStatus, request.valueOccurrence);
    }
}

// A failed teardown as the host hears of it, on either path.
void ReportTeardownFailure(const CProxyServer& server, ServerFailure failure, bool inLoop) {
    const double time = HostNow();
    std::string text;
    std::int32_t hostStatus = 0;
    if (failure.kind == 2) {
        text = Format("%s server failed to shutdown", server.Name());
        hostStatus = ProxyFailure(failure.code);
    } else {
        text = Format(inLoop ? "%s reports system error, %d while shuttingdown"
                             : "%s reports system error, %d while shutting down",
                      server.Name(), failure.code, false);
        hostStatus = kSystemHostStatus;
    }
    if (PontrelHost()) {
        // Pontrel has no handle or occurrence to give: the host functions would end its process.
        PNEPostErrorMessage(&time, text.c_str(), kPontrelError);
        return;
    }
    ErrorRecord().Set(server.Name(), text, time, hostStatus);
    HostOccur(server.ErrorOccurrence());
}

// Takes the server out of the table and tears it down; a failure is reported and the server kept.
bool ShutDown(std::map<std::int32_t, std::unique_ptr<CProxyServer>>::iterator entry, bool inLoop) {
    std::unique_ptr<CProxyServer> server = std::move(entry->second);
    Servers().erase(entry);
    const ServerFailure failure = server->TearDown(false);
    if (failure.kind == 0) return true;
    ReportTeardownFailure(*server, failure, inLoop);
    Stranded().push_back(std::move(server));
    return false;
}

double CompletionValue(const CProxyTag& tag, const void* data) {
    if (tag.valueKind == kTextKind) return tag.size;
    if (data == nullptr || tag.size <= 0) return 0.0;
    return ElementToDouble(tag.vt, static_cast<const std::uint8_t*>(data));
}

void ProxyCompletionCallback(DWORD, DWORD status, void* data, DWORD, double date, DWORD userData) {
    const auto operation = Operations().Find(userData);
    if (!operation || operation->tag == nullptr) return;
    CProxyTag& tag = *operation->tag;
    CProxyServer& server = *tag.server;
    const double time = OleDateToHostSeconds(date);
    const auto serverStatus = static_cast<std::int32_t>(status);
    std::int32_t hostStatus = serverStatus;
    const StatusClass statusClass = MapServerStatus(hostStatus);
    const double value = CompletionValue(tag, data);
    const bool pontrel = PontrelHost();

    auto& offline = server.Offline();
    if (statusClass != StatusClass::Error) {
        if (offline.erase(tag.device) != 0 && pontrel) {
            const std::string text = CutMessage("Device '" + tag.device + "' back online! : " + server.Name());
            PNEPostErrorMessage(&time, text.c_str(), kPontrelInformation);
        }
    } else if (serverStatus == kDeviceOffline) {
        if (offline.emplace(tag.device, kDeviceOffline).second) {
            if (pontrel) {
                const std::string text = CutMessage("Device '" + tag.device + "' offline! : " + server.Name());
                PNEPostErrorMessage(&time, text.c_str(), kPontrelInformation);
            } else {
                ErrorRecord().Set(server.Name(), CutMessage(server.Api().Text(status)), time, hostStatus);
                HostOccur(tag.errorOccurrence);
            }
        }
    } else {
        offline.erase(tag.device);
    }

    auto deliver = [&] {
        if (pontrel) {
            PostToPontrel(tag.tagId, tag.valueKind, value, time, hostStatus,
                          tag.valueKind == kTextKind ? tag.TextHandle() : nullptr);
        } else {
            ValueQueue().Push(tag.tagId, value, time, hostStatus);
            HostOccur(tag.valueOccurrence);
        }
    };
    if (operation->kind == kAdviseKind) {
        deliver();
        if (serverStatus == kEnded) Operations().Take(operation->id);
    } else if (operation->kind == kWriteKind) {
        std::lock_guard hold(Writes().lock);
        // A read/write tag's good write shows through its advise.
        if (tag.mode != kModeReadWrite || serverStatus != 0) deliver();
        server.CompleteWrite(*operation);
        Operations().Take(operation->id);
        Writes().pending.fetch_sub(1, std::memory_order_acq_rel);
        Writes().settled.notify_all();
    }
}

// Fills the write's buffer from entry i: false when the entry does not fit the tag.
bool FillWrite(const CProxyTag& tag, std::uint8_t kind, double value, std::int64_t textEnd, GnHandle texts,
               std::vector<std::uint8_t>& buffer) {
    if (tag.valueKind == kTextKind) {
        if (kind != 1 || value != static_cast<double>(tag.size)) return false;
        const std::int64_t start = textEnd - tag.size;
        if (texts == nullptr || *texts == nullptr || start < 0) return false;
        // A text that reaches past the caller's block is skipped like a mismatch.
        if (textEnd > ReadInt32(*texts, 0)) return false;
        std::memcpy(buffer.data(), *texts + 4 + start, static_cast<std::size_t>(tag.size));
        return true;
    }
    if (kind != 0 || tag.count < 1) return false;
    return DoubleToElement(tag.vt, value, buffer.data());
}

// The write limits for one tag's write: true when it may be written.
bool PassWriteLimits(const CProxyServer& server, const CProxyTag& tag, double time) {
    WriteState& writes = Writes();
    const std::int32_t pending = writes.pending.load(std::memory_order_acquire);
    if (pending <= kEnableAtOrBelow && writes.disabled) {
        writes.disabled = false;
        writes.warned = false;
        PostNotice(PontrelHost() ? "VEXA: Write operations enabled." : "VEXA:  Write operations enabled.", time,
                   kPontrelInformation, kWriteNoticeHostStatus, server.Name(), tag.errorOccurrence);
    }
    if (pending >= kWarnAtOrAbove && !writes.warned) {
        writes.warned = true;
        PostNotice("VEXA: Approaching maximum allowable pending write operations!", time, kPontrelInformation,
                   kWriteNoticeHostStatus, server.Name(), tag.errorOccurrence);
    }
    if (pending >= kRefuseAtOrAbove || writes.disabled) {
        if (!writes.disabled) {
            writes.disabled = true;
            PostNotice("VEXA: Write operations disabled until currently scheduled writes complete!", time, kPontrelError,
                       kWriteNoticeHostStatus, server.Name(), tag.errorOccurrence);
        }
        return false;
    }
    return true;
}

void WriteTag(CProxyServer& server, CProxyTag& tag, std::vector<std::uint8_t> buffer, double time) {
    auto operation = std::make_shared<ProxyOperation>();
    operation->tag = &tag;
    operation->kind = kWriteKind;
    operation->data = std::move(buffer);
    operation->id = Operations().Insert(operation);
    if (operation->id == 0) return;
    std::lock_guard hold(Writes().lock);
    const DWORD status = server.Api().WriteA(tag.point, operation->data.data(), static_cast<DWORD>(tag.size),
                                             server.Completion(), operation->id, &operation->task);
    if (status != 0) {
        Operations().Take(operation->id);
        const std::string text = CutMessage(server.Api().Text(status));
        if (PontrelHost()) {
            PNEPostErrorMessage(&time, text.c_str(), kPontrelError);
            return;
        }
        ErrorRecord().Set(server.Name(), text, time, Mapped(static_cast<std::int32_t>(status)));
        HostOccur(tag.errorOccurrence);
        return;
    }
    server.AddPendingWrite(*operation);
    Writes().pending.fetch_add(1, std::memory_order_acq_rel);
}

std::uint8_t InitServer(const char* serverName, std::int32_t serverId, GnHandle deviceTable, GnHandle itemTable,
                        const std::int16_t* kinds, const std::int16_t* modes, const std::int32_t* onChange,
                        const std::int32_t* ids, GnOccurrence valueOccurrence, GnOccurrence errorOccurrence) {
    const double time = HostNow();
    RefreshHostMode();
    const std::string name = serverName == nullptr ? std::string() : std::string(serverName);
    TagRequest request;
    request.valueOccurrence = valueOccurrence;
    request.errorOccurrence = errorOccurrence;
    auto fail = [&](const std::string& text, std::int32_t hostStatus, std::size_t tags) {
        PostNotice(text, time, kPontrelError, hostStatus, name, std::nullopt);
        FailEveryTag(request, tags, time);
        return std::uint8_t{0};
    };

    // The caller's tables are checked before anything is bound: every tag needs a device row and an entry
    // in each of the four arrays.
    auto items = ReadNames(itemTable);
    auto devices = ReadNames(deviceTable);
    const std::size_t count = items ? items->size() : 0;
    if (!items || !devices || devices->size() < count ||
        (count > 0 && (kinds == nullptr || modes == nullptr || onChange == nullptr || ids == nullptr))) {
        return fail(Format("Invalid tag tables launching %s", name), kTagTableHostStatus, count);
    }
    request.items = std::move(*items);
    request.devices = std::move(*devices);
    request.kinds = kinds;
    request.modes = modes;
    request.onChange = onChange;
    request.ids = ids;

    if (Database().Connect() != 0) {
        return fail("Unable to connect to configuration database", kDatabaseHostStatus, count);
    }
    // An id in use keeps its server: a second one under it would be out of every later call's reach.
    if (Servers().count(serverId) != 0) {
        return fail(Format("%s server failed to launch", name), Mapped(kAlreadyRunning), count);
    }
    std::set<std::string> busyPaths;
    for (const auto& [id, running] : Servers()) busyPaths.insert(running->Path());

    std::unique_ptr<CProxyServer> server;
    ServerFailure failure;
    try {
        server = std::make_unique<CProxyServer>(serverId, name, errorOccurrence);
        failure = server->Construct(Database(), request, busyPaths);
    } catch (const std::bad_alloc&) {
        if (server) server->TearDown(true);
        return fail(Format("Fatal system error launching %s", name), kSystemHostStatus, count);
    }
    if (failure.kind != 0) {
        // The clean-up terminates only a server this call initialised; one that will not stop is kept.
        if (server->TearDown(true).kind != 0) Stranded().push_back(std::move(server));
        if (failure.kind == 2) return fail(Format("%s server failed to launch", name), Mapped(failure.code), count);
        return fail(Format("System error, %d launching %s", name, failure.code, true), kSystemHostStatus, count);
    }
    CProxyServer& running = *server;
    Servers()[serverId] = std::move(server);
    running.StartAdvises(time, request);
    if (Database().Disconnect() != 0) {
        PostNotice("Unable to disconnect from configuration database", time, kPontrelError, kDatabaseHostStatus, name,
                   std::nullopt);
        return 0;
    }
    return 1;
}

}  // namespace

void SetHostClock(HostClock clock) { hostClock.store(clock == nullptr ? &SystemHostTime : clock, std::memory_order_release); }

std::int32_t PendingWrites() { return Writes().pending.load(std::memory_order_acquire); }

bool WaitForPendingWrites(std::int32_t count, std::uint32_t timeoutMs) {
    WriteState& writes = Writes();
    std::unique_lock hold(writes.lock);
    return writes.settled.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        return writes.pending.load(std::memory_order_acquire) <= count;
    });
}

}  // namespace qy::bridges::gelwick

using namespace qy::bridges;
using namespace qy::bridges::gelwick;

extern "C" {

__attribute__((visibility("default"))) std::uint8_t ProxyInitServer(
    const char* server, std::int32_t serverId, GnHandle devices, GnHandle items, const std::int16_t* valueKinds,
    const std::int16_t* accessModes, std::int32_t, std::int32_t, const std::int32_t* onChange,
    const std::int32_t* tagIds, GnOccurrence valueOccurrence, GnOccurrence errorOccurrence) {
    try {
        return InitServer(server, serverId, devices, items, valueKinds, accessModes, onChange, tagIds, valueOccurrence,
                          errorOccurrence);
    } catch (...) {
        return 0;
    }
}

__attribute__((visibility("default"))) std::uint8_t ShutdownServer(std::int32_t serverId, GnHandle name,
                                                                   std::int32_t all, std::int32_t* remaining) {
    try {
        auto& servers = Servers();
        if (all >= 1) {
            while (!servers.empty()) ShutDown(servers.begin(), true);
            if (remaining != nullptr) *remaining = 0;
            return 1;
        }
        const auto found = servers.find(serverId);
        if (found == servers.end()) return 0;
        // Pontrel gives no host handle: writing one would end its process.
        if (!PontrelHost() && name != nullptr) WriteHostString(found->second->Name(), name, &HostResizeHandle);
        if (!ShutDown(found, false)) return 0;
        if (remaining != nullptr) *remaining = servers.empty() ? 0 : 1;
        return 1;
    } catch (...) {
        return 0;
    }
}

__attribute__((visibility("default"))) std::int32_t WriteToDevice(std::int32_t serverId, GnHandle tagIds,
                                                                  GnHandle values, const std::uint8_t* kinds,
                                                                  GnHandle texts) {
    try {
        const double time = HostNow();
        const auto found = Servers().find(serverId);
        if (found == Servers().end() || !found->second->Running()) return 32800;
        CProxyServer& server = *found->second;
        if (tagIds == nullptr || *tagIds == nullptr || values == nullptr || *values == nullptr) return 32800;
        const std::int32_t count = ReadInt32(*tagIds, 0);
        // Every tag id needs its value: a shorter values array would be read past its end.
        if (count < 0 || ReadInt32(*values, 0) < count || (count > 0 && kinds == nullptr)) return 32800;
        std::int64_t textEnd = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t tagId = ReadInt32(*tagIds, 4 + 4 * static_cast<std::size_t>(i));
            const double value = ReadDouble(*values, 4 + 8 * static_cast<std::size_t>(i));
            if (kinds[i] == 1) {
                // The offset stands at the end of this entry's text whether it is written or not.
                const double end = static_cast<double>(textEnd) + value;
                textEnd = end >= 0.0 && end < 2147483648.0 ? static_cast<std::int64_t>(end) : std::int64_t{-1} << 40;
            }
            CProxyTag* tag = server.Tag(tagId);
            if (tag == nullptr || tag->blockAddress == nullptr) continue;  // no point was made for it
            if (!PassWriteLimits(server, *tag, time)) continue;
            std::vector<std::uint8_t> buffer;
            try {
                buffer.assign(static_cast<std::size_t>(tag->size), 0);
            } catch (const std::bad_alloc&) {
                continue;
            }
            if (!FillWrite(*tag, kinds[i], value, textEnd, texts, buffer)) continue;
            WriteTag(server, *tag, std::move(buffer), time);
        }
        return 1;
    } catch (...) {
        return 32800;
    }
}

__attribute__((visibility("default"))) std::int32_t TransferToGN(GnHandle tagIds, GnHandle values, GnHandle times,
                                                                 GnHandle statuses) {
    return ValueQueue().TransferAll(tagIds, values, times, statuses);
}

__attribute__((visibility("default"))) std::int32_t SrvErrToGN(GnHandle source, GnHandle message, double* time,
                                                               std::int32_t* status, std::uint8_t* flag) {
    return ErrorRecord().CopyOut(source, message, time, status, flag);
}

}  // extern "C"
