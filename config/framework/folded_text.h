#pragma once
// Names as the configuration database compares its keys: without regard to ASCII letter case.
#include <string>

namespace qy::cfg {

inline std::string Folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace qy::cfg
