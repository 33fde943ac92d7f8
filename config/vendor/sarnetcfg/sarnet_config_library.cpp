// Sarnetcfg: the configuration library of the Applicom device server. Applicom.dll is bound when the library
// is loaded and released when it is unloaded (dlclose) or the process ends.
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/server_registration.h"
#include "config/vendor/sarnetcfg/sarnet_library.h"

namespace {

using qy::cfg::TheConfigLibApp;

qy::sarnetcfg::ApplicomBoards& Boards() {
    static qy::sarnetcfg::ApplicomBoards boards;
    return boards;
}

// The library's start and end. Its end is registered after Applicom.dll was bound and opened, and after the
// application object was made, so it runs before either is torn down, whether the library is unloaded or
// the process ends without Uninitialize: exitbus reaches a library that is still there, and the database
// is closed while its objects are.
struct Session {
    Session() {
        TheConfigLibApp();
        Boards().Start();
    }
    ~Session() {
        Boards().End();
        try {
            if (TheConfigLibApp().IsConnected()) qy::cfg::Uninitialize(TheConfigLibApp());
        } catch (...) {
        }
    }
};

void Start() { static Session session; }

// Runs while the library is loaded.
const bool kStarted = (Start(), true);

}  // namespace

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(
        qy::sarnetcfg::SarnetIdentity(),
        OpenLibraryDialogs(qy::sarnetcfg::SarnetDialogs(
            [] { return CommResourceNames(TheConfigLibApp()); },
            [] { return ServerDeviceNames(TheConfigLibApp()); },
            Boards())));
    return app;
}
