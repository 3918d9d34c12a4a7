#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/).

The seeds are the valid messages and files the unit tests use, built field
by field here so that they can be made again. Inputs found by fuzzing are
kept beside them as regression inputs (named after what they found), and
this script leaves those alone. The device_reply seeds are recorded from the
simulated print servers instead (fuzz/seeds/device_reply_seeds.cpp).

Usage: fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# ---- discovery -------------------------------------------------------------

def query(cls, command):
    return struct.pack("<HBBHHHI", 0xFFFF, cls, 0, 0, 0, command, 0)


def extended_answer(command, size, model, name):
    b = bytearray(size)
    b[0] = b[1] = 0xFF
    struct.pack_into("<H", b, 8, command)
    b[36] = model
    b[60:60 + len(name)] = name.encode()
    return bytes(b)


def old_answer(name):
    b = bytearray(18)
    b[0] = 0x5C
    b[10:10 + len(name)] = name.encode()
    return bytes(b)


def ipx_answer(name):
    b = bytearray(22)
    b[0] = b[1] = 0xFF
    struct.pack_into("<H", b, 8, 257)
    b[14:14 + len(name)] = name.encode()
    return bytes(b)


ANSWERS = {
    "extended-122": extended_answer(122, 70, 8, "PR123456"),
    "extended-130": extended_answer(130, 80, 16, "PR000040"),
    "extended-132": extended_answer(132, 80, 9, "PR000030"),
    "old-form": old_answer("QB000001"),
    "ipx-257": ipx_answer("PR123456"),
    "query-121": query(47, 121),
}
for n, b in ANSWERS.items():
    put("discovery_answer", n, b)

# ---- NetBIOS datagrams (RFC 1002) ------------------------------------------

def nb_name(text, suffix=0, scope=b""):
    raw = text.encode().ljust(15, b" ")[:15] + bytes([suffix])
    enc = bytearray([0x20])
    for c in raw:
        enc += bytes([ord("A") + (c >> 4), ord("A") + (c & 15)])
    return bytes(enc) + scope + b"\0"


def nbt(kind, src, dst, data, scope=b"", flags=0x02, offset=0):
    body = nb_name(src, 0, scope) + nb_name(dst, 0, scope) + data
    head = struct.pack(">BBHIHHH", kind, flags, 0x1234, 0x0A000010, 138, len(body), offset)
    return head + body


put("nbt_datagram", "direct-group-query", nbt(0x11, "SARVID", "BRELLOC", query(47, 121)))
put("nbt_datagram", "direct-unique-answer",
    nbt(0x10, "PR123456", "SARVID", extended_answer(122, 70, 8, "PR123456")))
put("nbt_datagram", "broadcast", nbt(0x12, "PR000040", "*", b"hello"))
put("nbt_datagram", "with-scope", nbt(0x10, "PR1", "SARVID", b"x", scope=b"\x05SCOPE\x03NET"))
put("nbt_datagram", "fragment", nbt(0x10, "PR1", "SARVID", b"frag", flags=0x03))

# ---- IPX in UDP (RFC 1234) -------------------------------------------------

def ipx(dst_net, dst_node, dst_sock, src_net, src_node, src_sock, data, kind=4):
    return struct.pack(">HHBBI6sHI6sH", 0xFFFF, 30 + len(data), 0, kind,
                       dst_net, dst_node, dst_sock, src_net, src_node, src_sock) + data


BCAST = b"\xff" * 6
put("ipx_packet", "broadcast-query",
    ipx(0, BCAST, 0x87B8, 0x0A000000, b"\0\0\x0a\0\0\x01", 0x4000, query(25, 256)))
put("ipx_packet", "answer-257",
    ipx(0x0A000000, b"\0\0\x0a\0\0\x01", 0x4000, 0x0A000000, b"\0\0\x0a\0\0\x10", 0x87B8,
        ipx_answer("PR123456")))
put("ipx_packet", "header-only", ipx(1, BCAST, 1, 2, BCAST, 2, b""))

# ---- the name file (LMHOSTS) -----------------------------------------------

