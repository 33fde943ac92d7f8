#pragma once
// LineSimulator: a line peer (line_peer.h) with any number of stations, each a value of Station under its
// address, which a test adds and reads or changes while nothing is being answered. The derived simulator
// answers requests from stations_ under mutex_.
//
// Threads: every public call is thread-safe; mutex_ is never held while a reply is written.
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "tests/serialkit/line_peer.h"

namespace serialkit {

template <class Station>
class LineSimulator : public LinePeer {
public:
    void Add(int address, Station station = {}) {
        std::lock_guard lock(mutex_);
        stations_[address] = std::move(station);
    }
    // Throws std::out_of_range for an address never added.
    void Edit(int address, const std::function<void(Station&)>& change) {
        std::lock_guard lock(mutex_);
        change(stations_.at(address));
    }

protected:
    using LinePeer::LinePeer;

    mutable std::mutex mutex_;
    std::map<int, Station> stations_;  // guarded by mutex_
};

}  // namespace serialkit
