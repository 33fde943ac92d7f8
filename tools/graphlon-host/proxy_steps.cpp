// graphlon-host's steps for the Pontrel proxy (libgelwick.so), for the stand-in of Pontrel's run-time
// database that this program shares with the proxy (which host it reports, what it was handed), and a read of
// a server's value through the server's own entry points, past the proxy.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bridges/gelwick/gelwick_api.h"
#include "bridges/hostforms/host_forms.h"
#include "bridges/hostforms/host_values.h"
#include "framework/base/vartypes.h"
#include "hosts/binding/server_binding.h"
#include "platform/pnrt/pnrt_control.h"
#include "tools/graphlon-host/host_session.h"

namespace qy::graphlonhost {

const char* const kProxyUsage =
    "Steps of the Pontrel proxy (libgelwick.so); TAGS is a comma-separated list of DEVICE/ITEM/KIND/MODE/ID\n"
    "(optionally /ONCHANGE), one tag each, \"\" for none; lists are comma-separated:\n"
    "  ProxyInitServer SERVER ID TAGS VALUE_OCCURRENCE ERROR_OCCURRENCE\n"
    "  ShutdownServer ID ALL\n"
    "  WriteToDevice ID TAG_IDS VALUES KINDS TEXTS   KINDS one byte per tag id, TEXTS the text block\n"
    "  TransferToGN | SrvErrToGN\n"
    "Steps of the stand-in of Pontrel's run-time database:\n"
    "  pnrt-host pontrel|graphlon   the host its next PNEStat reports\n"
    "  pnrt-records | pnrt-messages what it was handed since the last pnrt-clear, decoded\n"
    "  pnrt-wait COUNT              waits (30 s at most) until it holds COUNT records\n"
    "  pnrt-clear\n"
    "Steps of the host:\n"
    "  server-read SERVER DEVICE ADDRESS TYPE   reads the value the server holds, through its own entry\n"
    "                                           points (the server must be running in this process)\n";

namespace {

// Put into string outputs before a call, so a printed "?" means the proxy left the string alone,
// which an empty string could not show.
constexpr char kNamePreset[] = "?";

std::string Hex(std::uint32_t value) {
    // "0x", eight digits and the terminator take 11 characters, so 16 are enough for any 32-bit
    // value; -1 cast to unsigned prints as 0xFFFFFFFF.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Bytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char byte[4];
        // Two digits and the terminator fit in four characters. The cast gives %x the unsigned int
        // it expects from a variadic call.
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(bytes[i]));
        text += byte;
    }
    return text;
}

