// Farrendelcfg: the configuration library of the Modbus Plus device server, libfarrendelcfg.so: the
// configuration framework with the library's identity and its dialogs, which list the resources through the
// library's own GetCommResourceList.
#include "config/framework/dialog/comm_resource_names.h"
#include "config/vendor/farrendelcfg/farrendel_library.h"

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(qy::farrendelcfg::FarrendelIdentity(),
                             OpenLibraryDialogs(qy::farrendelcfg::FarrendelDialogs(
                                 [] { return CommResourceNames(TheConfigLibApp()); })));
    return app;
}
