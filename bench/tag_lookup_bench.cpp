// Name lookups in the tag tables: the point of a tag on a device, with 10 tags configured (the baseline)
// and with 10,000, in one run. The cost per lookup should not grow with the number of tags.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/objects/tag_tables.h"

namespace {

struct BenchDevice {
    std::string address;
    const std::string& GetAddress() const { return address; }
};

struct BenchPoint {
    BenchDevice* device;
    std::string item;
    BenchDevice* GetDevice() const { return device; }
    const std::string& GetItemString() const { return item; }
    VARTYPE GetNativeType() const { return 18; }
    WORD GetAccess() const { return 2; }
};

void BM_TagLookup(benchmark::State& state) {
    const auto tagCount = static_cast<std::size_t>(state.range(0));
    BenchDevice device{"1"};
    qy::BasicDeviceTagTable<BenchDevice> devices;
    devices.Insert("Dev1", &device, 0);
    qy::BasicIOPointTagTable<BenchPoint, BenchDevice> points(devices);
    std::vector<std::string> tags;
    std::vector<BenchPoint> records(tagCount, BenchPoint{&device, "40001"});
    for (std::size_t i = 0; i < tagCount; ++i) {
        tags.push_back("Tag" + std::to_string(i));
        points.Insert(tags.back(), &records[i], 0);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        BenchPoint* point = nullptr;
        benchmark::DoNotOptimize(points.Lookup(tags[next], "Dev1", point));
        benchmark::DoNotOptimize(point);
        next = next + 1 == tagCount ? 0 : next + 1;
    }
}
BENCHMARK(BM_TagLookup)->Arg(10)->Arg(1'000)->Arg(10'000);

}  // namespace

BENCHMARK_MAIN();
