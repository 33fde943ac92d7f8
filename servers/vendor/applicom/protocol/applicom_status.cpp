/*
 * Turns numbers from two sources, the statuses of the board library and the verdicts of an
 * item-syntax library, into the server's own codes, and a code into the text served for it. A
 * caller picks the converter by where its number came from, then hands the result to the text
 * lookup. Both converters keep 0 as success and fall back to the general failure code, which has
 * no row in the text table and so yields an empty text. The lookups share no mutable state: they
 * scan constant tables from the front, so row order matters only if a key appears twice.
 */
#include "servers/vendor/applicom/protocol/applicom_status.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "framework/base/status_codes.h"

namespace qy::applicom {
namespace {

using qy::status::kGeneralFailure;

// The library's statuses and the codes they become; 40 and 41 share a code, and so do 74 and 75.
constexpr std::pair<short, DWORD> kStatusCodes[] = {
    {-9, 32996},  {-8, 32997},  {-5, 32998},  {1, 32999},   {2, 33000},   {3, 33001},   {4, 33002},
    {10, 33003},  {11, 33004},  {12, 33005},  {13, 33006},  {14, 33007},  {15, 33008},  {16, 33009},
    {32, 33010},  {33, 33011},  {34, 33012},  {35, 33013},  {36, 33014},  {40, 33016},  {41, 33016},
    {42, 33017},  {43, 33018},  {45, 33019},  {46, 33020},  {47, 33021},  {48, 33022},  {50, 33023},
    {51, 33024},  {52, 33025},  {53, 33026},  {54, 33027},  {55, 33028},  {56, 33029},  {61, 33031},
    {62, 33032},  {63, 33033},  {64, 33034},  {65, 33035},  {66, 33036},  {67, 33037},  {68, 33038},
    {69, 33039},  {70, 33040},  {71, 33041},  {72, 33042},  {73, 33043},  {74, 33044},  {75, 33044},
    {76, 33045},  {77, 33046},  {78, 33047},  {79, 33048},  {80, 33049},  {81, 33050},  {82, 33051},
    {83, 33052},  {84, 33053},  {85, 33054},  {86, 33055},  {87, 33056},  {88, 33057},  {89, 33058},
    {90, 33059},  {91, 33060},  {-6, 33061},  {-3, 33062},  {-1, 33063},
};

// The texts as the server has always served them, spelling and doubled blanks included. 32898 to 32903 but
// 32901 are table entries that no code returns.
constexpr std::pair<DWORD, std::string_view> kTexts[] = {
    {32897, "All Applicom cyclic functions are in use."},
    {32898, "Applicom software initialization failed."},
    {32899, "Cyclic function initialization for the item failed."},
    {32900, "Attempt to execute a non authorized cyclic function."},
    {32902, "Unknown error during cyclic function read."},
    {32903, "All Applicom local events are in use."},
    {32904, "Unable to load the support DLL, Applicom.dll !"},
    {32905, "Applicom support DLL, 'Applicom.dll', version mismatch!"},
    {32911, "The resource name associated with a configured device is invalid!"},
    {32912, "Applicom resource board ID out of range!"},
    {32913, "Applicom resource channel number out of range!"},
    {32946, "Item address too long."},
    {32947, "Number of fields in item address above the maximum."},
    {32948, "Invalid item adress."},
    {32949, "Number of variables is invalid."},
    {32950, "Number of variables per row is invalid."},
    {32951, "Item address suffix is invalid."},
    {32952, "Odd item adress is invalid."},
    {32953, "Internal variable is invalid."},
    {32954, "Bit position is invalid."},
    {32955, "Unknown syntax."},
    {32956, "The item address is valid, but currently unsupported."},
    {32996, "The TXTUTE text block function generated an <<Unsolicited data >> request."},
    {32997, "End of reception or inter-character timeout."},
    {32998, "TRANSDIF transfer request before deffered request complete."},
    {32999, "Unknown function."},
    {33000, "The requested address is incorrect."},
    {33001, "Incorrect data. (See Applicom code 3)"},
    {33002, "Irretrievable data.  (See Applicom code 4)"},
    {33003, "Layer 2 NACK : User Error"},
    {33004, "Layer 2 NACK : Remote Resource"},
    {33005, "Layer 2 NACK : Remote Service"},
    {33006, "Layer 2 NACK : Response(FDL/FMA1/2 Data Low)"},
    {33007, "Layer 2 NACK : Response(FDL/FMA/1/2 Data High)"},
    {33008, "Local SAP not activated."},
    {33009, "Not OK(dependent on layer 2 service)"},
    {33010, "Parameter out of range."},
    {33011, "Response Time-fault."},
    {33012, "Check word or reception parity fault."},
    {33013, "Data not yet available."},
    {33014, "Equipment not configured with Applicom server, use PCCONF."},
    {33016, "Deffered request while deffered request queue is full."},
    {33017, "Deffered data transfer request and no deffered requests pending."},
    {33018, "The slave status unknown, no transactions have been made."},
    {33019, "Error : run the PCINIT application to initialize the Applicom software."},
    {33020, "Applicom board number invalid."},
    {33021, "No Applicom interface."},
    {33022, "Cannot transmit, Modem waited for CTS over 3 seconds."},
    {33023, "Reservered Applicom error code."},
    {33024, "Failure in Applicom system software."},
    {33025, "The status returned by the function was not updated by the user protocol task."},
    {33026, "Synchronization problem on the line."},
    {33027, "Unknown channel."},
    {33028, "Time-out, message lost."},
    {33029, "Negative acknowledgement from the equipment."},
    {33031, "GT4000 : HOST waits for DSR."},
    {33032, "GT4000 : HOST waits for CTS."},
    {33033, "GT4000 : HOST in time-out defect."},
    {33034, "GT4000 : HOST frame error."},
    {33035, "Communications refused by the equipment."},
    {33036, "Insufficient Applicom interface memory."},
    {33037, "Bad frame received."},
    {33038, "Access to non-existent object."},
    {33039, "Access to incompatible object type."},
    {33040, "Communication terminated by remote user."},
    {33041, "Communication terminated : Abort (FMS id)"},
    {33042, "Communication terminated : Abort (LLI id)"},
    {33043, "Communication terminated : Abort (Layer 2 error)"},
    {33044, "Communication refused : Feature not supported."},
    {33045, "Communication refused : Incompatible object dictionary."},
    {33046, "Communication refused : User initiated denial."},
    {33047, "Communication refused : Password error."},
    {33048, "Communication refused : Profile number incompitable."},
    {33049, "Communication refused : LLI-LLI Context check negative."},
    {33050, "Communication terminated : Abort (LLI code) connection phase."},
    {33051, "Communication terminated : Abort (LLI code) data transfer phase."},
    {33052, "PROFIBUS : Error class VFD-STATE"},
    {33053, "PROFIBUS : Error class  APPLICATION REFERENCE"},
    {33054, "PROFIBUS : Error class DEFINITION"},
    {33055, "PROFIBUS : Error class RESOURCE"},
    {33056, "PROFIBUS : Error class SERVICE"},
    {33057, "PROFIBUS : Error class ACCESS"},
    {33058, "PROFIBUS : Error class OD"},
    {33059, "PROFIBUS : Error class OTHER"},
    {33060, "PROFIBUS : Error class REJECT_PDU"},
    {33061, "Cyclic function no longer active"},
    {33062, "Broadcast write, no status possible!"},
    {33063, "Deferred write complete"},
};

}  // namespace

// The lookup is by exact value, with no ranges: 40 and 41 both give 33016, while 44 has no row and
// gives the general failure code. Each code in the status table also has a row in the text table,
// so a status added to the first needs a text in the second, or its failure is served without one.
DWORD ApplicomStatusToError(short applicomStatus) noexcept {
    // Success has no row in the table, so it must leave here; the search below would otherwise
    // miss and turn a good call into a general failure.
    if (applicomStatus == 0) return 0;
    // A linear scan is needed as the table stands: the rows are not sorted, since -6, -3 and -1
    // follow 91, and a binary search would miss entries. Of two rows with the same status, the
    // first would win.
    const auto* it = std::find_if(std::begin(kStatusCodes), std::end(kStatusCodes),
                                  [applicomStatus](const auto& e) { return e.first == applicomStatus; });
    // The end iterator must be tested before it is read. A status such as -2, which has no row,
    // ends here as the general failure code instead of passing through as a raw number.
    return it != std::end(kStatusCodes) ? it->second : kGeneralFailure;
}

// Verdicts are numbered apart from the board library's statuses, and the two converters must not
// be swapped: 1 is 32946 here but 32999 as a status, and both have a text, so a mix-up would
// produce a believable but wrong message.
DWORD VerdictToError(int verdict) noexcept {
    // Each code returned by a named case lies between 32946 and 32955 and has its own text, so
    // only the default leaves a caller without one.
    switch (verdict) {
        case 0: return 0;
        case 1: return status::kAddressTooLong;
        // Two verdicts fold into one code here, so the code alone cannot tell a caller which of
        // them the library gave.
        case 2:
        case 3: return status::kTooManyFields;
        case 4: return status::kInvalidAddress;
        case 5: return status::kInvalidCount;
        case 6: return status::kInvalidPerRow;
        case 7: return status::kInvalidSuffix;
        case 8: return status::kOddAddress;
        case 9: return status::kInvalidInternal;
        case 11: return status::kInvalidBit;
        // 10 and -1 share the unknown syntax code. The negative value needs its own label, as the
        // default would otherwise report it as a general failure.
        case 10:
        case -1: return status::kUnknownSyntax;
        // Takes whatever the library returns beyond the listed values, for instance 12 or -2, so
        // that an unexpected verdict is still refused and never read as a valid address.
        default: return kGeneralFailure;
    }
}

// The view points at a string literal in the constant table, so it stays valid for the life of the
// program and the caller neither copies nor frees it.
std::string_view ApplicomErrorText(DWORD code) noexcept {
    // Codes are compared whole, and the numbering has gaps: 33014 and 33016 have texts, 33015 has
    // none.
    const auto* it = std::find_if(std::begin(kTexts), std::end(kTexts), [code](const auto& e) { return e.first == code; });
    // For 0, the general failure code and other codes without a row, the result is a default view
    // whose data pointer is null. Test it with empty() before passing data() to something that
    // expects a C string.
    return it != std::end(kTexts) ? it->second : std::string_view();
}

}  // namespace qy::applicom
