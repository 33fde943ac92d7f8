#pragma once
// The custom actions that setup packages call from this library, in the installer's custom-action form:
// the installation handle in, a status out. The installer calls each on a thread of its own, one at a time.
// Unless a line says otherwise an action returns 0 whatever fails (a setup must not fail on them) and
// reports each failure as an information message in the installation's log.
#include "platform/msi/msi_api.h"

extern "C" {

// ---- the module registry during an installation ----
// Decides, module by module of QYUpgrade, what happens to each shared module, then cleans up hanging
// registrations; releases every installer handle of the library at the end.
UINT DetectModuleUpgradeInfo(MSIHANDLE install);
// When no feature of the product stays installed, records pending deletes of its module registrations.
UINT RemoveHangingModuleRegistrations(MSIHANDLE install);
// Adds a temporary Text control per other product that shares a module the running removal takes away.
UINT UninstallWarningDialog(MSIHANDLE install);
// The package's commit and rollback custom actions for the module registry (deferred; DetectModuleUpgradeInfo
// sets the properties of these names, so each gets the installation's journal rows as CustomActionData).
// Commit clears the rows; rollback first puts back what the changes made at once replaced.
UINT CommitModuleRegistry(MSIHANDLE install);
UINT RollbackModuleRegistry(MSIHANDLE install);

// ---- self-registration, paths and features ----
UINT ProcessQYSelfReg(MSIHANDLE install);
UINT DeferredQYRegApp(MSIHANDLE install);
UINT QYAddUniquePath(MSIHANDLE install);
// 0, the property read's failure status, or the system error of the attribute change.
UINT HideFolder(MSIHANDLE install);
UINT StripIEVers(MSIHANDLE install);
UINT SaveDirsToReg(MSIHANDLE install);
UINT DetectFeatureActionState(MSIHANDLE install);
// The first two return the installer's status of the state change; the other six 0.
UINT EnableVorlixSoftware(MSIHANDLE install);
UINT EnableVorlixDAQ(MSIHANDLE install);
UINT EnableVorlixVISA(MSIHANDLE install);
UINT EnableVorlixVXI(MSIHANDLE install);
UINT EnableVorlixTyrrand(MSIHANDLE install);
UINT EnableVorlixGPIB(MSIHANDLE install);
UINT EnableVorlixMotion(MSIHANDLE install);
UINT EnableVorlixIVI(MSIHANDLE install);

// ---- product paths ----
// 0 when every row ran; 1603 when a directory row could not be added.
UINT ReadDirsFromReg(MSIHANDLE install);

}  // extern "C"