// A number of the field's width, or the field named in the refusal.
std::int32_t Within(const std::string& text, const char* what, std::int32_t low, std::int32_t high) {
    const std::int32_t value = Int32(text, what);
    // Both bounds are allowed. Callers narrow the result to 16 or 8 bits, and this check is what
    // keeps that cast from changing the number.
    if (value < low || value > high) {
        throw UsageError(std::string(what) + " needs a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + Quoted(text));
    }
    return value;
}

// The host's char table of the names: rows and width at 0 and 4, each row padded with zeros to the width.
GnHandle CharTable(Session& s, const std::vector<std::string>& rows) {
    // Starting at 1 keeps the column count above zero for an empty list or for names that are all
    // empty. The rows "P1" and "Pump" give a width of 4 and a block of 8 + 2 * 4 = 16 bytes.
    std::size_t width = 1;
    for (const std::string& row : rows) width = std::max(width, row.size());
    GnHandle table = s.NewHandle();
    const std::size_t size = 8 + rows.size() * width;
    // The handle is dereferenced only after this call, because resizing may move the block it
    // points to.
    if (DSSetHandleSize(table, static_cast<std::int32_t>(size)) != 0) throw UsageError("the tag table is too large");
    std::memset(*table, 0, size);
    const auto count = static_cast<std::int32_t>(rows.size());
    const auto columns = static_cast<std::int32_t>(width);
    std::memcpy(*table, &count, 4);
    std::memcpy(*table + 4, &columns, 4);
    // Copies only the name's own characters, so the padding comes from the memset above. The
    // longest name fills its row and has no terminator; a reader has to go by the width.
    for (std::size_t r = 0; r < rows.size(); ++r) std::memcpy(*table + 8 + r * width, rows[r].data(), rows[r].size());
    return table;
}

// The caller's parallel arrays of one ProxyInitServer.
struct TagList {
    std::vector<std::string> devices, items;
    std::vector<std::int16_t> kinds, modes;
    std::vector<std::int32_t> onChange, ids;
};

// Splits "Proxied/P1/0/1/10" into five fields and appends one entry to each of the six vectors,
// which therefore stay equally long and share one index per tag. A bad field throws, and the
// partly filled list is dropped with it.
TagList Tags(const std::string& list) {
    TagList tags;
    for (const std::string& tag : ListItems(list)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Empty fields are kept, so "GE//0/1/5" still has five with an empty ITEM. A slash cannot
        // be part of a device or item name here.
        for (std::size_t slash; (slash = tag.find('/', start)) != std::string::npos; start = slash + 1) {
            fields.push_back(tag.substr(start, slash - start));
        }
        // The loop pushes a field only when it meets a slash, so the text after the last one is
        // added here.
        fields.push_back(tag.substr(start));
        if (fields.size() != 5 && fields.size() != 6) {
            throw UsageError("a tag is DEVICE/ITEM/KIND/MODE/ID[/ONCHANGE], not " + Quoted(tag));
        }
        tags.devices.push_back(fields[0]);
        tags.items.push_back(fields[1]);
        tags.kinds.push_back(static_cast<std::int16_t>(Within(fields[2], "KIND", INT16_MIN, INT16_MAX)));
        tags.modes.push_back(static_cast<std::int16_t>(Within(fields[3], "MODE", INT16_MIN, INT16_MAX)));
        tags.ids.push_back(Int32(fields[4], "ID"));
        // A tag without the sixth field gets 0, so the array still has an entry for it.
        tags.onChange.push_back(fields.size() == 6 ? Int32(fields[5], "ONCHANGE") : 0);
    }
    return tags;
}

void ProxyInit(Session& s, const Args& a) {
    const TagList tags = Tags(a[2]);
    GnHandle devices = CharTable(s, tags.devices);
    GnHandle items = CharTable(s, tags.items);
    // The function type comes from the declaration in gelwick_api.h, the address from the loaded
    // library, so the two must agree. The array arguments point into tags, which has to live until
    // the call returns.
    const std::uint8_t answer = s.Export<decltype(&ProxyInitServer)>("ProxyInitServer")(
        a[0].c_str(), Int32(a[1], "ID"), devices, items, tags.kinds.data(), tags.modes.data(), 0, 0,
        tags.onChange.data(), tags.ids.data(), Occurrence(a[3]), Occurrence(a[4]));
    // Without the cast the stream would print the one-byte answer as a character, not as a number.
    s.out() << "ProxyInitServer -> " << static_cast<int>(answer) << "\n";
}

void Shutdown(Session& s, const Args& a) {
    GnHandle name = s.NewHandle();
    bridges::WriteHostString(kNamePreset, name, &DSSetHandleSize);
    // Like the preset name, -1 shows in the output when the proxy did not write the count.
    std::int32_t remaining = -1;
    const std::uint8_t answer =
        s.Export<decltype(&ShutdownServer)>("ShutdownServer")(Int32(a[0], "ID"), name, Int32(a[1], "ALL"), &remaining);
    s.out() << "ShutdownServer -> " << static_cast<int>(answer) << "  name " << Quoted(bridges::ReadHostString(name))
            << "  remaining " << remaining << "\n";
}

void Write(Session& s, const Args& a) {
    std::vector<std::int32_t> ids;
    for (const std::string& id : ListItems(a[1])) ids.push_back(Int32(id, "TAG_IDS"));
    std::vector<std::uint8_t> kinds;
    for (const std::string& kind : ListItems(a[3])) {
        kinds.push_back(static_cast<std::uint8_t>(Within(kind, "KINDS", 0, UINT8_MAX)));
    }
    // The kinds are read as a raw array: one for each tag id, or the proxy would read past them.
    if (kinds.size() != ids.size()) throw UsageError("KINDS needs one entry per tag id");
    GnHandle tagIds = s.NewHandle();
    bridges::WriteHostInt32s(ids, tagIds, &DSSetHandleSize);
    GnHandle values = DoubleArray(s, a[2]);
    GnHandle texts = s.NewHandle();
    bridges::WriteHostString(a[4], texts, &DSSetHandleSize);
    // An empty list passes an explicit null for the kinds, since data() of an empty vector may or
    // may not be null.
    const std::int32_t answer = s.Export<decltype(&WriteToDevice)>("WriteToDevice")(
        Int32(a[0], "ID"), tagIds, values, kinds.empty() ? nullptr : kinds.data(), texts);
    s.out() << "WriteToDevice -> " << answer << "\n";
}

// "  NAME [a, b]" for a written int32 array, nothing for one left alone.
std::string Int32s(const char* name, GnHandle values, bool hex) {
    // A block under four bytes cannot hold the count, so it was not written as an array. A count
    // of 0 is different and prints "[]".
    if (GnrtHandleSize(values) < 4) return "";
    const std::int32_t count = bridges::ReadInt32(*values, 0);
    std::string text = std::string("  ") + name + " [";
    for (std::int32_t i = 0; i < count; ++i) {
        // Elements follow the four-byte count directly: index 2 is read at 4 + 4 * 2 = 12.
        const std::int32_t value = bridges::ReadInt32(*values, 4 + 4 * static_cast<std::size_t>(i));
        text += (i == 0 ? "" : ", ") + (hex ? Hex(static_cast<std::uint32_t>(value)) : std::to_string(value));
    }
    return text + "]";
}

// Passes four new handles and prints the block sizes before the contents, so a block that was not
// filled can be told from an array with no elements.
void Transfer(Session& s, const Args&) {
    GnHandle ids = s.NewHandle(), values = s.NewHandle(), times = s.NewHandle(), statuses = s.NewHandle();
    const std::int32_t answer = s.Export<decltype(&TransferToGN)>("TransferToGN")(ids, values, times, statuses);
    s.out() << "TransferToGN -> " << answer << "  blocks " << GnrtHandleSize(ids) << " " << GnrtHandleSize(values)
            << " " << GnrtHandleSize(times) << " " << GnrtHandleSize(statuses) << Int32s("ids", ids, false)
            << Values(values) << Int32s("statuses", statuses, true);
    // The times last: a reader that checks the rest need not cut them out.
    if (GnrtHandleSize(times) >= 4) {
        s.out() << "  times [";
        for (std::int32_t i = 0; i < bridges::ReadInt32(*times, 0); ++i) {
            // The doubles start right after the four-byte count, at 4, 12, 20 and so on. These
            // offsets are not multiples of 8, so the value is read by byte offset and not through
            // a double pointer.
            s.out() << (i == 0 ? "" : ", ") << Number(bridges::ReadDouble(*times, 4 + 8 * static_cast<std::size_t>(i)));
        }
        s.out() << "]";
    }
    s.out() << "\n";
}

void LastError(Session& s, const Args&) {
    GnHandle source = s.NewHandle(), message = s.NewHandle();
    bridges::WriteHostString(kNamePreset, source, &DSSetHandleSize);
    bridges::WriteHostString(kNamePreset, message, &DSSetHandleSize);
    double time = -1;
    // The presets tell an untouched output from a written one: a status left alone prints
    // 0xFFFFFFFF and a flag left alone prints 255.
    std::int32_t status = -1;
    std::uint8_t flag = 0xFF;
    const std::int32_t answer = s.Export<decltype(&SrvErrToGN)>("SrvErrToGN")(source, message, &time, &status, &flag);
    s.out() << "SrvErrToGN -> " << answer << "  source " << Quoted(bridges::ReadHostString(source)) << "  message "
            << Quoted(bridges::ReadHostString(message)) << "  status " << Hex(static_cast<std::uint32_t>(status))
            << "  flag " << static_cast<int>(flag) << Time(time) << "\n";
}

// Each field of the record as handed over, in hex between blanks, then decoded.
void Records(Session& s, const Args&) {
    const auto records = pnrt::Records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        // The pieces printed below end at offset 26 + 2, so the record must have at least 28 bytes
        // here.
        const std::uint8_t* b = r.bytes.data();
        const std::int32_t tag = r.record.tagId, status = r.record.hostStatus;
        const std::int16_t kind = r.record.valueKind, flag = r.record.flag;
        const double value = r.record.value, time = r.record.time;
        // The flag goes through uint16_t so that its sign is not extended: 0x8000 prints as
        // 0x00008000 and not as 0xFFFF8000. The tests compare this text literally, blanks
        // included.
        s.out() << "record " << i << ": bytes " << Bytes(b, 4) << " " << Bytes(b + 4, 2) << " " << Bytes(b + 6, 8) << " "
                << Bytes(b + 14, 8) << " " << Bytes(b + 22, 4) << " " << Bytes(b + 26, 2) << "  tag " << tag << "  kind "
                << kind << "  value " << Number(value) << "  status " << Hex(static_cast<std::uint32_t>(status))
                << "  flag " << Hex(static_cast<std::uint16_t>(flag));
        if (r.text) s.out() << "  text " << Quoted(*r.text);
        s.out() << Time(time) << "\n";
    }
}

