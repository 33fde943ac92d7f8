/*
 * Runs an OPC server on a thread of the test process and gives the tests the client side of COM.
 * ClientSession starts a ServerRun, waits until it serves and then joins the multithreaded
 * apartment; Finish waits for the run to end, which needs the test to have released its objects,
 * and leaves the apartment last. The other functions create and browse the server, and copy memory
 * that COM hands to the caller into C++ values before freeing it.
 */
#include "tests/opcclient/opc_client.h"

#include "platform/com/com_api.h"
#include "platform/com/oleauto.h"
#include "platform/win32/messages.h"
#include "platform/win32/thread.h"

namespace qy::opcclient {

// build is captured by reference and must outlive the run. The events and atomics the thread uses
// must be initialised before thread_.
ServerRun::ServerRun(std::vector<std::string> args, const opc::ServerBuild& build)
    : thread_([this, args = std::move(args), &build] {
          opc::RunOptions options;
          options.serverPath = "/opt/qy/bin/opc-under-test";
          threadId_.store(GetCurrentThreadId());
          options.onServing = [this] { serving_.Set(); };
          // Stored before ended_ is set, so whoever sees the end can read the result.
          result_.store(opc::RunServer(args, build, options));
          ended_.Set();
      }) {}

ServerRun::~ServerRun() {
    if (thread_.joinable()) thread_.join();
}

// 1 is the place of serving_ in the list; a program that ended first or a time-out gives false.
bool ServerRun::WaitServing() { return waitAny({&ended_, &serving_}, kDeadlineMs) == 1; }

bool ServerRun::WaitEnded(DWORD timeoutMs) { return ended_.Wait(timeoutMs); }

void ServerRun::ForceQuit() {
    if (!ended_.IsSet()) PostThreadMessage(threadId_.load(), WM_QUIT, 0, 0);
}

::testing::AssertionResult ClientSession::Start(std::vector<std::string> args, const opc::ServerBuild& build) {
    run_ = std::make_unique<ServerRun>(std::move(args), build);
    if (!run_->WaitServing()) {
        return ::testing::AssertionFailure() << "the program did not serve; result 0x" << std::hex << run_->Result();
    }
    // S_FALSE, for a thread that had already joined, counts as a failure too.
    if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) {
        return ::testing::AssertionFailure() << "the client thread cannot join the apartment";
    }
    apartment_ = true;
    return ::testing::AssertionSuccess();
}

void ClientSession::Finish() {
    if (run_) {
        // A test that failed half-way may still hold objects; the run ends once they are gone.
        if (!run_->WaitEnded()) {
            ADD_FAILURE() << "a client object is still alive";
            run_->ForceQuit();
        }
        EXPECT_EQ(run_->Result(), S_OK);
        run_.reset();
    }
    if (apartment_) CoUninitialize();
    apartment_ = false;
}

std::vector<std::u16string> BrowseNames(IOPCBrowseServerAddressSpace* browse, OPCBROWSETYPE type,
                                        const char16_t* filter, DWORD rights) {
    ComPtr<IEnumString> names;
    const HRESULT hr = browse->BrowseOPCItemIDs(type, filter, VT_EMPTY, rights, names.Receive());
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    return Drain(names.Get());
}

ComPtr<IOPCServer> CreateServer(const CLSID& clsid, HRESULT* result) {
    ComPtr<IOPCServer> server;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer, server.ReceiveVoid());
    if (result) *result = hr;
    return server;
}

void TaskMemFree::operator()(void* block) const { CoTaskMemFree(block); }

std::u16string TakeString(LPWSTR text) {
    TaskMem<char16_t> owned(text);
    return text ? std::u16string(text) : std::u16string();
}

std::vector<std::u16string> Drain(IEnumString* names) {
    std::vector<std::u16string> out;
    if (names == nullptr) return out;
    LPOLESTR batch[4];
    ULONG fetched = 0;
    do {
        // Reset so that a Next that fails without setting it ends the loop. Eight names take three
        // calls: 4, 4 and 0.
        fetched = 0;
        names->Next(4, batch, &fetched);
        for (ULONG i = 0; i < fetched; ++i) out.push_back(TakeString(batch[i]));
    } while (fetched == 4);
    return out;
}

ServerStatus TakeStatus(OPCSERVERSTATUS* status) {
    ServerStatus out;
    if (status == nullptr) return out;
    TaskMem<OPCSERVERSTATUS> owned(status);
    out.fields = *status;
    out.vendor = TakeString(status->szVendorInfo);
    // TakeString has freed this text, so the copied pointer would dangle.
    out.fields.szVendorInfo = nullptr;
    return out;
}

}  // namespace qy::opcclient
