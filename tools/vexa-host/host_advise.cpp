/*
 * Reads the options of the advise command and carries it out. AdviseAll opens the items, starts
 * one advise for each and then loops on the calling thread, while the server's callback, OnUpdate,
 * fills a queue that the loop empties and prints. An item's index travels as the callback's user
 * data and ties an update to its point, buffer, task and counter. The queue is shared by the whole
 * process, so two AdviseAll calls must not run at once. At the end the queue is closed first, then
 * the advises are ended, and the completion is released last.
 */
#include "tools/vexa-host/host_advise.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <utility>

#include "tools/vexa-host/host_commands.h"
#include "tools/vexa-host/host_points.h"

namespace qy::host {
namespace {

constexpr DWORD kNoTimeout = 0xFFFFFFFFu;

// Nine digits at most keep the value at 999999999 or less, which fits a DWORD and cannot make
// stoul throw. A sign or a blank is refused; 0 is accepted.
std::optional<DWORD> ParseCount(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
        return std::nullopt;
    }
    return static_cast<DWORD>(std::stoul(text));
}

struct Update {
    DWORD index;
    DWORD status;
    std::vector<BYTE> data;
    double time;
};

// Where the server's callback thread leaves updates for the main thread to print.
struct UpdateQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Update> updates;
    // Cleared when AdviseAll winds up, so updates that come in while the advises are being stopped
    // are dropped.
    bool accepting = true;
};

// The callback is a plain function whose one free argument carries the item's index, so it has to
// reach the queue without a pointer.
UpdateQueue& Updates() {
    static UpdateQueue queue;
    return queue;
}

extern "C" void OnUpdate(DWORD, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
    UpdateQueue& queue = Updates();
    const auto* bytes = static_cast<const BYTE*>(buffer);
    std::lock_guard lock(queue.mutex);
    if (!queue.accepting) {
        return;
    }
    // The bytes are copied so that they can be printed later, whatever happens to the buffer after
    // this call returns.
    queue.updates.push_back(Update{userData, status, std::vector<BYTE>(bytes, bytes + size), time});
    queue.arrived.notify_all();
}

// The advises whose last update failed. A server may end an advise by itself on a failure (it delivers no
// more updates then: that last update carried its final status); Wait with no time tells whether it has.
// Only these are asked, after each wake, so a run of good updates costs nothing.
class EndWatch {
public:
    void Note(DWORD index, DWORD status) {
        if (status != 0) {
            failing_[index] = status;
        } else {
            // A good update takes the advise off the list, so one that recovers is no longer asked
            // about.
            failing_.erase(index);
        }
    }
    // The first advise among the failing ones that has ended, with its final status.
    std::optional<std::pair<DWORD, DWORD>> Ended(ServerBinding& server, const std::vector<DWORD>& tasks) const {
        // Goes by rising index. Any answer of Wait but 0 counts as still running, and the advise
        // is asked again after the next wake.
        for (const auto& [index, status] : failing_) {
            if (index < tasks.size() && server.Wait(tasks[index], 0) == 0) {
                return std::make_pair(index, status);
            }
        }
        return std::nullopt;
    }

private:
    std::map<DWORD, DWORD> failing_;  // advise index -> the status of its last update
};

}  // namespace

std::optional<AdviseOptions> ParseAdvise(const std::vector<std::string>& args, std::size_t from, std::string& why) {
    AdviseOptions options;
    for (std::size_t i = from; i < args.size(); ++i) {
        // No value means that the word is not a shape option and the tests below go on; false
        // means that it is one but malformed, with why filled in.
        if (const std::optional<bool> taken = TakeShapeOption(args, i, options.shape, why)) {
            if (!*taken) {
                return std::nullopt;
            }
        } else if (args[i] == "--on-change") {
            options.onChange = true;
        } else if (args[i] == "--rate" || args[i] == "--updates") {
            // An option that is the last word has no number behind it and is refused instead of
            // reading past the end.
            const std::optional<DWORD> number = i + 1 < args.size() ? ParseCount(args[i + 1]) : std::nullopt;
            if (!number) {
                why = args[i] + " needs a number";
                return std::nullopt;
            }
            (args[i] == "--rate" ? options.rate : options.updates) = *number;
            // Steps over the number, or "--rate 250" would leave 250 to be taken for an item.
            ++i;
        } else if (args[i].rfind("--", 0) == 0) {
            why = "unknown option " + args[i] + " for advise";
            return std::nullopt;
        } else {
            options.items.push_back(args[i]);
        }
    }
    if (options.items.empty()) {
        why = "advise needs at least one item";
        return std::nullopt;
    }
    return options;
}