INC = "#INCLUDE\t/x/etc/lmhosts.qbt\r\n"
put("name_file", "empty", "")
put("name_file", "hosts-only", "10.0.0.9\tSERVER\r\n")
put("name_file", "own-block",
    "#BEGIN_ALTERNATE\r\n#INCLUDE\t\\\\a\\b\r\n#INCLUDE\t\\\\c\\d\r\n# comment\r\n"
    "#END_ALTERNATE\r\n1.2.3.4 X")
put("name_file", "comment-names-end",
    "# #END_ALTERNATE in a comment\r\n#BEGIN_ALTERNATE\r\n#END_ALTERNATE\r\n#INCLUDE\tlater\r\n")
put("name_file", "no-crlf", "10.0.0.1 A\n10.0.0.2 B\n#BEGIN_ALTERNATE\n")

# ---- registry hives (REGEDIT4) ---------------------------------------------

put("hive_file", "values",
    "REGEDIT4\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols]\r\n"
    "\"NetBIOS\"=dword:00000001\r\n"
    "\"Name\"=\"text with \\\"quotes\\\" and \\\\ backslash\"\r\n"
    "\"Bin\"=hex:01,02,\\\r\n  03,04,05\r\n"
    "\"Multi\"=hex(7):61,00,62,00,00\r\n"
    "\"Expand\"=hex(2):25,53,59,53,25,00\r\n"
    "@=\"default\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\SnmpRanges]\r\n"
    "\"Range1\"=hex:0a,00,00,01,0a,00,00,ff,6d,61,72,64,6f,6b,00,00,00,00,00,00,00,00,00,00,"
    "00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00\r\n")
put("hive_file", "hand-written",
    "REGEDIT4\n; a comment\n\n[HKEY_LOCAL_MACHINE\\K]\n\"Trail\"=hex: 0a , 0B ,\n"
    "\"Gone\"=-\n[-HKEY_LOCAL_MACHINE\\K\\Sub]\n[HKEY_LOCAL_MACHINE\\K]\n\"Again\"=dword:ffffffff\n")
put("hive_file", "empty", "")


def hive_key(path, lines):
    return "[HKEY_LOCAL_MACHINE\\" + path + "]\r\n" + "".join(l + "\r\n" for l in lines)


def hex_value(name, count):
    return '"%s"=hex:%s' % (name, ",".join("%02x" % (i + 1) for i in range(count)))


# Keys on both sides of the count where a key's names are indexed (8), with
# names written again in another case, deleted, and written again after the
# deletion; values of 0, 8 and 9 bytes (kept in the node, or not).
put("hive_file", "small-and-large-keys",
    "REGEDIT4\r\n\r\n"
    + hive_key("Eight", ['"V%d"=dword:%08x' % (i, i) for i in range(8)])
    + hive_key("Eight", ['"v3"="again"', '"V5"=-', '"V8"=hex:'])
    + hive_key("Twelve", [hex_value("B%d" % i, 8 + i % 2) for i in range(12)]
               + ['"b4"=-', '"B10"=-', '"b4"=hex(7):61,00,00', '@="default"', '@=-'])
    + "".join(hive_key("Twelve\\Sub%d" % i, ['"N"=dword:%08x' % i]) for i in range(10))
    + "[-HKEY_LOCAL_MACHINE\\Twelve\\Sub3]\r\n[-HKEY_LOCAL_MACHINE\\Twelve\\sub9]\r\n"
    + hive_key("Twelve\\SUB3", ['"N"=hex:01,02,03,04,05,06,07,08,09'])
    + "".join(hive_key("Few\\K%d" % i, []) for i in range(3))
    + "[-HKEY_LOCAL_MACHINE\\Few\\k1]\r\n"
    + hive_key("Few", ['"T"="%s"' % ("x" * 7), '"U"="%s"' % ("y" * 8)]))

# ---- INI files ---------------------------------------------------------------

put("ini_file", "win-ini",
    "[windows]\r\nload=\r\nrun=\r\nDevice=Tarlinq,winspool,LPT1:\r\n\r\n"
    "[Devices]\r\nTarlinq=winspool,LPT1:\r\n; comment\r\n[PrinterPorts]\r\n"
    "Tarlinq=winspool,LPT1:,15,45\r\n")
