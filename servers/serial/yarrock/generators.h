#pragma once
// The values of the generator functions, as pure functions of their parameters and of the time t in
// whole milliseconds since the task was created (or of a drawn number r for RANDOM).
#include <cstdint>

#include "framework/base/time_base.h"
#include "servers/serial/yarrock/item_definition.h"

namespace qy::yarrock {

// SINE's factor: 2 pi written with ten digits, not to full precision, as configurations were tuned against.
constexpr double kTwoPiTenDigits = 6.283185307;

// parameter 1 + (parameter 2 - parameter 1) x r / 32767: r = 32767 gives parameter 2 exactly, and a
// minimum above the maximum reverses the range.
double RandomValue(double minimum, double maximum, int r);
// t x slope + intercept.
double LineValue(std::int64_t t, double slope, double intercept);
// amplitude x sin(t x 6.283185307 / period).
double SineValue(std::int64_t t, double amplitude, double period);

// Whole milliseconds from created to now on the time base's counter (the remainder dropped); 0 when the
// time base has no tick rate yet.
std::int64_t ElapsedMilliseconds(CTimeStamp created, CTimeStamp now);

// The value of a generator item (RANDOM, LINE, SINE) at t, drawing r only for RANDOM.
template <class Draw>
double GeneratorValue(const ItemDefinition& item, std::int64_t t, Draw&& draw) {
    switch (item.function) {
        case SimulationFunction::Random:
            return RandomValue(item.parameter1, item.parameter2, draw());
        case SimulationFunction::Line:
            return LineValue(t, item.parameter1, item.parameter2);
        default:
            return SineValue(t, item.parameter1, item.parameter2);
    }
}

}  // namespace qy::yarrock