void Messages(Session& s, const Args&) {
    const auto messages = pnrt::Messages();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        s.out() << "message " << i << ": " << Quoted(messages[i].text) << "  flag "
                << Hex(static_cast<std::uint32_t>(messages[i].flag)) << Time(messages[i].time) << "\n";
    }
}

// The value the server holds at ADDRESS, read with the server's own Read on a point of its own: what the
// server received, whatever the proxy believes it wrote.
void ServerRead(Session& s, const Args& a) {
    const VARTYPE vt = TheVARTYPEMap().Lookup(a[3]);
    const std::size_t size = bridges::ConvertedElementSize(vt);
    // The size also becomes the length of the read buffer, so a type without a conversion is
    // refused before the server is touched.
    if (size == 0) throw UsageError("TYPE needs a VARTYPE name with a conversion, not " + Quoted(a[3]));
    using qy::host::EntryPoint;
    // Just the entry points called below; the binding is asked for no others.
    constexpr EntryPoint kNeeded[] = {EntryPoint::CreateIOPoint, EntryPoint::DestroyIOPoint, EntryPoint::Read};
    const qy::host::ServerBinding server(qy::host::LaunchPath(a[0]), kNeeded);
    s.out() << "server-read " << a[2] << " -> ";
    // A failed binding is an answer of the step, printed on the line already begun, and not a
    // usage error; the steps after it still run.
    if (!server.Ok()) {
        s.out() << "not bound: " << server.Error() << "\n";
        return;
    }
    DWORD point = 0;
    DWORD status = server.CreateIOPoint(a[1].c_str(), a[2].c_str(), 1, vt, &point);
    std::vector<std::uint8_t> bytes(size);
    // The status variable serves both calls, so the line shows the failure of CreateIOPoint or, if
    // that succeeded, the result of Read.
    if (status == 0) {
        double time = 0;
        status = server.Read(point, bytes.data(), static_cast<DWORD>(size), &time);
        // Runs whether or not Read succeeded, since the point exists from the moment CreateIOPoint
        // answered 0.
        server.DestroyIOPoint(point);
    }
    s.out() << status;
    // After a failure the buffer may still hold its initial zeros, which would look like a real
    // value of 0.
    if (status == 0) {
        s.out() << "  bytes " << Bytes(bytes.data(), size) << "  value " << Number(bridges::ElementToDouble(vt, bytes.data()));
    }
    s.out() << "\n";
}

}  // namespace

