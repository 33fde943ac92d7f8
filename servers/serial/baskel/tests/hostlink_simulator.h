#pragma once
// A simulated Host Link controller line for the tests: any number of controllers, each with a unit number
// and the words of its seven data areas, answering on one end of a line (the serial kit's line simulator).
// Written from the protocol's frame description alone (its own FCS, its own parse of commands and its
// own reply frames), never from the server's encoder, so that one bug cannot pass both ways.
//
// What a controller does:
//   - it starts in RUN mode and refuses writes and forces there with end code 01; "SC02" puts it in
//     MONITOR mode; the initialisation string and "XZ" are never answered;
//   - reads (RR RD RH RJ RL RG RC) answer with the area's words (four hex digits, PV four decimal digits,
//     TC one flag character each), in several frames when long: each next frame when the master sends a
//     lone CR; writes (WR ... WC) take the text of one or more frames, each but the last answered with a CR;
//   - KS/KR set and reset one bit, FK applies a 16-character mask ('3' set, '2' reset), KC is accepted;
//   - a frame with a bad FCS gets end code 13; an unknown header an "IC" reply; an operand past the area
//     end code 15; a frame for another unit goes unanswered.
//
// Injection: the next replies may carry a chosen end code, a wrong FCS, be cut after some characters or not
// come at all; a reply gate holds replies for tests that queue work meanwhile.
//
// Threads: the peer's thread serves; every public call is thread-safe (one lock, never held while the
// reply is written).
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/serialkit/line_simulator.h"

namespace baskel_test {

struct SimController {
    static constexpr std::size_t kWords = 10000;
    std::map<std::string, std::vector<std::uint16_t>> areas;  // by read header's area letter set: "IR" ... "PV"
    bool monitorMode = false;
    int modeChanges = 0;

    SimController();
    std::vector<std::uint16_t>& Area(const std::string& prefix) { return areas.at(prefix); }
};

// Controllers are added (Add) and read or changed (Edit) by unit number.
class HostLinkSimulator : public serialkit::LineSimulator<SimController> {
public:
    // Serves on fd (not owned; it must outlive the simulator).
    explicit HostLinkSimulator(int fd);
    ~HostLinkSimulator() override;

    // The next `count` replies carry end code `code` instead of their own (and no data).
    void InjectEndCode(int code, std::size_t count = 1);
    // The next `count` reply frames get a wrong FCS.
    void InjectBadFcs(std::size_t count = 1);
    // The next reply frame is cut after `keep` characters.
    void InjectCut(std::size_t keep);
    // The next `count` requests (a lone CR included) go unanswered.
    void InjectSilence(std::size_t count = 1);

    // The FCS as the protocol defines it: the exclusive-or of every character, two upper-case hex digits.
    static std::string Fcs(const std::string& text);

private:
    std::string Answer(const std::string& request) override;
    std::string Execute(int unit, SimController& controller, const std::string& header, const std::string& text);
    std::string Reply(int unit, const std::string& header, int endCode, const std::string& data);
    std::string Finish(std::string frame);

    // All guarded by mutex_.
    std::deque<std::string> pendingFrames_;  // reply frames not yet asked for
    std::string incoming_;                   // a multi-frame command so far ("" when none)
    int incomingUnit_ = -1;
    std::deque<int> endCodes_;
    std::size_t badFcs_ = 0;
    std::size_t cutAt_ = 0;
    std::size_t silent_ = 0;
};

}  // namespace baskel_test
