#include "servers/vendor/applicom/applicom_library.h"

namespace qy::sarnet {
namespace {

// At process exit the hold is dropped without a free: a library's own unload runs inside the loader, where a
// free would wait on the loader itself. A server that was terminated has freed the library already.
struct Hold {
    applicom::ApplicomLibrary library;
    ~Hold() { library.Abandon(); }
};

}  // namespace

applicom::ApplicomLibrary& TheApplicomLibrary() {
    static Hold hold;
    return hold.library;
}

}  // namespace qy::sarnet
