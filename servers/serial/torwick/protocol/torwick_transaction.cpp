/*
 * Runs one request and its reply: the line is purged, the request sent, and the reader then
 * decides how many bytes to fetch and judges the frame.
 */
#include "servers/serial/torwick/protocol/torwick_transaction.h"

#include <algorithm>
#include <array>

#include "framework/base/status_codes.h"

namespace qy::torwick {

DWORD RunTorwickExchange(TorwickLine& line, std::span<const BYTE> request, ReplyReader& reader, BYTE slave) {
    line.Purge();
    if (const DWORD sent = line.Send(request); sent != qy::status::kSuccess) {
        return sent;
    }
    std::array<BYTE, 64> chunk{};
    while (!reader.Done()) {
        // Never asks for more than the reader wants, so bytes after the frame stay on the line.
        const std::span<BYTE> wanted = std::span(chunk).first(std::min(reader.Wanted(), chunk.size()));
        if (const DWORD received = line.Receive(wanted); received != qy::status::kSuccess) {
            return received;
        }
        reader.Take(wanted);
    }
    return reader.Verdict(slave);
}

}  // namespace qy::torwick
