#pragma once
// The runner's side of an installation: it opens one, hands the handle to custom actions (which cannot close
// it, not even with MsiCloseAllHandles), reads the session between actions and closes it at the end.
// Called on the runner's thread while no custom action runs.
#include "platform/msi/msi_api.h"
#include "platform/msi/session.h"

namespace qy::msi {

// 0 when the package cannot be opened.
MSIHANDLE OpenInstallation(const SessionOptions& options);
// nullptr for a handle that is not an open installation.
Session* InstallationSession(MSIHANDLE install);
// Closes the installation's handle and every database and view handle still open on it.
void CloseInstallation(MSIHANDLE install);

}  // namespace qy::msi
