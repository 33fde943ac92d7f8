// libbrannock.so: the Graphlon bridge's state and exports. One bridge lock serialises the exports (but the
// two database exports); the device servers' completions never take it. They find their operation through
// the 32-bit user data, an identifier of the callback table, whose lock is its own and short, so an export
// that waits for a task's end under the bridge lock never blocks the completion it waits for.
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "bridges/brannock/brannock_api.h"
#include "bridges/brannock/bridge_database.h"
#include "bridges/brannock/bridge_texts.h"
#include "bridges/brannock/operation_record.h"
#include "bridges/brannock/record_table.h"
#include "bridges/hostforms/host_binding.h"
#include "bridges/hostforms/host_forms.h"
#include "bridges/hostforms/host_values.h"
#include "framework/base/vartypes.h"
#include "hosts/binding/server_binding.h"
#include "platform/com/dispatch_driver.h"
#include "platform/win32/file_attributes.h"

namespace qy::bridges {
namespace {

using qy::host::EntryPoint;

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFailed = 32800;          // also a null argument, with text 6
constexpr std::int32_t kUnknownHandle = 32804;   // a session, advise or operation nobody holds
constexpr std::int32_t kBadDefinition = 32819;   // an item row whose count or type is unusable
constexpr std::int32_t kNoConversion = 32822;    // a type whose values the bridge cannot convert
constexpr std::int32_t kNoMemory = 32835;
constexpr std::int32_t kEnded = 32768;           // an advise's final completion
constexpr std::int32_t kBufferOverflow = 32807;  // a cycle delivered late: its values are still good
constexpr DWORD kNoTimeLimit = 0xFFFFFFFFu;
constexpr std::int32_t kCleanupMode = 2;

// Where servers are registered: the newer key first, then the one every server registers under.
constexpr const char* kServersKey11 = "SOFTWARE\\Tarvex\\QY-Servers\\1.1\\VEXA Servers";

// The entry points the bridge binds; CreateMessageCompletion, CreateSynchCBCompletion and ReleaseCompletion
// are required though never called, as programs have always found them checked.
constexpr EntryPoint kRequired[] = {
    EntryPoint::Advise,          EntryPoint::Clear,
    EntryPoint::CreateIOPoint,   EntryPoint::CreateAsynchCBCompletion,
    EntryPoint::CreateMessageCompletion, EntryPoint::CreateSynchCBCompletion,
    EntryPoint::DestroyIOPoint,  EntryPoint::ErrorMsg,
    EntryPoint::InitializeVEXAServer, EntryPoint::ReadA,
    EntryPoint::ReleaseCompletion, EntryPoint::Stop,
    EntryPoint::TerminateVEXAServer, EntryPoint::Wait,
    EntryPoint::WaitForGroup,    EntryPoint::WriteA,
};

void BridgeCompletionCallback(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData);

// One read, write or advise: its identifier in the callback table (an advise's identifier too), its
// session's identifier (the session may end first) and its task.
struct CBridgeOperation {
    CBridgeOperation(VARTYPE vt, std::int32_t count, GnOccurrence occurrence, std::uint32_t sessionId)
        : values(vt, count, occurrence), session(sessionId) {}
    OperationRecord values;
    const std::uint32_t session;
    std::uint32_t id = 0;
    DWORD task = 0;
};

// The operations the device servers may still complete. Its own lock; the bridge lock is never taken here.
RecordTable<CBridgeOperation>& Callbacks() {
    static RecordTable<CBridgeOperation> table;
    return table;
}

struct CBridgeTag {
    std::string device;
    std::string item;
    std::string address;
    DWORD point = 0;
    std::int32_t references = 0;
    std::int32_t count = 0;
    VARTYPE vt = VT_EMPTY;
};

class CServerLibrary {
public:
    explicit CServerLibrary(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    std::int32_t UseCount() const { return uses_; }
    DWORD Completion() const { return completion_; }
    const qy::host::ServerBinding& Api() const { return *binding_; }

    // The registered path, the library and its entry points: 0, or 32800 with the failing step's text in
    // last, the library freed.
    std::int32_t Load(std::string& last) {
        if (uses_ > 0 && binding_) return kOk;
        last.clear();
        if (const std::int32_t read = ReadLaunchPath(last); read != kOk) return read;
        return LoadModule(last);
    }

    // Initialises the server for a session's first use, with its completion: 0 or the server's status with
    // its text in last.
    std::int32_t AddUse(std::string& last) {
        if (uses_ > 0) {
            ++uses_;
            return kOk;
        }
        DWORD status = binding_->InitializeVEXAServer();
        if (status == kOk) {
            status = binding_->CreateAsynchCBCompletion(&BridgeCompletionCallback, &completion_);
            // A server left initialised without its completion would refuse the next session's start.
            if (status != kOk) binding_->TerminateVEXAServer();
        }
        if (status != kOk) last = binding_->Text(status);
        if (status == kOk) uses_ = 1;
        return static_cast<std::int32_t>(status);
    }

    // A session's end; the last terminates the server, whose termination disposes of the completion.
    std::int32_t ReleaseUse(std::string& last) {
        if (uses_ <= 0 || --uses_ > 0) return kOk;
        const DWORD status = binding_->TerminateVEXAServer();
        if (status != kOk) last = binding_->Text(status);
        return static_cast<std::int32_t>(status);
    }

    void Unload() { binding_.reset(); }
    // Leaves the library loaded for the rest of the process (see ~Bridge).
    void Abandon() { static_cast<void>(binding_.release()); }

private:
    std::int32_t ReadLaunchPath(std::string& last) {
        if (name_.empty()) return kFailed;
        for (const char* key : {kServersKey11, QY_VEXA_SERVERS_KEY}) {
            if (qy::host::ReadLaunchValue(std::string(key) + "\\" + name_, path_).empty()) return kOk;
        }
        path_.clear();
        last = *BridgeText(kServerNotRegistered);
        return kFailed;
    }

    std::int32_t LoadModule(std::string& last) {
        const DWORD attributes = GetFileAttributes(path_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            last = *BridgeText(kBadLaunchPath);
            return kFailed;
        }
        auto binding = std::make_unique<qy::host::ServerBinding>(path_, kRequired);
        if (!binding->Ok()) {
            last = *BridgeText(binding->Missing().empty() ? kLoadFailed : kMissingEntryPoint);
            return kFailed;  // the binding has freed the library
        }
        binding_ = std::move(binding);
        return kOk;
    }

    std::string name_;
    std::string path_;
    std::unique_ptr<qy::host::ServerBinding> binding_;
    DWORD completion_ = 0;
    std::int32_t uses_ = 0;
};

struct CBridgeSession {
    std::uint32_t id = 0;
    std::shared_ptr<CServerLibrary> server;
    std::map<DWORD, std::unique_ptr<CBridgeTag>> tags;   // by point handle
    std::map<std::string, CBridgeTag*> tagNames;         // by device:item
    std::map<DWORD, std::shared_ptr<CBridgeOperation>> operations;  // by task, while the task is not cleared
};

class Bridge {
public:
    std::recursive_mutex lock;