int AdviseAll(ServerBinding& server, const std::string& serverName, const std::string& device,
              const AdviseOptions& options, std::ostream& out, std::ostream& err, const std::atomic<bool>& stop) {
    std::vector<Point> points;
    // Done before anything is created that needs undoing, so a failure can return at once.
    for (const std::string& item : options.items) {
        Point point{device, item, options.shape};
        if (int code = OpenForIo(server, serverName, point, err); code != kExitDone) {
            return code;
        }
        points.push_back(point);
    }
    DWORD completion = 0;
    if (DWORD status = server.CreateAsynchCBCompletion(&OnUpdate, &completion); status != 0) {
        return Failed(server, err, "CreateAsynchCBCompletion", status);
    }
    {
        std::lock_guard lock(Updates().mutex);
        Updates().accepting = true;
        // Drops what an earlier advise of the same session may have left.
        Updates().updates.clear();
    }
    // The server is given pointers into these buffers, so they must live until the advises are
    // ended below.
    std::vector<std::vector<BYTE>> buffers;
    for (const Point& point : points) {
        buffers.emplace_back(point.size);
    }
    std::vector<DWORD> tasks;
    int result = kExitDone;
    for (DWORD i = 0; i < points.size(); ++i) {
        DWORD task = 0;
        const DWORD status = server.Advise(points[i].handle, options.rate, options.onChange ? TRUE : FALSE,
                                           buffers[i].data(), points[i].size, completion, i, &task);
        if (status != 0) {
            // If the third item fails, tasks holds two: the loop is skipped and the code below
            // ends those two.
            result = Failed(server, err, "Advise " + points[i].item, status);
            break;
        }
        tasks.push_back(task);
    }
    std::vector<DWORD> delivered(points.size(), 0);
    std::size_t succeeded = 0;
    // With updates at 0 this is true from the start, so the loop asks it only when a number was
    // given.
    auto enough = [&] {
        for (DWORD n : delivered) {
            if (n < options.updates) {
                return false;
            }
        }
        return true;
    };
    EndWatch ends;
    while (result == kExitDone && !stop.load() && !(options.updates != 0 && enough())) {
        {
            std::unique_lock lock(Updates().mutex);
            // Woken by each update; the time-out only lets an interrupt, and an advise's end, be seen.
            Updates().arrived.wait_for(lock, std::chrono::milliseconds(200),
                                       [] { return !Updates().updates.empty(); });
            while (!Updates().updates.empty()) {
                Update update = std::move(Updates().updates.front());
                Updates().updates.pop_front();
                // Noted before the limit is looked at, so a failure is seen even for an item that
                // already has its updates. With a limit of 3, a fourth update is not printed while
                // slower items catch up.
                ends.Note(update.index, update.status);
                if (options.updates == 0 || delivered[update.index] < options.updates) {
                    ++delivered[update.index];
                    succeeded += update.status == 0 ? 1 : 0;
                    PrintValue(out, server, points[update.index], update.data, update.time, update.status);
                }
            }
        }
        // Asked after the queue was emptied, so the failed update is printed before the line that
        // reports the end.
        if (const auto ended = ends.Ended(server, tasks)) {
            err << "vexa-host: the advise of " << points[ended->first].item << " ended: "
                << StatusText(server, ended->second) << "\n";
            result = kExitFailed;
        }
    }
    {
        // The lock is given up before Stop and Wait, so a callback waiting for it can finish.
        std::lock_guard lock(Updates().mutex);
        Updates().accepting = false;
    }
    for (DWORD task : tasks) {
        server.Stop(task);
        server.Wait(task, kNoTimeout);
        server.Clear(task);
    }
    server.ReleaseCompletion(completion);
    // Also reached when stop is set before the first update. An earlier failure keeps its own
    // code.
    if (result == kExitDone && succeeded == 0) {
        err << "vexa-host: no update of " << device << " succeeded\n";
        return kExitFailed;
    }
    return result;
}

}  // namespace qy::host
