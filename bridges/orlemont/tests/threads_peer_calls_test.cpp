// Exports called from several threads at once: each export's calls stay together, so a get answers for
// the row its own export selected.
#include "bridges/orlemont/tests/peer_objects.h"

#include <thread>

namespace qy::orlemont::test {
namespace {

TEST_F(PeerObjects, ConcurrentExportsReadTheRowsTheySelected) {
    proxies_->EchoSelected(moxl::gelwick_dispid::kText1);
    proxies_->EchoSelected(moxl::gelwick_dispid::kText3);
    auto get = Export<decltype(&GetProxyRow)>("GetProxyRow");
    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string name = "proxy" + std::to_string(t);
            const std::string expected = "'" + name + "'";
            for (int i = 0; i < 200; ++i) {
                char text1[kOrlemontTextCapacity], text2[kOrlemontTextCapacity], text3[kOrlemontTextCapacity];
                std::int32_t code = 0;
                char message[200];
                if (get(name.c_str(), text1, text2, text3, &code, message) != 1 || text1 != expected || text3 != expected) {
                    ++mixed;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace qy::orlemont::test
