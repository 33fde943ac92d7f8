/*
 * Runs a sequence of steps against a loaded bridge library and prints what each one answered.
 * RunSteps splits the command words at each ";", checks every step's name and argument count
 * against the map built by Steps, and loads the library after that. The steps then run in order on
 * one Session, which resolves exports by name, owns the handles and keeps the identifiers stored
 * by name. A step presets its outputs, calls the export and writes the answer, so whatever the
 * export left alone can be told from what it wrote. The parsing and showing helpers outside the
 * unnamed namespaces also serve the steps that AddBridgeSteps and AddProxySteps put into the same
 * map.
 */
#include "tools/graphlon-host/host_steps.h"

#include "tools/graphlon-host/host_session.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "bridges/hostforms/host_forms.h"
#include "bridges/orlemont/orlemont_api.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/oleauto.h"
#include "platform/graphlonrt/graphlonrt_control.h"
#include "platform/win32/library.h"

namespace qy::graphlonhost {
namespace {

// This text is kept by hand beside the map in Steps, and nothing ties the two together. A step
// that gains or loses an argument needs its line here changed along with its count there, as
// RunSteps checks only the count.
const char* const kUsage =
    "usage: graphlon-host LIBRARY STEP [ARG...] [; STEP [ARG...]]...\n"
    "Loads the bridge LIBRARY as a Graphlon process does and runs its exports, printing what each answered.\n"
    "Outputs the export leaves untouched show as they were preset: numbers -1, texts \"?\", the message \"-\".\n"
    "Steps of the configuration-database library (liborlemont.so):\n"
    "  ConnectDB | DisconnectDB | GetActiveMOXL | Query SQL | InitDispatchObject PROGID\n"
    "  GetServerRow SERVER | SetServerRow SERVER FLAG CATEGORY LAUNCH TOOL | DeleteServerRow SERVER\n"
    "  GetDeviceRow DEVICE SERVER | SetDeviceRow DEVICE PROTOCOL FLAG2 FLAG1 RATE ADDRESS SERVER\n"
    "  DeleteDeviceRow SERVER DEVICE\n"
    "  GetItemRow ITEM DEVICE SERVER\n"
    "  SetItemRow ITEM ADDRESS TYPE FLAG RATE ACCESS EXTRA2 EXTRA2_PRESENT EXTRA1 EXTRA1_PRESENT TEXT\n"
    "             TEXT_PRESENT BITS BITS_PRESENT DEVICE SERVER\n"
    "  DeleteItemRow SERVER DEVICE ITEM\n"
    "  GetProxyRow NAME | SetProxyRow NAME TEXT1 TEXT2 TEXT3 | DeleteProxyRow NAME\n"
    "Steps of the host:\n"
    "  refuse-resize N     the run-time refuses the N-th handle resize from now (1: the next)\n"
    "  cwd                 prints the current directory\n"
    "  open-files NAME     counts this process's open files named NAME\n";

constexpr char kTextPreset[] = "?";
constexpr std::int32_t kProgramEndCleanups = 2;
constexpr char kMessagePreset[] = "-";

// One text output of the documented capacity, preset so that an output left alone shows.
struct TextOut {
    // The exports get only the address of this array, without a length, so a text and its ending
    // zero have to fit the capacity.
    char bytes[kOrlemontTextCapacity];
    // The size of the preset includes its ending zero, so two bytes are copied. The rest of the
    // array stays unset, which is harmless to Quoted because it reads up to the first zero.
    TextOut() { std::memcpy(bytes, kTextPreset, sizeof kTextPreset); }
};

// The error outputs that the row exports and Query take last. A code of -1 or a message of "-"
// after a failed call means that the export did not fill that output.
struct Errors {
    std::int32_t code = -1;
    // No length is passed with this array either, so a message has at most 199 characters and a
    // zero.
    char message[200];
    Errors() { std::memcpy(message, kMessagePreset, sizeof kMessagePreset); }
};

// "Name -> answer", then the error outputs when it failed.
std::ostream& Answer(Session& s, const char* name, std::int32_t answer, const Errors& errors) {
    // The line is left open and the stream returned, so that the caller can append its own outputs
    // and end the line.
    s.out() << name << " -> " << answer;
    // An answer of 0 counts as failure here. With any other answer the error outputs are not
    // shown, even if the export wrote to them.
    if (answer == 0) s.out() << "  error " << errors.code << "  " << Quoted(errors.message);
    return s.out();
}

}  // namespace

// A newline gets its short form and other characters below 0x20 get two hex digits, so a tab shows
// as \x09. Quotes and backslashes are escaped too, which keeps the end of a text recognisable: a"b
// shows as "a\"b". An answer therefore stays on one line whatever control characters it holds.
std::string Quoted(std::string_view text) {
    std::string shown = "\"";
    for (char c : text) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '"' || c == '\\') {
            shown += '\\';
            // The backslash added just before makes this character part of the text rather than
            // the end of it.
            shown += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Four characters and the ending zero are needed, as in \x1F, so eight bytes are
            // enough.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            shown += code;
        } else {
            // Bytes from 0x80 up arrive here unchanged, so UTF-8 text stays readable. The cast to
            // unsigned char in the test above matters for them: where char is signed, 0xC3 would
            // be negative and count as a control character.
            shown += c;
        }
    }
    return shown + "\"";
}

// Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, while "010" is octal
// and gives 8. The name in what goes only into the error text, so that the user sees which
// argument was refused.
std::int32_t Int32(const std::string& text, const char* what) {
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // An empty text needs its own test, since strtoll stops at its ending zero and returns 0, as
    // if a number had been read. The other tests refuse trailing characters ("12x"), numbers
    // beyond long long, and numbers that fit long long but not 32 bits, such as 2147483648.
    if (text.empty() || *end != '\0' || errno != 0 || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw UsageError(std::string(what) + " needs a 32-bit integer, not " + Quoted(text));
    }
    return static_cast<std::int32_t>(value);
}

// Takes whatever strtod reads to the very end of the text, so "1e3" gives 1000 and "1.5mm" is
// refused.
double Real(const std::string& text, const char* what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') throw UsageError(std::string(what) + " needs a number, not " + Quoted(text));
    return value;
}

std::string Number(double value) {
    std::ostringstream text;
    text << std::setprecision(17) << value;
    return text.str();
}

// An empty item between two commas is kept and one after the last comma is not: "1,,2" gives three
// items, "1,2," gives two. DoubleArray passes each item to Real, which refuses an empty one.
std::vector<std::string> ListItems(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

// Only the 32-bit range is checked, not whether GnOccurrence has a name for the number.
GnOccurrence Occurrence(const std::string& text) { return static_cast<GnOccurrence>(Int32(text, "OCCURRENCE")); }

// The block starts with a 32-bit count, and the doubles follow directly without padding, so item 0
// is at byte 4 and item 1 at byte 12.
std::string Values(GnHandle values) {
    // A block too small for the count is taken as one that was not written. A written array with a
    // count of 0 still shows, as "values []".
    if (GnrtHandleSize(values) < 4) return "";
    const std::int32_t count = bridges::ReadInt32(*values, 0);
    std::string text = "  values [";
    for (std::int32_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ", ") + Number(bridges::ReadDouble(*values, 4 + 8 * static_cast<std::size_t>(i)));
    }
    return text + "]";
}

// Fixed notation keeps three decimals even for large times: 12.3456 shows as 12.346 and 5 as
// 5.000.
std::string Time(double time) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << time;
    return "  time " + text.str();
}

