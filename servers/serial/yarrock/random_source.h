#pragma once
// The pseudo-random numbers of RANDOM items. Each communication manager owns one source, drawn from only
// by its own worker thread, so workers of different resources never share generator state. Tests hand a
// manager a source of their own to fix the figures.
#include <cstdint>

#include "platform/win32/types.h"

namespace qy::yarrock {

constexpr int kRandomMax = 32767;

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // The next number, 0 to kRandomMax inclusive. Called by one thread at a time.
    virtual int Next() = 0;
};

// The C runtime's linear congruential generator: state := state x 214013 + 2531011 (mod 2^32), result :=
// bits 16-30 of the state.
class CrtRandom : public RandomSource {
public:
    explicit CrtRandom(DWORD seed) : state_(seed) {}
    int Next() override;

private:
    std::uint32_t state_;
};

}  // namespace qy::yarrock
