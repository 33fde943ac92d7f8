#include "opc/binding/value_sizes.h"

#include <gtest/gtest.h>

#include "framework/base/vartypes.h"
#include "opc/io/item_task.h"
#include "platform/com/oleauto.h"

namespace qy::opc {
namespace {

// Every type a device server can name has the device server's own size, which a task's buffer holds,
// or is refused (0).
TEST(ValueSizes, EveryTypeOfTheDeviceServersTableHasItsElementSizeOrNone) {
    int named = 0;
    for (VARTYPE vt = 0; vt < 0x100; ++vt) {
        const std::string_view name = TheVARTYPEMap().NameOf(vt);
        if (name.empty()) continue;
        ++named;
        EXPECT_EQ(ValueSize(vt), ElementSize(vt)) << name;
        EXPECT_LE(ValueSize(vt), ItemTask::kMaxSize) << name;
    }
    EXPECT_GT(named, 30);
    const VARTYPE refusedTypes[] = {
        VT_BSTR, VT_DATE, VT_CY, VT_VARIANT, VARTYPE(VT_ARRAY | VT_I4), VARTYPE(VT_BYREF | VT_I4)};
    for (VARTYPE refused : refusedTypes) {
        EXPECT_EQ(ValueSize(refused), 0u) << refused;
    }
}

}  // namespace
}  // namespace qy::opc
