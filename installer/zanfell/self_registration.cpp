// The lists of files to self-register and unregister, and the registration command for the next logon.
#include <list>
#include <string>

#include "installer/zanfell/command_lines.h"
#include "installer/zanfell/custom_actions.h"
#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/registry_routines.h"

using namespace zanfell;

namespace {

constexpr const char* kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Each list takes its new entry in front.
struct SelfRegLists {
    std::list<std::string> reg;
    std::list<std::string> unreg;
};

// The paths, each preceded by one blank, in the given order; whole, however long the list grows.
template <typename It>
std::string Joined(It first, It last) {
    std::string text;
    for (; first != last; ++first) text += " " + *first;
    return text;
}

}  // namespace

extern "C" UINT ProcessQYSelfReg(MSIHANDLE install) {
    const Handle database = ActiveDatabase(install, "ProcessQYSelfReg");
    if (!database.get()) return 0;
    SelfRegLists lists;
    const UINT rc = ForEachRow(database.get(), "SELECT DISTINCT FilePath, Component_ FROM QYSelfReg", {}, [&](MSIHANDLE row) {
        const std::string path = FormattedText(install, RecordText(row, 1));
        const std::string component = RecordText(row, 2);
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
        if (MsiGetComponentState(install, component.c_str(), &installed, &action) != ERROR_SUCCESS) {
            LogInfo(install, {{1, "ProcessQYSelfReg - component state unknown"}, {2, component}, {3, path}});
            return true;
        }
        if (installed != INSTALLSTATE_LOCAL && action == INSTALLSTATE_LOCAL) lists.reg.push_front(path);
        if (installed == INSTALLSTATE_LOCAL && action == INSTALLSTATE_ABSENT) lists.unreg.push_front(path);
        return true;
    });
    if (rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS)) {
        LogInfo(install, {{1, "ProcessQYSelfReg - QYSelfReg cannot be read"}, {2, std::to_string(rc)}});
        return 0;
    }
    // Registration runs from the entry added last; unregistration in the order the entries were found.
    MsiSetProperty(install, "QYRegApp", Joined(lists.reg.begin(), lists.reg.end()).c_str());
    MsiSetProperty(install, "QYUnRegApp", Joined(lists.unreg.rbegin(), lists.unreg.rend()).c_str());
    return 0;
}

// The package names the registration program and its arguments in CustomActionData. RunOnce runs what it
// holds with the rights of the next logon, so only a program given by its absolute path is written, in
// quotes, with each argument quoted; text that a shell would read as a second command is refused.
extern "C" UINT DeferredQYRegApp(MSIHANDLE install) {
    const std::string data = PropertyText(install, "CustomActionData");
    std::string why;
    const auto command = ParseCommandLine(data, true, &why);
    if (!command) {
        LogInfo(install, {{1, "DeferredQYRegApp - registration command refused"}, {2, why}, {3, data}});
        return 0;
    }
    const int rc = RegWriteString(HKEY_LOCAL_MACHINE, kRunOnceKey, "DeferredQYRegApp", QuoteEveryPart(*command));
    if (rc != kRegOk) LogInfo(install, {{1, "DeferredQYRegApp - RunOnce not written"}, {2, std::to_string(rc)}});
    return 0;
}