GnHandle DoubleArray(Session& s, const std::string& list) {
    // All items are parsed before a handle is made, so a bad item throws without leaving a
    // half-filled array behind.
    std::vector<double> values;
    for (const std::string& item : ListItems(list)) values.push_back(Real(item, "VALUES"));
    // The session owns the handle and disposes of it in its destructor, so callers must not
    // dispose of it themselves.
    GnHandle handle = s.NewHandle();
    // Through this program's own run-time, not a binding of the host's: bare-host exports none.
    bridges::WriteHostDoubles(values, handle, &DSSetHandleSize);
    return handle;
}

std::uint32_t Session::Id(const std::string& name) const {
    // A stored name wins even when it looks like a number: after SetId("7", 42), the name "7"
    // gives 42.
    if (const auto found = ids_.find(name); found != ids_.end()) return found->second;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(name.c_str(), &end, 0);
    // A name that is not entirely a number, or is too large for 32 bits, gives 0 instead of an
    // error: "0x10" gives 16, "abc" and "4294967296" give 0.
    return name.empty() || *end != '\0' || value > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(value);
}

// The header holds rows, columns and cell width as 32-bit integers at bytes 0, 4 and 8, and the
// cells follow row by row, each of the same width.
void ShowTable(Session& s, GnHandle table) {
    const std::int32_t size = GnrtHandleSize(table);
    // The dimensions may only be read once the block is known to hold a header; a smaller block is
    // reported with its size instead.
    if (size < bridges::kTextTableHeader) {
        s.out() << "  table not written (" << size << " bytes)\n";
        return;
    }
    const std::uint8_t* block = *table;
    const std::int32_t rows = bridges::ReadInt32(block, 0);
    const std::int32_t columns = bridges::ReadInt32(block, 4);
    const std::int32_t width = bridges::ReadInt32(block, 8);
    bool zeroEnded = true;
    // The product is taken in 64 bits, since 65536 rows of 65536 columns would overflow 32.
    for (std::int64_t cell = 0; cell < std::int64_t{rows} * columns; ++cell) {
        // Looks at the last byte of each cell: with a width of 16, cell 2 ends 47 bytes after the
        // header. After the first cell without a zero there, the && stops further reads. A table
        // without cells counts as zero-ended.
        zeroEnded = zeroEnded && block[bridges::kTextTableHeader + cell * width + width - 1] == 0;
    }
    s.out() << "  table " << rows << " x " << columns << " x " << width << ", " << size << " bytes, "
            << (zeroEnded ? "every cell ends with a zero" : "a cell without a zero at its end") << "\n";
    for (std::int32_t r = 0; r < rows; ++r) {
        s.out() << "  row " << r << ":";
        for (std::int32_t c = 0; c < columns; ++c) s.out() << " " << Quoted(bridges::TextTableCell(block, r, c));
        s.out() << "\n";
    }
}

