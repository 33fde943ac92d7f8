// Wenlowcfg: the configuration library of the Allen-Bradley (RSLinx) device server. dtl32.dll is bound only
// while a driver list is read (the resource list and the device dialog), so nothing of it is held across
// the library's unload.
#include "config/framework/dialog/comm_resource_names.h"
#include "config/vendor/wenlowcfg/rslinx_drivers.h"
#include "config/vendor/wenlowcfg/wenlow_library.h"

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(qy::wenlowcfg::WenlowIdentity(),
                             OpenLibraryDialogs(qy::wenlowcfg::WenlowDialogs(
                                 [] { return qy::wenlowcfg::DriverNames(); },
                                 [] { return ServerDeviceNames(TheConfigLibApp()); })));
    return app;
}
