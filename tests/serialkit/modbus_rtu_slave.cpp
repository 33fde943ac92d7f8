#include "tests/serialkit/modbus_rtu_slave.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace serialkit {
namespace {

std::string Reason(const std::string& what) { return "libmodbus: " + what + ": " + modbus_strerror(errno); }

}  // namespace

void ModbusRtuSlave::ContextFree::operator()(modbus_t* ctx) const {
    modbus_close(ctx);
    modbus_free(ctx);
}

ModbusRtuSlave::ModbusRtuSlave(const std::string& device, int unit, ModbusTables tables)
    : device_(device),
      unit_(unit),
      mapping_(modbus_mapping_new(tables.coils, tables.discreteInputs, tables.holdingRegisters,
                                  tables.inputRegisters)) {
    if (!mapping_) throw std::runtime_error(Reason("mapping"));
    std::string refused;
    ctx_ = Connect(refused);
    if (!ctx_) throw std::runtime_error(refused);
    thread_ = std::thread([this] { Run(); });
}

ModbusRtuSlave::~ModbusRtuSlave() {
    stop_.Raise();
    gate_.Open();
    thread_.join();
}

ModbusRtuSlave::Context ModbusRtuSlave::Connect(std::string& refused) const {
    Context ctx(modbus_new_rtu(device_.c_str(), 9600, 'N', 8, 1));
    const auto failed = [&](const std::string& what) {
        refused = Reason(what);
        return Context();
    };
    if (!ctx) return failed("new rtu " + device_);
    if (modbus_set_slave(ctx.get(), unit_) != 0) return failed("unit");
    const auto gap = static_cast<std::uint32_t>(std::chrono::microseconds(kFrameGap).count());
    if (modbus_set_byte_timeout(ctx.get(), 0, gap) != 0) return failed("byte time-out");
    // libmodbus pauses this long before it flushes the line after a request it answers with an exception.
    if (modbus_set_response_timeout(ctx.get(), 0, gap) != 0) return failed("response time-out");
    if (modbus_connect(ctx.get()) != 0) return failed("connect " + device_);
    return ctx;
}

void ModbusRtuSlave::Edit(const std::function<void(modbus_mapping_t&)>& change) {
    std::lock_guard lock(mutex_);
    change(*mapping_);
}

std::size_t ModbusRtuSlave::Served() const {
    std::lock_guard lock(mutex_);
    return served_;
}

bool ModbusRtuSlave::WaitForServed(std::size_t count, Milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return servedChanged_.wait_for(lock, limit, [&] { return served_ >= count; });
}

ModbusRtuSlave::LineState ModbusRtuSlave::WaitForLine(int timeoutMs) const {
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{stop_.fd(), POLLIN, 0}, pollfd{modbus_get_socket(ctx_.get()), POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[0].revents & POLLIN)) return LineState::Ended;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return LineState::Ended;  // the line is gone
        return (fds[1].revents & POLLIN) ? LineState::Bytes : LineState::Quiet;
    }
}

bool ModbusRtuSlave::DiscardUntilQuiet() {
    std::array<std::uint8_t, 256> scratch{};
    for (;;) {
        switch (WaitForLine(static_cast<int>(kFrameGap.count()))) {
            case LineState::Ended:
                return false;
            case LineState::Quiet:
                return true;
            case LineState::Bytes:
                if (::read(modbus_get_socket(ctx_.get()), scratch.data(), scratch.size()) < 0 && errno != EAGAIN &&
                    errno != EINTR) {
                    return false;
                }
                break;
        }
    }
}

void ModbusRtuSlave::Run() {
    std::array<std::uint8_t, MODBUS_RTU_MAX_ADU_LENGTH> request{};
    for (;;) {
        // Waiting here rather than inside libmodbus lets the destructor stop the slave at once.
        const LineState line = WaitForLine(-1);
        if (line == LineState::Ended) return;
        if (line == LineState::Quiet) continue;
        // A frame with a bad checksum, or for another unit, is dropped by libmodbus without an answer.
        const int length = modbus_receive(ctx_.get(), request.data());
        if (length < 0) {
            if (!DiscardUntilQuiet()) return;
            continue;
        }
        if (length == 0) {
            // A frame for another unit: libmodbus would take the next message for that unit's reply and
            // drop it, even when the line stays quiet and the next message is a request for this unit.
            // A quiet line says no reply is coming, so a fresh context waits for a request instead.
            if (!DiscardUntilQuiet()) return;
            std::string refused;
            ctx_.reset();
            ctx_ = Connect(refused);
            if (!ctx_) return;  // the device went away: nothing more is served
            continue;
        }
        gate_.Pass();
        {
            std::lock_guard lock(mutex_);
            modbus_reply(ctx_.get(), request.data(), length, mapping_.get());
            ++served_;
        }
        servedChanged_.notify_all();
    }
}

}  // namespace serialkit
