#pragma once
// The registry key under HKEY_LOCAL_MACHINE below which each device server has its own key (its name),
// holding "Launch" (the device-server library's path) and "Configuration" (its configuration library's).
// Shared by the device servers, their configuration libraries and the programs that find either; it needs
// nothing else, so a configuration library includes it without the device-server C API.
#define QY_VEXA_SERVERS_KEY "SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers"
#define QY_VEXA_LAUNCH_VALUE "Launch"
#define QY_VEXA_CONFIGURATION_VALUE "Configuration"
