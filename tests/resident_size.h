#pragma once
// The resident size of this process, for the soaks' check that memory stays flat over a long run, and that
// check itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace qy::test {

// In KiB; 0 where it cannot be read.
inline std::size_t ResidentKiB() {
    std::size_t pages = 0;
    std::size_t resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu %zu", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * 4;
}

// Samples taken after each round: the largest of the second half of the rounds must exceed that of the first
// half by less than slackKiB (the first rounds fill the allocators' caches). Returns the figures as text.
inline std::string ExpectFlat(const std::vector<std::size_t>& residentKiB, std::size_t slackKiB = 16 * 1024) {
    if (residentKiB.size() < 4) {
        ADD_FAILURE() << "too few samples of resident size";
        return {};
    }
    const auto half = static_cast<std::ptrdiff_t>(residentKiB.size() / 2);
    const std::size_t first = *std::max_element(residentKiB.begin(), residentKiB.begin() + half);
    const std::size_t second = *std::max_element(residentKiB.begin() + half, residentKiB.end());
    EXPECT_LT(second, first + slackKiB) << "resident size grew";
    char text[160];
    std::snprintf(text, sizeof text, "resident KiB first %zu, max of first half %zu, max of second half %zu, last %zu",
                  residentKiB.front(), first, second, residentKiB.back());
    return text;
}

}  // namespace qy::test
