#pragma once
// The commands of moxl-create, the configuration database's command-line tool. Each prints what it did to
// out and why it failed to err, and returns the exit code: 0 done, 1 bad arguments, 2 the database refused
// (a missing server, device or resource, a duplicate name, or the database's own failure).
//
// Every change goes through the database's dispatch objects (see config_rows.h), so the same keys, rules
// and transactions apply as for the configuration libraries; settings texts are stored as given, in the
// form the device server reads them.
#include <iosfwd>
#include <string>
#include <vector>

namespace qy::moxltool {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

// args excludes the program name. Runs with COM initialised on the calling thread for its length.
int RunMoxl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qy::moxltool
