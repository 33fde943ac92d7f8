// One transaction over a scripted line, and the retry rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "servers/kit/tests/scripted_transport.h"
#include "servers/serial/modbus/modbus_transaction.h"
#include "servers/serial/modbus/tests/wire_bytes.h"

namespace qy::modbus {
namespace {

using modbus_test::Concat;
using modbus_test::Frame;
using modbus_test::Hex;

using ScriptedLine = qy::kit::test::ScriptedTransport;

// Goes out as 01 03 00 00 00 02 and the CRC: slave 1, function 3, address 0, two registers. The
// last argument, 4, matches the data bytes in a good reply.
const ModbusRequest kRead = ReadRequest(1, 3, 0, 2, 4);

// Each row scripts one reply and checks status, call order, sent bytes and the caller's buffer
// together. In every row a failure ends with one more purge than success does, and two bytes of
// noise cost two more receives.
TEST(ModbusTransaction, OutcomesOfAReadAndWhatTheLineSaw) {
    struct Row {
        const char* name;
        Bytes reply;
        DWORD sendStatus;
        DWORD status;
        const char* log;
    } rows[] = {
        {"good", Frame("01 03 04 12 34 56 78"), 0, 0, "purge send receive receive "},
        {"noise first", Concat(Hex("00 01"), Frame("01 03 04 12 34 56 78")), 0, 0,
         "purge send receive receive receive receive "},
        {"silence", {}, 0, 32828, "purge send receive purge "},
        {"cut short", Hex("01 03 04 12"), 0, 32828, "purge send receive receive purge "},
        {"exception", Frame("01 83 02"), 0, 32906, "purge send receive receive purge "},
        {"bad CRC", Hex("01 03 04 12 34 56 78 00 00"), 0, 32912, "purge send receive receive purge "},
        {"send fails", {}, 32800, 32800, "purge send purge "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLine line({row.reply});
        line.FailSends(row.sendStatus);
        // The EE filler shows that a failed transaction leaves the caller's data untouched, while
        // a good one replaces it whole.
        Bytes data = Hex("EE");
        EXPECT_EQ(RunModbusTransaction(line, kRead, data), row.status);
        EXPECT_EQ(line.Calls(), row.log);
        // Holds for the failing send too, since the scripted line records the bytes it was asked
        // to send.
        EXPECT_EQ(line.Wire(), Hex("01 03 00 00 00 02 C4 0B"));
        EXPECT_EQ(data, row.status == 0 ? Hex("12 34 56 78") : Hex("EE"));
    }
}

// Slave 0 is the broadcast address, which no device answers. A read is therefore refused with
// 32821 although a reply is scripted, and a write is complete once it is sent.
TEST(ModbusTransaction, BroadcastNeverWaitsForAReply) {
    ScriptedLine readLine({Frame("00 03 04 12 34 56 78")});
    Bytes data;
    EXPECT_EQ(RunModbusTransaction(readLine, ReadRequest(0, 3, 0, 2, 4), data), 32821u);
    EXPECT_EQ(readLine.Calls(), "purge purge ");  // nothing sent, nothing awaited

    ScriptedLine writeLine(std::vector<Bytes>{});
    EXPECT_EQ(RunModbusTransaction(writeLine, WriteCoilRequest(0, 3, true), data), 0u);
    EXPECT_EQ(writeLine.Calls(), "purge send ");
    EXPECT_EQ(writeLine.Wire(), Frame("00 05 00 03 FF 00"));
}

// The first retryCount failures in a row keep their own status and the next one turns into 32827.
// With a count of 2 that is the third failure; with 0 or less it is the first.
TEST(ModbusFailureCounter, ReportsOfflineAfterRetryCountFailures) {
    struct Row {
        const char* name;
        std::int32_t retryCount;
        std::string outcomes;  // 'f' a failure, 'g' a good reply
        std::vector<DWORD> reported;
    } rows[] = {
        {"retry 2", 2, "fff", {32828, 32828, 32827}},
        {"good reply resets", 2, "fffgf", {32828, 32828, 32827, 0, 32828}},
        {"retry 0", 0, "ff", {32827, 32827}},
        {"retry 1", 1, "ffgf", {32828, 32827, 0, 32828}},
        {"negative", -1, "f", {32827}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh counter for each row, so no run of failures carries over.
        ModbusFailureCounter counter;
        std::vector<DWORD> reported;
        for (char outcome : row.outcomes) {
            if (outcome == 'g') {
                counter.Succeeded();
                reported.push_back(0);
            } else {
                reported.push_back(counter.Failed(32828, row.retryCount));
            }
        }
        EXPECT_EQ(reported, row.reported);
    }
}

}  // namespace
}  // namespace qy::modbus
