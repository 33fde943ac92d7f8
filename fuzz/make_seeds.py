#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target (corpus/<target>/), from the cases of the units' table tests.

Targets read their parameters the way FuzzedDataProvider hands them out: strings and the remaining bytes from
the front, numbers from the back. A seed is therefore its text or reply bytes, then the numbers' bytes in
reverse order of use (Tail below). Run it again after changing a target's parameters; the files are committed.
"""
import hashlib
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
VT = dict(EMPTY=0, NULL=1, I2=2, I4=3, R4=4, R8=5, BSTR=8, ERROR=10, BOOL=11, I1=16, UI1=17, UI2=18, UI4=19,
          I8=20)


class Tail:
    """The bytes FuzzedDataProvider takes from the back for each ConsumeIntegralInRange(lo, hi), in use order."""

    def __init__(self):
        self.used = []

    def int(self, lo, hi, value, bits=64):
        span, v, n = hi - lo, value - lo, 0
        while n * 8 < bits and (span >> (n * 8)) > 0:
            n += 1
        self.used += list(v.to_bytes(n, 'big')) if n else []
        return self

    def bool(self, value):
        return self.int(0, 255, int(value), 8)

    def pick(self, options, value):
        return self.int(0, len(options) - 1, options.index(value))

    def bytes(self):
        return bytes(reversed(self.used))


def text(s):
    return s.encode('latin-1') if isinstance(s, str) else s


def front(*strings):
    """Strings read by ConsumeRandomLengthString: each ends with a backslash and one other character."""
    return b''.join(text(s).replace(b'\\', b'\\\\') + b'\\ ' for s in strings)


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return data + struct.pack('<H', crc)


def fcs(s):
    x = 0
    for c in s.encode():
        x ^= c
    return s + '%02X' % x


def opto_sum(s):
    return s + '%02X' % (sum(s.encode()) % 256)


def lrc(data):
    x = 0
    for b in data:
        x ^= b
    return x


MODBUS_TYPES = ['EMPTY', 'BOOL', 'I1', 'UI1', 'I2', 'UI2', 'I4', 'UI4', 'R4', 'R8', 'BSTR', 'I8']
MODBUS_SETTINGS = 'Reg Width=2;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=800;Max HRegs=125;Max IRegs=125'


def modbus_item(address, vt, count):
    t = Tail().pick(MODBUS_TYPES, vt).int(0, 70000, count, 32).bool(False).int(0, 300, 250, 32)
    return text(address) + t.bytes()


def modbus_read(slave, function, offset, quantity, data):
    t = Tail().int(0, 255, slave, 8).int(0, 65535, offset, 16).int(0, 4, 0, 32).int(1, 4, function, 8)
    t.int(1, 125, quantity, 16).int(1, 255, len(data), 32)
    return crc16(bytes([slave, function, len(data)]) + bytes(data)) + t.bytes()


def modbus_write_register(slave, offset, high, low):
    t = Tail().int(0, 255, slave, 8).int(0, 65535, offset, 16).int(0, 4, 2, 32).int(0, 255, high, 8)
    t.int(0, 255, low, 8)
    return crc16(bytes([slave, 6]) + struct.pack('>HBB', offset, high, low)) + t.bytes()


def hostlink_read(area, kind, elements, frames):
    t = Tail().int(0, 2, 1, 32).int(0, 6, area, 32).int(0, 2, kind, 32).int(1, 200, elements).int(0, 15, 0, 32)
    t.bool(False)
    return ''.join(frames).encode() + t.bytes()


def directnet(read, nbytes, answers):
    t = Tail().bool(read).int(0, 3, 1, 16).int(1, 600, nbytes)
    return b''.join(answers) + t.bytes()


def dnet_block(data, last=True):
    return bytes([0x02]) + data + bytes([0x03 if last else 0x17, lrc(data)])


def mitsubishi(read, hexdata, chars, reply):
    t = Tail().bool(read).bool(hexdata).int(0, 512, chars).pick(['BOOL', 'I2', 'I4', 'R4', 'BSTR'], 'I2')
    return text(reply) + t.bytes()


def mitsubishi_reply(data):
    body = '00FF' + data + '\x03'
    return '\x02' + body + '%02X' % (sum(body.encode()) % 256)


def s5(what, nbytes, reply, block_check=False):
    t = Tail().int(0, 3, what, 32).bool(block_check).int(1, 300, nbytes).bool(True).int(0, 255, 10, 8)
    t.int(0, 255, 4, 8).int(0, 65535, 0, 16).bool(False)
    return bytes(reply) + t.bytes()


def torwick(read, slave, address, reply):
    return front(address) + bytes(reply) + Tail().bool(read).int(0, 15, slave, 8).bytes()


def torwick_frame(body):
    check, out = 0, [0xF1, 0x59]
    for b in body:
        check = (((check >> 1) | (check << 7)) & 0xFF) ^ b
        out += [b, b] if b in (0xF1, 0x59) else [b]
    return out + ([check, check] if check in (0xF1, 0x59) else [check])


def optomux(what, module, mask, count, batch, length, reply):
    t = Tail().int(0, 2, what, 32).int(-1, 42, module, 32).int(0, 65535, mask, 16).int(0, 16, count, 32)
    t.bool(batch).int(0, 80, length)
    return text(reply) + t.bytes()


def applicom_descriptor(local, address, item_type, count):
    """A descriptor of the initial values with address, type and count filled, after the mode's byte."""
    d = bytearray(49)
    struct.pack_into('<iiiii', d, 19, -2**31, -2**31, 2**31 - 1, 2**31 - 1, 1)
    struct.pack_into('<IHHH', d, 5, address, 0, item_type, 0)
    struct.pack_into('<HH', d, 43, count, 1)
    return bytes(d) + Tail().bool(local).bytes()