// The number beside a handler is its argument count as the usage text lists it. Handlers index
// their arguments up to that number without checking, so change both together.
void AddProxySteps(std::map<std::string, StepEntry>& steps) {
    steps["ProxyInitServer"] = {5, ProxyInit};
    steps["ShutdownServer"] = {2, Shutdown};
    steps["WriteToDevice"] = {5, Write};
    steps["TransferToGN"] = {0, Transfer};
    steps["SrvErrToGN"] = {0, LastError};
    steps["pnrt-host"] = {1, [](Session& s, const Args& a) {
                              if (a[0] != "pontrel" && a[0] != "graphlon") throw UsageError("pnrt-host takes pontrel or graphlon");
                              pnrt::SetPontrelHost(a[0] == "pontrel");
                              s.out() << "pnrt-host " << a[0] << "\n";
                          }};
    steps["pnrt-records"] = {0, Records};
    steps["pnrt-messages"] = {0, Messages};
    steps["pnrt-wait"] = {1, [](Session& s, const Args& a) {
                              const std::int32_t count = Int32(a[0], "COUNT");
                              // Cast to size_t, a negative count would become a huge one that no
                              // number of records reaches, and the step would wait out its full
                              // time.
                              if (count < 0) throw UsageError("pnrt-wait needs a count of 0 or more");
                              // A timeout is only noted in the printed line and the steps go on,
                              // so a caller has to look for "timed out" in the output.
                              const bool kept = pnrt::WaitForRecords(static_cast<std::size_t>(count), kWaitMs);
                              s.out() << "pnrt-wait " << a[0] << (kept ? "" : " timed out") << "\n";
                          }};
    steps["pnrt-clear"] = {0, [](Session& s, const Args&) {
                               pnrt::Clear();
                               s.out() << "pnrt-clear\n";
                           }};
    steps["server-read"] = {4, ServerRead};
}

}  // namespace qy::graphlonhost
