#pragma once
// What every unit's host fixture (tests/serverhost/<unit>_host.h) and its tests use of the servers' host:
// the host itself, the callbacks' results, and their names in one namespace that a unit's test namespace
// takes in with one using-directive.
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/serial_host.h"

namespace qy::test::host_names {

using qy::test::BoundLibrary;
using qy::test::BytesOf;
using qy::test::DeviceDef;
using qy::test::HostBytes;
using qy::test::ItemDef;
using qy::test::ResourceDef;
using qy::test::Result;
using qy::test::Results;
using qy::test::ValueOf;
using qy::test::VexaApi;

}  // namespace qy::test::host_names
