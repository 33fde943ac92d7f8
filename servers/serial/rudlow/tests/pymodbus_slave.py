"""A Modbus RTU slave from pymodbus on a serial device, for the Modbus server's tests.

usage: pymodbus_slave.py DEVICE UNIT

Serves 64 coils, 64 discrete inputs, 32 holding and 32 input registers (zero-based addresses) with the
values below, prints READY once the device is open, and serves until it is terminated or its standard
input closes.
"""
import asyncio
import os
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusSerialServer
from pymodbus.transaction import ModbusRtuFramer


def context(unit):
    holding = [0x1234, 0xABCD, 0x0001, 0xFFFF] + [0] * 28
    inputs = [0x0102, 0x0304] + [0] * 30
    coils = [1, 0, 1, 1] + [0] * 60
    discretes = [0] * 8 + [1, 1] + [0] * 54
    slave = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, coils),
        di=ModbusSequentialDataBlock(0, discretes),
        hr=ModbusSequentialDataBlock(0, holding),
        ir=ModbusSequentialDataBlock(0, inputs),
        zero_mode=True,
    )
    return ModbusServerContext(slaves={unit: slave}, single=False)


async def serve(device, unit):
    server = ModbusSerialServer(context(unit), ModbusRtuFramer, port=device, baudrate=19200, timeout=0.005)
    await server.start()
    if server.transport is None:
        sys.exit(2)
    print("READY", flush=True)
    loop = asyncio.get_running_loop()
    closed = loop.create_future()

    def on_input():
        if not os.read(0, 4096) and not closed.done():
            closed.set_result(None)

    loop.add_reader(0, on_input)
    await closed
    await server.shutdown()


if __name__ == "__main__":
    asyncio.run(serve(sys.argv[1], int(sys.argv[2])))