    Bridge() = default;
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    // Unloaded with sessions open (a host that ran no clean-ups): they end as the host's clean-up would end
    // them, so no server runs on. The servers' libraries stay loaded: a library freed from inside this
    // library's own unloading would take this library's code away under its feet.
    ~Bridge() {
        std::lock_guard hold(lock);
        try {
            for (const auto& [id, session] : sessions_.TakeAll()) TearDown(*session, true);
            for (const auto& [name, server] : servers_) server->Abandon();
            servers_.clear();
            CloseDatabaseWhenUnused();
        } catch (...) {
        }
    }

    std::int32_t Initialize(const char* name, std::uint32_t* sessionId, GnHandle error) {
        // Bound here, on the program's thread: a completion is the first to fire an occurrence.
        BindHostFunctions();
        EnsureProgramThreadCom();
        if (name == nullptr || sessionId == nullptr || error == nullptr) return NullArguments(error);
        if (servers_.empty() && !database_.IsOpen()) {
            std::string path;
            if (!ReadActiveDatabasePath(path)) return BridgeFailure(kNoActiveDatabase, error);
            if (const std::int32_t opened = database_.Open(path); opened != kOk) return BridgeFailure(opened, error);
        }
        std::shared_ptr<CServerLibrary> server;
        if (auto found = servers_.find(name); found != servers_.end()) {
            server = found->second;
        } else {
            server = std::make_shared<CServerLibrary>(name);
            if (server->Load(last_) != kOk) {
                CloseDatabaseWhenUnused();
                return LastText(kFailed, error);
            }
            servers_.emplace(name, server);
        }
        auto session = std::make_shared<CBridgeSession>();
        session->server = server;
        if (const std::int32_t status = server->AddUse(last_); status != kOk) {
            // Not kept loaded without a use: the next session on the name loads it again, as after a last end.
            ForgetServerWhenUnused(server);
            return LastText(status, error);
        }
        const std::uint32_t id = sessions_.Insert(session);
        if (id == 0) {
            server->ReleaseUse(last_);
            return BridgeFailure(kNoMemory, error);
        }
        session->id = id;
        *sessionId = id;
        HostSetCleanupProc(&SessionCleanupProc, id, kCleanupMode);
        return kOk;
    }

