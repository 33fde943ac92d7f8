// The OPC server as a client sees it: the program runs on a thread of its own, bound to the test device
// server through its registered "Launch" value and a real configuration database, and the client creates
// server objects through the registered class object. Every out array and string is freed by the client
// (the leak checker fails the run otherwise), and the program ends when the last client object goes.
#include <gtest/gtest.h>

#include <future>

#include "tests/serverhost/vexa_host.h"
#include "opc/module/module.h"
#include "platform/com/com_api.h"
#include "platform/win32/messages.h"
#include "platform/win32/thread.h"
#include "tests/opcclient/opc_client.h"

namespace qy::opcclient {
namespace {

using Names = std::vector<std::u16string>;

const opc::ServerBuild& ClientBuild() {
    static const std::string key = qy::test::ServerKey();
    static const opc::ServerBuild build{
        "QY Test Server",
        key.c_str(),
        "OPCClientTest",
        "OPCClientTest.EXE",
        "Tarvex.OPCClientTest",
        "Tarvex.OPCClientTest.1",
        "OPC Client Test Server",
        {0x51D0A7E0, 0x3C44, 0x4B9A, {0xA1, 0x0E, 0x5F, 0x62, 0x28, 0x90, 0xCB, 0x21}},
        {0x51D0A7E1, 0x3C44, 0x4B9A, {0xA1, 0x0E, 0x5F, 0x62, 0x28, 0x90, 0xCB, 0x21}},
    };
    return build;
}

class OpcClient : public qy::test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(session_.Start({"-Embedding"}, ClientBuild()));
    }
    void TearDown() override {
        session_.Finish();
        HostTest::TearDown();
    }
    ServerRun& Run() { return session_.Run(); }

    ClientSession session_;
};

TEST_F(OpcClient, ServerGroupsAndErrorTextsThroughTheClassObject) {
    {
        HRESULT created = E_FAIL;
        auto server = CreateServer(ClientBuild().clsid, &created);
        ASSERT_EQ(created, S_OK);

        OPCSERVERSTATUS* raw = nullptr;
        ASSERT_EQ(server->GetStatus(&raw), S_OK);
        const ServerStatus status = TakeStatus(raw);
        EXPECT_EQ(status.vendor, u"Tarvex");
        EXPECT_EQ(status.fields.dwGroupCount, 0u);

        OPCHANDLE handle = 0;
        DWORD revised = 0;
        ComPtr<IOPCGroupStateMgt> group;
        ASSERT_EQ(server->AddGroup(u"Boilers", TRUE, 250, 9, nullptr, nullptr, 0x409, &handle, &revised,
                                   IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(group.Receive())),
                  S_OK);
        ComPtr<IOPCGroupStateMgt> clone;
        ASSERT_EQ(group->CloneGroup(nullptr, IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(clone.Receive())),
                  S_OK);
        DWORD rate;
        BOOL active;
        LPWSTR name = nullptr;
        LONG bias;
        FLOAT deadband;
        DWORD lcid;
        OPCHANDLE client, serverHandle;
        ASSERT_EQ(clone->GetState(&rate, &active, &name, &bias, &deadband, &lcid, &client, &serverHandle), S_OK);
        const std::u16string cloneName = TakeString(name);

        ComPtr<IEnumString> names;
        ASSERT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IEnumString,
                                                reinterpret_cast<IUnknown**>(names.Receive())),
                  S_OK);
        EXPECT_EQ(Drain(names.Get()), (Names{cloneName, u"Boilers"}));

        // Device-server statuses come back in the device server's own words.
        struct Text {
            DWORD status;
            const char16_t* text;
        } const texts[] = {
            {32801, u"An invalid item was specified."},
            {32896, u"The register bank answered with an error."},
        };
        for (const Text& t : texts) {
            LPWSTR text = nullptr;
            ASSERT_EQ(server->GetErrorString(static_cast<HRESULT>(0x80040000u | t.status), 0x409, &text), S_OK);
            EXPECT_EQ(TakeString(text), t.text);
        }
        LPWSTR text = nullptr;
        ASSERT_EQ(server->GetErrorString(OPC_E_INVALIDHANDLE, 0x409, &text), S_OK);
        EXPECT_EQ(TakeString(text), u"The value of the handle is invalid.");

        EXPECT_EQ(server->RemoveGroup(handle, TRUE), S_OK);
        EXPECT_FALSE(Run().WaitEnded(0));
    }
    ASSERT_TRUE(Run().WaitEnded());
    EXPECT_EQ(Run().Result(), S_OK);
    // The program released its binding: the device server is no longer initialised.
    char** devices = nullptr;
    char** addresses = nullptr;
    EXPECT_EQ(api().GetDeviceList(&devices, &addresses), qy::test::kNotInitialized);
}