put("ini_file", "quotes-and-blanks",
    "key before=any section\n[ Spaced ]\n  Key = \"quoted value\"  \n=no key\n"
    "[spaced]\nkey=second\nNumber=-42abc\n[Fuzz Section]\nOther=kept\n")
put("ini_file", "unterminated-section", "[open\nkey=value\n")

# ---- SNMP messages (BER) -----------------------------------------------------

def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        head = bytes([tag, n])
    elif n < 0x100:
        head = bytes([tag, 0x81, n])
    else:
        head = bytes([tag, 0x82, n >> 8, n & 0xFF])
    return head + content


def integer(v):
    out = v.to_bytes(4, "big", signed=True)
    while len(out) > 1 and ((out[0] == 0 and out[1] < 0x80) or (out[0] == 0xFF and out[1] >= 0x80)):
        out = out[1:]
    return tlv(2, out)


def oid(text):
    parts = [int(p) for p in text.strip(".").split(".")]
    out = bytearray([parts[0] * 40 + parts[1]])
    for p in parts[2:]:
        chunk = [p & 0x7F]
        p >>= 7
        while p:
            chunk.insert(0, 0x80 | (p & 0x7F))
            p >>= 7
        out += bytes(chunk)
    return tlv(6, bytes(out))


def message(pdu_tag, request_id, bindings, status=0, index=0, version=0, community=b"public"):
    vbs = tlv(0x30, b"".join(tlv(0x30, oid(o) + v) for o, v in bindings))
    pdu = tlv(pdu_tag, integer(request_id) + integer(status) + integer(index) + vbs)
    return tlv(0x30, integer(version) + tlv(4, community) + pdu)


SYS_OBJECT_ID = ".1.3.6.1.2.1.1.2.0"
SYS_NAME = ".1.3.6.1.2.1.1.5.0"
DISCOVERY_ANSWER = message(0xA2, 1234, [
    (SYS_OBJECT_ID, oid(".1.3.6.1.4.1.32473.2.4.8")),
    (SYS_NAME, tlv(4, b"PR123456"))], community=b"mardok")
SNMP_SEEDS = {
    "discovery-answer": DISCOVERY_ANSWER,
    "discovery-request": message(0xA0, 1234, [(SYS_OBJECT_ID, b"\x05\x00"),
                                              (SYS_NAME, b"\x05\x00")], community=b"mardok"),
    "every-type": message(0xA2, 300, [
        (".1.3.6.1.2.1.1.3.0", tlv(0x43, b"\x01\x00\x00")),
        (".1.3.6.1.2.1.2.2.1.10.1", tlv(0x41, b"\x00\xff\xff\xff\xff")),
        (".1.3.6.1.2.1.2.2.1.5.1", tlv(0x42, b"\x05\xf5\xe1\x00")),
        (".1.3.6.1.2.1.4.20.1.1.10.0.0.16", tlv(0x40, b"\x0a\x00\x00\x10")),
        (".1.3.6.1.4.1.32473.2.4.8.1", tlv(0x44, b"\x01\x02")),
        (".1.3.6.1.2.1.1.1.0", tlv(4, b"Tarlinq print server")),
        (".1.3.6.1.2.1.1.7.0", integer(-72)),
        (".1.3.6.1.2.1.1.8.0", b"\x05\x00")]),
    "error-status": message(0xA2, 301, [(SYS_NAME, b"\x05\x00")], status=2, index=1),
    "v2c-long-community": message(0xA2, 302, [(SYS_NAME, tlv(4, b"x" * 200))], version=1,
                                  community=b"a-community-longer-than-room"),
}
for n, b in SNMP_SEEDS.items():
    put("snmp_message", n, b)
    put("ber_message", n, b)

# ---- firmware update files ---------------------------------------------------

def simple_file(magic, size, version="V05.30a"):
    b = bytearray(max(size, 128))
    for i in range(len(b)):
        b[i] = ((magic & 0xFF) * 37 + i * 7 + (i >> 8)) & 0xFF
    b[2:128] = bytes(126)
    struct.pack_into("<H", b, 0, magic)
    b[46:46 + len(version) + 1] = version.encode() + b"\0"
    return bytes(b[:size])


