#pragma once
// A pseudo-terminal pair standing in for a serial line: the code under test opens the slave by its path
// (as it would open a port), the test talks through the master. Both ends are raw: no CR/LF
// translation, no echo, no signals.
//
// A spare descriptor on the slave stays open for the pair's life, so that reads on the master do not fail
// with EIO while the code under test has the slave closed (between tests, or before it opens it). The
// spare is never read: every byte written to the master waits for the slave's next opener.
#include <cstddef>
#include <string>

#include "tests/serialkit/fd_io.h"

namespace serialkit {

class PtyPair {
public:
    PtyPair();  // throws std::system_error
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_.get(); }  // non-blocking
    const std::string& slavePath() const { return slavePath_; }

    // Waits until the slave end holds at least `count` bytes that nobody has read, so that the code under test
    // meets them all at its next transfer; false when they did not arrive within kGenerous.
    bool AwaitSlaveInput(std::size_t count) const;

    // Ends the line as a removed device would: the slave's readers see a hang-up.
    void CloseMaster() { master_.Reset(); }

private:
    UniqueFd master_;
    UniqueFd spareSlave_;
    std::string slavePath_;
};

}  // namespace serialkit