    std::int32_t Terminate(std::uint32_t id, GnHandle error) {
        const auto session = sessions_.Find(id);
        if (!session) return BridgeFailure(kUnknownHandle, error);
        const std::int32_t status = TearDown(*session, false);
        if (status != kOk && error != nullptr) CopyToHostString(last_, error);
        // The host's clean-up registration cannot be withdrawn: the identifier stays held so that it can never
        // name a later session.
        sessions_.Retire(id);
        ForgetServerWhenUnused(session->server);
        return status;
    }

    std::int32_t Cleanup(std::uint32_t id) {
        const auto session = sessions_.Find(id);
        if (!session) {
            sessions_.Release(id);  // the registration is used up: its identifier may serve again
            return kUnknownHandle;
        }
        TearDown(*session, true);
        sessions_.Take(id);
        ForgetServerWhenUnused(session->server);
        return kOk;
    }

    std::int32_t CreateTag(std::uint32_t id, const char* device, const char* item, std::uint32_t* tagId, GnHandle error) {
        const auto session = sessions_.Find(id);
        if (!session) return BridgeFailure(kUnknownHandle, error);
        if (device == nullptr || item == nullptr || tagId == nullptr || error == nullptr) return NullArguments(error);
        CServerLibrary& server = *session->server;
        const std::string name = std::string(device) + ":" + item;
        if (auto found = session->tagNames.find(name); found != session->tagNames.end()) {
            ++found->second->references;
            *tagId = found->second->point;
            return kOk;
        }
        auto tag = std::make_unique<CBridgeTag>();
        tag->device = device;
        tag->item = item;
        if (const std::int32_t status = ReadItemRow(server, *tag); status != kOk) {
            if (status == kNoConversion) return BridgeFailure(status, error);
            return ServerFailure(server, status, error);
        }
        const DWORD status =
            server.Api().CreateIOPoint(device, tag->address.c_str(), static_cast<DWORD>(tag->count), tag->vt, &tag->point);
        if (status != kOk) return ServerFailure(server, static_cast<std::int32_t>(status), error);
        tag->references = 1;
        *tagId = tag->point;
        session->tagNames[name] = tag.get();
        session->tags[tag->point] = std::move(tag);
        return kOk;
    }

    enum class Kind { Read, Write, Advise };

