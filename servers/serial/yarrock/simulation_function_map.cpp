/*
 * Resolves function names from one constant table in two ways. FunctionOfName scans the table
 * directly and takes no lock, while Lookup uses a mutex-guarded map that it fills from the table
 * whenever it finds the map empty, as after Clear.
 */
#include "servers/serial/yarrock/simulation_function_map.h"

#include <array>
#include <utility>

namespace qy::yarrock {
namespace {

constexpr std::array<std::pair<std::string_view, SimulationFunction>, 5> kFunctionNames{{
    {"RANDOM", SimulationFunction::Random},
    {"LINE", SimulationFunction::Line},
    {"SINE", SimulationFunction::Sine},
    {"FLOAT32", SimulationFunction::Float32},
    {"INT32", SimulationFunction::Int32},
}};

}  // namespace

std::optional<SimulationFunction> FunctionOfName(std::string_view name) {
    for (const auto& [known, function] : kFunctionNames) {
        if (known == name) {
            return function;
        }
    }
    return std::nullopt;
}

std::optional<SimulationFunction> SimulationFunctionMap::Lookup(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (map_.Size() == 0) {
        FillLocked();
    }
    const SimulationFunction* found = map_.Find(name);
    // The value is copied out while the lock is held, because Clear may remove the entry once it
    // is released.
    return found != nullptr ? std::optional(*found) : std::nullopt;
}

void SimulationFunctionMap::Clear() {
    std::lock_guard lock(mutex_);
    map_.Clear();
}

bool SimulationFunctionMap::IsEmpty() {
    std::lock_guard lock(mutex_);
    return map_.Size() == 0;
}

// The caller must already hold mutex_, which is not recursive and so cannot be taken again here.
void SimulationFunctionMap::FillLocked() {
    for (const auto& [name, function] : kFunctionNames) {
        map_.Insert(name, function);
    }
}

SimulationFunctionMap& TheSimulationFunctionMap() {
    static SimulationFunctionMap map;
    return map;
}

}  // namespace qy::yarrock
