/*
 * Carries the slaves' memory from one process to the next as text, each line giving adapter, path,
 * kind, first address and values. Loading remembers the file's name and applies its lines to the
 * state; saving turns the state back into such lines and replaces the file. One mutex guards both
 * the name and the file. Until a load has set the name, a save does nothing.
 */
#include "platform/netlib/netlib_slave_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace qy::netlib {

namespace {

constexpr std::size_t kValuesPerLine = 16;

// A whole token as an unsigned number, decimal or 0x hexadecimal, at most limit.
bool Number(const std::string& token, unsigned long limit, unsigned long& value) {
    // strtoul accepts a sign and would wrap -1 to a huge number, so signs are refused first. The
    // base is explicit below: 010 is ten, not octal eight.
    if (token.empty() || token[0] == '-' || token[0] == '+') return false;
    const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    char* end = nullptr;
    value = std::strtoul(token.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    return end != nullptr && *end == '\0' && end != token.c_str() + (hex ? 2 : 0) && value <= limit;
}

// Gathers every value before touching the state, so one bad value leaves the whole line unapplied.
// A line with kind 4, first 100 and the values 0x0007 12 asks for 7 and 12 in holding registers
// 100 and 101.
bool ApplyLine(const std::string& line, NetlibState& state) {
    std::istringstream in(line);
    std::string adapterText, path, kindText, firstText;
    unsigned long adapter = 0, kind = 0, first = 0;
    if (!(in >> adapterText >> path >> kindText >> firstText) || !Number(adapterText, 1, adapter) ||
        !Number(kindText, 4, kind) || kind == 2 || !Number(firstText, 0xFFFFFFFF, first)) {
        return false;
    }
    const bool bits = kind < 2;
    std::vector<std::uint8_t> bitValues;
    std::vector<std::uint16_t> registers;
    for (std::string token; in >> token;) {
        unsigned long value = 0;
        if (!Number(token, bits ? 1 : 0xFFFF, value)) return false;
        bits ? bitValues.push_back(static_cast<std::uint8_t>(value))
             : registers.push_back(static_cast<std::uint16_t>(value));
    }
    const std::size_t count = bits ? bitValues.size() : registers.size();
    if (count == 0) return false;
    void* data = bits ? static_cast<void*>(bitValues.data()) : static_cast<void*>(registers.data());
    return state.Memory(static_cast<std::int32_t>(adapter), path.c_str(), static_cast<int>(kind),
                        static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count), data, true) == 0;
}

// Writes runs of non-zero cells and leaves zeros out, so an all-zero slave gets no line. With
// cells 5, 6 and 8 set, one line starts at 5 with two values and another at 8.
template <typename Cell>
void Describe(std::ostringstream& out, const std::string& slave, int kind, const std::vector<Cell>& cells) {
    std::size_t at = 0;
    while (at < cells.size()) {
        if (cells[at] == 0) {
            ++at;
            continue;
        }
        out << slave << ' ' << kind << ' ' << at;
        for (std::size_t n = 0; n < kValuesPerLine && at < cells.size() && cells[at] != 0; ++n, ++at) {
            char value[8];
            std::snprintf(value, sizeof value, sizeof(Cell) == 1 ? "%u" : "0x%04X", static_cast<unsigned>(cells[at]));
            out << ' ' << value;
        }
        out << '\n';
    }
}

// The file named when the library was loaded; writes of it one at a time, each of the state as it is then.
std::mutex& FileMutex() {
    // Made on first use, because the load runs from a library constructor, perhaps before this
    // file's namespace-scope objects would be built.
    static std::mutex mutex;
    return mutex;
}
std::string& FilePath() {
    static std::string path;
    return path;
}

}  // namespace

// Answers 0, or the number, counted from 1 with blank and comment lines included, of the first
// line refused. Lines before it stay applied; those after it are not read.
int ApplySlaveText(std::string_view text, NetlibState& state) {
    std::istringstream in{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        if (!ApplyLine(line, state)) return number;
    }
    return 0;
}

std::string SlaveText(NetlibState& state) {
    std::ostringstream out;
    state.ForEachSlave([&](const std::string& key, const Slave& slave) {
        // The key is "adapter:path"; the file separates them with a space.
        const std::size_t colon = key.find(':');
        const std::string name = key.substr(0, colon) + ' ' + key.substr(colon + 1);
        Describe(out, name, 0, slave.coils);
        Describe(out, name, 1, slave.inputs);
        Describe(out, name, 3, slave.inputRegisters);
        Describe(out, name, 4, slave.holdingRegisters);
    });
    return out.str();
}

void LoadSlaveFile(NetlibState& state) {
    const char* path = std::getenv("QY_NETLIB_SLAVES");
    if (path == nullptr || *path == '\0') return;
    std::lock_guard lock(FileMutex());
    // Set before the file is opened, so that a missing file still gets its name for later saves.
    FilePath() = path;
    std::ifstream file(path, std::ios::binary);
    if (!file) return;  // a file not made yet: the slaves start empty, and the first request makes it
    std::ostringstream text;
    text << file.rdbuf();
    if (const int line = ApplySlaveText(text.str(), state); line != 0)
        std::fprintf(stderr, "netlib stand-in: %s line %d is not understood (QY_NETLIB_SLAVES)\n", path, line);
}

void SaveSlaveFile(NetlibState& state) {
    std::lock_guard lock(FileMutex());
    const std::string& path = FilePath();
    if (path.empty()) return;
    // Written whole beside the file, then put in its place: a reader never sees half of it.
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        // The text is taken under the lock; taken earlier, a slower save could put an older state
        // over a newer one.
        file << SlaveText(state);
        if (!file) return;
    }
    std::error_code ignored;
    // The stream has closed at the brace above, so its buffer is written out before the rename. A
    // failed rename leaves the old file and does not disturb the send's status.
    std::filesystem::rename(temporary, path, ignored);
}

}  // namespace qy::netlib
