#pragma once
// Shared pieces of the OPC server's tests: a build of the server with its own registration data, the
// registry steering of the binding probe, a registry dump, and ownership of what the server hands out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/binding/server_build.h"
#include "platform/com/oleauto.h"
#include "platform/win32/registry.h"

namespace qy::opc::test {

// A build whose device-server key is "…\VEXA Servers\OPC Test".
const ServerBuild& TestBuild();

// "Launch" of the test build, as a device server's registration writes it.
void SetLaunch(const std::string& path);
// Steers the binding probe (see binding_probe.cpp) and reads what it reports.
void SetProbe(const char* value, DWORD number);
DWORD ProbeValue(const char* value);

// Every key below root\path, and every value as "key : name = data" (default value: name "@"), sorted.
std::vector<std::string> DumpKeys(HKEY root, const std::string& path);

// Takes a string the server handed out and frees it.
std::u16string Take(LPWSTR text);

// A fresh in-memory registry per test.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { UseInMemoryRegistry(); }
};

}  // namespace qy::opc::test
