#pragma once
// SimulationFunctionMap: the names of the simulation functions and their numbers, one map per server.
// Empty at load; the first item parse fills it with the five names, the stop hook empties it, and the
// next parse fills it again. Every operation holds the map's own lock, so a parse on a caller's thread
// (CreateIOPoint under the shared server hold) never sees it half filled.
#include <mutex>
#include <optional>
#include <string_view>

#include "framework/base/name_hash_map.h"
#include "platform/win32/types.h"

namespace qy::yarrock {

enum class SimulationFunction : DWORD {
    Random = 0,   // parameter 1 minimum, parameter 2 maximum
    Line = 1,     // parameter 1 slope per millisecond, parameter 2 Y-intercept
    Sine = 2,     // parameter 1 amplitude, parameter 2 period in milliseconds
    Float32 = 3,  // parameter 1 cell number of the device's FLOAT32 memory
    Int32 = 4,    // parameter 1 cell number of the device's INT32 memory
};

// The function a name (exact, upper case) denotes, without the map: CheckIOPoint's comparison.
std::optional<SimulationFunction> FunctionOfName(std::string_view name);

// Memory cells are addressed by a cell number alone; generators take two parameters.
constexpr bool IsMemoryCell(SimulationFunction function) {
    return function == SimulationFunction::Float32 || function == SimulationFunction::Int32;
}

class SimulationFunctionMap {
public:
    // Fills the map when it is empty, then looks the name up (exact, upper case).
    std::optional<SimulationFunction> Lookup(std::string_view name);
    // The stop hook: removes every name.
    void Clear();
    bool IsEmpty();

private:
    void FillLocked();

    std::mutex mutex_;
    NameHashMap<SimulationFunction> map_;
};

// The server's map.
SimulationFunctionMap& TheSimulationFunctionMap();

}  // namespace qy::yarrock
