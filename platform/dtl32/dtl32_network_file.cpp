/*
 * Turns the text of a network description into drivers, stations and files.
 * ApplyNetworkDescription feeds each statement to Apply, which builds up a separate Network, and
 * copies that into the shared State only after the last line was accepted. A refused line thus
 * leaves State untouched. Statements depend on earlier ones: a file needs its station, and a value
 * needs its file.
 */
#include "platform/dtl32/dtl32_network_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qy::dtl32 {
namespace {

struct Network {
    unsigned latency = 0;
    // Tells a description without a latency from one that sets it to 0.
    bool latencyGiven = false;
    std::vector<std::string> drivers;
    std::map<std::pair<int, int>, Station> stations;
};

// One statement into network; false when it is not understood.
bool Apply(std::istringstream& in, const std::string& word, Network& n) {
    // Reads a driver index and an octal station number: "10" is station 8, and "18" is refused.
    // Six octal digits reach 262143 at most, so stoi cannot overflow.
    const auto station = [&in](int& driver, int& number) {
        std::string octal;
        if (!(in >> driver >> octal) || driver < 0 || driver >= kMaxDrivers || octal.empty() || octal.size() > 6 ||
            octal.find_first_not_of("01234567") != std::string::npos)
            return false;
        number = std::stoi(octal, nullptr, 8);
        return true;
    };
    int driver = 0, number = 0;
    if (word == "latency") {
        long long us = -1;
        // The upper bound is ten seconds.
        if (!(in >> us) || us < 0 || us > 10000000) return false;
        n.latency = static_cast<unsigned>(us);
        n.latencyGiven = true;
    } else if (word == "driver") {
        std::string name;
        // The 35-character limit keeps the name and a terminator inside the 36-byte field of
        // DTL_DRIVER_LIST.
        if (!(in >> name) || name.size() > 35 || n.drivers.size() >= static_cast<std::size_t>(kMaxDrivers)) return false;
        n.drivers.push_back(name);
    } else if (word == "station") {
        std::string plc;
        if (!station(driver, number) || !(in >> plc)) return false;
        n.stations[{driver, number}].plcType = plc;
    } else if (word == "file" || word == "absent") {
        // Tested with contains first, because the operator[] below would otherwise create a
        // missing station.
        if (!station(driver, number) || !n.stations.contains({driver, number})) return false;
        Station& s = n.stations[{driver, number}];
        if (word == "absent") {
            s.absent = true;
            return true;
        }
        std::string letter;
        int fileNumber = 0, elements = 0;
        if (!(in >> letter >> fileNumber >> elements) || letter.size() != 1 ||
            std::string("ABDFNIO").find(letter[0]) == std::string::npos || fileNumber < -1 || elements < 1 ||
            elements > 65536)
            return false;
        File& f = s.files[{letter[0], fileNumber}];
        f.elementBytes = letter[0] == 'F' ? 4 : 2;
        f.bytes.assign(static_cast<std::size_t>(elements) * f.elementBytes, 0);
    } else if (word == "value") {
        if (!station(driver, number) || !n.stations.contains({driver, number})) return false;
        std::string letter, text;
        int fileNumber = 0, element = 0;
        if (!(in >> letter >> fileNumber >> element >> text) || letter.size() != 1) return false;
        auto& files = n.stations[{driver, number}].files;
        const auto file = files.find({letter[0], fileNumber});
        // The sign is tested before the cast, and the byte count divided by the element size gives
        // the number of elements.
        if (file == files.end() || element < 0 ||
            static_cast<std::size_t>(element) >= file->second.bytes.size() / file->second.elementBytes)
            return false;
        // Stored as the control export WriteMemory stores an element: its image in this machine's order.
        std::uint8_t* cell = file->second.bytes.data() + static_cast<std::size_t>(element) * file->second.elementBytes;
        char* end = nullptr;
        if (file->second.elementBytes == 4) {
            const float f = std::strtof(text.c_str(), &end);
            // The whole word must be used up, so "1.5x" is refused.
            if (*end != '\0') return false;
            std::memcpy(cell, &f, sizeof f);
        } else {
            const long long v = std::strtoll(text.c_str(), &end, 10);
            // Signed and unsigned notations are both accepted: -1 and 65535 store the same 16
            // bits.
            if (*end != '\0' || v < -32768 || v > 65535) return false;
            const auto w = static_cast<std::uint16_t>(v);
            std::memcpy(cell, &w, sizeof w);
        }
    } else {
        return false;
    }
    // A word left over after the expected ones makes the statement fail. A carriage return at the
    // end is white space and does no harm.
    std::string rest;
    return !(in >> rest);
}

}  // namespace

int ApplyNetworkDescription(const std::string& text, State& state) {
    Network n;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::string word;
        // Skipped lines still advance the number, so a refusal points at the true line.
        if (!(in >> word) || word[0] == '#') continue;
        if (!Apply(in, word, n)) return number;
    }
    state.drivers = n.drivers;
    // An index may now name a different driver, so none may stay open.
    std::fill(std::begin(state.driverOpen), std::end(state.driverOpen), false);
    state.stations = n.stations;
    // Without a latency statement the current latency stays.
    if (n.latencyGiven) state.latencyMicroseconds = n.latency;
    return 0;
}

}  // namespace qy::dtl32
