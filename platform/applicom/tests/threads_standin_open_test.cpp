// The board library is opened per thread: a thread that has not called initbus gets 45 from every entry,
// whatever another thread opened.
#include <gtest/gtest.h>

#include <thread>

#include "platform/applicom/tests/standin_fixture.h"

namespace qy::applicom::test {
namespace {

// The board added here is shared by both threads, while the opened state belongs to each: the
// second thread runs through not opened, opened and closed, and this thread's own opening must
// survive that.
TEST_F(StandIn, EachThreadOpensTheLibraryForItself) {
    ASSERT_EQ(control_.AddBoard(1), 0);
    std::uint16_t value = 0;
    EXPECT_EQ(Db("getword", 1, 1, 0, &value), 0) << "this thread called initbus in SetUp";

    // Starting at -1, which no expectation accepts, shows up a result that was never assigned.
    short withoutOpen = -1, afterOpen = -1, afterClose = -1, equipment = -1;
    std::thread([&] {
        std::uint16_t v = 0;
        withoutOpen = Db("getword", 1, 1, 0, &v);
        short channel = 0, number = 1, status = -1;
        unsigned char area[256] = {};
        // Called directly because its parameters differ from those Db passes.
        Call<Info>("EquipmentInfo", &channel, &number, area, &status);
        equipment = status;
        Call<Status1>("initbus", &status);
        afterOpen = Db("getword", 1, 1, 0, &v);
        Call<Status1>("exitbus", &status);
        // The join ends the thread before the captured locals are read, so they need no lock.
        afterClose = Db("getword", 1, 1, 0, &v);
    }).join();
    EXPECT_EQ(withoutOpen, 45);
    EXPECT_EQ(equipment, 45);
    EXPECT_EQ(afterOpen, 0);
    EXPECT_EQ(afterClose, 45);
    EXPECT_EQ(Db("getword", 1, 1, 0, &value), 0) << "another thread's exitbus does not close this one";
}

// Each thread writes an equal pair at its own address and reads it back; a mixed or foreign answer
// breaks the equality.
TEST_F(StandIn, CallsOfSeveralThreadsAreEachServedWhole) {
    ASSERT_EQ(control_.AddBoard(1), 0);
    control_.SetLatency(50);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // A local status, since the fixture's status_ would be shared by the four threads.
            short status = 0;
            Call<Status1>("initbus", &status);
            for (int i = 0; i < 50; ++i) {
                std::uint32_t pair[2] = {static_cast<std::uint32_t>(t * 1000 + i), static_cast<std::uint32_t>(t * 1000 + i)};
                std::uint32_t back[2] = {};
                // Thread 3 at i = 7 writes 3007 twice at address 6. A failed setdword skips the
                // getdword, which would also lower the call count checked at the end.
                if (Db("setdword", 1, 2, static_cast<short>(t * 2), pair) != 0 ||
                    Db("getdword", 1, 2, static_cast<short>(t * 2), back) != 0 || back[0] != back[1] || back[0] != pair[0])
                    ++failures;
            }
            Call<Status1>("exitbus", &status);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads of 50 rounds make 200 reads.
    EXPECT_EQ(control_.Calls("getdword"), 200u);
}

}  // namespace
}  // namespace qy::applicom::test