    std::int32_t Start(Kind kind, std::uint32_t id, std::uint32_t tagId, std::uint32_t* out, GnOccurrence occurrence,
                       GnHandle values, std::int32_t rate, std::int32_t onChange, GnHandle error) {
        const auto found = sessions_.Find(id);
        CBridgeSession& session = *found;
        CServerLibrary& server = *session.server;
        const auto tag = session.tags.find(tagId);
        if (tag == session.tags.end()) return ServerFailure(server, kNoMemory, error);
        const CBridgeTag& t = *tag->second;
        if (kind == Kind::Write && ReadInt32(*values, 0) != t.count) return ServerFailure(server, kFailed, error);
        auto operation = std::make_shared<CBridgeOperation>(t.vt, t.count, occurrence, id);
        const std::span<std::uint8_t> buffer = operation->values.DeviceBuffer();
        if (kind == Kind::Write) {
            std::vector<double> doubles(static_cast<std::size_t>(t.count));
            for (std::size_t i = 0; i < doubles.size(); ++i) doubles[i] = ReadDouble(*values, 4 + 8 * i);
            DoublesToBuffer(t.vt, doubles, buffer);
        }
        operation->id = Callbacks().Insert(operation);
        if (operation->id == 0) return ServerFailure(server, kNoMemory, error);
        const auto size = static_cast<DWORD>(buffer.size());
        DWORD status = 0;
        switch (kind) {
            case Kind::Read:
                status = server.Api().ReadA(t.point, buffer.data(), size, server.Completion(), operation->id, &operation->task);
                break;
            case Kind::Write:
                status = server.Api().WriteA(t.point, buffer.data(), size, server.Completion(), operation->id, &operation->task);
                break;
            case Kind::Advise:
                status = server.Api().Advise(t.point, static_cast<DWORD>(rate), onChange, buffer.data(), size,
                                             server.Completion(), operation->id, &operation->task);
                break;
        }
        if (status != kOk) {
            Callbacks().Take(operation->id);
            return ServerFailure(server, static_cast<std::int32_t>(status), error);
        }
        session.operations[operation->task] = operation;
        if (kind == Kind::Advise) {
            advises_[operation->id] = operation;
            *out = operation->id;
        } else {
            *out = operation->task;
        }
        return kOk;
    }

    std::int32_t StartAdvise(std::uint32_t id, std::uint32_t tagId, std::uint32_t* adviseId, std::int32_t rate,
                             std::int32_t onChange, GnOccurrence occurrence, std::int32_t* exists, GnHandle values,
                             double* time, GnHandle error) {
        if (!sessions_.Find(id)) return BridgeFailure(kUnknownHandle, error);
        if (adviseId == nullptr || exists == nullptr || !Usable(values) || time == nullptr || error == nullptr)
            return NullArguments(error);
        if (const auto found = advises_.find(*adviseId); found != advises_.end()) {
            *exists = 1;
            const auto operation = found->second;
            if (operation->values.TimeAndStatus(nullptr) != kEnded) return kOk;
            std::int32_t status = 0;
            if (operation->values.ValuesToHost(values, time, &status) != kOk) return BridgeFailure(kNoMemory, error);
            Free(*operation);
            *adviseId = 0;
            return kEnded;
        }
        return Start(Kind::Advise, id, tagId, adviseId, occurrence, nullptr, rate, onChange, error);
    }

    std::int32_t StopAdvise(std::uint32_t id, std::uint32_t adviseId, GnHandle error) {
        const auto session = sessions_.Find(id);
        if (!session) return BridgeFailure(kUnknownHandle, error);
        const auto found = advises_.find(adviseId);
        if (found == advises_.end()) return BridgeFailure(kUnknownHandle, error);
        const auto running = session->operations.find(found->second->task);
        if (running == session->operations.end() || running->second != found->second)
            return ServerFailure(*session->server, kUnknownHandle, error);
        const auto& api = session->server->Api();
        const DWORD task = running->second->task;
        api.Stop(task);
        api.Wait(task, kNoTimeLimit);
        api.Clear(task);
        // The record stays among the advises: its final completion (32768) is reported by the next call.
        session->operations.erase(running);
        return kOk;
    }

    std::int32_t ServiceAdvise(std::uint32_t* adviseId, GnHandle values, double* time, std::int32_t* ended, GnHandle error) {
        if (adviseId == nullptr || !Usable(values) || time == nullptr || ended == nullptr || error == nullptr)
            return NullArguments(error);
        const auto found = advises_.find(*adviseId);
        if (found == advises_.end()) {
            *ended = 1;
            *adviseId = 0;
            return BridgeFailure(kUnknownHandle, error);
        }
        const auto operation = found->second;
        std::int32_t status = 0;
        if (operation->values.ValuesToHost(values, time, &status) != kOk) return BridgeFailure(kNoMemory, error);
        if (status == kOk || status == kBufferOverflow) return kOk;
        if (status == kEnded) {
            *ended = 1;
            Free(*operation);
            *adviseId = 0;
            return kOk;
        }
        // A failed cycle: the advise goes on. Its session must still be there to hear of it; without one the
        // record is told ended and freed, as nothing could reach it again.
        if (!sessions_.Find(operation->session)) {
            Free(*operation);
            *ended = 1;
            *adviseId = 0;
            return BridgeFailure(kUnknownHandle, error);
        }
        SetHostErrorText(status, error);
        return status;
    }

