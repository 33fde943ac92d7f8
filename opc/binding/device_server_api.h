#pragma once
// The table of device-server entry points that the OPC server calls, one field per export, typed as the
// device-server C API declares them. Other OPC objects call the device server only through this table.
#include "framework/api/vexa_api.h"
#include "platform/win32/types.h"

namespace qy::opc {

// Texts from ErrorMsg fit this buffer with their terminator.
constexpr DWORD kDeviceErrorTextBytes = 256;

struct DeviceServerEntryPoints {
    PFN_InitializeVEXAServer InitializeVEXAServer;
    PFN_TerminateVEXAServer TerminateVEXAServer;
    PFN_CreateIOPoint CreateIOPoint;
    PFN_CreateTagIOPoint CreateTagIOPoint;
    PFN_DestroyIOPoint DestroyIOPoint;
    PFN_GetAttribute GetAttribute;
    PFN_SetAttribute SetAttribute;
    PFN_Read Read;
    PFN_ReadA ReadA;
    PFN_Write Write;
    PFN_WriteA WriteA;
    PFN_Advise Advise;
    PFN_CreateAsynchCBCompletion CreateAsynchCBCompletion;
    PFN_ReleaseCompletion ReleaseCompletion;
    PFN_Wait Wait;
    PFN_WaitForGroup WaitForGroup;
    PFN_Stop Stop;
    PFN_Clear Clear;
    PFN_ErrorMsg ErrorMsg;
    PFN_ValidateIOPoint ValidateIOPoint;
    PFN_GetDeviceList GetDeviceList;
    PFN_GetDeviceIOPointList GetDeviceIOPointList;
};

}  // namespace qy::opc