TEST_F(OpcClient, BrowsesTheDeviceServersDevicesAndItems) {
    auto server = CreateServer(ClientBuild().clsid);
    ASSERT_TRUE(server);
    ComPtr<IOPCBrowseServerAddressSpace> browse;
    ASSERT_EQ(server->QueryInterface(IID_IOPCBrowseServerAddressSpace, browse.ReceiveVoid()), S_OK);
    auto list = [&](OPCBROWSETYPE type, const char16_t* filter, DWORD rights) {
        return BrowseNames(browse.Get(), type, filter, rights);
    };
    EXPECT_EQ(list(OPC_BRANCH, nullptr, 0), (Names{u"Broken", u"Empty", u"PLC1", u"PLC2"}));
    // A device whose creation failed lists no items.
    EXPECT_EQ(list(OPC_FLAT, u"", 0), (Names{u"PLC1\\Fault", u"PLC1\\Level", u"PLC1\\Tank", u"PLC2\\Tank"}));
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"PLC1"), S_OK);
    EXPECT_EQ(list(OPC_LEAF, nullptr, 0), (Names{u"Fault", u"Level", u"Tank"}));
    EXPECT_EQ(list(OPC_LEAF, nullptr, OPC_WRITEABLE), (Names{u"Tank"}));
    EXPECT_EQ(list(OPC_LEAF, u"?a*", 0), (Names{u"Fault", u"Tank"}));
    LPWSTR id = nullptr;
    ASSERT_EQ(browse->GetItemID(const_cast<LPWSTR>(u"Level"), &id), S_OK);
    EXPECT_EQ(TakeString(id), u"PLC1\\Level");
}

TEST_F(OpcClient, LockServerKeepsTheProgramAliveWithoutObjects) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(ClientBuild().clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               factory.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    {
        ComPtr<IOPCServer> server;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOPCServer, server.ReceiveVoid()), S_OK);
        // An aggregating object must ask for the inner IUnknown; nothing is made otherwise.
        ComPtr<IUnknown> aggregated;
        EXPECT_EQ(factory->CreateInstance(server.Get(), IID_IOPCServer, aggregated.ReceiveVoid()),
                  CLASS_E_NOAGGREGATION);
    }
    EXPECT_EQ(opc::Module::Instance().LockCount(), 1);
    EXPECT_FALSE(Run().WaitEnded(0));
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    ASSERT_TRUE(Run().WaitEnded());
    EXPECT_EQ(Run().Result(), S_OK);
}

class OpcClientTiming : public qy::test::HostTest {};

// A client that comes and goes before the program has entered its message loop still ends the program.
TEST_F(OpcClientTiming, AClientThatLeavesBeforeTheMessageLoopStillEndsTheProgram) {
    std::atomic<DWORD> mainThread{0};
    opc::RunOptions options;
    options.serverPath = "/opt/qy/bin/opc-under-test";
    options.onServing = [&] {
        mainThread = GetCurrentThreadId();
        EXPECT_TRUE(CreateServer(ClientBuild().clsid));  // made and released at once
    };
    auto run = std::async(std::launch::async, [&] { return opc::RunServer({}, ClientBuild(), options); });
    if (run.wait_for(std::chrono::milliseconds(kDeadlineMs)) != std::future_status::ready) {
        ADD_FAILURE() << "the program missed its quit message";
        PostThreadMessage(mainThread.load(), WM_QUIT, 0, 0);
    }
    EXPECT_EQ(run.get(), S_OK);
}

}  // namespace
}  // namespace qy::opcclient