    // A read's or write's result (values null for a write): the record leaves only once the program has had
    // it, so a values handle the host will not size leaves it to be collected again.
    std::int32_t Collect(std::uint32_t id, std::uint32_t task, GnHandle values, double* time, GnHandle error) {
        const auto session = sessions_.Find(id);
        if (!session) return BridgeFailure(kUnknownHandle, error);
        const bool read = values != nullptr;
        if (time == nullptr || error == nullptr) return NullArguments(error);
        CServerLibrary& server = *session->server;
        const auto found = session->operations.find(task);
        if (found == session->operations.end() || advises_.count(found->second->id) != 0)
            return ServerFailure(server, kUnknownHandle, error);
        const auto operation = found->second;
        std::int32_t status = 0;
        if (read) {
            if (operation->values.ValuesToHost(values, time, &status) != kOk) return ServerFailure(server, kNoMemory, error);
        } else {
            status = operation->values.TimeAndStatus(time);
        }
        session->operations.erase(found);
        const auto& api = server.Api();
        api.Stop(task);
        api.Wait(task, kNoTimeLimit);
        api.Clear(task);
        Callbacks().Take(operation->id);
        return status == kOk ? kOk : ServerFailure(server, status, error);
    }

    bool Usable(GnHandle handle) const { return handle != nullptr && *handle != nullptr; }

    std::int32_t NullArguments(GnHandle error) {
        SetHostErrorText(kNullArguments, error);
        return kFailed;
    }

    std::int32_t BridgeFailure(std::int32_t code, GnHandle error) {
        SetHostErrorText(code, error);
        return code;
    }

    bool HasSession(std::uint32_t id) const { return sessions_.Find(id) != nullptr; }

private:
    static std::int32_t SessionCleanupProc(std::uint32_t id);

    std::int32_t ServerFailure(const CServerLibrary& server, std::int32_t status, GnHandle error) {
        last_ = server.Api().Text(static_cast<DWORD>(status));
        return LastText(status, error);
    }

    std::int32_t LastText(std::int32_t status, GnHandle error) {
        if (error != nullptr) CopyToHostString(last_, error);
        return status;
    }

    // The tag's item row: address, count (an int32 above 0) and a type the bridge converts. 0, 32819 for an
    // unusable count or an unknown type, 32822 for a type without a conversion, 32804 for a row the database
    // will not give (a missing one among others), 32800 without the items object.
    std::int32_t ReadItemRow(const CServerLibrary& server, CBridgeTag& tag) {
        if (!database_.Items().IsBound()) return kFailed;
        try {
            const IVEXAItems& items = database_.Items();
            items.Select(FALSE, server.Name(), tag.device, tag.item);
            tag.address = items.GetAddress();
            const qy::ComVariant count = items.GetCount();
            if (count.vt() != VT_I4 || count.get().lVal <= 0) return kBadDefinition;
            tag.count = count.get().lVal;
            tag.vt = TheVARTYPEMap().Lookup(items.GetNativeDataType());
        } catch (...) {
            return kUnknownHandle;
        }
        if (tag.vt == VT_ERROR) return kBadDefinition;
        const std::size_t size = ConvertedElementSize(tag.vt);
        if (size == 0) return kNoConversion;
        if (static_cast<std::size_t>(tag.count) > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / size)
            return kNoMemory;
        return kOk;
    }