def first_generation(sections, rules=(), fixed=(), mode=0, version="V03.10a"):
    b = bytearray(2506)
    struct.pack_into("<H", b, 0, 0x2BAD)
    b[46:46 + len(version) + 1] = version.encode() + b"\0"
    b[55] = mode
    struct.pack_into("<H", b, 56, len(rules))
    for i, (t, m) in enumerate(rules):
        struct.pack_into("<HH", b, 58 + 4 * i, t, m)
    struct.pack_into("<H", b, 398, len(fixed))
    for i, (t, v, m) in enumerate(fixed):
        struct.pack_into("<HHH", b, 400 + 6 * i, t, v, m)
    struct.pack_into("<H", b, 910, len(sections))
    offset = 2506
    data = bytearray()
    for i, (sid, second, mask, flags, length) in enumerate(sections):
        at = 912 + 18 * i
        struct.pack_into("<HHHH", b, at, sid, second, mask, flags)
        struct.pack_into("<II", b, at + 10, offset, length)
        offset += length
        data += bytes(((i + 1) * 37 + k * 7 + (k >> 8)) & 0xFF for k in range(length))
    return bytes(b) + bytes(data)


put("update_file", "first-generation",
    first_generation([(0x0100, 0, 0x12, 0, 600), (0x0200, 1, 0x02, 1, 300)],
                     rules=[(0x0531, 0x12), (0x0602, 0x02)], fixed=[(0x0101, 7, 0x12)], mode=1))
put("update_file", "first-generation-empty", first_generation([]))
put("update_file", "miravo", simple_file(0xDEAD, 1500))
put("update_file", "dunmar", simple_file(0x2BAD, 900, "V06.01b"))
put("update_file", "ostrana", simple_file(0xB055, 128, "V07.00"))
put("update_file", "short", simple_file(0x2BAD, 127))


# ---- INF files ---------------------------------------------------------------

PRINTER_INF = ("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n[Manufacturer]\r\n"
               "%ORVANE%=ORVANE_SECTION\r\n\"Kestel\"\r\n\r\n"
               "[ControlFlags]\r\nExcludeFromSelect=LPTENUM\\ORVANEGENERIC\r\n\r\n"
               "[DestinationDirs]\r\nDefaultDestDir=66000\r\nORV_SUB=66000,sub\\dir\r\n\r\n"
               "[ORVANE_SECTION]\r\n%ORV4% = ORV4.INSTALL, LPTENUM\\ORVANE_LASER_4\r\n"
               "\"Orvane Generic\" = ORV4.INSTALL, LPTENUM\\ORVANEGENERIC\r\n%NOSUCH% = X\r\n\r\n"
               "[Kestel]\r\n\"Kestel Jet 10\" = KJ10.DLL.INSTALL\r\n\r\n"
               "[ORV4.INSTALL]\r\nCopyFiles=ORV4.FILES,@ONE.DLL\r\nDataSection=ORV_DATA\r\n"
               "LanguageMonitor=\"Orvane Language Monitor,orvmon.dll\"\r\n\r\n"
               "[ORV4.FILES]\r\nORV4DRV.DLL\r\nTARGET.DLL,SOURCE.DLL\r\n\r\n"
               "[Strings]\r\nORVANE=\"Orvane\"\r\nORV4=\"Orvane Laser 4\"\r\n")
CONTINUED_INF = ("[Version]\r\nSignature=\"$Chicago$\"\r\n\r\n[Manufacturer]\r\n\"A \"\"quoted\"\" name\"\r\n"
                 "%T%=SEC ; comment\r\n\r\n[SEC]\r\nM1 = S1, \\\r\n  ID1\r\n\r\n[Strings]\r\nT=\"Token Text\"\r\n")
for target in ("inf_file", "printer_inf_lists"):
    put(target, "printer-inf", PRINTER_INF)
    put(target, "utf16-bom", b"\xff\xfe" + PRINTER_INF.encode("utf-16-le"))
    put(target, "continuation-and-quotes", CONTINUED_INF)
put("inf_file", "unterminated-quote", "[Version]\r\nSignature=\"$Windows NT\r\n")
put("printer_inf_lists", "manufacturer-to-end", "[Manufacturer]\r\n\"Only\"")


