#include "tools/vexa-host/host_points.h"

#include <ostream>

#include "tools/vexa-host/host_commands.h"
#include "tools/vexa-host/value_text.h"

namespace qy::host {
namespace {

constexpr DWORD kTagNotFound = 32812;
constexpr DWORD kAttributeType = 3;
constexpr DWORD kAttributeCount = 4;

}  // namespace

DWORD OpenPoint(ServerBinding& server, Point& point, std::string& failedCall) {
    DWORD status = server.CreateTagIOPoint(point.item.c_str(), point.device.c_str(), &point.handle);
    if (status == kTagNotFound) {
        WORD access = 0;
        failedCall = "ValidateIOPoint";
        status = server.ValidateIOPoint(point.device.c_str(), point.item.c_str(), 1, &point.type, &access);
        if (status != 0) {
            return status;
        }
        failedCall = "CreateIOPoint";
        status = server.CreateIOPoint(point.device.c_str(), point.item.c_str(), 1, point.type, &point.handle);
    } else {
        failedCall = "CreateTagIOPoint";
    }
    if (status != 0) {
        return status;
    }
    DWORD count = 0;
    failedCall = "GetAttribute";
    if ((status = server.GetAttribute(point.handle, kAttributeType, &point.type)) != 0 ||
        (status = server.GetAttribute(point.handle, kAttributeCount, &count)) != 0) {
        return status;
    }
    point.size = ElementBytes(point.type) * count;
    return 0;
}

int OpenForIo(ServerBinding& server, Point& point, std::ostream& err) {
    std::string call;
    const DWORD status = OpenPoint(server, point, call);
    if (status != 0) {
        return Failed(server, err, call + " " + point.device + " " + point.item, status);
    }
    if (point.size == 0) {
        err << "vexa-host: " << point.item << " is of type " << TypeName(point.type)
            << ", which this host does not read or write\n";
        return kExitFailed;
    }
    return kExitDone;
}

int Failed(const ServerBinding& server, std::ostream& err, const std::string& call, DWORD status) {
    err << "vexa-host: " << call << " failed: status " << status << " (" << server.Text(status) << ")\n";
    return kExitFailed;
}

std::string StatusText(const ServerBinding& server, DWORD status) {
    return "status " + std::to_string(status) + " (" + server.Text(status) + ")";
}

void PrintValue(std::ostream& out, const ServerBinding& server, const Point& point, const std::vector<BYTE>& data,
                double time, DWORD status) {
    out << FormatTime(time) << "  " << point.device << "  " << point.item << "  "
        << (status == 0 ? FormatValue(data, point.type) : std::string("-")) << "  " << StatusText(server, status)
        << std::endl;
}

}  // namespace qy::host