    // Frees an advise's record: out of the advises, out of its session's operations if it is still running
    // there, out of the callback table.
    void Free(const CBridgeOperation& operation) {
        const std::uint32_t id = operation.id;
        if (const auto session = sessions_.Find(operation.session)) {
            const auto running = session->operations.find(operation.task);
            if (running != session->operations.end() && running->second.get() == &operation) session->operations.erase(running);
        }
        advises_.erase(id);
        Callbacks().Take(id);
    }

    // Every task of the session stopped and waited for together, then cleared; the points destroyed; the
    // server released. An advise ended by the program's terminate stays to report its end; the host's
    // clean-up (withdrawn) frees every record of the session, and a read or write nobody can collect any
    // more is freed either way.
    std::int32_t TearDown(CBridgeSession& session, bool byHost) {
        last_.clear();
        const auto& api = session.server->Api();
        std::vector<DWORD> tasks;
        for (const auto& [task, operation] : session.operations) {
            api.Stop(task);
            tasks.push_back(task);
        }
        if (!tasks.empty()) {
            DWORD count = static_cast<DWORD>(tasks.size());
            api.WaitForGroup(tasks.data(), &count, kNoTimeLimit, TRUE);
        }
        for (const auto& [task, operation] : session.operations) {
            api.Clear(task);
            if (byHost || advises_.count(operation->id) == 0) {
                advises_.erase(operation->id);
                Callbacks().Take(operation->id);
            }
        }
        session.operations.clear();
        if (byHost) {
            for (auto it = advises_.begin(); it != advises_.end();) {
                if (it->second->session != session.id) {
                    ++it;
                    continue;
                }
                Callbacks().Take(it->first);
                it = advises_.erase(it);
            }
        }
        for (const auto& [point, tag] : session.tags) api.DestroyIOPoint(point);
        session.tags.clear();
        session.tagNames.clear();
        return session.server->ReleaseUse(last_);
    }

    void ForgetServerWhenUnused(const std::shared_ptr<CServerLibrary>& server) {
        if (server->UseCount() == 0) {
            const auto found = servers_.find(server->Name());
            if (found != servers_.end() && found->second == server) servers_.erase(found);
            server->Unload();
        }
        CloseDatabaseWhenUnused();
    }

    void CloseDatabaseWhenUnused() {
        if (servers_.empty() && database_.IsOpen()) database_.Close();
    }

