#pragma once
// The server's one hold on Applicom.dll: loaded by the start hook, freed by the stop hook, and in between the
// entry points every manager's worker calls (each worker opens the library for its own thread with initbus).
//
// Threads: Load and Unload in the thread that starts and stops the server, under its exclusive hold, while no
// manager runs; Api from any thread while the server runs.
#include "servers/vendor/applicom/protocol/applicom_api.h"

namespace qy::sarnet {

applicom::ApplicomLibrary& TheApplicomLibrary();

// The entry points of the loaded library (every one set while the server runs).
inline const applicom::ApplicomApi& Applicom() { return TheApplicomLibrary().Api(); }

}  // namespace qy::sarnet
