#pragma once
// Advises of one rate made together, watched from the peer's side: the requests the controller received
// show whether they are served together cycle after cycle.
//
// Threads: the test's thread; the completions arrive on the server's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <type_traits>
#include <vector>

#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/task_load.h"

namespace qy::test {

// The results after which advises of one rate made together are in step: the first cycle may go out in
// parts while the loop still makes advises (or an advise is listed but not yet queued when a batch forms),
// and if those parts straddle an instant of the rate's grid, the second cycle comes on two instants; the
// third result of every advise has come from the instant at which they are all due.
inline constexpr std::size_t kResultsToFallIntoStep = 3;

// Advises of one rate made in one loop, as a host or one AddItems makes them: one advise on each of points
// (user data 1, 2, ... in order, each into a buffer of size bytes in buffers, which must outlive the
// server), run until each has delivered cycles results (more than kResultsToFallIntoStep + 1), then ended.
// What the peer was asked meanwhile (asked(), a list that grows) must show them served together from the
// wire side: once every advise has had kResultsToFallIntoStep results, every request serves them all
// (servesAll; advises that fell out of step would be read apart again), one for each cycle.
template <class Asked, class ServesAll>
void ExpectAdvisesInStep(const VexaApi& api, const std::vector<DWORD>& points, DWORD rate, DWORD size,
                         DWORD completion, std::size_t cycles, std::deque<HostBytes>& buffers, Asked&& asked,
                         ServesAll&& servesAll) {
    Results::Get().Clear();
    std::vector<DWORD> tasks;
    for (const DWORD point : points) {
        buffers.emplace_back(size, 0);
        DWORD task = 0;
        EXPECT_EQ(api.Advise(point, rate, FALSE, buffers.back().data(), size, completion,
                             static_cast<DWORD>(tasks.size() + 1), &task),
                  0u);
        tasks.push_back(task);
    }
    const auto waitAll = [&](std::size_t count) {
        for (DWORD data = 1; data <= points.size(); ++data) {
            EXPECT_TRUE(Results::Get().WaitFor(data, count, std::chrono::milliseconds(60'000))) << "advise " << data;
        }
    };
    waitAll(kResultsToFallIntoStep);
    const std::size_t mark = asked().size();
    waitAll(cycles);
    // Taken before the advises end: once the first one is stopped, the others are rightly read without it.
    const auto all = asked();
    EndTasks(api, tasks);
    ASSERT_GE(all.size(), mark);
    const std::vector<std::decay_t<decltype(all.front())>> since(all.begin() + static_cast<std::ptrdiff_t>(mark),
                                                                 all.end());
    const auto apart = std::find_if_not(since.begin(), since.end(), servesAll);
    EXPECT_TRUE(apart == since.end()) << "request " << (apart - since.begin()) << " of " << since.size()
                                      << " in step served only some of the advises: they fell out of step: "
                                      << ::testing::PrintToString(since);
    // Each advise's later results came from these requests, but for one that may have been on its way.
    EXPECT_GE(since.size() + 1, cycles - kResultsToFallIntoStep);
    for (DWORD data = 1; data <= points.size(); ++data) {
        for (const Result& result : Results::Get().Of(data)) {
            EXPECT_TRUE(result.status == 0 || result.status == kStopStatus) << "advise " << data << ": " << result.status;
        }
    }
}

}  // namespace qy::test