    std::map<std::string, std::shared_ptr<CServerLibrary>> servers_;
    RecordTable<CBridgeSession> sessions_;
    std::map<std::uint32_t, std::shared_ptr<CBridgeOperation>> advises_;
    std::string last_;  // the last server error text
    BridgeDatabase database_;
};

Bridge& TheBridge() {
    static Bridge bridge;
    return bridge;
}

void BridgeCompletionCallback(DWORD, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
    if (const auto operation = Callbacks().Find(userData)) {
        operation->values.Complete(static_cast<std::int32_t>(status), static_cast<const std::uint8_t*>(buffer), size, time);
    }
}

std::int32_t Bridge::SessionCleanupProc(std::uint32_t id) {
    Bridge& bridge = TheBridge();
    std::lock_guard hold(bridge.lock);
    try {
        return bridge.Cleanup(id);
    } catch (...) {
        return kFailed;
    }
}

// Runs an export under the bridge lock; memory that cannot be had answers 32835, any other failure 32800.
template <typename F>
std::int32_t Locked(F&& body) {
    Bridge& bridge = TheBridge();
    std::lock_guard hold(bridge.lock);
    try {
        return body(bridge);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kFailed;
    }
}

}  // namespace
}  // namespace qy::bridges

using qy::bridges::Bridge;
using qy::bridges::Locked;

extern "C" {

__attribute__((visibility("default"))) std::int32_t wzgn_initialize(const char* server, std::uint32_t* session,
                                                                    GnHandle error) {
    return Locked([&](Bridge& b) { return b.Initialize(server, session, error); });
}

__attribute__((visibility("default"))) std::int32_t wzgn_terminate(std::uint32_t session, GnHandle error) {
    return Locked([&](Bridge& b) { return b.Terminate(session, error); });
}

__attribute__((visibility("default"))) std::int32_t wzgn_create_tag(std::uint32_t session, const char* device,
                                                                    const char* item, std::uint32_t* tag, GnHandle error) {
    return Locked([&](Bridge& b) { return b.CreateTag(session, device, item, tag, error); });
}

__attribute__((visibility("default"))) std::int32_t wzgn_read(std::uint32_t session, std::uint32_t tag,
                                                              std::uint32_t* operation, GnOccurrence occurrence,
                                                              GnHandle error) {
    return Locked([&](Bridge& b) {
        if (!b.HasSession(session)) return b.BridgeFailure(qy::bridges::kUnknownHandle, error);
        if (operation == nullptr || error == nullptr) return b.NullArguments(error);
        return b.Start(Bridge::Kind::Read, session, tag, operation, occurrence, nullptr, 0, 0, error);
    });
}

__attribute__((visibility("default"))) std::int32_t wzgn_write(std::uint32_t session, std::uint32_t tag,
                                                               std::uint32_t* operation, GnOccurrence occurrence,
                                                               GnHandle values, GnHandle error) {
    return Locked([&](Bridge& b) {
        if (!b.HasSession(session)) return b.BridgeFailure(qy::bridges::kUnknownHandle, error);
        if (operation == nullptr || !b.Usable(values) || error == nullptr) return b.NullArguments(error);
        return b.Start(Bridge::Kind::Write, session, tag, operation, occurrence, values, 0, 0, error);
    });
}

__attribute__((visibility("default"))) std::int32_t wzgn_start_advise(std::uint32_t session, std::uint32_t tag,
                                                                      std::uint32_t* advise, std::int32_t rate,
                                                                      std::int32_t onChange, GnOccurrence occurrence,
                                                                      std::int32_t* exists, GnHandle values,
                                                                      double* time, std::uint32_t, GnHandle error) {
    return Locked([&](Bridge& b) {
        return b.StartAdvise(session, tag, advise, rate, onChange, occurrence, exists, values, time, error);
    });
}

__attribute__((visibility("default"))) std::int32_t wzgn_stop_advise(std::uint32_t session, std::uint32_t advise,
                                                                     GnHandle error) {
    return Locked([&](Bridge& b) { return b.StopAdvise(session, advise, error); });
}

// The session is not asked for: an advise whose session has ended still reports its end.
__attribute__((visibility("default"))) std::int32_t wzgn_service_advise_callback(std::uint32_t, std::uint32_t* advise,
                                                                                 GnHandle values, double* time,
                                                                                 std::int32_t* ended, GnHandle error) {
    return Locked([&](Bridge& b) { return b.ServiceAdvise(advise, values, time, ended, error); });
}

__attribute__((visibility("default"))) std::int32_t wzgn_service_read_callback(std::uint32_t session,
                                                                               std::uint32_t operation, GnHandle values,
                                                                               double* time, GnHandle error) {
    return Locked([&](Bridge& b) {
        if (!b.HasSession(session)) return b.BridgeFailure(qy::bridges::kUnknownHandle, error);
        if (!b.Usable(values)) return b.NullArguments(error);
        return b.Collect(session, operation, values, time, error);
    });
}

__attribute__((visibility("default"))) std::int32_t wzgn_service_write_callback(std::uint32_t session,
                                                                                std::uint32_t operation, double* time,
                                                                                GnHandle error) {
    return Locked([&](Bridge& b) { return b.Collect(session, operation, nullptr, time, error); });
}

__attribute__((visibility("default"))) std::int32_t wzgn_active_moxl(GnHandle path) {
    if (path == nullptr) return qy::bridges::kFailed;
    std::string text;
    if (!qy::bridges::ReadActiveDatabasePath(text)) return 0;
    return qy::bridges::CopyToHostString(text, path);
}

__attribute__((visibility("default"))) std::int32_t wzgn_query(const char* sql, std::int32_t* rows,
                                                               std::int32_t* columns, GnHandle table, GnHandle error) {
    try {
        return qy::bridges::QueryActiveDatabase(sql, rows, columns, table, error);
    } catch (...) {
        return qy::bridges::kFailed;
    }
}

__attribute__((visibility("default"))) HMODULE SetGNRTModule(HMODULE module) { return qy::bridges::SetHostModule(module); }

}  // extern "C"