namespace {

// Maps each step's name to its argument count, without the name itself, and to the code that runs
// it. The lambdas index their arguments unchecked and rely on RunSteps having compared the count.
// Exports are looked up when a step runs, so a library that lacks one fails only in the steps that
// need it.
std::map<std::string, StepEntry> Steps() {
    std::map<std::string, StepEntry> steps;
    steps["ConnectDB"] = {0, [](Session& s, const Args&) {
                              // decltype takes the signature from the declaration without using
                              // the function, so the call is typed while its address comes from
                              // the loaded library.
                              s.Export<decltype(&ConnectDB)>("ConnectDB")();
                              s.out() << "ConnectDB\n";
                          }};
    steps["DisconnectDB"] = {0, [](Session& s, const Args&) {
                                 s.Export<decltype(&DisconnectDB)>("DisconnectDB")();
                                 s.out() << "DisconnectDB\n";
                             }};
    steps["GetActiveMOXL"] = {0, [](Session& s, const Args&) {
                                  GnHandle path = s.NewHandle();
                                  const std::int32_t answer = s.Export<decltype(&GetActiveMOXL)>("GetActiveMOXL")(path);
                                  s.out() << "GetActiveMOXL -> " << answer;
                                  // The handle is read only after an answer other than 0;
                                  // otherwise the step shows the answer alone.
                                  if (answer != 0) {
                                      s.out() << "  " << Quoted(bridges::ReadHostString(path)) << "  block "
                                              << GnrtHandleSize(path) << " bytes";
                                  }
                                  s.out() << "\n";
                              }};
    steps["Query"] = {1, [](Session& s, const Args& a) {
                          GnHandle table = s.NewHandle();
                          // The counts the export reports are shown apart from the table's own
                          // header, which ShowTable prints, so the two can be compared.
                          std::int32_t rows = -1, columns = -1;
                          Errors e;
                          const std::int32_t answer =
                              s.Export<decltype(&Query)>("Query")(a[0].c_str(), &rows, &columns, table, &e.code, e.message);
                          Answer(s, "Query", answer, e) << "  rows " << rows << "  columns " << columns << "\n";
                          if (answer != 0) ShowTable(s, table);
                      }};
    steps["InitDispatchObject"] = {1, [](Session& s, const Args& a) {
                                       // The driver lives only as long as this step, so it is
                                       // destroyed well before RunSteps unloads the library.
                                       qy::DispatchDriver object;
                                       const std::u16string progId = qy::Utf8ToUtf16(a[0]);
                                       try {
                                           const std::int32_t answer =
                                               s.Export<decltype(&InitDispatchObject)>("InitDispatchObject")(progId.c_str(), &object);
                                           // The answer and the state of the driver are shown
                                           // separately, because one does not prove the other.
                                           s.out() << "InitDispatchObject -> " << answer << "  "
                                                   << (object.IsBound() ? "attached" : "not attached") << "\n";
                                       } catch (const qy::DispatchException& raised) {
                                           // A DispatchException is a result to show, not an end
                                           // to the run: it is caught here and the next step goes
                                           // on.
                                           s.out() << "InitDispatchObject raised " << raised.Code() << "  "
                                                   << Quoted(raised.Description()) << "\n";
                                       }
                                   }};
    steps["GetServerRow"] = {1, [](Session& s, const Args& a) {
                                 std::int32_t flag = -1;
                                 TextOut category, launch, tool;
                                 Errors e;
                                 // The call stands in a statement of its own so that the outputs
                                 // are filled before the line below reads them. All later row
                                 // steps keep this order.
                                 const std::int32_t answer = s.Export<decltype(&GetServerRow)>("GetServerRow")(
                                     a[0].c_str(), &flag, category.bytes, launch.bytes, tool.bytes, &e.code, e.message);
                                 Answer(s, "GetServerRow", answer, e)
                                     << "  ServerFlag " << flag << "  Category " << Quoted(category.bytes) << "  LaunchPath "
                                     << Quoted(launch.bytes) << "  ConfigToolPath " << Quoted(tool.bytes) << "\n";
                             }};
    steps["SetServerRow"] = {5, [](Session& s, const Args& a) {
                                 Errors e;
                                 // The export is looked up before the arguments are converted, and
                                 // both happen before the call. A missing export is thus reported
                                 // ahead of a bad FLAG, and neither case reaches the library's
                                 // function.
                                 const std::int32_t answer = s.Export<decltype(&SetServerRow)>("SetServerRow")(
                                     a[0].c_str(), Int32(a[1], "FLAG"), a[2].c_str(), a[3].c_str(), a[4].c_str(), &e.code,
                                     e.message);
                                 Answer(s, "SetServerRow", answer, e) << "\n";
                             }};
    steps["DeleteServerRow"] = {1, [](Session& s, const Args& a) {
                                    Errors e;
                                    const std::int32_t answer =
                                        s.Export<decltype(&DeleteServerRow)>("DeleteServerRow")(a[0].c_str(), &e.code, e.message);
                                    Answer(s, "DeleteServerRow", answer, e) << "\n";
                                }};
    steps["GetDeviceRow"] = {2, [](Session& s, const Args& a) {
                                 TextOut protocol, address;
                                 std::int32_t flag2 = -1, flag1 = -1;
                                 double rate = -1;
                                 Errors e;
                                 // The device name comes first and the server name after the
                                 // outputs, which is also the order of the step's words, DEVICE
                                 // then SERVER.
                                 const std::int32_t answer = s.Export<decltype(&GetDeviceRow)>("GetDeviceRow")(
                                     a[0].c_str(), protocol.bytes, &flag2, &flag1, &rate, address.bytes, a[1].c_str(), &e.code,
                                     e.message);
                                 Answer(s, "GetDeviceRow", answer, e)
                                     << "  Protocol " << Quoted(protocol.bytes) << "  DeviceFlag2 " << flag2 << "  DeviceFlag1 "
                                     << flag1 << "  Rate " << rate << "  Address " << Quoted(address.bytes) << "\n";
                             }};
    steps["SetDeviceRow"] = {7, [](Session& s, const Args& a) {
                                 Errors e;
                                 const std::int32_t answer = s.Export<decltype(&SetDeviceRow)>("SetDeviceRow")(
                                     a[0].c_str(), a[1].c_str(), Int32(a[2], "FLAG2"), Int32(a[3], "FLAG1"), Real(a[4], "RATE"),
                                     a[5].c_str(), a[6].c_str(), &e.code, e.message);
                                 Answer(s, "SetDeviceRow", answer, e) << "\n";
                             }};
    steps["DeleteDeviceRow"] = {2, [](Session& s, const Args& a) {
                                    Errors e;
                                    // The order is the reverse of GetDeviceRow's: the server comes
                                    // first here, then the device.
                                    const std::int32_t answer = s.Export<decltype(&DeleteDeviceRow)>("DeleteDeviceRow")(
                                        a[0].c_str(), a[1].c_str(), &e.code, e.message);
                                    Answer(s, "DeleteDeviceRow", answer, e) << "\n";
                                }};
    steps["GetItemRow"] = {3, [](Session& s, const Args& a) {
                               TextOut address, type, text;
                               // Four of the values (extra2, extra1, text and bits) have a
                               // separate present output. Value and present are both shown as they
                               // came back, so a value filled in but marked absent can be seen.
                               std::int32_t flag = -1, extra2Present = -1, extra1Present = -1, textPresent = -1, bits = -1,
                                            bitsPresent = -1;
                               double rate = -1, extra2 = -1, extra1 = -1;
                               std::int16_t access = -1;
                               Errors e;
                               const std::int32_t answer = s.Export<decltype(&GetItemRow)>("GetItemRow")(
                                   a[0].c_str(), address.bytes, type.bytes, &flag, &rate, &access, &extra2, &extra2Present,
                                   &extra1, &extra1Present, text.bytes, &textPresent, &bits, &bitsPresent, a[1].c_str(),
                                   a[2].c_str(), &e.code, e.message);
                               Answer(s, "GetItemRow", answer, e)
                                   << "  Address " << Quoted(address.bytes) << "  NativeDataType " << Quoted(type.bytes)
                                   << "  ItemFlag " << flag << "  Rate " << rate << "  Access " << access << "  ExtraValue2 "
                                   << extra2 << " present " << extra2Present << "  ExtraValue1 " << extra1 << " present "
                                   << extra1Present << "  ExtraText " << Quoted(text.bytes) << " present " << textPresent
                                   << "  BitCount " << bits << " present " << bitsPresent << "\n";
                           }};
    steps["SetItemRow"] = {16, [](Session& s, const Args& a) {
                               Errors e;
                               // The words go to the export in the order typed, with device and
                               // server last. A value must parse even when its present word is 0,
                               // so an absent EXTRA2 still needs a number, such as "0 0" for the
                               // pair.
                               const std::int32_t answer = s.Export<decltype(&SetItemRow)>("SetItemRow")(
                                   a[0].c_str(), a[1].c_str(), a[2].c_str(), Int32(a[3], "FLAG"), Real(a[4], "RATE"),
                                   Int32(a[5], "ACCESS"), Real(a[6], "EXTRA2"), Int32(a[7], "EXTRA2_PRESENT"),
                                   Real(a[8], "EXTRA1"), Int32(a[9], "EXTRA1_PRESENT"), a[10].c_str(),
                                   Int32(a[11], "TEXT_PRESENT"), Int32(a[12], "BITS"), Int32(a[13], "BITS_PRESENT"),
                                   a[14].c_str(), a[15].c_str(), &e.code, e.message);
                               Answer(s, "SetItemRow", answer, e) << "\n";
                           }};
    steps["DeleteItemRow"] = {3, [](Session& s, const Args& a) {
                                  Errors e;
                                  // Goes from the outermost name to the innermost, server, device,
                                  // item, whereas GetItemRow takes item, device, server.
                                  const std::int32_t answer = s.Export<decltype(&DeleteItemRow)>("DeleteItemRow")(
                                      a[0].c_str(), a[1].c_str(), a[2].c_str(), &e.code, e.message);
                                  Answer(s, "DeleteItemRow", answer, e) << "\n";
                              }};
    steps["GetProxyRow"] = {1, [](Session& s, const Args& a) {
                                TextOut text1, text2, text3;
                                Errors e;
                                const std::int32_t answer = s.Export<decltype(&GetProxyRow)>("GetProxyRow")(
                                    a[0].c_str(), text1.bytes, text2.bytes, text3.bytes, &e.code, e.message);
                                Answer(s, "GetProxyRow", answer, e) << "  Text1 " << Quoted(text1.bytes) << "  Text2 "
                                                                   << Quoted(text2.bytes) << "  Text3 " << Quoted(text3.bytes)
                                                                   << "\n";
                            }};
    steps["SetProxyRow"] = {4, [](Session& s, const Args& a) {
                                Errors e;
                                const std::int32_t answer = s.Export<decltype(&SetProxyRow)>("SetProxyRow")(
                                    a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(), &e.code, e.message);
                                Answer(s, "SetProxyRow", answer, e) << "\n";
                            }};
    steps["DeleteProxyRow"] = {1, [](Session& s, const Args& a) {
                                   Errors e;
                                   const std::int32_t answer =
                                       s.Export<decltype(&DeleteProxyRow)>("DeleteProxyRow")(a[0].c_str(), &e.code, e.message);
                                   Answer(s, "DeleteProxyRow", answer, e) << "\n";
                               }};
    steps["refuse-resize"] = {1, [](Session& s, const Args& a) {
                                  // The count starts when this step runs, so the step has to stand
                                  // before the one whose resize is to fail.
                                  GnrtRefuseResizeAt(Int32(a[0], "refuse-resize"));
                                  s.out() << "refuse-resize " << a[0] << "\n";
                              }};
    steps["cwd"] = {0, [](Session& s, const Args&) {
                        // With an error code the call does not throw, so an unreadable directory
                        // becomes part of the output and the steps after it still run.
                        std::error_code ec;
                        const auto current = std::filesystem::current_path(ec);
                        s.out() << "cwd " << (ec ? std::string("(unreadable)") : current.string()) << "\n";
                    }};
    steps["open-files"] = {1, [](Session& s, const Args& a) {
                               // On Linux, /proc/self/fd has one link per open descriptor, so a
                               // file opened twice counts twice. Only the last part of the link's
                               // target is compared: "a.db" matches in whatever directory it lies.
                               int count = 0;
                               std::error_code ec;
                               for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
                                   // A link that cannot be read is skipped without ending the
                                   // count. It has its own error code, apart from the one for
                                   // opening the directory.
                                   std::error_code linkError;
                                   const auto target = std::filesystem::read_symlink(fd.path(), linkError);
                                   if (!linkError && target.filename() == a[0]) ++count;
                               }
                               s.out() << "open-files " << a[0] << " " << count << "\n";
                           }};
    // These steps join the same map, so one command line can mix them with the steps above on one
    // session.
    AddBridgeSteps(steps);
    AddProxySteps(steps);
    return steps;
}

