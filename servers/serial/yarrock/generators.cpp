/*
 * Computes generator values without keeping any state: the caller supplies the time, taken from
 * ElapsedMilliseconds, or the drawn number.
 */
#include "servers/serial/yarrock/generators.h"

#include <cmath>

#include "servers/serial/yarrock/random_source.h"

namespace qy::yarrock {
double RandomValue(double minimum, double maximum, int r) {
    // With 0, 100 and r = 16384 this gives about 50.0015.
    return minimum + (maximum - minimum) * (r * (1.0 / kRandomMax));
}

double LineValue(std::int64_t t, double slope, double intercept) {
    return static_cast<double>(t) * slope + intercept;
}

double SineValue(std::int64_t t, double amplitude, double period) {
    return amplitude * std::sin(static_cast<double>(t) * (kTwoPiTenDigits / period));
}

std::int64_t ElapsedMilliseconds(CTimeStamp created, CTimeStamp now) {
    const std::int64_t ticksPerMs = TicksPerMillisecond();
    // Also keeps the division below from dividing by zero.
    if (ticksPerMs <= 0) {
        return 0;
    }
    return (now.Count() - created.Count()) / ticksPerMs;
}

}  // namespace qy::yarrock
