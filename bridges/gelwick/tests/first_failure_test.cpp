// The last-error record before any failure, in a process of its own: the record is never emptied.
#include <gtest/gtest.h>

#include "bridges/gelwick/gelwick_api.h"
#include "bridges/hostforms/host_forms.h"
#include "platform/graphlonrt/graphlonrt_control.h"

namespace {

TEST(ProxyLastError, BeforeAnyFailureHoldsTwoEmptyTextsAndZeros) {
    GnHandle source = AZNewHandle(3);
    GnHandle message = AZNewHandle(9);
    double time = -1.0;
    std::int32_t status = -1;
    std::uint8_t flag = 7;
    ASSERT_EQ(SrvErrToGN(source, message, &time, &status, &flag), 0);
    EXPECT_EQ(GnrtHandleSize(source), 4);
    EXPECT_EQ(GnrtHandleSize(message), 4);
    EXPECT_EQ(qy::bridges::ReadHostString(source), "");
    EXPECT_EQ(qy::bridges::ReadHostString(message), "");
    EXPECT_EQ(time, 0.0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(flag, 0);
    GnrtDisposeHandle(source);
    GnrtDisposeHandle(message);
}

}  // namespace
