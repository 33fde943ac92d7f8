// The lifecycle of a device-server library driven as a host drives it: registration, initialise and
// terminate with their failures, and every export's answer before initialisation.
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/serverhost/vexa_host.h"

namespace qy::test {
namespace {

using LifecycleTest = HostTest;

// The check for initialisation must come before any look at the arguments: the handles 1 and 2
// passed here name nothing, and would otherwise give errors such as 32801 or 32803.
TEST_F(LifecycleTest, EveryExportAnswersNotInitialisedBeforeInitialise) {
    const VexaApi& a = api();
    DWORD out = 0;
    VARTYPE type = 0;
    WORD access = 0;
    char** names = nullptr;
    char** more = nullptr;
    short* shorts = nullptr;
    short* shorts2 = nullptr;
    BYTE buffer[8] = {};
    double time = 0.0;
    DWORD tasks[1] = {1};
    DWORD count = 1;
    // Each call is wrapped in a lambda so that it runs in the loop, next to its name. A new export
    // that needs a running server should get a row here.
    const std::pair<const char*, std::function<DWORD()>> calls[] = {
        {"TerminateVEXAServer", [&] { return a.TerminateVEXAServer(); }},
        {"CreateIOPoint", [&] { return a.CreateIOPoint("PLC1", "R0", 1, kUI2, &out); }},
        {"CreateTagIOPoint", [&] { return a.CreateTagIOPoint("Tank", "PLC1", &out); }},
        {"DestroyIOPoint", [&] { return a.DestroyIOPoint(1); }},
        {"GetAttribute", [&] { return a.GetAttribute(1, 1, &out); }},
        {"SetAttribute", [&] { return a.SetAttribute(1, 1, 5); }},
        {"ValidateIOPoint", [&] { return a.ValidateIOPoint("PLC1", "R0", 1, &type, &access); }},
        {"CheckDeviceStatus", [&] { return a.CheckDeviceStatus(); }},
        {"DeviceStatusMsg", [&] { return a.DeviceStatusMsg(); }},
        {"GetDeviceList", [&] { return a.GetDeviceList(&names, &more); }},
        {"GetDeviceIOPointList", [&] { return a.GetDeviceIOPointList("PLC1", &names, &more, &shorts, &shorts2); }},
        {"CreateAsynchCBCompletion", [&] { return a.CreateAsynchCBCompletion([](DWORD, DWORD, void*, DWORD, double, DWORD) {}, &out); }},
        {"CreateSynchCBCompletion", [&] { return a.CreateSynchCBCompletion([](DWORD, DWORD, void*, DWORD, double, DWORD) {}, &out); }},
        {"CreateMessageCompletion", [&] { return a.CreateMessageCompletion(nullptr, 0x401, &out); }},
        {"ReleaseCompletion", [&] { return a.ReleaseCompletion(1); }},
        {"Read", [&] { return a.Read(1, buffer, sizeof buffer, &time); }},
        {"ReadA", [&] { return a.ReadA(1, buffer, sizeof buffer, 2, 0, &out); }},
        {"Write", [&] { return a.Write(1, buffer, sizeof buffer); }},
        {"WriteA", [&] { return a.WriteA(1, buffer, sizeof buffer, 2, 0, &out); }},
        {"Advise", [&] { return a.Advise(1, 100, TRUE, buffer, sizeof buffer, 2, 0, &out); }},
        {"Stop", [&] { return a.Stop(1); }},
        {"Clear", [&] { return a.Clear(1); }},
        {"Wait", [&] { return a.Wait(1, 0); }},
        {"WaitForGroup", [&] { return a.WaitForGroup(tasks, &count, 0, TRUE); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), kNotInitialized) << name;
    }
    // The calls share these output variables, so one check after the loop shows that no refused
    // call wrote to them.
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(out, 0u);

    // Texts need no initialisation.
    char text[256];
    // Three sources of text answer here without a running server: the framework's table, the
    // unit's own text for 32896 and, for 32813, none at all.
    EXPECT_EQ(a.ErrorMsg(kNotInitialized, text), 0u);
    EXPECT_STREQ(text, "The WZK server has not been initialized.");
    EXPECT_EQ(a.ErrorMsg(32896, text), 0u);
    EXPECT_STREQ(text, "The register bank answered with an error.");
    EXPECT_EQ(a.ErrorMsg(32800, text), 0u);
    EXPECT_STREQ(text, "A general error occurred.");
    EXPECT_EQ(a.ErrorMsg(32813, text), 32805u);  // a code nothing returns has no text
    EXPECT_STREQ(text, "");
}

// Handles keep rising across a terminate, so one kept from the first run can never name an object
// of the second.
TEST_F(LifecycleTest, InitialiseTerminateAndInitialiseAgainWithHandlesRising) {
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    EXPECT_EQ(api().InitializeVEXAServer(), 32809u);
    DWORD first = 0;
    ASSERT_EQ(api().CreateIOPoint("PLC1", "R1", 1, kUI2, &first), 0u);

    ASSERT_EQ(api().TerminateVEXAServer(), 0u);
    EXPECT_EQ(api().TerminateVEXAServer(), kNotInitialized);
    EXPECT_EQ(api().CheckDeviceStatus(), kNotInitialized);
    // The count is 1 after two terminate calls: the refused second one must not run the hook
    // again.
    EXPECT_EQ(StopHookRuns(), 1u);

    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    DWORD second = 0;
    ASSERT_EQ(api().CreateIOPoint("PLC1", "R1", 1, kUI2, &second), 0u);
    EXPECT_GT(second, first);
    // The old handle is passed by value before the call could write to the same variable. It must
    // not reach the new point, although both were created from the same definition.
    EXPECT_EQ(api().GetAttribute(first, 4, &first), 32818u) << "the old point went with the terminate";
    EXPECT_EQ(api().CheckDeviceStatus(), 32837u);
}

// A failed initialise leaves the server not initialised, runs the stop hook only once the database was
// open, and lets go of the lock: another thread gets an answer at once and the next initialise works.
TEST_F(LifecycleTest, FailedInitialisationsUnwindAndReleaseTheLock) {
    // spoil breaks the configuration in one way, expected is the status initialise must return,
    // and stopHookRuns is how often the stop hook may run during that failed call.
    struct Case {
        const char* name;
        std::function<void(LifecycleTest&)> spoil;
        DWORD expected;
        DWORD stopHookRuns;
    };
    // The cases fail at different depths. Without the registry value it ends before the database
    // is open, so the hook runs 0 times; without the server's row the database is already open, so
    // it runs once. A failing start hook has its own status, 32900, passed through unchanged.
    const Case cases[] = {
        {"no Active MOXL",
         [](LifecycleTest&) {
             HKEY key = nullptr;
             // An ASSERT inside a lambda leaves only the lambda, so the case would go on and then
             // fail on the expected status.
             ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", 0, KEY_WRITE, &key), ERROR_SUCCESS);
             RegDeleteValue(key, "Active MOXL");
             RegCloseKey(key);
         },
         32832, 0},
        {"no row for the server", [](LifecycleTest& t) { t.Configure(false, StandardDevices(), StandardItems()); },
         32833, 1},
        {"start hook fails",
         [](LifecycleTest&) { RegSetDword(HKEY_LOCAL_MACHINE, ServerKey(), "Start Status", 32900); }, 32900, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter goes on across the cases, as the successful terminate at the end of each
        // pass also runs the hook, so only the difference is compared.
        const DWORD runsBefore = StopHookRuns();
        c.spoil(*this);
        EXPECT_EQ(api().InitializeVEXAServer(), c.expected);
        EXPECT_EQ(StopHookRuns() - runsBefore, c.stopHookRuns);
        DWORD fromOtherThread = 0;
        // The question comes from another thread because a lock the failed call still held might
        // not stop its own thread. If it were held, this join would not return.
        std::thread([&] { fromOtherThread = api().CheckDeviceStatus(); }).join();
        EXPECT_EQ(fromOtherThread, kNotInitialized);

        // Undoes all the kinds of damage whichever case ran, so the next case starts from a
        // working setup. The initialise below proves it.
        RegSetDword(HKEY_LOCAL_MACHINE, ServerKey(), "Start Status", 0);
        Configure(true, StandardDevices(), StandardItems());
        EXPECT_EQ(api().InitializeVEXAServer(), 0u);
        EXPECT_EQ(api().TerminateVEXAServer(), 0u);
    }
}

// A server without devices is not an error. Both lists come back as allocated arrays holding just
// the closing null, which is why they can be indexed here and must still be freed by the caller.
TEST_F(LifecycleTest, EmptyConfigurationRunsWithNoDevices) {
    Configure(true, {}, {});
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    char** names = nullptr;
    char** addresses = nullptr;
    ASSERT_EQ(api().GetDeviceList(&names, &addresses), 0u);
    EXPECT_EQ(names[0], nullptr);
    EXPECT_EQ(addresses[0], nullptr);
    CoTaskMemFree(names);
    CoTaskMemFree(addresses);
}

TEST_F(LifecycleTest, StopHookFailureKeepsTheServerRunning) {
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    // The hook's status becomes the result of terminate, and the shutdown is called off. The 32837
    // that follows is a running server's answer; a stopped one would give kNotInitialized.
    RegSetDword(HKEY_LOCAL_MACHINE, ServerKey(), "Stop Status", 32901);
    EXPECT_EQ(api().TerminateVEXAServer(), 32901u);
    EXPECT_EQ(api().CheckDeviceStatus(), 32837u);
    // The hook has to succeed again before the server can be stopped.
    RegSetDword(HKEY_LOCAL_MACHINE, ServerKey(), "Stop Status", 0);
    EXPECT_EQ(api().TerminateVEXAServer(), 0u);
}

TEST_F(LifecycleTest, RegistrationWritesLaunchAndUnregistrationKeepsAConfiguredKey) {
    std::string launch;
    ASSERT_EQ(RegGetString(HKEY_LOCAL_MACHINE, ServerKey(), "Launch", launch), ERROR_SUCCESS);
    // equivalent compares the files themselves, not the spelling of the paths. A relative path
    // could pass it from the right directory, hence the separate check that the path is absolute.
    EXPECT_TRUE(std::filesystem::equivalent(launch, QY_TEST_SERVER_PATH)) << launch;
    EXPECT_TRUE(std::filesystem::path(launch).is_absolute());

    // The configuration library registered too: only "Launch" goes.
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, ServerKey(), "Configuration", "/opt/cfg.so"), ERROR_SUCCESS);
    EXPECT_EQ(api().DllUnregisterServer(), S_OK);
    std::string value;
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, ServerKey(), "Launch", value), ERROR_FILE_NOT_FOUND);
    // The key must survive as long as the other library's value is in it.
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, ServerKey(), "Configuration", value), ERROR_SUCCESS);

    // Without it the key goes; a second unregistration finds nothing and is no error.
    ASSERT_EQ(api().DllRegisterServer(), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ServerKey().c_str(), 0, KEY_WRITE, &key), ERROR_SUCCESS);
    // Registering again brought back "Launch". With "Configuration" deleted by hand, nothing of
    // the other library is left to keep the key alive.
    RegDeleteValue(key, "Configuration");
    RegCloseKey(key);
    EXPECT_EQ(api().DllUnregisterServer(), S_OK);
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ServerKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(api().DllUnregisterServer(), S_OK);
}

TEST_F(LifecycleTest, ServesNoComClass) {
    // The pointer starts out non-null, holding its own address, so the check below proves that the
    // refused call cleared it.
    void* object = &object;
    EXPECT_EQ(api().DllGetClassObject(GUID_NULL, GUID_NULL, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(api().DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace qy::test
