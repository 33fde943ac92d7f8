// A fuzz target's entry point run outside libFuzzer, as a test: every seed of the target's folder as it
// stands, then a fixed number of variations of the seeds (bytes flipped, replaced, inserted or removed, the
// input cut or a piece repeated). The variations come from a fixed seed, so a failure repeats on every run;
// the input a sanitizer stopped on is written to a file.
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes* current = nullptr;
std::string failed_input_path;

// Runs when a sanitizer ends the program: the input it failed on is kept for a rerun under a debugger.
void KeepFailedInput() {
    if (current == nullptr) {
        return;
    }
    if (std::FILE* file = std::fopen(failed_input_path.c_str(), "wb")) {
        if (!current->empty()) std::fwrite(current->data(), 1, current->size(), file);
        std::fclose(file);
        std::fprintf(stderr, "fuzz replay: the failing input is in %s\n", failed_input_path.c_str());
    }
}

std::vector<Bytes> ReadSeeds(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());  // the variations depend on the seeds' order
    std::vector<Bytes> seeds;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

void Vary(Bytes& input, std::mt19937& random) {
    const auto pick = [&random](std::size_t bound) { return bound == 0 ? 0 : random() % bound; };
    const int changes = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < changes; ++i) {
        const std::size_t at = pick(input.size() + 1);
        switch (pick(6)) {
            case 0:
                if (at < input.size()) input[at] ^= static_cast<std::uint8_t>(1u << pick(8));
                break;
            case 1:
                if (at < input.size()) input[at] = static_cast<std::uint8_t>(random());
                break;
            case 2:
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
                break;
            case 3:
                if (at < input.size()) input.erase(input.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 4:
                input.resize(at);
                break;
            default: {
                const std::size_t length = pick(input.size() - std::min(at, input.size()) + 1);
                const Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(at),
                                  input.begin() + static_cast<std::ptrdiff_t>(at + length));
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
                break;
            }
        }
    }
}

void Run(const Bytes& input) {
    current = &input;
    // A copy the size of the input, so that a read past its end is caught.
    const Bytes exact(input);
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
    current = nullptr;
}

}  // namespace

// replay <seed folder> <runs> <failed input file>
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <seed folder> <runs> <failed input file>\n", argv[0]);
        return 2;
    }
    failed_input_path = argv[3];
    __sanitizer_set_death_callback(KeepFailedInput);
    const std::vector<Bytes> seeds = ReadSeeds(argv[1]);
    const long runs = std::strtol(argv[2], nullptr, 10);
    for (const Bytes& seed : seeds) {
        Run(seed);
    }
    Run(Bytes{});
    std::mt19937 random(0x5eed);
    for (long run = 0; run < runs; ++run) {
        Bytes input = seeds.empty() ? Bytes{} : seeds[static_cast<std::size_t>(run) % seeds.size()];
        Vary(input, random);
        Run(input);
    }
    std::printf("%zu seeds and %ld variations ran\n", seeds.size(), runs);
    return 0;
}
