#include "tests/serialkit/modbus_rtu_slave.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace serialkit {
namespace {

[[noreturn]] void Refused(const std::string& what) {
    throw std::runtime_error("libmodbus: " + what + ": " + modbus_strerror(errno));
}

}  // namespace

void ModbusRtuSlave::ContextFree::operator()(modbus_t* ctx) const {
    modbus_close(ctx);
    modbus_free(ctx);
}

ModbusRtuSlave::ModbusRtuSlave(const std::string& device, int unit, ModbusTables tables)
    : ctx_(modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1)),
      mapping_(modbus_mapping_new(tables.coils, tables.discreteInputs, tables.holdingRegisters,
                                  tables.inputRegisters)) {
    if (!ctx_) Refused("new rtu " + device);
    if (!mapping_) Refused("mapping");
    if (modbus_set_slave(ctx_.get(), unit) != 0) Refused("unit");
    if (modbus_connect(ctx_.get()) != 0) Refused("connect " + device);
    thread_ = std::thread([this] { Run(); });
}

ModbusRtuSlave::~ModbusRtuSlave() {
    stop_.Raise();
    gate_.Open();
    thread_.join();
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

void ModbusRtuSlave::Run() {
    std::array<std::uint8_t, MODBUS_RTU_MAX_ADU_LENGTH> request{};
    for (;;) {
        // Waiting here rather than inside libmodbus lets the destructor stop the slave at once.
        std::array<pollfd, 2> fds{pollfd{stop_.fd(), POLLIN, 0}, pollfd{modbus_get_socket(ctx_.get()), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return;  // the line is gone
        if (!(fds[1].revents & POLLIN)) continue;
        // A frame with a bad checksum, or for another unit, is dropped by libmodbus without an answer.
        const int length = modbus_receive(ctx_.get(), request.data());
        if (length <= 0) continue;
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
