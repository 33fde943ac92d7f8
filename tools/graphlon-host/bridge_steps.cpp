// graphlon-host's steps for the Graphlon bridge (libbrannock.so), and the host's own steps that serve them:
// waiting for an occurrence, running the clean-ups the bridge registered, pausing for whoever drives it.
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bridges/brannock/brannock_api.h"
#include "bridges/hostforms/host_forms.h"
#include "tools/graphlon-host/host_session.h"

namespace qy::graphlonhost {

// Each bridge step is an entry in a table that maps the step's name to an argument count and a
// function. A step turns its text arguments into identifiers, occurrences and numbers, looks the
// export up in the session, calls it and prints the answer on the session's output. The steps
// share no state but the session, where an identifier stored under a name by one step is read by
// later ones. A read or write is therefore a sequence: start it, wait for its occurrence, then
// collect the result with the matching service step. This text describes the same table to the
// user, so the two must change together.
const char* const kBridgeUsage =
    "Steps of the Graphlon bridge (libbrannock.so); VAR names an identifier a later step uses, and an\n"
    "identifier argument is such a name or a number:\n"
    "  wzgn_initialize SERVER VAR | wzgn_terminate SESSION\n"
    "  wzgn_create_tag SESSION DEVICE ITEM VAR\n"
    "  wzgn_read SESSION TAG VAR OCCURRENCE | wzgn_write SESSION TAG VAR OCCURRENCE VALUE,VALUE,...\n"
    "  wzgn_service_read_callback SESSION OPERATION | wzgn_service_write_callback SESSION OPERATION\n"
    "  wzgn_start_advise SESSION TAG VAR RATE ONCHANGE OCCURRENCE | wzgn_stop_advise SESSION ADVISE\n"
    "  wzgn_service_advise_callback SESSION VAR\n"
    "  wzgn_active_moxl | wzgn_query SQL\n"
    "  null-arguments SESSION TAG   every pointer argument of every export null, in turn\n"
    "Steps of the host:\n"
    "  wait OCCURRENCE COUNT       waits (30 s at most) until the occurrence has fired COUNT times in all\n"
    "  fired OCCURRENCE            how often the occurrence has fired\n"
    "  mapped NAME                 whether a library whose path holds NAME is loaded in the process\n"
    "  run-cleanups MODE           runs the clean-up procedures registered with that mode\n"
    "  pause                       prints \"paused\" and waits for a line on the standard input\n";

namespace {

// The size is tested first because a block under 4 bytes is not handed to ReadHostString; it
// prints as "(untouched)" instead. Any other block is printed quoted, so an empty message can be
// told from one that was not written.
std::string ErrorText(GnHandle error) {
    return GnrtHandleSize(error) < 4 ? std::string("(untouched)") : Quoted(bridges::ReadHostString(error));
}

// "name -> answer", and the error string when it failed.
std::ostream& Show(Session& s, const char* name, std::int32_t answer, GnHandle error) {
    // No line end is written here: the stream goes back to the caller, which appends its own
    // fields and the newline. An answer of 0 gives just "wzgn_read -> 0"; any other answer adds
    // the error text, so the handle has to be filled before this runs.
    s.out() << name << " -> " << answer;
    if (answer != 0) s.out() << "  error " << ErrorText(error);
    return s.out();
}

// F is the export's pointer type, which callers take with decltype(&export). That operand is not
// evaluated, so it needs only the declaration from the header and the function itself is found by
// name at run time. Nothing ties the type to the string, so both must name the same export or the
// call goes through the wrong signature.
template <typename F>
F Bound(Session& s, const char* name) {
    return s.Export<F>(name);
}

// Runs each export with one pointer argument null and the others valid, so that an answer can be
// put down to that one argument. The results are only printed, not judged, and no identifier is
// stored in the session.
void NullArguments(Session& s, const Args& a) {
    const std::uint32_t session = s.Id(a[0]);
    const std::uint32_t tag = s.Id(a[1]);
    // These locals are the valid targets for the arguments that are not null. The lambdas below
    // capture them by reference, which holds because they run before this function returns. They
    // are not reset between calls, so a value written by one call is still there for the next.
    std::uint32_t id = 0;
    std::int32_t flag = 0;
    double time = 0;
    GnHandle values = s.NewHandle();
    GnHandle error = s.NewHandle();
    // The label of each entry names the export and then the argument that is null. Entries run in
    // the order written. The last one passes null for the error handle itself and ignores the
    // handle it is given, so the error text printed for it is just what the loop put there
    // beforehand.
    const struct {
        const char* name;
        std::function<std::int32_t(GnHandle)> call;  // given the error handle
    } calls[] = {
        {"wzgn_initialize server", [&](GnHandle e) { return Bound<decltype(&wzgn_initialize)>(s, "wzgn_initialize")(nullptr, &id, e); }},
        {"wzgn_initialize session", [&](GnHandle e) { return Bound<decltype(&wzgn_initialize)>(s, "wzgn_initialize")("x", nullptr, e); }},
        {"wzgn_create_tag device", [&](GnHandle e) { return Bound<decltype(&wzgn_create_tag)>(s, "wzgn_create_tag")(session, nullptr, "i", &id, e); }},
        {"wzgn_create_tag item", [&](GnHandle e) { return Bound<decltype(&wzgn_create_tag)>(s, "wzgn_create_tag")(session, "d", nullptr, &id, e); }},
        {"wzgn_create_tag tag", [&](GnHandle e) { return Bound<decltype(&wzgn_create_tag)>(s, "wzgn_create_tag")(session, "d", "i", nullptr, e); }},
        {"wzgn_read operation", [&](GnHandle e) { return Bound<decltype(&wzgn_read)>(s, "wzgn_read")(session, tag, nullptr, 1, e); }},
        {"wzgn_write operation", [&](GnHandle e) { return Bound<decltype(&wzgn_write)>(s, "wzgn_write")(session, tag, nullptr, 1, values, e); }},
        {"wzgn_write values", [&](GnHandle e) { return Bound<decltype(&wzgn_write)>(s, "wzgn_write")(session, tag, &id, 1, nullptr, e); }},
        {"wzgn_start_advise advise", [&](GnHandle e) { return Bound<decltype(&wzgn_start_advise)>(s, "wzgn_start_advise")(session, tag, nullptr, 100, 0, 1, &flag, values, &time, 0, e); }},
        {"wzgn_start_advise exists", [&](GnHandle e) { return Bound<decltype(&wzgn_start_advise)>(s, "wzgn_start_advise")(session, tag, &id, 100, 0, 1, nullptr, values, &time, 0, e); }},
        {"wzgn_start_advise values", [&](GnHandle e) { return Bound<decltype(&wzgn_start_advise)>(s, "wzgn_start_advise")(session, tag, &id, 100, 0, 1, &flag, nullptr, &time, 0, e); }},
        {"wzgn_start_advise time", [&](GnHandle e) { return Bound<decltype(&wzgn_start_advise)>(s, "wzgn_start_advise")(session, tag, &id, 100, 0, 1, &flag, values, nullptr, 0, e); }},
        {"wzgn_service_advise_callback advise", [&](GnHandle e) { return Bound<decltype(&wzgn_service_advise_callback)>(s, "wzgn_service_advise_callback")(session, nullptr, values, &time, &flag, e); }},
        {"wzgn_service_advise_callback values", [&](GnHandle e) { return Bound<decltype(&wzgn_service_advise_callback)>(s, "wzgn_service_advise_callback")(session, &id, nullptr, &time, &flag, e); }},
        {"wzgn_service_advise_callback time", [&](GnHandle e) { return Bound<decltype(&wzgn_service_advise_callback)>(s, "wzgn_service_advise_callback")(session, &id, values, nullptr, &flag, e); }},
        {"wzgn_service_advise_callback ended", [&](GnHandle e) { return Bound<decltype(&wzgn_service_advise_callback)>(s, "wzgn_service_advise_callback")(session, &id, values, &time, nullptr, e); }},
        {"wzgn_service_read_callback values", [&](GnHandle e) { return Bound<decltype(&wzgn_service_read_callback)>(s, "wzgn_service_read_callback")(session, 1, nullptr, &time, e); }},
        {"wzgn_service_read_callback time", [&](GnHandle e) { return Bound<decltype(&wzgn_service_read_callback)>(s, "wzgn_service_read_callback")(session, 1, values, nullptr, e); }},
        {"wzgn_service_write_callback time", [&](GnHandle e) { return Bound<decltype(&wzgn_service_write_callback)>(s, "wzgn_service_write_callback")(session, 1, nullptr, e); }},
        {"wzgn_query sql", [&](GnHandle e) { std::int32_t r = 0, c = 0; return Bound<decltype(&wzgn_query)>(s, "wzgn_query")(nullptr, &r, &c, values, e); }},
        {"wzgn_query rows", [&](GnHandle e) { std::int32_t c = 0; return Bound<decltype(&wzgn_query)>(s, "wzgn_query")("SELECT 1", nullptr, &c, values, e); }},
        {"wzgn_query table", [&](GnHandle e) { std::int32_t r = 0, c = 0; return Bound<decltype(&wzgn_query)>(s, "wzgn_query")("SELECT 1", &r, &c, nullptr, e); }},
        {"wzgn_terminate error", [&](GnHandle) { return Bound<decltype(&wzgn_terminate)>(s, "wzgn_terminate")(0, nullptr); }},
    };
    for (const auto& c : calls) {
        // All calls share one error handle, so it is set to an empty string before each of them;
        // otherwise a call that writes no error would show the message of the call before it.
        bridges::CopyToHostString("", error);
        const std::int32_t answer = c.call(error);
        // Unlike Show, this prints the error text even when the answer is 0, which makes a call
        // that accepts the null visible along with whatever it left in the handle.
        s.out() << c.name << " -> " << answer << "  error " << ErrorText(error) << "\n";
    }
    // This export takes no error handle, so it does not fit the signature of the table and is
    // called on its own.
    s.out() << "wzgn_active_moxl path -> " << Bound<decltype(&wzgn_active_moxl)>(s, "wzgn_active_moxl")(nullptr) << "\n";
}

}  // namespace

// Each entry holds the number of arguments and the function to run. The functions index their
// arguments without checking, so the number must cover the highest index used: wzgn_write reads
// a[4] and so asks for 5. Assigning through the subscript replaces an entry that already has the
// same name.
void AddBridgeSteps(std::map<std::string, StepEntry>& steps) {
    steps["wzgn_initialize"] = {2, [](Session& s, const Args& a) {
                                    GnHandle error = s.NewHandle();
                                    std::uint32_t id = 0;
                                    const std::int32_t answer =
                                        Bound<decltype(&wzgn_initialize)>(s, "wzgn_initialize")(a[0].c_str(), &id, error);
                                    // The name is bound only on success, so after a failed call it
                                    // keeps whatever it stood for before. wzgn_create_tag,
                                    // wzgn_read and wzgn_write follow the same rule.
                                    if (answer == 0) s.SetId(a[1], id);
                                    Show(s, "wzgn_initialize", answer, error) << (answer == 0 ? "  id " + std::to_string(id) : "") << "\n";
                                }};
    steps["wzgn_terminate"] = {1, [](Session& s, const Args& a) {
                                   GnHandle error = s.NewHandle();
                                   // The export is called while Show's arguments are being
                                   // evaluated, and the error handle is read only inside Show, so
                                   // the message is in place by then.
                                   Show(s, "wzgn_terminate", Bound<decltype(&wzgn_terminate)>(s, "wzgn_terminate")(s.Id(a[0]), error), error) << "\n";
                               }};
    steps["wzgn_create_tag"] = {4, [](Session& s, const Args& a) {
                                    GnHandle error = s.NewHandle();
                                    std::uint32_t tag = 0;
                                    const std::int32_t answer = Bound<decltype(&wzgn_create_tag)>(s, "wzgn_create_tag")(
                                        s.Id(a[0]), a[1].c_str(), a[2].c_str(), &tag, error);
                                    if (answer == 0) s.SetId(a[3], tag);
                                    Show(s, "wzgn_create_tag", answer, error) << (answer == 0 ? "  tag " + std::to_string(tag) : "") << "\n";
                                }};
    steps["wzgn_read"] = {4, [](Session& s, const Args& a) {
                              GnHandle error = s.NewHandle();
                              std::uint32_t operation = 0;
                              // The answer tells only whether the read was started; the values
                              // come later. For example, "wzgn_read S T OP DONE" is followed by
                              // "wait DONE 1" and then "wzgn_service_read_callback S OP", which
                              // uses the operation identifier stored here.
                              const std::int32_t answer = Bound<decltype(&wzgn_read)>(s, "wzgn_read")(
                                  s.Id(a[0]), s.Id(a[1]), &operation, Occurrence(a[3]), error);
                              if (answer == 0) s.SetId(a[2], operation);
                              Show(s, "wzgn_read", answer, error) << "\n";
                          }};
    steps["wzgn_write"] = {5, [](Session& s, const Args& a) {
                               GnHandle error = s.NewHandle();
                               // The values travel as one comma-separated argument, such as
                               // "1,2.5", and are turned into an array handle before the call.
                               GnHandle values = DoubleArray(s, a[4]);
                               std::uint32_t operation = 0;
                               const std::int32_t answer = Bound<decltype(&wzgn_write)>(s, "wzgn_write")(
                                   s.Id(a[0]), s.Id(a[1]), &operation, Occurrence(a[3]), values, error);
                               if (answer == 0) s.SetId(a[2], operation);
                               Show(s, "wzgn_write", answer, error) << "\n";
                           }};
    steps["wzgn_service_read_callback"] = {2, [](Session& s, const Args& a) {
                                               GnHandle error = s.NewHandle();
                                               GnHandle values = s.NewHandle();
                                               // Starts at -1 so that a time the export did not
                                               // write can be recognised in the output, since
                                               // values and time are printed whatever the answer.
                                               double time = -1;
                                               const std::int32_t answer = Bound<decltype(&wzgn_service_read_callback)>(
                                                   s, "wzgn_service_read_callback")(s.Id(a[0]), s.Id(a[1]), values, &time, error);
                                               Show(s, "wzgn_service_read_callback", answer, error) << Values(values) << Time(time) << "\n";
                                           }};
    steps["wzgn_service_write_callback"] = {2, [](Session& s, const Args& a) {
                                                GnHandle error = s.NewHandle();
                                                double time = -1;
                                                const std::int32_t answer = Bound<decltype(&wzgn_service_write_callback)>(
                                                    s, "wzgn_service_write_callback")(s.Id(a[0]), s.Id(a[1]), &time, error);
                                                Show(s, "wzgn_service_write_callback", answer, error) << Time(time) << "\n";
                                            }};
    steps["wzgn_start_advise"] = {6, [](Session& s, const Args& a) {
                                      GnHandle error = s.NewHandle();
                                      GnHandle values = s.NewHandle();
                                      // The identifier goes in as well as out: the export receives
                                      // the one the name stands for now and may replace it.
                                      std::uint32_t advise = s.Id(a[2]);
                                      // The -1 here and in the time below marks a result that was
                                      // not written; a flag of 0 or 1 in the output came from the
                                      // export.
                                      std::int32_t exists = -1;
                                      double time = -1;
                                      const std::int32_t answer = Bound<decltype(&wzgn_start_advise)>(s, "wzgn_start_advise")(
                                          s.Id(a[0]), s.Id(a[1]), &advise, Int32(a[3], "RATE"), Int32(a[4], "ONCHANGE"),
                                          Occurrence(a[5]), &exists, values, &time, 0xA5A5A5A5u, error);
                                      // Stored whatever the answer, unlike the operation of a
                                      // read. If the export leaves the variable alone, this only
                                      // writes back the identifier that was passed in.
                                      s.SetId(a[2], advise);
                                      Show(s, "wzgn_start_advise", answer, error)
                                          << "  exists " << exists << Values(values) << "  advise " << advise << "\n";
                                  }};
    steps["wzgn_stop_advise"] = {2, [](Session& s, const Args& a) {
                                     GnHandle error = s.NewHandle();
                                     Show(s, "wzgn_stop_advise",
                                          Bound<decltype(&wzgn_stop_advise)>(s, "wzgn_stop_advise")(s.Id(a[0]), s.Id(a[1]), error), error)
                                         << "\n";
                                 }};
    steps["wzgn_service_advise_callback"] = {2, [](Session& s, const Args& a) {
                                                 GnHandle error = s.NewHandle();
                                                 GnHandle values = s.NewHandle();
                                                 // Passed by address like the advise of
                                                 // wzgn_start_advise, so the export can change which
                                                 // advise the name stands for. The result is stored
                                                 // again below without looking at the answer.
                                                 std::uint32_t advise = s.Id(a[1]);
                                                 std::int32_t ended = -1;
                                                 double time = -1;
                                                 const std::int32_t answer = Bound<decltype(&wzgn_service_advise_callback)>(
                                                     s, "wzgn_service_advise_callback")(s.Id(a[0]), &advise, values, &time, &ended, error);
                                                 s.SetId(a[1], advise);
                                                 Show(s, "wzgn_service_advise_callback", answer, error)
                                                     << "  ended " << ended << Values(values) << "  advise " << advise << Time(time) << "\n";
                                             }};
    steps["wzgn_active_moxl"] = {0, [](Session& s, const Args&) {
                                     GnHandle path = s.NewHandle();
                                     const std::int32_t answer = Bound<decltype(&wzgn_active_moxl)>(s, "wzgn_active_moxl")(path);
                                     s.out() << "wzgn_active_moxl -> " << answer;
                                     // The same 4-byte limit as in ErrorText. It also keeps the
                                     // index of the last byte below from going under zero.
                                     if (GnrtHandleSize(path) >= 4) {
                                         // The block size and last byte are printed beside the
                                         // text to show how the string is laid out in memory. A
                                         // block of 12 bytes has its last byte at index 11, and
                                         // the cast makes it print as a number instead of a
                                         // character.
                                         s.out() << "  " << Quoted(bridges::ReadHostString(path)) << "  block " << GnrtHandleSize(path)
                                                 << " bytes, last byte " << static_cast<int>((*path)[GnrtHandleSize(path) - 1]);
                                     }
                                     s.out() << "\n";
                                 }};
    steps["wzgn_query"] = {1, [](Session& s, const Args& a) {
                               GnHandle error = s.NewHandle();
                               GnHandle table = s.NewHandle();
                               // Both counts start at -1, so a query that fails before setting
                               // them does not look like one that returned an empty table.
                               std::int32_t rows = -1, columns = -1;
                               const std::int32_t answer =
                                   Bound<decltype(&wzgn_query)>(s, "wzgn_query")(a[0].c_str(), &rows, &columns, table, error);
                               Show(s, "wzgn_query", answer, error) << "  rows " << rows << "  columns " << columns << "\n";
                               // The table is read only after success; on failure its handle may
                               // hold nothing that can be shown.
                               if (answer == 0) ShowTable(s, table);
                           }};
    steps["null-arguments"] = {2, NullArguments};
    steps["wait"] = {2, [](Session& s, const Args& a) {
                         // COUNT is the total since the beginning, not the number of new firings.
                         // After two firings "wait X 2" is already met, and waiting for the next
                         // one takes "wait X 3". A timeout is reported in the output and the step
                         // then returns normally.
                         const bool fired = GnrtWaitOccurrence(Occurrence(a[0]), static_cast<std::uint64_t>(Int32(a[1], "COUNT")), kWaitMs);
                         s.out() << "wait " << a[0] << " " << a[1] << (fired ? "" : " timed out") << "\n";
                     }};
    steps["fired"] = {1, [](Session& s, const Args& a) {
                          s.out() << "fired " << a[0] << " " << GnrtOccurrenceCount(Occurrence(a[0])) << "\n";
                      }};
    steps["mapped"] = {1, [](Session& s, const Args& a) {
                           std::ifstream maps("/proc/self/maps");
                           bool found = false;
                           // NAME is searched for as a plain substring of the whole line, which
                           // holds the address range and permissions as well as the path. The loop
                           // stops at the first match, and if the file cannot be opened the answer
                           // is "no".
                           for (std::string line; !found && std::getline(maps, line);) found = line.find(a[0]) != std::string::npos;
                           s.out() << "mapped " << a[0] << (found ? " yes" : " no") << "\n";
                       }};
    steps["run-cleanups"] = {1, [](Session& s, const Args& a) {
                                 // The number printed is the one the call returns, so a mode with
                                 // nothing registered can be told from one whose procedures ran.
                                 const std::int32_t called = GnrtRunCleanups(Int32(a[0], "MODE"));
                                 s.out() << "run-cleanups " << a[0] << ": " << called << " called\n";
                             }};
    steps["pause"] = {0, [](Session& s, const Args&) {
                          // std::endl rather than "\n" because the text must be flushed before
                          // blocking: a driver reading through a pipe waits for "paused" before it
                          // sends its line, and both sides would otherwise wait for each other.
                          s.out() << "paused" << std::endl;
                          std::string line;
                          // The content of the line is ignored. End of input also ends the pause,
                          // so the step does not hang when standard input is closed.
                          std::getline(std::cin, line);
                      }};
}

}  // namespace qy::graphlonhost
