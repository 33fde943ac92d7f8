/*
 * Binds the device server library named by the registry's "Launch" value and checks what is left
 * behind when a step fails. SetLaunch picks the library, SetProbe steers the probe's results, and
 * ProbeValue reads back what the probe reported about its initialisation and live completions. The
 * binding is counted and seen by the tests through DeviceServer(), so a test that binds
 * successfully also releases its uses before it ends.
 */
#include <gtest/gtest.h>

#include "opc/binding/device_server_binding.h"
#include "opc/module/run_server.h"
#include "opc/tests/opc_test_support.h"

namespace qy::opc::test {
namespace {

class Binding : public RegistryTest {};

TEST_F(Binding, FailuresBeforeTheDeviceServerRunsEndTheProgramWithEFail) {
    struct Case {
        const char* name;
        const char* launch;  // null: no "Launch" value
    } const cases[] = {
        {"no Launch value", nullptr},
        {"empty Launch value", ""},
        {"library that does not load", "/nonexistent/libnothing.so"},
        {"library without Read", QY_OPC_PROBE_NOREAD_PATH},
    };
    for (const Case& c : cases) {
        UseInMemoryRegistry();
        // A null launch writes nothing, while an empty string writes an empty value, which keeps
        // the first two cases distinct.
        if (c.launch) SetLaunch(c.launch);
        EXPECT_EQ(RunServer({}, TestBuild()), E_FAIL) << c.name;
        // The library without Read exports the other entry points, so a null here shows that no
        // partly filled table stays behind.
        EXPECT_EQ(DeviceServer().InitializeVEXAServer, nullptr) << c.name;
    }
}

TEST_F(Binding, AnInitialisationFailureIsTheExitStatus) {
    SetLaunch(QY_OPC_PROBE_PATH);
    SetProbe("Initialize Status", 32810);
    const HRESULT result = RunServer({"-Embedding"}, TestBuild());
    // 32810 is 0x802A, so the expected result is 0x8004802A: the device server's number in the low
    // word of a failure HRESULT.
    EXPECT_EQ(result, static_cast<HRESULT>(0x80040000u | 32810));
    EXPECT_EQ(ExitCodeOf(result), static_cast<int>(0x80040000u | 32810));
}

TEST_F(Binding, ACompletionFailureTerminatesTheDeviceServerSoThatARetryCanBind) {
    SetLaunch(QY_OPC_PROBE_PATH);
    // The probe applies this to the second completion after an initialisation. The first one
    // exists by then and must be released for "Live Completions" to return to 0.
    SetProbe("Completion Status", 32800);
    EXPECT_EQ(BindDeviceServer(TestBuild()), static_cast<HRESULT>(0x80040000u | 32800));
    EXPECT_EQ(ProbeValue("Initialized"), 0u);
    EXPECT_EQ(ProbeValue("Live Completions"), 0u);
    EXPECT_EQ(DeviceServer().ReadA, nullptr);

    SetProbe("Completion Status", 0);
    ASSERT_EQ(BindDeviceServer(TestBuild()), S_OK);
    EXPECT_EQ(ProbeValue("Initialized"), 1u);
    EXPECT_NE(ReadCompletion(), 0u);
    // The probe numbers completions from 101 after each initialisation, so the two are 101 and
    // 102.
    EXPECT_NE(WriteCompletion(), ReadCompletion());
    EXPECT_EQ(ReleaseDeviceServer(), S_OK);
    EXPECT_EQ(ProbeValue("Initialized"), 0u);
    EXPECT_EQ(ProbeValue("Live Completions"), 0u);
}

TEST_F(Binding, UsesAreCountedAndTheLastReleaseUnbinds) {
    SetLaunch(QY_OPC_PROBE_PATH);
    ASSERT_EQ(BindDeviceServer(TestBuild()), S_OK);
    ASSERT_EQ(BindDeviceServer(TestBuild()), S_OK);
    EXPECT_EQ(ReleaseDeviceServer(), S_OK);
    // One of the two uses remains, so the library must still be initialised.
    EXPECT_EQ(ProbeValue("Initialized"), 1u);
    EXPECT_NE(DeviceServer().ErrorMsg, nullptr);
    EXPECT_EQ(ReleaseDeviceServer(), S_OK);
    EXPECT_EQ(ProbeValue("Initialized"), 0u);
    EXPECT_EQ(DeviceServer().ErrorMsg, nullptr);
    EXPECT_EQ(ReleaseDeviceServer(), S_OK);  // nothing bound: nothing to do
}

TEST_F(Binding, LaunchIsReadWithinItsBoundsWhetherOrNotItEndsInANul) {
    const std::string path = QY_OPC_PROBE_PATH;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, TestBuild().deviceServerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS);
    // Stored without its terminator.
    ASSERT_EQ(RegSetValueEx(key, "Launch", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.data()),
                            static_cast<DWORD>(path.size())),
              ERROR_SUCCESS);
    EXPECT_EQ(BindDeviceServer(TestBuild()), S_OK);
    // Drops the only use, so that the next bind has to read "Launch" again.
    EXPECT_EQ(ReleaseDeviceServer(), S_OK);

    // Longer than the 1024 bytes a path may take: refused, not cut.
    const std::string tooLong = "/" + std::string(kMaxLaunchPathBytes, 'x');
    ASSERT_EQ(RegSetValueEx(key, "Launch", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.data()),
                            static_cast<DWORD>(tooLong.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(BindDeviceServer(TestBuild()), E_FAIL);
}

}  // namespace
}  // namespace qy::opc::test