// The steps' words, split at each ";".
std::vector<Args> SplitSteps(const Args& words) {
    // Starts with one empty step so that back() is valid for the first word. "cwd ; Query X" gives
    // {cwd} and {Query, X}. A leading, doubled or trailing ";" leaves an empty step, as does
    // having no words at all, and RunSteps refuses it as unknown.
    std::vector<Args> steps(1);
    for (const std::string& word : words) {
        if (word == ";") {
            steps.emplace_back();
        } else {
            steps.back().push_back(word);
        }
    }
    return steps;
}

}  // namespace

// Returns the exit code: kExitDone when the steps ran to the end, whatever their exports answered;
// kExitUsage for bad words or argument values; kExitNoLibrary when the library or one of its
// exports is not found.
int RunSteps(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << kUsage << kBridgeUsage << kProxyUsage;
        // Help that was asked for goes to out and counts as success; a call without arguments gets
        // the same text on err and a usage error.
        return args.empty() ? kExitUsage : kExitDone;
    }
    const auto steps = Steps();
    const std::vector<Args> planned = SplitSteps(Args(args.begin() + 1, args.end()));
    // The whole plan is checked before the library is loaded, so a misspelt last step cannot leave
    // the earlier ones already carried out. Argument values are not checked here; the steps parse
    // them when they run.
    for (const Args& step : planned) {
        // An empty step has no step[0], so it is sent straight to the unknown-step branch.
        const auto found = step.empty() ? steps.end() : steps.find(step[0]);
        if (found == steps.end()) {
            err << "graphlon-host: unknown step " << Quoted(step.empty() ? "" : step[0]) << "\n"
                << kUsage << kBridgeUsage << kProxyUsage;
            return kExitUsage;
        }
        // Empty steps were refused above, so the subtraction cannot wrap. "Query SQL" has two
        // words, which leaves the one argument its entry asks for.
        if (step.size() - 1 != found->second.args) {
            err << "graphlon-host: " << step[0] << " takes " << found->second.args << " arguments\n";
            return kExitUsage;
        }
    }
    HMODULE library = LoadLibrary(args[0].c_str());
    if (library == nullptr) {
        err << "graphlon-host: cannot load " << args[0] << "\n";
        return kExitNoLibrary;
    }
    // A failed step sets this instead of returning, so the clean-ups and the unloading below still
    // take place.
    int result = kExitDone;
    {
        // The inner block ends the session, and with it the handles, before the clean-ups run and
        // the library is freed.
        Session session(library, out);
        try {
            for (const Args& step : planned) {
                steps.at(step[0]).run(session, Args(step.begin() + 1, step.end()));
                out.flush();  // a step that waits shows what came before it
            }
        } catch (const UsageError& error) {
            // The steps before the failed one have taken effect and their output stands; those
            // after it are not run.
            err << "graphlon-host: " << error.what() << "\n";
            result = kExitUsage;
        } catch (const MissingExport& error) {
            err << "graphlon-host: " << error.what() << "\n";
            result = kExitNoLibrary;
        }
    }
    // A step that threw skipped the flush in the loop, so anything it had written is still waiting
    // here.
    out.flush();
    // As a Graphlon host does when the program stops: the clean-ups the library registered run before it goes.
    GnrtRunCleanups(kProgramEndCleanups);
    // Clean-ups that the library registered are code inside it, so it has to stay loaded until
    // they have run.
    FreeLibrary(library);
    return result;
}

}  // namespace qy::graphlonhost
