#pragma once
// What the steps of graphlon-host share: the loaded bridge with the handles it was given, the named
// identifiers that earlier steps stored, and the parsing and showing of arguments and forms.
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphlonrt/graphlon_runtime.h"
#include "platform/graphlonrt/graphlonrt_control.h"
#include "platform/win32/library.h"

namespace qy::graphlonhost {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MissingExport : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Control characters as C escapes, the rest as it is, between double quotes.
std::string Quoted(std::string_view text);
std::int32_t Int32(const std::string& text, const char* what);
double Real(const std::string& text, const char* what);
// Every digit a double holds.
std::string Number(double value);
// The items of a comma-separated list argument; an empty argument has none.
std::vector<std::string> ListItems(const std::string& list);
GnOccurrence Occurrence(const std::string& text);
// How long a step waits for what it expects (an occurrence, records) before it reports the wait failed.
constexpr std::uint32_t kWaitMs = 30000;

class Session {
public:
    Session(HMODULE library, std::ostream& out) : library_(library), out_(out) {}
    ~Session() {
        for (GnHandle handle : handles_) GnrtDisposeHandle(handle);
    }

    template <typename F>
    F Export(const char* name) {
        auto address = reinterpret_cast<F>(GetProcAddress(library_, name));
        if (address == nullptr) throw MissingExport(std::string("the library has no export ") + name);
        return address;
    }

    GnHandle NewHandle() {
        handles_.push_back(AZNewHandle(0));
        return handles_.back();
    }

    std::ostream& out() { return out_; }

    // A named identifier an earlier step stored; a name never stored reads as the number it spells (so a
    // step can name an identifier nobody was given), else 0.
    std::uint32_t Id(const std::string& name) const;
    void SetId(const std::string& name, std::uint32_t value) { ids_[name] = value; }

private:
    HMODULE library_;
    std::ostream& out_;
    std::vector<GnHandle> handles_;
    std::map<std::string, std::uint32_t> ids_;
};

// A text table's header, size and cells.
void ShowTable(Session& s, GnHandle table);
// "  values [a, b]" for a written double array, nothing for one left alone.
std::string Values(GnHandle values);
// "  time T" in host seconds, to the millisecond.
std::string Time(double time);
// A double array handle holding the comma-separated values.
GnHandle DoubleArray(Session& s, const std::string& list);

using Args = std::vector<std::string>;
using Step = std::function<void(Session&, const Args&)>;

struct StepEntry {
    std::size_t args;
    Step run;
};

// The Graphlon bridge's steps (libbrannock.so) and the host steps that serve them.
extern const char* const kBridgeUsage;
void AddBridgeSteps(std::map<std::string, StepEntry>& steps);
// The Pontrel proxy's steps (libgelwick.so), the stand-in of Pontrel's run-time database and the direct
// read of a server's value.
extern const char* const kProxyUsage;
void AddProxySteps(std::map<std::string, StepEntry>& steps);

}  // namespace qy::graphlonhost
