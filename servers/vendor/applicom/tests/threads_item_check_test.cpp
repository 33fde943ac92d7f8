// Item checks from several host threads at once, each through the library of its own syntax: every answer is
// the one its own library gives.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "servers/vendor/applicom/protocol/applicom_item_check.h"
#include "servers/vendor/applicom/tests/applicom_paths.h"

namespace qy::applicom {
namespace {

TEST(ApplicomItemCheckThreads, ConcurrentChecksEachGetTheirOwnLibrarysAnswer) {
    test::ApplicomPaths paths;
    paths.OnPath(QY_APPLICOM_DIR);
    struct Syntax {
        int protocol, syntax;
        unsigned tag;
        WORD type;
    };
    const Syntax syntaxes[] = {{6, 8, 0x108, 3}, {6, 0, 0x100, 4101}, {29, 5, 0x105, 3}, {36, 12, 0x10C, 3}};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const Syntax& s = syntaxes[(t + i) % 4];
                const std::string text = "W" + std::to_string(t * 1000 + i);
                ItemDescriptor d;
                if (VerifyItemAddress(text.c_str(), d, s.protocol, s.syntax) != 0 || d.Get16(0) != s.tag ||
                    d.ItemType() != s.type || d.Address() != static_cast<DWORD>(t * 1000 + i))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    ReleaseItemSyntaxLibraries();
}

}  // namespace
}  // namespace qy::applicom
