/*
 * Runs the server's register and unregister switches through RunServer and checks the registry
 * they leave behind. The main test dumps HKEY_CLASSES_ROOT as sorted text lines before, between
 * and after the two calls and compares whole dumps, so a surplus key fails as surely as a missing
 * one. The second test checks that neither switch needs a device server that can be bound.
 */
#include <gtest/gtest.h>

#include "opc/module/registration.h"
#include "opc/module/run_server.h"
#include "opc/tests/opc_test_support.h"
#include "platform/com/guid.h"

namespace qy::opc::test {
namespace {

class Registration : public RegistryTest {};

TEST_F(Registration, RegServerWritesExactlyTheScriptsAndUnregServerRemovesThem) {
    const ServerBuild& b = TestBuild();
    const std::string clsid = GuidToString(b.clsid);
    const std::string appId = GuidToString(b.appId);
    // A neighbour's entries under the shared parents must survive.
    ASSERT_EQ(RegSetString(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", "", "other"),
              ERROR_SUCCESS);
    // Taken after the neighbour's key is written, so that key and its CLSID parent are part of
    // both later expectations.
    const std::vector<std::string> before = DumpKeys(HKEY_CLASSES_ROOT, "");

    RunOptions options;
    // This path must come back as the default value of LocalServer32.
    options.serverPath = "/opt/qy/bin/opctest";
    ASSERT_EQ(RunServer({"/RegServer"}, b, options), S_OK);

    const std::string classKey = "CLSID\\" + clsid;
    std::vector<std::string> expected = before;
    // A key is a line of its own and a value reads "key : name = data", with @ for the default
    // value. The plain literals are wrapped in std::string because a braced list in a range-for
    // needs a single element type.
    for (std::string line : {
             "AppID\\" + appId,
             "AppID\\" + appId + " : @ = OPCTest",
             std::string("AppID\\OPCTest.EXE"),
             "AppID\\OPCTest.EXE : AppID = " + appId,
             std::string("Tarvex.OPCTest"),
             std::string("Tarvex.OPCTest : @ = OPC Test Server"),
             std::string("Tarvex.OPCTest\\CLSID"),
             "Tarvex.OPCTest\\CLSID : @ = " + clsid,
             std::string("Tarvex.OPCTest\\CurVer"),
             std::string("Tarvex.OPCTest\\CurVer : @ = Tarvex.OPCTest.1"),
             std::string("Tarvex.OPCTest\\OPC"),
             std::string("Tarvex.OPCTest\\OPC\\Vendor"),
             std::string("Tarvex.OPCTest\\OPC\\Vendor : @ = Tarvex, Inc."),
             std::string("Tarvex.OPCTest\\WZK"),
             std::string("Tarvex.OPCTest\\WZK : Server Name = OPC Test Device Server"),
             std::string("Tarvex.OPCTest.1"),
             std::string("Tarvex.OPCTest.1 : @ = OPC Test Server"),
             std::string("Tarvex.OPCTest.1\\CLSID"),
             "Tarvex.OPCTest.1\\CLSID : @ = " + clsid,
             classKey,
             classKey + " : @ = OPC Test Server",
             classKey + " : AppID = " + appId,
             classKey + "\\LocalServer32",
             classKey + "\\LocalServer32 : @ = /opt/qy/bin/opctest",
             classKey + "\\ProgID",
             classKey + "\\ProgID : @ = Tarvex.OPCTest.1",
             classKey + "\\VersionIndependentProgID",
             classKey + "\\VersionIndependentProgID : @ = Tarvex.OPCTest",
         }) {
        expected.push_back(line);
    }
    // The AppID parent did not exist before; registration makes it.
    expected.push_back("AppID");
    // Vectors compare position by position, so the appended lines must be sorted into the dump's
    // order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DumpKeys(HKEY_CLASSES_ROOT, ""), expected);

    // A dash and lower case here, a slash and capitals above: both spellings must work.
    ASSERT_EQ(RunServer({"-unregserver"}, b, options), S_OK);
    // CLSID needs no extra line, since the neighbour's key already put it in the first dump.
    std::vector<std::string> after = before;
    after.push_back("AppID");  // parents are never removed
    std::sort(after.begin(), after.end());
    EXPECT_EQ(DumpKeys(HKEY_CLASSES_ROOT, ""), after);

    // Unregistering what is not there is no failure.
    EXPECT_EQ(RunServer({"/UnregServer"}, b, options), S_OK);
}

TEST_F(Registration, NeitherWordBindsTheDeviceServer) {
    // No "Launch" anywhere: binding would fail, registration does not try.
    RunOptions options;
    options.serverPath = "/x";
    EXPECT_EQ(RunServer({"/RegServer"}, TestBuild(), options), S_OK);
    EXPECT_EQ(RunServer({"/UnregServer"}, TestBuild(), options), S_OK);
}

}  // namespace
}  // namespace qy::opc::test
