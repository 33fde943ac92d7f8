/*
 * Turns a failure inside an export into the caller's code and message, and copies text results
 * into fixed caller buffers. StoreText and Required throw instead of returning a status; the
 * export's catch block then calls ReportCurrentFailure, which sorts the exception by type and
 * writes through ErrorOutputs. Nothing is kept between calls, and null outputs are skipped.
 */
#include "bridges/orlemont/orlemont_errors.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bridges/orlemont/orlemont_api.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "platform/com/dispatch_driver.h"

namespace qy::orlemont {

void ErrorOutputs::Report(std::int32_t value, std::string_view text) const {
    ReportCode(value);
    if (message == nullptr) return;
    const std::size_t length = std::min(text.size(), kMessageCapacity - 1);
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

void ErrorOutputs::ReportCode(std::int32_t value) const {
    if (code != nullptr) *code = value;
}

std::int32_t ReportCurrentFailure(const ErrorOutputs& errors) {
    try {
        // Rethrows the exception being handled; with none active this would end the process. The
        // general clauses come last, so they cannot take a more specific type first.
        throw;
    } catch (const TextTooLong& failure) {
        errors.Report(kOrlemontTextTooLong, std::string("Error!\n") + failure.field + " is longer than " +
                                                std::to_string(kOrlemontTextCapacity - 1) + " bytes.");
    } catch (const CdbException& failure) {
        errors.Report(failure.Number(), failure.Description());
    } catch (const qy::DispatchException& failure) {
        // The database's own codes sit above 0x80040000; the difference wraps like the 32-bit SCODE does.
        const auto code = static_cast<std::uint32_t>(failure.Scode()) - 0x80040000u;
        // A duplicate row's 0x8004025D gives 0x25D, which is 605.
        errors.Report(static_cast<std::int32_t>(code), failure.what());
    } catch (const qy::OleException& failure) {
        errors.Report(failure.Error(), failure.what());
    } catch (const std::exception& failure) {
        errors.Report(kOtherFailure, failure.what());
    } catch (...) {
        // There is no text to pass on, so the message stays as it was.
        errors.ReportCode(kOtherFailure);
    }
    return 0;
}

void StoreText(char* output, std::string_view value, const char* field) {
    if (output == nullptr) return;
    // 255 bytes fit; 256 would leave no room for the zero.
    if (value.size() >= static_cast<std::size_t>(kOrlemontTextCapacity)) {
        output[0] = '\0';
        throw TextTooLong{field};
    }
    std::memcpy(output, value.data(), value.size());
    output[value.size()] = '\0';
}

void EmptyText(char* output) {
    if (output != nullptr) output[0] = '\0';
}

const char* Required(const char* input) {
    if (input == nullptr) throw qy::OleException(E_POINTER);
    return input;
}

}  // namespace qy::orlemont