def applicom_cyclic_answer(count, kind, point_count, type_index, cells):
    """The exchange area's cells, then the returned count and kind, the point's count and VARTYPE."""
    t = Tail().int(-2, 4100, count, 16).int(-1, 7, kind, 16).int(0, 4095, point_count, 16).int(0, 5, type_index)
    return struct.pack('<%di' % len(cells), *cells) + t.bytes()


MODBUS_PLUS_TYPES = ['BOOL', 'UI1', 'I1', 'UI2', 'I2', 'UI4', 'I4', 'R4', 'R8']


def modbus_plus_reply(reference, offset, vt, count, width, data, reply):
    """An item's request (a write when data is given) and the reply area after it."""
    t = Tail().pick([0, 1, 3, 4], reference).int(0, 65535, offset, 32).pick(MODBUS_PLUS_TYPES, vt)
    t.int(1, 300, count, 32).bool(width == 4).bool(data is not None)
    return bytes(data or b'') + bytes(reply) + t.bytes()


SEEDS = {
    'modbus_item_address': [modbus_item('4:0', 'UI2', 1), modbus_item('0:7', 'BOOL', 1),
                            modbus_item('B:4:10', 'UI4', 1), modbus_item('3:100', 'R4', 2), modbus_item('4:', 'UI2', 1)],
    'modbus_device_settings': [MODBUS_SETTINGS, MODBUS_SETTINGS.replace('125', '-1'), struct.pack('<7i', 2, 3, 500, 800, 800, 125, 125),
                               MODBUS_SETTINGS.encode('utf-16-le')],
    'modbus_reply': [modbus_read(1, 3, 0, 2, [0x12, 0x34, 0x56, 0x78]), modbus_read(17, 1, 0x13, 10, [0xCD, 0x01]),
                     modbus_write_register(1, 1, 0x00, 0x03),
                     crc16(bytes([1, 0x83, 2])) + Tail().int(0, 255, 1, 8).int(0, 65535, 0, 16).int(0, 4, 0, 32).int(1, 4, 3, 8).int(1, 125, 2, 16).int(1, 255, 4, 32).bytes()],
    'modbus_plus_device_settings': ['Reg Width=2;Retry Count=2;Timeout=1000;Max Transfer=1000;',
                                    'Reg Width=4;Retry Count=-1;Timeout=-1;Max Transfer=0;',
                                    'Reg Width=2;Retry Count=2;Timeout=1000;', 'Reg Width=2;Retry Count=99999999999'],
    'modbus_plus_adapter_settings': ['Adapter Number=0', 'Adapter Number=1', 'Adapter Number= -7', 'Adapter Number=x'],
    'modbus_plus_path': ['DM.1.0.0.0.0', 'dm.20', 'DM', 'MB.1', 'DM.256.1', 'DM 1.2.3.4.5.6'],
    'modbus_plus_reply': [modbus_plus_reply(4, 10, 'UI2', 2, 2, None, [0, 3, 4, 1, 2, 3, 4]),
                          modbus_plus_reply(4, 10, 'UI2', 2, 2, None, [0, 0x83, 2]),
                          modbus_plus_reply(0, 13, 'BOOL', 1, 2, None, [0, 1, 1, 1]),
                          modbus_plus_reply(4, 10, 'I4', 1, 4, [1, 2, 3, 4], [0, 16, 0, 10, 0, 1]),
                          modbus_plus_reply(0, 5, 'BOOL', 1, 2, [0xFF, 0xFF], [0, 5, 0, 5, 0xFF, 0]),
                          modbus_plus_reply(3, 0, 'UI2', 125, 2, None, [0, 4, 250] + [7] * 250)],
    'hostlink_item_address': [b'DM:100', b'IR:10:5', b'TC:3', b'dm:100', b'IR:1:2:3:4'],
    'hostlink_device_settings': ['Max Transfer=25', 'Max Transfer=9;Model=X', 'C200H', struct.pack('<i', 100)],
    'hostlink_reply': [hostlink_read(1, 0, 2, [fcs('@00RD0000010002') + '*\r']),
                       hostlink_read(5, 2, 4, [fcs('@00RG000120') + '*\r']),
                       hostlink_read(1, 0, 1, [fcs('@00RD13') + '*\r']),
                       fcs('@00SC00').encode() + b'*\r' + Tail().int(0, 2, 0, 32).bytes()],
    'directnet_item_address': [b'V:2000', b'31:1025', b'X:0', b'C:177', b'V2000'],
    'directnet_device_settings': ['Retry Count=3;Max Transfer=100;Model=DL440', 'Retry Count=0x2;Max Transfer=50;Model=DL240',
                                  'Retry Count=010;Max Transfer=7;Model=ABCDEFGHIJKLM', '3'],
    'directnet_reply': [directnet(True, 4, [b'N!\x06', b'\x06', dnet_block(b'\x01\x02\x03\x04'), b'\x04']),
                        directnet(False, 2, [b'N!\x06', b'\x06', b'\x06', b'\x04']),
                        directnet(True, 2, [b'N!\x15', b'N!\x06', b'\x06', dnet_block(b'\x01\x02', True)])],
    'mitsubishi_item_address': [front('A1S', 'VT_I2') + b'11:D0100', front('FX', 'VT_BOOL') + b'0:X0017',
                                front('A1S', 'VT_I2') + b'10:CN0200'],
    'mitsubishi_device_settings': ['Station=00;PC=FF;Wait=0;Batch=1', 'Station=5;PC= 5;Wait=150;Batch=0', 'Station=0G'],
    'mitsubishi_reply': [mitsubishi(True, True, 8, mitsubishi_reply('00120034')),
                         mitsubishi(True, False, 4, mitsubishi_reply('0101')),
                         mitsubishi(False, False, 0, '\x0600FF'), mitsubishi(True, True, 4, '\x1500FF06')],
    's5_item_address': [b'DB10DW4KF', b'DB10 DW4KF', b'FB20KH', b'IB1KM', b'DB10DW4KB'],
    's5_device_settings': ['Protocol=1;Retry=3;Batch=0;MaxTransfer=64', 'Protocol=2;Retry=5',
                           'Protocol=0;Retry=99999999999;Batch=1;MaxTransfer=-5'],
    's5_reply': [s5(0, 4, [0x10, 0x02, 0x00, 0x00, 0x00, 0x00, 1, 2, 3, 4, 0x10, 0x03, 0x10]),
                 s5(1, 2, [0x10, 0x02, 0x00, 0x00, 0x00, 0x00, 0x10, 0x03, 0x10]),
                 s5(2, 2, [0x10, 0x06, 0x02, 0x10, 0x06, 0x16, 0x10, 0x03, 0x10, 0x06, 0x02, 0, 0, 0, 0, 0, 1, 2, 0x10, 0x03])],
    'torwick_item_address': [b'%MW0', b'%IB3.1' + Tail().int(0, 70000, 2, 32).bytes(), b'%QD2', b'%MX10.3', b'%MW5'],
    'torwick_device_settings': ['Retry Count=3;Timeout=2000', '15', ' 3 ', '16'],
    'torwick_reply': [torwick(True, 1, '%MW0', torwick_frame([6, 0x00, 1, 0x12, 0x34])),
                      torwick(False, 1, '%MW0', torwick_frame([6, 0x00, 1])),
                      torwick(True, 1, '%MW0', torwick_frame([8, 0x80, 1, 0x01, 0x02]))],
    'optomux_item_address': [b'16:3', b'0:00FF:1', b'01:15', b'00:xyz', b'35:2'],
    'optomux_device_settings': ['Retry Count=2;Device Type=1', 'Retry Count=0;Device Type=0', struct.pack('<2i', 3, 1)],
    'optomux_reply': [optomux(0, 0, 1, 1, False, 4, 'A' + opto_sum('00FF') + '\r'),
                      optomux(0, 16, 3, 2, False, 8, 'A' + opto_sum('1800') + '\r'),
                      optomux(1, 1, 1, 1, False, 0, 'A\r'), optomux(2, 16, 1, 1, False, 0, 'A\rA\rA\r'),
                      optomux(0, 0, 1, 1, False, 4, 'N02\r')],
    'simulation_item_address': [b'SINE:2:4000', b'random:0:100', b'INT32:12' + Tail().pick(['EMPTY', 'ERROR', 'I2', 'I4', 'R4', 'R8', 'BSTR', 'UI1'], 'I4').int(0, 2, 1, 32).bytes(),
                                b'FLOAT32:7.9', b'COSINE:1:2'],
    'ini_profile': [front('Settings', 'Port', 'COM2') + b'[Settings]\nPort=COM1\nBaud=9600\n',
                    front('a', 'b', 'c') + b'; comment\r\n[A]\r\nb = 12 \r\n[a]\r\nB=3\r\n', front('', '', '') + b'[]\n=\n'],
    'regedit4_text': ['REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Example]\n@="default value"\n"Path"="C:\\\\dir\\\\\\"quoted\\""\n'
                      '"Count"=dword:0000002a\n"Blob"=hex:01,00,ff\n"List"=hex(7):61,00,\\\n  00,00\n',
                      'REGEDIT4\r\n; comment\r\n[HKEY_CURRENT_USER\\A\\B]\r\n"x"=hex(1):41,00\r\n', 'REGEDIT5\n',
                      'REGEDIT4\n"orphan"=dword:1\n[HKEY_NOWHERE\\B]\n"lost"=hex:01\n[HKEY_LOCAL_MACHINE\\A]\n"Port"="COM1\n'
                      '"blob"=hex:01,\\\n  zz\n"tail"=hex:02,\\\n\n[HKEY_LOCAL_MACHINE\\C]\nnonsense\n"end"=hex:03,\\'],
    'registry_names': ['SOFTWARE\\Example\\Key', 'A\\\\B', 'HKEY_LOCAL_MACHINE', 'A\\'],
    'ab_item_address': [b' f8:2 ' + Tail().int(0, 6, 3, 32).int(0, 23, VT['R8'], 16).int(0, 2**32 - 1, 1, 32).bytes(),
                        b'I:012/10' + Tail().int(0, 6, 3, 32).int(0, 23, VT['BOOL'], 16).int(0, 2**32 - 1, 1, 32).bytes(),
                        b'I:1.2/3' + Tail().int(0, 6, 5, 32).int(0, 23, VT['I2'], 16).int(0, 2**32 - 1, 1, 32).bytes(),
                        b'A9:0' + Tail().int(0, 6, 3, 32).int(0, 23, VT['UI1'], 16).int(0, 2**32 - 1, 5, 32).bytes(),
                        b'N99999999999:2' + Tail().int(0, 6, 3, 32).int(0, 23, VT['I4'], 16).int(0, 2**32 - 1, 2**32 - 1, 32).bytes()],
    'ab_device_address': [b'AB:LOCAL/C:2,12,PLC5' + Tail().int(-1, 15, 3, 32).bytes(), b',7, slc500 ' + Tail().int(-1, 15, 0, 32).bytes(),
                          b'AB:PIGATEWAY/B:1/L:2/G:3/P:4/M:KA/C:5/E:6/KA,077,PLC3' + Tail().int(-1, 15, 15, 32).bytes()],
    'ab_settings': ['/MaxBlockSize=64;/MaxGapSize=8', '/MaxGapSize=4', '/MaxBlockSize=-64', '/MaxBlockSize=99999999999999999999',
                    '/MaxBlockSize=32;/MaxGapSize=6'.encode('utf-16-le')],
    'ab_item_option': ['/ByteOrder=BigEndian', '/ByteOrder=LittleEndian', '/ByteOrder=BigEndian '],
    'ab_driver_table': [(b'\0' * 28 + b'AB_ETH-1'.ljust(36, b'\0')) * 2 + Tail().int(0, 2**32 - 1, 2, 32).bytes(),
                        (b'\0' * 28 + b'L' * 36) * 3 + Tail().int(0, 2**32 - 1, 40, 32).bytes()],
    'ab_status_text': [b'DTL_E_NOSTATION, The station is not known.\0' + Tail().int(0, 2**32 - 1, 150, 32).bytes(),
                       b'NO COMMA' + Tail().int(0, 2**32 - 1, 2**32 - 1, 32).bytes(),
                       b'N, 0123456789' * 10 + Tail().int(0, 2**32 - 1, 2**32 - 32896, 32).bytes()],
    'variant_text': ['12', '-3.5e2', 'True', '2026-12-17 14:24:54', '0x10', '99999999999999999999'],
    'opc_item_id': ['Device1\\40001'.encode('utf-16-le'), 'a\\b\\c'.encode('utf-16-le'), 'noslash'.encode('utf-16-le')],
    'browse_filter': [front('*') + b'Device1', front('Dev?ce#') + b'Device1', front('[!a-c]*') + b'Device1', front('[abc') + b'a'],
    'ge_item_address': [b'%R:100' + Tail().int(0, 70000, 1, 32).int(0, 21, VT['I2'], 16).int(-20, 4096, 2).bytes(),
                        b'%I:BIT:17' + Tail().int(0, 70000, 20, 32).int(0, 21, VT['BOOL'], 16).int(-20, 4096, 3).bytes(),
                        b'%AI:1' + Tail().int(0, 70000, 2, 32).int(0, 21, VT['R4'], 16).int(-20, 4096, 8).bytes(),
                        b'CPU TYPE' + Tail().int(0, 70000, 1, 32).int(0, 21, VT['UI2'], 16).int(-20, 4096, 2).bytes(),
                        b'%R:70000' + Tail().int(0, 70000, 1, 32).int(0, 21, VT['I2'], 16).int(-20, 4096, -15).bytes()],
    'applicom_settings': ['Board ID=2;Channel Number=1;Mode=1;Protocol=29', 'Board ID=1;Channel Number=0',
                          'Mode=1;Syntax=8', 'Mode=0;Syntax=0', 'Board ID= -9;Channel Number=4;Mode=2;Protocol=255'],
    'applicom_descriptor': [applicom_descriptor(True, 100, 4101, 1), applicom_descriptor(True, 0x10005, 4101, 1),
                            applicom_descriptor(False, 0x12345, 3, 4095), applicom_descriptor(False, 8, 4098, 2),
                            applicom_descriptor(True, 0xFFF0, 4099, 17)],
    'applicom_cyclic_answer': [applicom_cyclic_answer(3, 3, 3, 2, [505, -1, 0x12345]),
                               applicom_cyclic_answer(2, 5, 2, 4, [0x3FC00000, 7]),
                               applicom_cyclic_answer(4, 3, 3, 2, [1, 2, 3, 4]),
                               applicom_cyclic_answer(3, 3, 3, 3, [1, 2, 3]),
                               applicom_cyclic_answer(5, 1, 5, 0, [1, 0, 1])],
}
# Targets whose seeds were written by hand (replies captured from the tests): kept as they are.
KEPT = ['ge_reply']


def kept(target):
    folder = os.path.join(HERE, 'corpus', target)
    return [open(os.path.join(folder, name), 'rb').read() for name in sorted(os.listdir(folder))]


def main():
    SEEDS.update({target: kept(target) for target in KEPT})
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, 'corpus', target)
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            os.remove(os.path.join(folder, old))
        for seed in seeds:
            data = text(seed)
            with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), 'wb') as f:
                f.write(data)
    missing = {f[:-4] for f in os.listdir(HERE) if f.endswith('.cpp')} - SEEDS.keys()
    if missing:
        sys.exit('no seeds for: ' + ', '.join(sorted(missing)))


if __name__ == '__main__':
    main()
