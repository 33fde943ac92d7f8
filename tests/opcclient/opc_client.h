#pragma once
// An in-process OPC client for tests: runs the OPC server program on a thread of its own (its main
// thread), creates server objects through the class object the program registers, and owns what the
// server hands out so that every out array and string is freed by the client as a real client must.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "opc/module/run_server.h"
#include "platform/com/com_ptr.h"
#include "platform/com/opc_da_interfaces.h"
#include "platform/win32/sync.h"

namespace qy::opcclient {

// Generous: every wait of these tests normally ends in milliseconds.
constexpr DWORD kDeadlineMs = 10'000;

// The program, run with the given command-line words until its last client has gone.
class ServerRun {
public:
    ServerRun(std::vector<std::string> args, const opc::ServerBuild& build);
    ~ServerRun();
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;

    // True once the class object serves clients; false when the run ended first or the deadline passed.
    bool WaitServing();
    // True once the program has returned; its result is then in Result().
    bool WaitEnded(DWORD timeoutMs = kDeadlineMs);
    HRESULT Result() const { return result_.load(); }
    // Ends a run whose clients failed to let go, so that a failed test does not hang.
    void ForceQuit();

private:
    Event serving_{Event::Kind::ManualReset};
    Event ended_{Event::Kind::ManualReset};
    std::atomic<HRESULT> result_{E_PENDING_RUN};
    std::atomic<DWORD> threadId_{0};
    std::thread thread_;
    static constexpr HRESULT E_PENDING_RUN = static_cast<HRESULT>(0x8000000Au);
};

// A client's side of one run: starts the program, joins the multithreaded apartment on the calling
// thread, and at the end expects the program to end with S_OK once every client object has gone.
class ClientSession {
public:
    ::testing::AssertionResult Start(std::vector<std::string> args, const opc::ServerBuild& build);
    void Finish();
    ServerRun& Run() { return *run_; }

private:
    std::unique_ptr<ServerRun> run_;
    bool apartment_ = false;
};

// The names a browse call lists (the call is expected to succeed), strings freed.
std::vector<std::u16string> BrowseNames(IOPCBrowseServerAddressSpace* browse, OPCBROWSETYPE type,
                                        const char16_t* filter = nullptr, DWORD rights = 0);

// CoCreateInstance of the build's class for IOPCServer, as a client of the local server would.
ComPtr<IOPCServer> CreateServer(const CLSID& clsid, HRESULT* result = nullptr);

// Task memory of the server's outputs, freed when the holder goes.
struct TaskMemFree {
    void operator()(void* block) const;
};
template <typename T>
using TaskMem = std::unique_ptr<T, TaskMemFree>;

// Takes a string the server handed out; frees it at once.
std::u16string TakeString(LPWSTR text);
// Drains a string enumerator, freeing each string.
std::vector<std::u16string> Drain(IEnumString* names);
// Takes a status block, freeing its vendor text and the block.
struct ServerStatus {
    OPCSERVERSTATUS fields{};
    std::u16string vendor;
};
ServerStatus TakeStatus(OPCSERVERSTATUS* status);

}  // namespace qy::opcclient