# ---- status display ----------------------------------------------------------
# Modes, the remote-boot capability, one result byte per read (35), the task
# result, mask and event state, then record bytes.

def status_seed(ps_mode, rp_mode, fill, results=0, length=4096):
    head = bytes([ps_mode, rp_mode, 1]) + bytes([results] * 35) + bytes([0, 0x0F, 0])
    return head + bytes((fill + k) & 0xFF if fill else 0xFF for k in range(length))


put("status_render", "all-read-ff", status_seed(2, 1, 0))
put("status_render", "all-read-counting", status_seed(1, 2, 1, length=60000))
put("status_render", "all-failed", status_seed(3, 3, 7, results=16, length=256))
put("status_render", "empty", b"")


# ---- SNMP sweep ranges --------------------------------------------------------
# The values of the SnmpRanges key: name length, name, type, 16-bit length,
# data (REG_BINARY is 3).

def range_value(name, first, last, community, pad=0, kind=3):
    data = bytes(first) + bytes(last) + community.encode("latin-1")[:32].ljust(32, b"\0") + bytes(pad)
    return bytes([len(name)]) + name.encode("latin-1") + bytes([kind]) + struct.pack("<H", len(data)) + data


put("snmp_ranges", "two-ranges",
    range_value("Range0", (10, 0, 0, 1), (10, 0, 0, 255), "mardok") +
    range_value("Range1", (192, 168, 5, 0), (192, 168, 5, 255), "public"))
put("snmp_ranges", "unterminated-community",
    range_value("Range0", (10, 1, 0, 0), (10, 1, 0, 255), "c" * 32))
put("snmp_ranges", "short-long-and-stopping",
    bytes([6]) + b"Range0" + bytes([3]) + struct.pack("<H", 12) + bytes(12) +
    range_value("Range1", (10, 2, 0, 0), (10, 2, 0, 9), "a", pad=160) +
    range_value("Range2", (10, 3, 0, 0), (10, 3, 0, 9), "b", pad=161) +
    range_value("Range3", (10, 4, 0, 0), (10, 4, 0, 9), "c"))
put("snmp_ranges", "long-name-stops", range_value("N" * 40, (10, 5, 0, 0), (10, 5, 0, 9), "d"))
put("snmp_ranges", "other-type", range_value("Range0", (10, 6, 0, 0), (10, 6, 0, 9), "e", kind=4))
put("snmp_ranges", "empty", b"")


# ---- the manager's groups file and device cache -----------------------------
# One byte that says where the input splits (split = rest * byte / 255), the
# groups file, then the cache of 548-byte records.

def cache_record(name, alias="", location="", status_size=150, model=0x40):
    entry = name.encode("latin-1")[:19].ljust(20, b"\0") + alias.encode("latin-1")[:99].ljust(100, b"\0")
    entry += struct.pack("<I", 8) + bytes(12)
    status = struct.pack("<IIIIIIII", status_size, model, 0, 3600, 2, 5, 50, ord("a"))
    status += b"V05.50a".ljust(20, b"\0") + struct.pack("<III", 1, 2, 0) + b"V01.02".ljust(20, b"\0")
    status = status.ljust(150, b"\0")
    rec = entry + status + location.encode("latin-1")[:257].ljust(258, b"\0") + struct.pack("<I", 1700000000)
    return rec.ljust(548, b"\0")[:548]


