#pragma once
// The item syntax of the simulation server: the function name, ":" and parameter 1, and for RANDOM, LINE
// and SINE a further ":" and parameter 2, in any letter case ("SINE:2:4000", "random:0:100", "INT32:12").
// Parameters read as the C library's atof reads a number (leading blanks, a sign, digits with a decimal
// point and an exponent; reading stops at the first character that does not fit; no number gives 0).
//
// Beyond the syntax, an item is refused when its figures could never give a defined value: a parameter
// beyond the range of a double, a SINE whose period makes the angle infinite (period 0), a RANDOM whose
// range overflows, a cell number beyond 64-bit integers, and a memory cell seen through a type that is not
// exactly the cell's 4 bytes wide (it would not fit the item's slot, or leave part of it unset).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"
#include "servers/serial/yarrock/simulation_function_map.h"

namespace qy::yarrock {

struct ItemDefinition {
    SimulationFunction function = SimulationFunction::Random;
    double parameter1 = 0.0;
    double parameter2 = 0.0;  // 0 for FLOAT32 and INT32
    BYTE cell = 0;            // FLOAT32 and INT32: parameter 1 truncated toward zero, & 0xFF
};

// The item string cut at every ":" (an empty string gives one empty field).
std::vector<std::string_view> SplitFields(std::string_view text);

// The atof reading of a field; nullopt when the number is beyond the range of a double.
std::optional<double> ReadNumber(std::string_view field);

// Upper-cases item in place, then parses it against the native type and the element count, filling the
// function map when it is empty. Throws StatusError: 32819 for an empty string, a count other than 1, a
// native VT_EMPTY or VT_ERROR, an unknown function name, the wrong number of fields, or figures that give
// no defined value (see above); 32822 for a memory cell whose type is not 4 bytes wide.
ItemDefinition ParseItem(std::string& item, DWORD count, VARTYPE nativeType);

// ValidateIOPoint's check (creates nothing): 32819 for an empty string, a count other than 1 or a function
// name that is none of the five; else 0 with VT_R4 and access 3 for FLOAT32, VT_I4 and access 3 for INT32,
// VT_R8 and access 0 for the generators. The number of parameters plays no part.
DWORD CheckItem(const std::string& item, DWORD count, VARTYPE& type, WORD& access);

}  // namespace qy::yarrock
