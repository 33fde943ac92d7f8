/*
 * Turns a device and item name into an open point of the server, and puts the outcome of calls
 * into words. OpenForIo wraps OpenPoint, which makes the point and then reads its type and element
 * count back from the server, so the data size follows what the server made and not what was asked
 * for. The name of the call in progress travels along in failedCall, so a failure can be reported
 * with the call that caused it. Option parsing fills the ItemShape beforehand, and that shape
 * decides whether a configured tag is looked up at all.
 */
#include "tools/vexa-host/host_points.h"

#include <ostream>

#include "tools/vexa-host/host_commands.h"
#include "tools/vexa-host/host_devices.h"
#include "tools/vexa-host/value_text.h"

namespace qy::host {
namespace {

constexpr DWORD kTagNotFound = 32812;
constexpr DWORD kAttributeType = 3;
constexpr DWORD kAttributeCount = 4;
// Element counts the host asks for: far below what any buffer of the host could not hold.
constexpr DWORD kMostElements = 65536;

// The limit of six digits keeps std::stoul from overflowing, so it cannot throw here. "0" and
// "65537" pass the text check and fail the range check; "000010" is taken as 10.
std::optional<DWORD> ParseElements(const std::string& text) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(text);
    return value >= 1 && value <= kMostElements ? std::optional<DWORD>(static_cast<DWORD>(value)) : std::nullopt;
}

// The type an item string is made with: the one --type gives, as it is (the server's CreateIOPoint judges
// the pair: a server's ValidateIOPoint may refuse an item string that it creates with a type it does not
// report, such as a bit of a byte area read as VT_BOOL), else the one ValidateIOPoint reports.
DWORD ItemStringType(ServerBinding& server, Point& point, DWORD count, std::string& failedCall) {
    if (point.shape.type) {
        point.type = *point.shape.type;
        return 0;
    }
    WORD access = 0;
    failedCall = "ValidateIOPoint";
    return server.ValidateIOPoint(point.device.c_str(), point.item.c_str(), count, &point.type, &access);
}

}  // namespace

std::optional<bool> TakeShapeOption(const std::vector<std::string>& args, std::size_t& i, ItemShape& shape,
                                    std::string& why) {
    const bool count = args[i] == "--count";
    if (!count && args[i] != "--type") {
        return std::nullopt;
    }
    if (i + 1 >= args.size()) {
        why = args[i] + " needs a value";
        return false;
    }
    // i is left on the value itself, so a loop's own increment moves on to the next argument.
    const std::string& value = args[++i];
    if (count) {
        shape.count = ParseElements(value);
        if (!shape.count) {
            why = "--count takes an element count from 1 to " + std::to_string(kMostElements) + ", not \"" + value +
                  "\"";
            return false;
        }
        return true;
    }
    shape.type = ParseTypeName(value);
    if (!shape.type || ElementBytes(*shape.type) == 0) {
        why = "--type takes a type whose values the host shows (VT_I2, VT_UI2, VT_I4, VT_UI4, VT_R4, VT_R8, VT_BOOL "
              "and the like), not \"" +
              value + "\"";
        return false;
    }
    return true;
}

DWORD OpenPoint(ServerBinding& server, Point& point, std::string& failedCall) {
    // Starting from "tag not found" sends an item with a given shape straight to the item string
    // branch. After a tag lookup only that status falls through to it; another failure is returned
    // as the tag call's own.
    DWORD status = kTagNotFound;
    if (!point.shape.Given()) {
        failedCall = "CreateTagIOPoint";
        // The item comes before the device here, the reverse of CreateIOPoint.
        status = server.CreateTagIOPoint(point.item.c_str(), point.device.c_str(), &point.handle);
    }
    if (status == kTagNotFound) {
        const DWORD count = point.shape.count.value_or(1);
        if (const DWORD validated = ItemStringType(server, point, count, failedCall); validated != 0) {
            return validated;
        }
        failedCall = "CreateIOPoint";
        status = server.CreateIOPoint(point.device.c_str(), point.item.c_str(), count, point.type, &point.handle);
    }
    if (status != 0) {
        return status;
    }
    failedCall = "GetAttribute";
    if ((status = server.GetAttribute(point.handle, kAttributeType, &point.type)) != 0 ||
        (status = server.GetAttribute(point.handle, kAttributeCount, &point.count)) != 0) {
        return status;
    }
    // Ten elements of a four-byte type give 40. A type ElementBytes answers 0 for gives size 0,
    // which is no failure here but is refused by OpenForIo.
    point.size = ElementBytes(point.type) * point.count;
    return 0;
}

int OpenForIo(ServerBinding& server, const std::string& serverName, Point& point, std::ostream& err) {
    std::string call;
    const DWORD status = OpenPoint(server, point, call);
    if (status != 0) {
        // A device that is missing or did not load explains the failure better than the call's
        // status, so it is checked first; kExitDone means it had nothing to add.
        if (const int code = ExplainDevice(server, serverName, point.device, err); code != kExitDone) {
            return code;
        }
        return Failed(server, err, call + " " + point.device + " " + point.item, status);
    }
    if (point.size == 0) {
        err << "vexa-host: " << point.item << " is of type " << TypeName(point.type)
            << ", which this host does not read or write"
            << (point.shape.type ? "" : "; give the item string a type with --type VT_...") << "\n";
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
    // A failed status prints "-" without touching data. std::endl flushes, so each line shows at
    // once even when the output is piped.
    out << FormatTime(time) << "  " << point.device << "  " << point.item << "  "
        << (status == 0 ? FormatValues(data, point.type, point.count) : std::string("-")) << "  "
        << StatusText(server, status) << std::endl;
}

}  // namespace qy::host