def manager_files(groups, cache):
    whole = groups.encode("latin-1") + cache
    rest = len(whole)
    split = 0 if rest == 0 else -(-len(groups) * 255 // rest)
    while split > 0 and rest * (split - 1) // 255 >= len(groups):
        split -= 1
    assert rest * split // 255 == len(groups) or rest == 0
    return bytes([split]) + whole


put("manager_files", "groups-and-cache",
    manager_files("1 Second floor\r\n2 PR000002\r\n2 PR000001\r\n3 Second floor\r\n4 PR000001\r\n",
                  cache_record("PR000001", "Front desk", "Room 1") + cache_record("PR000002")))
put("manager_files", "damaged-lines",
    manager_files("1 Lab\n2\n9 PR000001\n2 " + "P" * 40 + "\n1 " + "N" * 60 + "\n2 PR000003\n", b""))
put("manager_files", "partial-record", manager_files("", cache_record("PR000001") + cache_record("PR000002")[:300]))
put("manager_files", "wrong-status-size", manager_files("", cache_record("PR000009", status_size=0xFFFFFFFF)))
put("manager_files", "empty", b"")


# ---- the installer's settings file and command line ---------------------------

SETTINGS = ("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
            "[DeviceName]\r\nDEV1\r\n\r\n[PortName]\r\nPR_LPT1\r\n\r\n[PasswordShare]\r\n\r\n\r\n"
            "[PrinterName]\r\nFront Desk\r\n\r\n[DriverName]\r\nOrvane Laser 4\r\n\r\n"
            "[OSType]\r\n40\r\n\r\n[DefaultPrinter]\r\n1\r\n\r\n"
            "[DependentFiles]\r\nORV4DRV.DLL\r\nORV4.PPD\r\nORVUI.DLL\r\n\r\n"
            "[GUID]\r\n0a1b2c3d-0001-0002-0102030405060708\r\n")
put("settings_file", "package", SETTINGS)
put("settings_file", "hand-edited",
    "; written by hand\n  [ Port Name ]  \n\tPR_LPT1 \n[portname]\nsecond\n[ ]\nnameless\n")
put("settings_file", "value-before-section", "DEV1\r\n[DeviceName]\r\n")
put("settings_file", "long-line", "[A]\r\n" + "x" * 260 + "\r\n" + "y" * 261 + "\r\n")
put("settings_file", "unclosed-header", "[DeviceName\r\nDEV1\r\n")

put("installer_command_line", "quiet", b"twarnel\0/q")
put("installer_command_line", "every-switch", b"twarnel\0-Q\0/f\0/R\0-h\0/o")
put("installer_command_line", "near-switches", b"twarnel\0/qq\0q\0/\0--f\0/x")


# ---- printers.dat --------------------------------------------------------------

put("printer_capabilities", "listed-printers",
    "[Version]\r\nMajorVersion=1\r\n[Manufacturers]\r\nxyz=XYZ Corp\r\nacme=ACME Inc\r\n"
    "[XYZ-Model 7]\r\nDriverBidi=0\r\nPortSpeed=2\r\n[ACME-Jet 5]\r\nHostBased=3\r\n"
    "[ACME-Quiet]\r\nModelName=Quiet Jet\r\n")
put("printer_capabilities", "odd-values",
    "[Manufacturers]\nlong=" + "L" * 300 + "\nnone=\nkeyword=Default\n"
    "[long-M1]\nDriverBidi=-7x\nHostBased=99999999999\n[none-]\nPortSpeed=  12 \n"
    "[keyword-K]\nDriverBidi=Default\nHostBased=\"5\"\n")


# ---- the login library's record file ---------------------------------------------
# Records of 2048 little-endian words; every byte of the entry's text is the
# word at a stride of 13, its length (with the terminator, plus 0x35) at word
# 2040, every other word filler, all in the checked byte-to-word form.

def login_word(byte):
    return ((byte ^ 0xA5) << 8) | ((byte * 37 + 11) & 0xFF)


def login_record(tree, user, password, seed):
    text = ("[1+%s-1][2+%s-2][3+%s-3]" % (password, tree, user)).encode("latin-1") + b"\0"
    state = seed
    words = []
    for _ in range(2048):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        words.append(login_word(state >> 16 & 0xFF))
    words[2040] = login_word((len(text) + 0x35) & 0xFF)
    for i, c in enumerate(text):
        words[i * 13] = login_word(c)
    return struct.pack("<2048H", *words)


def noise(n, seed):
    state = seed
    out = bytearray()
    for _ in range(n):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(state >> 16 & 0xFF)
    return bytes(out)


ADMIN = login_record("ACME", "ADMIN.ACME", "secret", 1)
BOB = login_record("ACME", "BOB.SALES.ACME", "pw2", 2)
put("login_record_file", "one-entry", ADMIN)
put("login_record_file", "good-noise-good", ADMIN + noise(4096, 3) + BOB)
# The damaged file of an outside fuzzing run: a whole record of noise, then
# records shifted by three stray bytes.
put("login_record_file", "noise-then-shifted", noise(4096, 38) + b"\x17\x00\x9c" + ADMIN + BOB)
put("login_record_file", "partial-record", ADMIN + BOB[:1000])
put("login_record_file", "other-tree", login_record("OTHER", "U.OTHER", "p", 4))
put("login_record_file", "empty", b"")


# ---- the NetWare helper's records ---------------------------------------------------
# First byte: even for a request the helper reads (bit 1: the code is the
# chosen layout's), odd for a reply the layer reads; second byte: the
# layout; then the request, or twelve 16-bit arguments and the reply.

def helper_request(code, fields=(), slot=1):
    req = bytearray(2674)
    struct.pack_into("<HI", req, 0, code, slot)
    for offset, data in fields:
        req[offset:offset + len(data)] = data
    return bytes(req)


put("helper_records", "state-request", bytes([0, 0]) + helper_request(2))
put("helper_records", "default-connection", bytes([0, 0]) + helper_request(30))
put("helper_records", "scan-object", bytes([0, 0]) + helper_request(3, [(6, struct.pack("<I", 1)),
                                                                      (8, b"*\0"), (56, b"\xff\xff"),
                                                                      (58, b"\xff\xff\xff\xff")]))
put("helper_records", "unterminated-name", bytes([0, 0]) + helper_request(3, [(8, b"A" * 48)]))
put("helper_records", "send-too-long", bytes([0, 0]) + helper_request(115, [(530, b"\x01\x02")]))
put("helper_records", "every-layout", bytes([2, 40]) + helper_request(0))
for index in (0, 17, 60, 89, 100):
    args = struct.pack("<12H", 1, 64, 48, 16, 300, 8, 1, 2, 3, 4, 5, 6)
    reply = bytearray(1090)
    struct.pack_into("<HIIH", reply, 0, 3, 1, 0, 0)
    reply[14:30] = b"NAME\0" + bytes(11)
    struct.pack_into("<I", reply, 534, 40)
    put("helper_records", "reply-%d" % index, bytes([1, index]) + args + bytes(reply))


# ---- the NetWare world fixture --------------------------------------------------------

put("netware_world", "servers-and-tree", """{
  "client": {"startup_status": 0, "ipx": true, "unicode": true, "present": true},
  "attached": ["FS1"], "default_server": "FS1", "preferred_server": "FS1",
  "file_servers": [{"name": "FS1", "reachable": true, "version": [4, 11], "tree": "ACME",
    "user": "SUPERVISOR", "access_level": 51,
    "objects": [{"name": "PR1", "type": "0x0700", "id": 16, "password": "",
                 "properties": [{"name": "NET_ADDRESS", "hex": "00112233"},
                                {"name": "GROUP_MEMBERS", "members": ["ADMIN"]}]},
                {"name": "ADMIN", "type": 1}],
    "print_servers": [{"name": "PS1", "file_servers": ["FS2"], "attributes": {"0": "Main"},
        "printers": [{"name": "PS1", "number": 0, "attributes": {"26": [{"name": "Q1"}]}}]}],
    "queues": [{"name": "Q1", "attributes": {"31": ["PS1"]}}],
    "directories": ["SYS:PUBLIC"], "directory_rights": 511, "volumes": ["SYS", "VOL1"],
    "authentication": "directory", "next_id": 16777216}],
  "directory": {"tree": "ACME", "context": "SALES.ACME", "user": "ADMIN.ACME", "authenticated": true,
    "default_rights": 0,
    "objects": [{"name": "ACME", "class": "Organization"},
                {"name": "ADMIN.ACME", "class": "User", "password": "pw"},
                {"name": "VOL1.ACME", "class": "Volume", "attributes": {"Host Server": "FS1.ACME"}, "id": 42}],
    "rights": [{"subject": "ADMIN.ACME", "object": "*", "attribute": "[Entry Rights]", "rights": 31}]},
  "ipx": {"address": "0a000001000000000a01", "packets": [{"socket": 34744, "network": "0a000001",
          "node": "00000a000001", "data": "0102"}]},
  "faults": [{"call": "NWScanObject", "code": "0x89FF", "times": 1, "after": 0}]
}""")
put("netware_world", "two-servers", '{"attached": ["FS1", "FS2"], "file_servers": [{"name": "FS1"}, '
    '{"name": "fs2", "objects": [{"name": "Q", "type": 3, "id": 7}, {"name": "R", "type": 3, "id": 7}]}]}')
put("netware_world", "bad-member", '{"file_servers": [{"name": "FS1", "objects": [{"name": "G", "type": 2, '
    '"properties": [{"name": "GROUP_MEMBERS", "members": ["NOBODY"]}]}]}]}')
put("netware_world", "not-an-object", "[1, 2]")


# ---- the simulator's fixture and device requests -------------------------------------

put("sim_fixture", "two-devices", """{"devices": [
  {"name": "PR123456", "family": "peskel", "model": 17, "addresses": ["127.0.0.2"],
   "faults": {"drop_requests": 1, "duplicate_reply": true}, "records": [1, 2],
   "replies": [{"command": 56, "class": 25, "data": "00ff10"}]},
  {"name": "QB000001", "family": "first-generation", "addresses": ["127.0.0.3", "127.0.0.4"]}],
 "tcp": {"ftp": 0, "lpd": 515}, "log": "sim.log"}""")
put("sim_fixture", "device-files", """{"devices": [
  {"name": "PR000003", "family": "dunmar", "model": 8, "addresses": ["127.0.0.2"],
   "firmware": "5.30", "alias": "Desk", "ports": [2, 3, 1],
   "records": [{"type": "0x0084", "text": "Hall"}],
   "firmware_loader": {"operation_codes": {"1": 11}, "refuse_block": 2}},
  {"name": "QB000001", "family": "first-generation", "addresses": ["127.0.0.3"],
   "status_model": 1, "app_version": "V03.10b"}]}""")
put("sim_fixture", "out-of-range", '{"devices": [{"name": "PR1", "model": 300, "addresses": ["127.0.0.2"]}]}')
put("sim_fixture", "huge-float", '{"devices": [{"name": "PR1", "model": 1e300, "addresses": ["127.0.0.2"]}]}')
put("sim_fixture", "no-devices", "{}")


def sim_datagram(control, data):
    return bytes([control]) + struct.pack("<H", len(data)) + data


def plain_request(command, cls, data=b""):
    return struct.pack("<HBBH", command, cls, 0, len(data)) + data


def extended_request(command, cls, sequence, data=b""):
    return struct.pack("<HBBHHHI", 0xFFFF, cls, 0, len(data), sequence, command, 0) + data


put("sim_device_request", "discovery",
    sim_datagram(5, query(47, 121)) + sim_datagram(5, query(47, 129)) + sim_datagram(5, query(47, 131)) +
    sim_datagram(13, query(25, 256)) + sim_datagram(29, query(47, 121)))
put("sim_device_request", "management-reads",
    b"".join(sim_datagram(d, plain_request(c, 21)) for d in range(5) for c in (5, 7, 9, 11, 13, 23)) +
    b"".join(sim_datagram(d, extended_request(c, 21, 7 + d)) for d in range(2, 5) for c in (5, 7, 9)))
put("sim_device_request", "over-ipx",
    b"".join(sim_datagram(8 | d, plain_request(5, 21)) for d in range(5)) +
    sim_datagram(24 | 1, extended_request(56, 25, 3, b"\0\0\0\0")))
put("sim_device_request", "short-headers",
    sim_datagram(2, b"\xff\xff\x15\0\0\0") + sim_datagram(2, b"\x05") + sim_datagram(6, b""))


# ---- the port monitor's file version scan ------------------------------------------

def version_stamp(v, check=None):
    check = (~v & 0xFFFFFFFFFFFFFFFF) if check is None else check
    return b"BRELLOC-FILEVER\0" + struct.pack("<QQ", v, check)


put("file_version_scan", "stamped-library",
    b"\x7fELF" + bytes(200) + version_stamp(0x0001000300000000) + bytes(100))
put("file_version_scan", "marker-copies-first",
    b"BRELLOC-FILEVER\0debug" + version_stamp(5, 6) + version_stamp(0x0002000000010004))
put("file_version_scan", "marker-at-end", bytes(10) + b"BRELLOC-FILEVER\0" + bytes(15))
put("file_version_scan", "empty", b"")
