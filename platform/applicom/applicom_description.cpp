/*
 * Turns the text of a description into a Simulation and a latency, one line at a time.
 * ParseDescription cuts off the comment, Words splits the rest, and Statement matches the words
 * against the known forms; Cell converts a value word for both the board databases and the
 * equipment memories. Statement writes straight into the caller's simulation, so a refused text
 * leaves the effects of its earlier lines there, and the caller should drop it. Order matters: a
 * board comes before its channels and data, an equipment before its memory.
 */
#include "platform/applicom/applicom_description.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace qy::applicom {
namespace {

// The words are views into the line, so the text must outlive them. A carriage return counts as a
// blank, which lets lines ending in CR LF parse like the others.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > i) words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// The whole word must be a number: 12x stops from_chars before the end and is refused, as is a
// leading plus. A number outside low to high also returns false, but has been written to out by
// then.
bool Number(std::string_view word, long long low, long long high, long long& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && out >= low && out <= high;
}

int KindNamed(std::string_view word) {
    if (word == "bit") return kBit;
    if (word == "byte") return kByte;
    if (word == "word") return kWord;
    if (word == "dword") return kDword;
    if (word == "float") return kFloat;
    return 0;
}

// One element of a data line as the cell the memory holds (a float's IEEE single bits).
bool Cell(int kind, std::string_view word, std::uint32_t& cell) {
    long long v = 0;
    switch (kind) {
        case kBit: if (!Number(word, 0, 1, v)) return false; break;
        // Signed and unsigned spellings are both taken and masked to one form: -1 and 255 both
        // become 0xFF, as -20 and 65516 both become 0xFFEC for a word.
        case kByte: if (!Number(word, -128, 255, v)) return false; v &= 0xFF; break;
        case kWord: if (!Number(word, -32768, 65535, v)) return false; v &= 0xFFFF; break;
        case kDword: if (!Number(word, -2147483648LL, 4294967295LL, v)) return false; break;
        default: {
            const std::string text(word);
            char* end = nullptr;
            const float f = std::strtof(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size()) return false;
            std::memcpy(&cell, &f, sizeof f);
            return true;
        }
    }
    cell = static_cast<std::uint32_t>(v);
    return true;
}

// One element of a data line into the board's database.
bool Store(Board& board, int kind, int address, std::string_view word) {
    std::uint32_t cell = 0;
    if (!Cell(kind, word, cell)) return false;
    const std::size_t size = ElementSize(kind);
    std::memcpy(board.Cells(kind) + static_cast<std::size_t>(address) * size, &cell, size);
    return true;
}

bool Statement(const std::vector<std::string_view>& w, Simulation& sim, unsigned& latency) {
    long long a = 0, b = 0, c = 0;
    if (w[0] == "board" && w.size() == 2 && Number(w[1], 1, kBoards, a)) {
        if (sim.boards[a - 1] == nullptr) sim.boards[a - 1] = std::make_unique<Board>();
        return true;
    }
    if (w[0] == "channel" && w.size() == 3 && Number(w[1], 0, kChannels - 1, a) && Number(w[2], 0, 255, b)) {
        Channel* ch = sim.ChannelOf(static_cast<int>(a));
        if (ch == nullptr) return false;
        ch->protocol = static_cast<int>(b);
        return true;
    }
    if (w[0] == "equipment" && w.size() == 4 && Number(w[1], 0, kChannels - 1, a) && Number(w[2], 0, 65535, b)) {
        Channel* ch = sim.ChannelOf(static_cast<int>(a));
        if (ch == nullptr) return false;
        Equipment& e = ch->equipment[static_cast<int>(b)];
        if (w[3] == "none") {
            e.informed = false;
            return true;
        }
        if (!Number(w[3], 0, 65535, c)) return false;
        e.kind = static_cast<int>(c);
        e.informed = true;
        return true;
    }
    // memory CHANNEL EQUIPMENT KIND ADDRESS VALUE...: the equipment's elements from the address, one element
    // a unit apart.
    if (w[0] == "memory" && w.size() >= 6 && Number(w[1], 0, kChannels - 1, a) && Number(w[2], 0, 65535, b) &&
        KindNamed(w[3]) != 0 && Number(w[4], 0, 0xFFFFFFFFLL - static_cast<long long>(w.size()), c)) {
        Channel* ch = sim.ChannelOf(static_cast<int>(a));
        if (ch == nullptr || !ch->equipment.contains(static_cast<int>(b))) return false;
        Equipment& e = ch->equipment[static_cast<int>(b)];
        const int kind = KindNamed(w[3]);
        // Values start at word 5: memory 0 5 word 40 7 8 gives 7 as element 0 and 8 as element 1
        // from address 40.
        for (std::size_t i = 5; i < w.size(); ++i) {
            std::uint32_t cell = 0;
            if (!Cell(kind, w[i], cell)) return false;
            e.memory[kind][e.UnitOf(kind, static_cast<std::uint32_t>(c), static_cast<int>(i - 5))] = cell;
        }
        return true;
    }
    if (w[0] == "latency" && w.size() == 2 && Number(w[1], 0, 10'000'000, a)) {
        latency = static_cast<unsigned>(a);
        return true;
    }
    const int kind = KindNamed(w[0]);
    if (kind != 0 && w.size() >= 4 && Number(w[1], 1, kBoards, a) && Number(w[2], 0, kDatabaseSize - 1, b)) {
        Board* board = sim.BoardOf(static_cast<int>(a));
        // The whole run is checked before anything is stored, as Store has no range test. For word
        // 1 100 10 -20 30 there are 6 - 3 = 3 values, at addresses 100 to 102.
        if (board == nullptr || b + static_cast<long long>(w.size() - 3) > kDatabaseSize) return false;
        for (std::size_t i = 3; i < w.size(); ++i) {
            if (!Store(*board, kind, static_cast<int>(b + i - 3), w[i])) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

int ParseDescription(std::string_view text, Simulation& out, unsigned& latencyMicroseconds) {
    int line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t end = text.find('\n');
        std::string_view content = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        content = content.substr(0, content.find('#'));
        const auto words = Words(content);
        // Blank and comment lines are counted though skipped, so the number returned is the line
        // as an editor shows it.
        if (!words.empty() && !Statement(words, out, latencyMicroseconds)) return line;
    }
    return 0;
}

}  // namespace qy::applicom
