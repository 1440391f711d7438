#!/usr/bin/env python3
"""Writes the corpus of machines: each folder holds the raw sources a run reads (firmware
tables, EDID blocks, sysfs and udev files, dpkg's status, registry values, disk descriptors)
and facts.json, the facts expected from them. A folder this script does not make is a capture
of a real machine (kadmar --batch --facts --capture DIR, masked). The bytes are laid out here from the published
layouts of SMBIOS (2.3 to 3.3), EDID (1.3, 1.4), the Windows storage descriptors and registry
value types; the expected facts are written from the same description, not from the program.
Serials, MACs and UUIDs are made up. Run it again after changing it:
    python3 tests/data/machines/make_machines.py
"""
import json
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- expected facts ----------------------------------------------------------------------

class U:
    """A fact not known, with its reason."""
    def __init__(self, why):
        self.why = why

class P:
    """A value kept as read but known as a placeholder."""
    def __init__(self, value):
        self.value = value

NF = U("not found")
NS = U("not set")
NT = U("not told")
ROOT = U("needs root")


def obj(*pairs):
    out, unknown, placeholders = {}, {}, []
    for name, value in pairs:
        if isinstance(value, U):
            out[name] = None
            unknown[name] = value.why
        elif isinstance(value, P):
            out[name] = value.value
            placeholders.append(name)
        else:
            out[name] = value
    if unknown:
        out["unknown"] = unknown
    if placeholders:
        out["placeholders"] = placeholders
    return out


def identity(system=(), baseboard=(), chassis=(), bios=(), os_id=NF, default=NF):
    def part(names, given):
        given = dict(given)
        return obj(*[(n, given.get(n, default)) for n in names])
    return obj(
        ("system", part(["manufacturer", "product", "version", "serial", "uuid", "sku", "family"], system)),
        ("baseboard", part(["manufacturer", "product", "serial"], baseboard)),
        ("chassis", part(["type", "serial"], chassis)),
        ("bios", part(["vendor", "version", "date"], bios)),
        ("os_install_id", os_id))


def processor(model=NF, cores=NF, threads=NF, max_mhz=NF):
    return obj(("model", model), ("cores", cores), ("threads", threads), ("max_mhz", max_mhz))


def module(slot, size, type_, speed, manufacturer, part, serial):
    return obj(("slot", slot), ("size_bytes", size), ("type", type_), ("speed_mts", speed),
               ("manufacturer", manufacturer), ("part_number", part), ("serial", serial))


def disk(name, model, serial, firmware, size, ssd, bus, health=ROOT):
    return obj(("name", name), ("model", model), ("serial", serial), ("firmware", firmware),
               ("size_bytes", size), ("ssd", ssd), ("bus", bus), ("health", health))


def adapter(name, mac, kind, speed, ipv4=NF, ipv6=NF, dhcp=NF):
    return obj(("name", name), ("mac", mac), ("kind", kind), ("speed_mbps", speed),
               ("ipv4", ipv4), ("ipv6", ipv6), ("dhcp", dhcp))


def monitor(connector, e):
    """The facts of an EDID made by edid() below."""
    if e.get("broken"):
        why = U(e["broken"])
        return obj(("connector", connector), ("maker", why), ("model", why),
                   ("product_code", why), ("serial", why), ("week", why), ("year", why),
                   ("width_cm", why), ("height_cm", why), ("width_px", why), ("height_px", why))
    week = e["week"]
    week_fact = week if 1 <= week <= 54 else U("model year only" if week == 255 else "not set")
    serial = e.get("serial_text") or (str(e["serial_number"]) if e.get("serial_number") else NS)
    size = e.get("size", (0, 0))
    return obj(("connector", connector), ("maker", e["maker"]), ("model", e.get("name") or NS),
               ("product_code", e["product"]), ("serial", serial), ("week", week_fact),
               ("year", e["year"]), ("width_cm", size[0] if size[0] and size[1] else NS),
               ("height_cm", size[1] if size[0] and size[1] else NS),
               ("width_px", e["res"][0]), ("height_px", e["res"][1]))


def package(name, version, publisher, date, size):
    return obj(("name", name), ("version", version), ("publisher", publisher),
               ("install_date", date), ("size_bytes", size))


def linux_os(name=NF, edition=NF, version=NF, build=NF, architecture=NF, boot_time=NF,
             time_zone=NF):
    return obj(("name", name), ("edition", edition), ("version", version), ("build", build),
               ("architecture", architecture), ("install_date", U("not recorded")),
               ("boot_time", boot_time), ("time_zone", time_zone))


def windows_os(name=NS, edition=NS, version=NS, build=NS, architecture=NF, install_date=NS,
               boot_time=NF, time_zone=NF):
    return obj(("name", name), ("edition", edition), ("version", version), ("build", build),
               ("architecture", architecture), ("install_date", install_date),
               ("boot_time", boot_time), ("time_zone", time_zone))


def volume(mount, file_system, label, serial, total, free):
    return obj(("mount", mount), ("file_system", file_system), ("label", label),
               ("serial", serial), ("total_bytes", total), ("free_bytes", free))


def printer(name, default, driver=NT, port=NT):
    return obj(("name", name), ("driver", driver), ("port", port), ("default", default))


def facts(identity_, processor_, memory, disks, network, monitors, software, os_=None,
          volumes=NF, printers=NF):
    if os_ is None:
        os_ = linux_os()
    return obj(("identity", identity_), ("os", os_), ("processor", processor_), ("memory", memory),
               ("disks", disks), ("volumes", volumes), ("network", network),
               ("monitors", monitors), ("printers", printers), ("software", software))

# ---- SMBIOS -------------------------------------------------------------------------------

def text_bytes(t):
    return t if isinstance(t, bytes) else t.encode("utf-8")


def structure(type_, handle, length, fields, strings_override=None):
    """fields: {offset: (kind, value)}; kind 's' a string (None: no string), 'b' byte,
    'w' word, 'd' dword, 'r' raw bytes. Offsets count from the structure's start."""
    body = bytearray(length)
    body[0], body[1] = type_, length
    body[2:4] = struct.pack("<H", handle)
    strings = []
    for offset, (kind, value) in sorted(fields.items()):
        if kind == "s":
            if value is None:
                body[offset] = 0
            else:
                strings.append(text_bytes(value))
                body[offset] = len(strings)
        elif kind == "b":
            body[offset] = value
        elif kind == "w":
            body[offset:offset + 2] = struct.pack("<H", value)
        elif kind == "d":
            body[offset:offset + 4] = struct.pack("<I", value)
        else:
            body[offset:offset + len(value)] = value
    tail = b"".join(s + b"\0" for s in strings) + b"\0" if strings else b"\0\0"
    return bytes(body) + tail


def uuid_bytes(text, version):
    raw = bytes.fromhex(text.replace("-", ""))
    if version >= (2, 6):  # the first three fields little-endian
        raw = raw[3::-1] + raw[5:3:-1] + raw[7:5:-1] + raw[8:]
    return raw


def bios(vendor, version, date):
    return structure(0, 0, 0x12, {4: ("s", vendor), 5: ("s", version), 8: ("s", date),
                                  6: ("w", 0xE000), 9: ("b", 0xFF)})


def system(v, manufacturer, product, version, serial, uuid, sku=None, family=None):
    length = 0x1B if v >= (2, 4) else 0x19
    f = {4: ("s", manufacturer), 5: ("s", product), 6: ("s", version), 7: ("s", serial),
         8: ("r", uuid_bytes(uuid, v)), 0x18: ("b", 6)}
    if length == 0x1B:
        f[0x19] = ("s", sku)
        f[0x1A] = ("s", family)
    return structure(1, 1, length, f)


def board(manufacturer, product, serial):
    return structure(2, 2, 0x0F, {4: ("s", manufacturer), 5: ("s", product), 6: ("s", "1.0"),
                                  7: ("s", serial), 8: ("s", None), 9: ("b", 1), 0x0D: ("b", 0x0A)})


def chassis(manufacturer, type_, serial):
    return structure(3, 3, 0x15, {4: ("s", manufacturer), 5: ("b", type_), 6: ("s", None),
                                  7: ("s", serial), 9: ("b", 3), 0x0A: ("b", 3), 0x0B: ("b", 3),
                                  0x0C: ("b", 3)})


def cpu(v, handle, model, max_mhz, cores, threads, populated=True):
    length = 0x30 if v >= (3, 0) else 0x28 if v >= (2, 5) else 0x23
    f = {4: ("s", "CPU%d" % handle), 5: ("b", 3), 6: ("b", 0xFE), 7: ("s", "Maker"),
         0x10: ("s", model), 0x14: ("w", max_mhz), 0x16: ("w", max_mhz // 2),
         0x18: ("b", 0x41 if populated else 0x00)}
    if length >= 0x28:
        f[0x23] = ("b", min(cores, 0xFF) if cores < 0xFF else 0xFF)
        f[0x24] = ("b", min(cores, 0xFF))
        f[0x25] = ("b", min(threads, 0xFF) if threads < 0xFF else 0xFF)
    if length >= 0x30:
        f[0x2A] = ("w", cores)
        f[0x2C] = ("w", cores)
        f[0x2E] = ("w", threads)
    return structure(4, 0x400 + handle, length, f)


MEMORY_TYPES = {"DDR": 0x12, "DDR2": 0x13, "DDR3": 0x18, "DDR4": 0x1A, "DDR5": 0x22, "RAM": 0x07,
                "Other": 0x01, "Unknown": 0x02}


def dimm(v, handle, slot, mib, type_="DDR4", speed=0, manufacturer=None, serial=None, part=None,
         ext_speed=None):
    length = 0x5C if v >= (3, 3) else 0x28 if v >= (2, 8) else 0x1B
    if mib == 0:
        size = 0
    elif mib >= 0x7FFF:
        size = 0x7FFF
    else:
        size = mib
    f = {4: ("w", 0x1000), 6: ("w", 0xFFFE), 8: ("w", 64), 0x0A: ("w", 64), 0x0C: ("w", size),
         0x0E: ("b", 9), 0x10: ("s", slot), 0x11: ("s", "BANK %d" % handle),
         0x12: ("b", MEMORY_TYPES[type_]), 0x15: ("w", speed), 0x17: ("s", manufacturer),
         0x18: ("s", serial), 0x19: ("s", None), 0x1A: ("s", part)}
    if length >= 0x28:
        f[0x1C] = ("d", mib if size == 0x7FFF else 0)
    if length >= 0x5C and ext_speed:
        f[0x54] = ("d", ext_speed)
    return structure(17, 0x1100 + handle, length, f)


def table(*structures):
    return b"".join(structures) + structure(127, 0xFEFF, 4, {})


def entry_2x(v, table_bytes):
    e = bytearray(0x1F)
    e[0:4] = b"_SM_"
    e[5], e[6], e[7] = 0x1F, v[0], v[1]
    e[0x10:0x15] = b"_DMI_"
    e[0x16:0x18] = struct.pack("<H", len(table_bytes))
    e[0x18:0x1C] = struct.pack("<I", 0x000F0000)
    return bytes(e)


def entry_3x(v, table_bytes):
    e = bytearray(0x18)
    e[0:5] = b"_SM3_"
    e[6], e[7], e[8], e[0xA] = 0x18, v[0], v[1], 1
    e[0xC:0x10] = struct.pack("<I", len(table_bytes))
    e[0x10:0x18] = struct.pack("<Q", 0x7FFFF000)
    return bytes(e)


def windows_smbios(v, table_bytes):
    return bytes([0, v[0], v[1], 0]) + struct.pack("<I", len(table_bytes)) + table_bytes

# ---- EDID ---------------------------------------------------------------------------------

def edid(maker, product, year, res, week=0, serial_number=0, version=(1, 3), size=(0, 0),
         name=None, serial_text=None, bad_checksum=False):
    e = bytearray(128)
    e[0:8] = b"\x00\xff\xff\xff\xff\xff\xff\x00"
    code = (ord(maker[0]) - 64) << 10 | (ord(maker[1]) - 64) << 5 | (ord(maker[2]) - 64)
    e[8:10] = struct.pack(">H", code)
    e[10:12] = struct.pack("<H", product)
    e[12:16] = struct.pack("<I", serial_number)
    e[16], e[17] = week, year - 1990
    e[18], e[19] = version
    e[20] = 0x80
    e[21], e[22] = size
    e[23], e[24] = 0x78, 0x0A
    e[38:54] = b"\x01\x01" * 8
    # The preferred timing: only the active sizes matter here.
    dtd = bytearray(18)
    dtd[0:2] = struct.pack("<H", 14850)
    dtd[2] = res[0] & 0xFF
    dtd[3] = 0x18
    dtd[4] = (res[0] >> 8) << 4
    dtd[5] = res[1] & 0xFF
    dtd[6] = 0x2D
    dtd[7] = (res[1] >> 8) << 4
    descriptors = [bytes(dtd)]

    def text_descriptor(tag, text):
        t = text_bytes(text)[:13]
        if len(t) < 13:
            t = t + b"\n" + b" " * (12 - len(t))
        return b"\0\0\0" + bytes([tag]) + b"\0" + t

    if name is not None:
        descriptors.append(text_descriptor(0xFC, name))
    if serial_text is not None:
        descriptors.append(text_descriptor(0xFF, serial_text))
    while len(descriptors) < 4:
        descriptors.append(b"\0\0\0\x10" + b"\0" * 14)
    e[54:126] = b"".join(descriptors)
    e[127] = (256 - sum(e[:127]) % 256) % 256
    if bad_checksum:
        e[127] ^= 0x55
    facts_of = dict(maker=maker, product=product, year=year, res=res, week=week,
                    serial_number=serial_number, size=size,
                    name=None if name is None else text_bytes(name)[:13].decode("utf-8", "replace").strip(" "),
                    serial_text=None if serial_text is None else text_bytes(serial_text)[:13].decode("utf-8", "replace").strip(" "))
    if bad_checksum:
        facts_of["broken"] = "EDID checksum does not match"
    return bytes(e), facts_of

# ---- Linux and Windows layouts ------------------------------------------------------------

class Machine:
    def __init__(self, name):
        self.name = name
        self.files = {}

    def put(self, path, data):
        self.files[path] = text_bytes(data)

    def deny(self, path, why="needs root"):
        self.files[path + ".denied"] = why.encode()

    def ata_sense(self, dev, mid, high, fixed=False):
        """The sense bytes of SMART RETURN STATUS with the answer's LBA mid and high registers."""
        if fixed:  # fixed format: "ATA pass through information available", LBA in bytes 9-11
            b = bytearray(18)
            b[0], b[2], b[7], b[12], b[13] = 0x70, 0x01, 10, 0x00, 0x1D
            b[9], b[10], b[11] = high, mid, 0
        else:  # descriptor format with the ATA Status Return descriptor
            b = bytearray(8 + 14)
            b[0], b[1], b[2], b[3], b[7] = 0x72, 0x01, 0x00, 0x1D, 14
            b[8], b[9], b[17], b[19], b[21] = 0x09, 0x0C, mid, high, 0x50
        self.put("smart/%s/ata_sense" % dev, bytes(b))

    def nvme_log(self, dev, critical_warning):
        """Log page 02h: the critical-warning byte, then a temperature of 310 K."""
        b = bytearray(512)
        b[0], b[1], b[2] = critical_warning, 310 & 0xFF, 310 >> 8
        self.put("smart/%s/nvme_log" % dev, bytes(b))

    def printers(self, path, *printers):
        """The printers' source: NAME, DEFAULT, DRIVER, PORT by tabs, a printer a line."""
        def esc(t):
            t = text_bytes(t)
            for a, b in ((b"\\", b"\\\\"), (b"\t", b"\\t"), (b"\r", b"\\r"), (b"\n", b"\\n")):
                t = t.replace(a, b)
            return t
        self.put(path, b"".join(esc(n) + b"\t" + (b"1" if d else b"0") + b"\t" + esc(dr) + b"\t" +
                               esc(po) + b"\n" for n, d, dr, po in printers))

    # Linux
    def smbios(self, v, table_bytes, entry=None):
        self.put("sys/firmware/dmi/tables/smbios_entry_point",
                 entry or (entry_3x(v, table_bytes) if v >= (3, 0) else entry_2x(v, table_bytes)))
        self.put("sys/firmware/dmi/tables/DMI", table_bytes)

    def block(self, dev, devno, sectors, rotational, attrs=None, udev=None):
        base = "sys/block/%s/" % dev
        self.put(base + "dev", devno + "\n")
        self.put(base + "size", "%d\n" % sectors)
        self.put(base + "queue/rotational", "%d\n" % rotational)
        for k, v in (attrs or {}).items():
            self.put(base + k, v)
        if udev is not None:
            self.put("run/udev/data/b" + devno,
                     "S:disk/by-id/%s\nW:1\nI:1234567\n" % dev +
                     "".join("E:%s=%s\n" % kv for kv in udev.items()) + "G:systemd\n")

    def net(self, name, ifindex, mac, type_=1, speed=None, devtype=None, device=None, udev=None,
            addresses=None):
        base = "sys/class/net/%s/" % name
        if addresses is not None:
            self.put("netlink/addresses/" + name, addresses)
        self.put(base + "address", mac + "\n")
        self.put(base + "type", "%d\n" % type_)
        self.put(base + "speed", "" if speed is None else "%s\n" % speed)
        self.put(base + "uevent", "INTERFACE=%s\nIFINDEX=%d\n" % (name, ifindex) +
                 ("DEVTYPE=%s\n" % devtype if devtype else ""))
        if device is not None:
            self.put(base + "device/uevent", device)
        if udev is not None:
            self.put("run/udev/data/n%d" % ifindex, "".join("E:%s=%s\n" % kv for kv in udev.items()))

    def drm(self, connector, edid_bytes, connected=True):
        base = "sys/class/drm/%s/" % connector
        self.put(base + "status", "connected\n" if connected else "disconnected\n")
        self.put(base + "edid", edid_bytes if connected else b"")

    def cpuinfo(self, model, sockets, cores, threads_per_core, mhz_max=None):
        out, n = [], 0
        for s in range(sockets):
            for c in range(cores):
                for _ in range(threads_per_core):
                    out.append("processor\t: %d\nvendor_id\t: GenuineIntel\nmodel name\t: %s\n"
                               "physical id\t: %d\nsiblings\t: %d\ncore id\t\t: %d\n"
                               "cpu cores\t: %d\nflags\t\t: fpu vme de\n\n"
                               % (n, model, s, cores * threads_per_core, c, cores))
                    n += 1
        self.put("proc/cpuinfo", "".join(out))
        if mhz_max:
            self.put("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "%d\n" % (mhz_max * 1000))

    # Windows
    def reg_sz(self, path, text):
        self.put(path + ".sz", text.encode("utf-16-le") + b"\0\0")

    def reg_dword(self, path, value):
        self.put(path + ".dword", struct.pack("<I", value))

    def win_disk(self, n, vendor, product, rev, serial, bus, size, seek_penalty=None, failure=None):
        base = "windows/disks/PhysicalDrive%d/" % n
        strings, offsets = b"", []
        head = 40
        for s in (vendor, product, rev, serial):
            if s is None:
                offsets.append(0)
            else:
                offsets.append(head + len(strings))
                strings += s.encode() + b"\0"
        d = struct.pack("<IIBBBBIIIIII", 1, head + len(strings), 0, 0, 1 if bus == 7 else 0, 1,
                        *offsets, bus, 0) + b"\0" * 4 + strings
        self.put(base + "descriptor", d)
        if seek_penalty is None:
            self.deny(base + "seek_penalty", "not told")
        else:
            self.put(base + "seek_penalty", struct.pack("<IIB", 1, 12, seek_penalty) + b"\0\0\0")
        self.put(base + "length", struct.pack("<Q", size))
        if failure is None:
            self.deny(base + "predict_failure", "needs an administrator")
        elif failure == "not told":
            self.deny(base + "predict_failure", "not told")
        else:
            self.put(base + "predict_failure", struct.pack("<I", failure) + b"\0" * 512)

    def volume(self, n, **attrs):
        """A volume as the drives' reading gave it; an attribute given as None was not read."""
        base = "volumes/%03d/" % n
        for name in ("mount", "file_system", "label", "serial", "total_bytes", "free_bytes"):
            value = attrs.get(name)
            if value is None:
                self.deny(base + name, "not told")
            else:
                self.put(base + name, "%s\n" % value)

    def win_adapter(self, n, name, mac, kind, speed, addresses=None):
        base = "windows/adapters/%d/" % n
        if addresses is not None:
            self.put(base + "addresses", addresses)
        self.put(base + "name", name)
        self.put(base + "mac", mac)
        self.put(base + "kind", kind)
        self.put(base + "speed_mbps", str(speed))

    def uninstall(self, view, key, **values):
        base = "windows/uninstall/%s/%s/" % (view, key)
        for k, v in values.items():
            if isinstance(v, int):
                self.reg_dword(base + k, v)
            else:
                self.reg_sz(base + k, v)

    def write(self, expected):
        folder = os.path.join(HERE, self.name)
        shutil.rmtree(folder, ignore_errors=True)
        for path, data in self.files.items():
            full = os.path.join(folder, *path.split("/"))
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        with open(os.path.join(folder, "facts.json"), "w", encoding="utf-8") as f:
            json.dump(expected, f, ensure_ascii=False, indent=1)
            f.write("\n")

GIB = 1 << 30
MIB = 1 << 20

# ---- the machines -------------------------------------------------------------------------

MACHINES = []


def machine(f):
    MACHINES.append(f)
    return f


DPKG = """Package: bash
Essential: yes
Status: install ok installed
Priority: required
Section: shells
Installed-Size: 7164
Maintainer: Matthias Klose <doko@debian.org>
Architecture: amd64
Multi-Arch: foreign
Version: 5.2.15-2+b2
Description: GNU Bourne Again SHell
 Bash is an sh-compatible command language interpreter.
 .
 It includes features from the Korn and C shells.

Package: oldtool
Status: deinstall ok config-files
Maintainer: Nobody <nobody@example.org>
Version: 0.9-1
Description: removed, its configuration kept

Package: libc6
Status: hold ok installed
Installed-Size: 12986
Maintainer: GNU Libc Maintainers <debian-glibc@lists.debian.org>
Architecture: amd64
Multi-Arch: same
Version: 2.36-9+deb12u4
Description: GNU C Library: Shared libraries
"""

DPKG_FACTS = [
    package("bash", "5.2.15-2+b2", "Matthias Klose <doko@debian.org>", U("not recorded"), 7164 * 1024),
    package("libc6:amd64", "2.36-9+deb12u4", "GNU Libc Maintainers <debian-glibc@lists.debian.org>",
            U("not recorded"), 12986 * 1024),
]


@machine
def oem_desktop():
    m = Machine("oem-desktop")
    v = (2, 8)
    oem = "To Be Filled By O.E.M."
    m.smbios(v, table(
        bios("American Megatrends Inc.", "P2.10", "05/08/2019"),
        system(v, oem, oem, oem, oem, "03000200-0400-0500-0006-000700080009", oem, oem),
        board("ASRock", "B450M Pro4", "M80-C7000000001"),
        chassis(oem, 3, oem),
        cpu(v, 0, "AMD Ryzen 5 3600 6-Core Processor", 4200, 6, 12),
        dimm(v, 0, "DIMM 0", 0),
        dimm(v, 1, "DIMM 1", 8192, "DDR4", 3200, "Kingston", "0A1B2C3D", "KHX3200C16D4/8GX"),
        dimm(v, 2, "DIMM 2", 0),
        dimm(v, 3, "DIMM 3", 8192, "DDR4", 3200, "Kingston", "0A1B2C3E", "KHX3200C16D4/8GX")))
    m.put("etc/machine-id", "11111111111111111111111111111111\n")
    m.cpuinfo("AMD Ryzen 5 3600 6-Core Processor", 1, 6, 2, 3600)
    m.block("sda", "8:0", 976773168, 0, {"device/model": "Samsung SSD 860 \n", "device/rev": "RVT04B6Q\n"},
            {"ID_BUS": "ata", "ID_ATA_SATA": "1", "ID_MODEL": "Samsung_SSD_860_EVO_500GB",
             "ID_SERIAL_SHORT": "S3Z0NB0K000001A", "ID_REVISION": "RVT04B6Q"})
    m.block("sdb", "8:16", 1953525168, 1, {"device/model": "WDC WD10EZEX-08W\n", "device/rev": "1A01\n"},
            {"ID_BUS": "ata", "ID_ATA_SATA": "1", "ID_SERIAL_SHORT": "WD-WCC6Y0000001"})
    m.block("loop0", "7:0", 1024, 1)
    m.block("sr0", "11:0", 0, 1)
    m.ata_sense("sda", 0x4F, 0xC2)
    m.ata_sense("sdb", 0xF4, 0x2C, fixed=True)
    m.net("lo", 1, "00:00:00:00:00:00", type_=772)
    m.net("enp3s0", 2, "02:00:00:00:00:11", speed=1000, device="DRIVER=r8169\nPCI_ID=10EC:8168\n",
          addresses="192.168.1.20/24 dhcp\nfe80::4d:41ff:fe53:11/64 -\n")
    m.net("docker0", 3, "02:42:00:00:00:12", speed=-1, devtype="bridge",
          addresses="172.17.0.1/16 static\n")
    dell, dell_facts = edid("DEL", 0xA0C5, 2018, (1920, 1200), week=12, size=(52, 32),
                            name="DELL U2415", serial_text="7MT0186B000L")
    m.drm("card0-HDMI-A-1", dell)
    m.drm("card0-DP-1", b"", connected=False)
    m.drm("card0", b"")
    m.printers("cups/printers",
               ("HP_LaserJet_M404", True, "HP LaserJet Pro M404-M405, driverless, cups-filters 1.28.17",
                "ipp://192.0.2.50/ipp/print"),
               ("PDF", False, "Generic CUPS-PDF Printer (w/ options)", "cups-pdf:/"))
    m.put("var/lib/dpkg/status", DPKG)
    # rpm beside dpkg: its list as `rpm -qa --qf` printed it, in rpm's own order.
    m.put("rpm/query", "zstd\t1.5.5-1.el9\tRed Hat, Inc.\t1799041110\t2098393\n"
          "gpg-pubkey\tfd431d51-4ae0493b\t(none)\t1799041000\t0\n"
          "alien-pkg\t2.1-3\t(none)\t(none)\t(none)\n")
    m.put("etc/os-release", 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nNAME="Debian GNU/Linux"\n'
          'VERSION_ID="12"\nVERSION="12 (bookworm)"\nID=debian\n# a comment\n')
    m.put("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n")
    m.put("proc/sys/kernel/arch", "x86_64\n")
    m.put("proc/stat", "cpu  1 2 3 4\nintr 5\nctxt 6\nbtime 1799041110\nprocesses 7\n")
    m.put("etc/timezone", "Europe/Moscow\n")
    m.volume(0, mount="/", file_system="ext4", label="", serial="1A2B-3C4D",
             total_bytes=490577010688, free_bytes=212000000000)
    m.volume(1, mount="/media/ivan/KINGSTON", file_system="vfat", label="KINGSTON",
             serial="0C3E-9A21", total_bytes=15502147584, free_bytes=15500000000)
    # A share whose server did not answer: its size and free space not told.
    m.volume(2, mount="/mnt/share", file_system="cifs", label=None, serial=None)
    return m, facts(
        identity(system={"manufacturer": P(oem), "product": P(oem), "version": P(oem), "serial": P(oem),
                         "uuid": P("03000200-0400-0500-0006-000700080009"), "sku": P(oem), "family": P(oem)},
                 baseboard={"manufacturer": "ASRock", "product": "B450M Pro4", "serial": "M80-C7000000001"},
                 chassis={"type": "Desktop", "serial": P(oem)},
                 bios={"vendor": "American Megatrends Inc.", "version": "P2.10", "date": "05/08/2019"},
                 os_id="11111111111111111111111111111111"),
        processor("AMD Ryzen 5 3600 6-Core Processor", 6, 12, 3600),
        [module("DIMM 1", 8 * GIB, "DDR4", 3200, "Kingston", "KHX3200C16D4/8GX", "0A1B2C3D"),
         module("DIMM 3", 8 * GIB, "DDR4", 3200, "Kingston", "KHX3200C16D4/8GX", "0A1B2C3E")],
        [disk("sda", "Samsung SSD 860", "S3Z0NB0K000001A", "RVT04B6Q", 976773168 * 512, True, "SATA",
              "good"),
         disk("sdb", "WDC WD10EZEX-08W", "WD-WCC6Y0000001", "1A01", 1953525168 * 512, False, "SATA",
              "failing")],
        [adapter("docker0", "02:42:00:00:00:12", "virtual", U("no link"),
                 ["172.17.0.1/16"], [], False),
         adapter("enp3s0", "02:00:00:00:00:11", "wired", 1000,
                 ["192.168.1.20/24"], ["fe80::4d:41ff:fe53:11/64"], True)],
        [monitor("HDMI-A-1", dell_facts)],
        DPKG_FACTS + [
            package("alien-pkg", "2.1-3", U("not recorded"), U("not recorded"), U("not recorded")),
            package("zstd", "1.5.5-1.el9", "Red Hat, Inc.", "2027-01-04T05:38:30Z", 2098393)],
        linux_os("Debian GNU/Linux 12 (bookworm)", NS, "12", "6.1.0-18-amd64", "x86_64",
                 "2027-01-04T05:38:30Z", "Europe/Moscow"),
        [volume("/", "ext4", NS, "1A2B-3C4D", 490577010688, 212000000000),
         volume("/media/ivan/KINGSTON", "vfat", "KINGSTON", "0C3E-9A21", 15502147584, 15500000000),
         volume("/mnt/share", "cifs", NT, NT, NT, NT)],
        [printer("HP_LaserJet_M404", True, "HP LaserJet Pro M404-M405, driverless, cups-filters 1.28.17",
                 "ipp://192.0.2.50/ipp/print"),
         printer("PDF", False, "Generic CUPS-PDF Printer (w/ options)", "cups-pdf:/")])


@machine
def laptop_user():
    """A laptop as a user's run sees it: the firmware table and the serials are root's."""
    m = Machine("laptop-user")
    m.deny("sys/firmware/dmi/tables/smbios_entry_point")
    m.deny("sys/firmware/dmi/tables/DMI")
    ids = {"sys_vendor": "LENOVO", "product_name": "20HRCTO1WW",
           "product_version": "ThinkPad X1 Carbon 5th",
           "product_sku": "LENOVO_MT_20HR_BU_Think_FM_ThinkPad X1 Carbon 5th",
           "product_family": "ThinkPad X1 Carbon 5th", "board_vendor": "LENOVO",
           "board_name": "20HRCTO1WW", "chassis_type": "10", "bios_vendor": "LENOVO",
           "bios_version": "N1MET64W (1.49 )", "bios_date": "07/05/2021"}
    for k, val in ids.items():
        m.put("sys/class/dmi/id/" + k, val + "\n")
    for k in ("product_serial", "product_uuid", "board_serial", "chassis_serial"):
        m.deny("sys/class/dmi/id/" + k)
    m.put("etc/machine-id", "22222222222222222222222222222222\n")
    m.cpuinfo("Intel(R) Core(TM) i7-7600U CPU @ 2.80GHz", 1, 2, 2, 3900)
    m.block("nvme0n1", "259:0", 500118192, 0,
            {"device/model": "SAMSUNG MZVLW256HEHP-000L7              \n",
             "device/serial": "      S35ENX0J000001\n", "device/firmware_rev": "4L7QCXB7\n"},
            {"ID_SERIAL_SHORT": "S35ENX0J000001", "ID_PATH": "pci-0000:3c:00.0-nvme-1"})
    m.net("wlp4s0", 3, "02:00:00:00:00:21", devtype="wlan", device="DRIVER=iwlwifi\n",
          addresses="")
    m.net("enx00e04c680001", 5, "02:00:00:00:00:22", speed=100,
          device="DEVTYPE=usb_interface\nDRIVER=r8152\n", udev={"ID_BUS": "usb"},
          addresses="192.168.1.20/24 dhcp\nfe80::4d:41ff:fe53:11/64 -\n")
    panel, panel_facts = edid("LGD", 0x0477, 2016, (1920, 1080), version=(1, 4), size=(31, 17))
    m.drm("card0-eDP-1", panel)
    m.deny("cups/printers", "no CUPS client installed")
    m.volume(0, mount="/", file_system="ext4", label="", serial="1A2B-3C4D",
             total_bytes=250375106560, free_bytes=98234589184)
    return m, facts(
        identity(system={"manufacturer": "LENOVO", "product": "20HRCTO1WW",
                         "version": "ThinkPad X1 Carbon 5th", "serial": ROOT, "uuid": ROOT,
                         "sku": "LENOVO_MT_20HR_BU_Think_FM_ThinkPad X1 Carbon 5th",
                         "family": "ThinkPad X1 Carbon 5th"},
                 baseboard={"manufacturer": "LENOVO", "product": "20HRCTO1WW", "serial": ROOT},
                 chassis={"type": "Notebook", "serial": ROOT},
                 bios={"vendor": "LENOVO", "version": "N1MET64W (1.49 )", "date": "07/05/2021"},
                 os_id="22222222222222222222222222222222"),
        processor("Intel(R) Core(TM) i7-7600U CPU @ 2.80GHz", 2, 4, 3900),
        ROOT,
        [disk("nvme0n1", "SAMSUNG MZVLW256HEHP-000L7", "S35ENX0J000001", "4L7QCXB7",
              500118192 * 512, True, "NVMe")],
        [adapter("enx00e04c680001", "02:00:00:00:00:22", "USB", 100,
                 ["192.168.1.20/24"], ["fe80::4d:41ff:fe53:11/64"], True),
         adapter("wlp4s0", "02:00:00:00:00:21", "wireless", U("no link"), [], [],
                 U("no IPv4 address"))],
        [monitor("eDP-1", panel_facts)],
        NF, volumes=[volume("/", "ext4", NS, "1A2B-3C4D", 250375106560, 98234589184)],
        printers=U("no CUPS client installed"))


@machine
def laptop_root_step():
    """The same laptop as a user's run sees it once the boot-time root step has run."""
    m, expected = laptop_user()
    m.name = "laptop-root-step"
    for k, val in (("product_serial", "PF0ABC01"), ("product_uuid", "0a1b2c3d-0000-4000-8000-00000000a1b2"),
                   ("board_serial", "L1HF00000001"), ("chassis_serial", "PF0ABC01")):
        m.put("run/kadmar/dmi/" + k, val + "\n")
    m.put("run/kadmar/health/nvme0n1", "good\n")
    system_ = expected["identity"]["system"]
    system_["serial"], system_["uuid"] = "PF0ABC01", "0A1B2C3D-0000-4000-8000-00000000A1B2"
    expected["identity"]["baseboard"]["serial"] = "L1HF00000001"
    expected["identity"]["chassis"]["serial"] = "PF0ABC01"
    for o in (system_, expected["identity"]["baseboard"], expected["identity"]["chassis"]):
        o.pop("unknown", None)
    d = expected["disks"][0]
    d["health"] = "good"
    d.pop("unknown", None)
    return m, expected


@machine
def workstation_smbios3():
    m = Machine("workstation-smbios3")
    v = (3, 3)
    m.smbios(v, table(
        bios("American Megatrends International, LLC.", "1201", "09/15/2022"),
        system(v, "ASUS", "System Product Name", "System Version", "System Serial Number",
               "5E3A1C20-0000-4000-8000-000000000001", "SKU", "To be filled by O.E.M."),
        board("ASUSTeK COMPUTER INC.", "Pro WS WRX80E-SAGE SE WIFI", "220900000000001"),
        chassis("Default string", 7, "Default string"),
        cpu(v, 0, "AMD EPYC 9754 128-Core Processor", 3100, 128, 256),
        dimm(v, 0, "DIMM_A1", 32768, "DDR5", 4800, "Micron Technology", "E1000001", "MTC20F2085S1RC48BA1"),
        dimm(v, 1, "DIMM_B1", 32768, "DDR5", 0xFFFF, "Micron Technology", "E1000002",
             "MTC20F2085S1RC48BA1", ext_speed=70000),
        dimm(v, 2, "DIMM_C1", 16384, "DDR5", 4800, "SK Hynix", "E1000003", "HMCG78MEBRA"),
        dimm(v, 3, "DIMM_D1", 16384, "Unknown", 0, None, None, None)))
    m.put("etc/machine-id", "33333333333333333333333333333333\n")
    m.block("nvme0n1", "259:0", 3907029168, 0, {"device/model": "Samsung SSD 980 PRO 2TB\n",
                                              "device/serial": "S69ENF0R000001\n",
                                              "device/firmware_rev": "5B2QGXA7\n"})
    m.block("nvme1n1", "259:1", 1000215216, 0, {"device/model": "WD_BLACK SN850X 500GB\n",
                                              "device/serial": "22000000001\n",
                                              "device/firmware_rev": "620311WD\n"})
    m.nvme_log("nvme0n1", 0x02)  # too warm at the moment: the disk itself is sound
    m.nvme_log("nvme1n1", 0x04)  # reliability degraded
    m.net("eno1", 2, "02:00:00:00:00:31", speed=10000, device="DRIVER=ixgbe\n")
    m.net("eno2", 3, "02:00:00:00:00:32", speed="", device="DRIVER=ixgbe\n")
    u27, u27_facts = edid("DEL", 0x41A8, 2021, (3840, 2160), week=255, version=(1, 4),
                          size=(60, 34), name="DELL U2720Q", serial_text="FXL0000001")
    sam, sam_facts = edid("SAM", 0x0D4C, 2017, (1920, 1080), week=30, serial_number=1129926477,
                          size=(53, 30), name="S24E450")
    m.drm("card1-DP-1", u27)
    m.drm("card1-DP-2", sam)
    m.drm("card1-HDMI-A-1", b"", connected=False)
    return m, facts(
        identity(system={"manufacturer": "ASUS", "product": P("System Product Name"),
                         "version": P("System Version"), "serial": P("System Serial Number"),
                         "uuid": "5E3A1C20-0000-4000-8000-000000000001", "sku": P("SKU"),
                         "family": P("To be filled by O.E.M.")},
                 baseboard={"manufacturer": "ASUSTeK COMPUTER INC.",
                            "product": "Pro WS WRX80E-SAGE SE WIFI", "serial": "220900000000001"},
                 chassis={"type": "Tower", "serial": P("Default string")},
                 bios={"vendor": "American Megatrends International, LLC.", "version": "1201",
                       "date": "09/15/2022"},
                 os_id="33333333333333333333333333333333"),
        processor("AMD EPYC 9754 128-Core Processor", 128, 256, 3100),
        [module("DIMM_A1", 32 * GIB, "DDR5", 4800, "Micron Technology", "MTC20F2085S1RC48BA1", "E1000001"),
         module("DIMM_B1", 32 * GIB, "DDR5", 70000, "Micron Technology", "MTC20F2085S1RC48BA1", "E1000002"),
         module("DIMM_C1", 16 * GIB, "DDR5", 4800, "SK Hynix", "HMCG78MEBRA", "E1000003"),
         module("DIMM_D1", 16 * GIB, NT, NT, NS, NS, NS)],
        [disk("nvme0n1", "Samsung SSD 980 PRO 2TB", "S69ENF0R000001", "5B2QGXA7", 3907029168 * 512, True, "NVMe",
              "good"),
         disk("nvme1n1", "WD_BLACK SN850X 500GB", "22000000001", "620311WD", 1000215216 * 512, True, "NVMe",
              "failing")],
        [adapter("eno1", "02:00:00:00:00:31", "wired", 10000),
         adapter("eno2", "02:00:00:00:00:32", "wired", U("no link"))],
        [monitor("DP-1", u27_facts), monitor("DP-2", sam_facts)],
        NF)


@machine
def kvm_guest():
    m = Machine("kvm-guest")
    v = (2, 8)
    m.smbios(v, table(
        bios("SeaBIOS", "1.16.2-debian-1.16.2-1", "04/01/2014"),
        system(v, "QEMU", "Standard PC (Q35 + ICH9, 2009)", "pc-q35-8.2", None,
               "8F2C5E10-0000-4000-8000-000000000004", None, None),
        chassis("QEMU", 1, None),
        cpu(v, 0, "pc-q35-8.2", 2000, 2, 2),
        dimm(v, 0, "DIMM 0", 4096, "RAM", 0, "QEMU", None, None)))
    m.put("etc/machine-id", "44444444444444444444444444444444\n")
    m.block("vda", "254:0", 67108864, 1, None)
    m.net("enp1s0", 2, "52:54:00:00:00:41", speed=-1, device="DRIVER=virtio_net\n")
    return m, facts(
        identity(system={"manufacturer": "QEMU", "product": "Standard PC (Q35 + ICH9, 2009)",
                         "version": "pc-q35-8.2", "serial": NS,
                         "uuid": "8F2C5E10-0000-4000-8000-000000000004", "sku": NS, "family": NS},
                 chassis={"type": "Other", "serial": NS},
                 bios={"vendor": "SeaBIOS", "version": "1.16.2-debian-1.16.2-1", "date": "04/01/2014"},
                 os_id="44444444444444444444444444444444"),
        processor("pc-q35-8.2", 2, 2, 2000),
        [module("DIMM 0", 4 * GIB, "RAM", NT, "QEMU", NS, NS)],
        [disk("vda", NF, NF, NF, 67108864 * 512, False, "virtio")],
        [adapter("enp1s0", "52:54:00:00:00:41", "wired", U("no link"))],
        [], NF)


@machine
def virtualbox_guest():
    m = Machine("virtualbox-guest")
    v = (2, 5)
    m.smbios(v, table(
        bios("innotek GmbH", "VirtualBox", "12/01/2006"),
        system(v, "innotek GmbH", "VirtualBox", "1.2", "0",
               "6B1D0C2E-0000-4000-8000-000000000005", None, "Virtual Machine"),
        board("Oracle Corporation", "VirtualBox", "0"),
        chassis("Oracle Corporation", 1, None),
        cpu(v, 0, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", 0, 2, 2)))
    m.block("sda", "8:0", 104857600, 1, {"device/model": "VBOX HARDDISK   \n", "device/rev": "1.0 \n"},
            {"ID_BUS": "ata", "ID_ATA_SATA": "1", "ID_SERIAL_SHORT": "VB00000000-00000005"})
    m.net("enp0s3", 2, "08:00:27:00:00:51", speed=1000, device="DRIVER=e1000\n")
    m.drm("card0-Virtual-1", b"")
    return m, facts(
        identity(system={"manufacturer": "innotek GmbH", "product": "VirtualBox", "version": "1.2",
                         "serial": P("0"), "uuid": "6B1D0C2E-0000-4000-8000-000000000005", "sku": NS,
                         "family": "Virtual Machine"},
                 baseboard={"manufacturer": "Oracle Corporation", "product": "VirtualBox", "serial": P("0")},
                 chassis={"type": "Other", "serial": NS},
                 bios={"vendor": "innotek GmbH", "version": "VirtualBox", "date": "12/01/2006"}),
        processor("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", 2, 2, NT),
        [],
        [disk("sda", "VBOX HARDDISK", "VB00000000-00000005", "1.0", 104857600 * 512, False, "SATA")],
        [adapter("enp0s3", "08:00:27:00:00:51", "wired", 1000)],
        [], NF)


@machine
def vmware_guest():
    """SMBIOS 2.4: the UUID's bytes in the order they are written."""
    m = Machine("vmware-guest")
    v = (2, 4)
    m.smbios(v, table(
        bios("Phoenix Technologies LTD", "6.00", "11/12/2020"),
        system(v, "VMware, Inc.", "VMware Virtual Platform", "None",
               "VMware-56 4d 00 00 00 00 00 06-00 00 00 00 00 00 00 06",
               "564D0000-0000-0006-0000-000000000006", None, None),
        board("Intel Corporation", "440BX Desktop Reference Platform", "None"),
        chassis("No Enclosure", 1, "None"),
        cpu(v, 0, "Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz", 4095, 0, 0),
        cpu(v, 1, None, 4095, 0, 0, populated=False),
        dimm(v, 0, "RAM slot #0", 4096, "Other", 0, None, None, None),
        dimm(v, 1, "RAM slot #1", 0)))
    m.block("sda", "8:0", 125829120, 1, {"device/model": "Virtual disk    \n", "device/rev": "2.0 \n"},
            {"ID_BUS": "scsi"})
    m.net("ens192", 2, "00:50:56:00:00:61", speed=10000, device="DRIVER=vmxnet3\n")
    return m, facts(
        identity(system={"manufacturer": "VMware, Inc.", "product": "VMware Virtual Platform",
                         "version": P("None"),
                         "serial": "VMware-56 4d 00 00 00 00 00 06-00 00 00 00 00 00 00 06",
                         "uuid": "564D0000-0000-0006-0000-000000000006", "sku": NS, "family": NS},
                 baseboard={"manufacturer": "Intel Corporation",
                            "product": "440BX Desktop Reference Platform", "serial": P("None")},
                 chassis={"type": "Other", "serial": P("None")},
                 bios={"vendor": "Phoenix Technologies LTD", "version": "6.00", "date": "11/12/2020"}),
        processor("Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz", NT, NT, 4095),
        [module("RAM slot #0", 4 * GIB, NT, NT, NS, NS, NS)],
        [disk("sda", "Virtual disk", NF, "2.0", 125829120 * 512, False, "SCSI")],
        [adapter("ens192", "00:50:56:00:00:61", "wired", 10000)],
        [], NF)


@machine
def old_smbios_23():
    """SMBIOS 2.3: no SKU or family, processors without core counts, missing strings."""
    m = Machine("old-smbios-2.3")
    v = (2, 3)
    m.smbios(v, table(
        bios("Phoenix Technologies, LTD", "ASUS P5Q ACPI BIOS Revision 2101", None),
        system(v, "ASUSTeK Computer INC.", "P5Q", "Rev 1.xx", "System Serial Number",
               "00F1E2D3-C4B5-A697-8879-6A5B4C3D2E1F"),
        board("ASUSTeK Computer INC.", "P5Q", "MT7000000001"),
        chassis("Chassis Manufacture", 0x83, "Chassis Serial Number"),
        cpu(v, 0, "Intel(R) Core(TM)2 Quad CPU    Q9550  @ 2.83GHz", 3800, 4, 4),
        dimm(v, 0, "DIMM0", 2048, "DDR2", 800, None, "SerNum00", "ModulePartNumber00"),
        dimm(v, 1, "DIMM1", 0, "DDR2"),
        dimm(v, 2, "DIMM2", 2048, "DDR2", 800, "Manufacturer02", "SerNum02", "ModulePartNumber02")))
    m.block("sda", "8:0", 625142448, 1, {"device/model": "ST3320620AS     \n"},
            {"ID_BUS": "ata", "ID_SERIAL_SHORT": "5QF00001"})
    m.net("eth0", 2, "02:00:00:00:00:71", speed=100, device="DRIVER=atl1e\n")
    return m, facts(
        identity(system={"manufacturer": "ASUSTeK Computer INC.", "product": "P5Q", "version": "Rev 1.xx",
                         "serial": P("System Serial Number"),
                         "uuid": "00F1E2D3-C4B5-A697-8879-6A5B4C3D2E1F",
                         "sku": U("not in this firmware version"),
                         "family": U("not in this firmware version")},
                 baseboard={"manufacturer": "ASUSTeK Computer INC.", "product": "P5Q", "serial": "MT7000000001"},
                 chassis={"type": "Desktop", "serial": P("Chassis Serial Number")},
                 bios={"vendor": "Phoenix Technologies, LTD", "version": "ASUS P5Q ACPI BIOS Revision 2101",
                       "date": NS}),
        processor("Intel(R) Core(TM)2 Quad CPU    Q9550  @ 2.83GHz", NT, NT, 3800),
        [module("DIMM0", 2 * GIB, "DDR2", 800, NS, "ModulePartNumber00", "SerNum00"),
         module("DIMM2", 2 * GIB, "DDR2", 800, "Manufacturer02", "ModulePartNumber02", "SerNum02")],
        [disk("sda", "ST3320620AS", "5QF00001", NF, 625142448 * 512, False, "ATA")],
        [adapter("eth0", "02:00:00:00:00:71", "wired", 100)],
        [], NF)


@machine
def usb_server():
    """Two sockets and an empty one, a USB disk, disk health left by the root step."""
    m = Machine("usb-server")
    v = (3, 0)
    m.smbios(v, table(
        bios("American Megatrends Inc.", "1.4", "03/17/2021"),
        system(v, "Supermicro", "SYS-5019C-M", "0123456789", "S000000000001",
               "00000000-0000-0000-0000-AC1F6B000001", "To be filled by O.E.M.", "SMC X11"),
        board("Supermicro", "X11SCM-F", "ZM000000001"),
        chassis("Supermicro", 23, "C1010000000001"),
        cpu(v, 0, "Intel(R) Xeon(R) E-2224 CPU @ 3.40GHz", 4600, 4, 4),
        cpu(v, 1, "Intel(R) Xeon(R) E-2224 CPU @ 3.40GHz", 4600, 4, 4),
        cpu(v, 2, None, 0, 0, 0, populated=False),
        dimm(v, 0, "DIMMA1", 16384, "DDR4", 2666, "Samsung", "00000001", "M391A2K43BB1-CTD"),
        dimm(v, 1, "DIMMA2", 0),
        dimm(v, 2, "DIMMB1", 16384, "DDR4", 2666, "Samsung", "00000002", "M391A2K43BB1-CTD"),
        dimm(v, 3, "DIMMB2", 0)))
    m.put("etc/machine-id", "55555555555555555555555555555555\n")
    m.block("md0", "9:0", 1953260544, 1)
    m.block("sda", "8:0", 1953525168, 1, {"device/model": "ST1000NM0008-2F2\n", "device/rev": "SN03\n"},
            {"ID_BUS": "ata", "ID_ATA_SATA": "1", "ID_SERIAL_SHORT": "ZFA00001",
             "ID_PATH": "pci-0000:00:17.0-ata-1.0"})
    m.block("sdb", "8:16", 3906963456, 1, {"device/model": "Elements 25A2   \n", "device/rev": "1021\n"},
            {"ID_BUS": "usb", "ID_SERIAL_SHORT": "575800000000000000000001",
             "ID_PATH": "pci-0000:00:14.0-usb-0:1:1.0-scsi-0:0:0:0"})
    m.block("sdc", "8:32", 62521344, 0, {"device/model": "Cruzer Blade    \n"},
            {"ID_PATH": "pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0"})
    m.block("sdd", "8:48", 2097152, 1, {"device/model": "Virtual Disk\n"}, {"ID_BUS": "scsi"})
    m.put("run/kadmar/health/sda", "good\n")
    m.put("run/kadmar/health/sdb", "failing\n")
    m.put("run/kadmar/health/sdc", "maybe\n")
    m.put("run/kadmar/health/sdd", "refused by the system\n")
    m.printers("cups/printers")
    m.net("bond0", 4, "02:00:00:00:00:81", speed=1000, devtype="bond")
    m.net("eno1", 2, "02:00:00:00:00:81", speed=1000, device="DRIVER=e1000e\n")
    m.net("eno2", 3, "02:00:00:00:00:82", speed=-1, device="DRIVER=igb\n")
    m.put("var/lib/dpkg/status", DPKG)
    return m, facts(
        identity(system={"manufacturer": "Supermicro", "product": "SYS-5019C-M", "version": P("0123456789"),
                         "serial": "S000000000001", "uuid": "00000000-0000-0000-0000-AC1F6B000001",
                         "sku": P("To be filled by O.E.M."), "family": "SMC X11"},
                 baseboard={"manufacturer": "Supermicro", "product": "X11SCM-F", "serial": "ZM000000001"},
                 chassis={"type": "Rack Mount Chassis", "serial": "C1010000000001"},
                 bios={"vendor": "American Megatrends Inc.", "version": "1.4", "date": "03/17/2021"},
                 os_id="55555555555555555555555555555555"),
        processor("Intel(R) Xeon(R) E-2224 CPU @ 3.40GHz", 8, 8, 4600),
        [module("DIMMA1", 16 * GIB, "DDR4", 2666, "Samsung", "M391A2K43BB1-CTD", "00000001"),
         module("DIMMB1", 16 * GIB, "DDR4", 2666, "Samsung", "M391A2K43BB1-CTD", "00000002")],
        [disk("sda", "ST1000NM0008-2F2", "ZFA00001", "SN03", 1953525168 * 512, False, "SATA", "good"),
         disk("sdb", "Elements 25A2", "575800000000000000000001", "1021", 3906963456 * 512, False, "USB",
              "failing"),
         disk("sdc", "Cruzer Blade", NF, NF, 62521344 * 512, True, "USB"),
         disk("sdd", "Virtual Disk", NF, NF, 2097152 * 512, False, "SCSI", U("refused by the system"))],
        [adapter("bond0", "02:00:00:00:00:81", "virtual", 1000),
         adapter("eno1", "02:00:00:00:00:81", "wired", 1000),
         adapter("eno2", "02:00:00:00:00:82", "wired", U("no link"))],
        [], DPKG_FACTS, printers=[])


def uninstall_set(m):
    """Uninstall entries of both machine views and the user's, with what the list hides."""
    m.uninstall("machine64", "7-Zip", DisplayName="7-Zip 23.01 (x64)", DisplayVersion="23.01",
                Publisher="Igor Pavlov", EstimatedSize=5611)
    m.uninstall("machine64", "{00000000-0000-0000-0000-0000000000A1}",
                DisplayName="Microsoft Visual C++ 2022 X64 Minimum Runtime - 14.36.32532",
                DisplayVersion="14.36.32532", Publisher="Microsoft Corporation", SystemComponent=1,
                InstallDate="20230705", EstimatedSize=2200)
    m.uninstall("machine64", "KB5028166", DisplayName="Security Update for Windows (KB5028166)",
                ParentKeyName="OperatingSystem", ReleaseType="Security Update")
    m.uninstall("machine64", "Update-1", DisplayName="Update for Office (KB000001)", ReleaseType="Update")
    m.uninstall("machine64", "NoName", DisplayVersion="1.0", Publisher="Nobody")
    m.uninstall("machine32", "Mozilla Firefox 115.0 (x86 ru)", DisplayName="Mozilla Firefox (x86 ru)",
                DisplayVersion="115.0", Publisher="Mozilla", InstallDate="20230705", EstimatedSize=215000)
    m.uninstall("machine32", "BadDate", DisplayName="Legacy Tool", InstallDate="05.07.2023")
    m.uninstall("user", "Telegram Desktop", DisplayName="Telegram Desktop", DisplayVersion="4.8.4",
                Publisher="Telegram FZ-LLC", InstallDate="20230801", EstimatedSize=118000)
    return [
        package("7-Zip 23.01 (x64)", "23.01", "Igor Pavlov", NS, 5611 * 1024),
        package("Legacy Tool", NS, NS, NS, NS),
        package("Mozilla Firefox (x86 ru)", "115.0", "Mozilla", "2023-07-05", 215000 * 1024),
        package("Telegram Desktop", "4.8.4", "Telegram FZ-LLC", "2023-08-01", 118000 * 1024),
    ]


@machine
def hyperv_guest():
    m = Machine("hyperv-guest")
    v = (3, 1)
    m.put("windows/firmware/RSMB", windows_smbios(v, table(
        bios("Microsoft Corporation", "Hyper-V UEFI Release v4.1", "04/06/2022"),
        system(v, "Microsoft Corporation", "Virtual Machine", "Hyper-V UEFI Release v4.1",
               "0000-0013-0000-0000-0000-0000-01", "9C1D2E3F-0000-4000-8000-000000000008",
               "None", "Virtual Machine"),
        board("Microsoft Corporation", "Virtual Machine", "0000-0001-0000-0000-0000-0000-01"),
        chassis("Microsoft Corporation", 3, "0000-0011-0000-0000-0000-0000-01"),
        cpu(v, 0, "Intel(R) Xeon(R) Gold 6248 CPU @ 2.50GHz", 2500, 4, 8),
        dimm(v, 0, "M0001", 4096, "Other", 0, "Microsoft Corporation", "None", "None"))))
    m.reg_sz("windows/registry/MachineGuid", "0c1d2e3f-0000-4000-8000-000000000008")
    m.win_disk(0, "Msft    ", "Virtual Disk    ", "1.0 ", None, 1, 127 * GIB, seek_penalty=1)
    m.win_adapter(0, "Ethernet", "00:15:5d:00:00:91", "wired", 10000)
    packages = uninstall_set(m)
    return m, facts(
        identity(system={"manufacturer": "Microsoft Corporation", "product": "Virtual Machine",
                         "version": "Hyper-V UEFI Release v4.1", "serial": "0000-0013-0000-0000-0000-0000-01",
                         "uuid": "9C1D2E3F-0000-4000-8000-000000000008", "sku": P("None"),
                         "family": "Virtual Machine"},
                 baseboard={"manufacturer": "Microsoft Corporation", "product": "Virtual Machine",
                            "serial": "0000-0001-0000-0000-0000-0000-01"},
                 chassis={"type": "Desktop", "serial": "0000-0011-0000-0000-0000-0000-01"},
                 bios={"vendor": "Microsoft Corporation", "version": "Hyper-V UEFI Release v4.1",
                       "date": "04/06/2022"},
                 os_id="0c1d2e3f-0000-4000-8000-000000000008"),
        processor("Intel(R) Xeon(R) Gold 6248 CPU @ 2.50GHz", 4, 8, 2500),
        [module("M0001", 4 * GIB, NT, NT, "Microsoft Corporation", P("None"), P("None"))],
        [disk("PhysicalDrive0", "Msft Virtual Disk", NS, "1.0", 127 * GIB, False, "SCSI",
              U("needs an administrator"))],
        [adapter("Ethernet", "00:15:5d:00:00:91", "wired", 10000)],
        [], packages, windows_os())


@machine
def windows_desktop():
    m = Machine("windows-desktop")
    v = (2, 7)
    m.put("windows/firmware/RSMB", windows_smbios(v, table(
        bios("Dell Inc.", "1.4.2", "07/19/2019"),
        system(v, "Dell Inc.", "OptiPlex 7060", None, "8XJ0000", "4C4C4544-0000-4000-8000-000000000009",
               "085A", "OptiPlex"),
        board("Dell Inc.", "0C96W1", "/8XJ0000/CNCMK0000000001/"),
        chassis("Dell Inc.", 35, "8XJ0000"),
        cpu(v, 0, "Intel(R) Core(TM) i5-8500T CPU @ 2.10GHz", 4100, 6, 6),
        dimm(v, 0, "DIMM1", 8192, "DDR4", 2667, "80CE000080CE", "00000009", "M471A1K43CB1-CTD    "),
        dimm(v, 1, "DIMM2", 0))))
    m.reg_sz("windows/registry/MachineGuid", "0d1e2f30-0000-4000-8000-000000000009")
    m.win_disk(0, None, "SAMSUNG MZ7LN256HAJQ-000H1", "MVT04H1Q", "S3TANX0K000009", 11, 256060514304,
               seek_penalty=0, failure=0)
    m.win_disk(1, "Kingston", "DataTraveler 3.0", "PMAP", None, 7, 15502147584, failure="not told")
    p2419, p2419_facts = edid("DEL", 0xD0C1, 2019, (1920, 1080), week=40, size=(53, 30),
                              name="DELL P2419H", serial_text="CFV0000009")
    lg, lg_facts = edid("GSM", 0x5B7F, 2020, (2560, 1080), week=5, serial_number=125089,
                        version=(1, 4), size=(80, 34), name="LG ULTRAWIDE")
    m.put("windows/monitors/0/edid", p2419)
    m.put("windows/monitors/1/edid", lg + bytes(128))  # an extension block after the base one
    m.win_adapter(0, "Ethernet", "02:00:00:00:00:a1", "wired", 1000,
                  "10.20.30.40/24 static\n2001:db8:5::7/64 -\n")
    m.win_adapter(1, "Wi-Fi", "02:00:00:00:00:a2", "wireless", 0, "")
    cv = "windows/registry/CurrentVersion/"
    m.reg_sz(cv + "ProductName", "Windows 10 Pro")
    m.reg_sz(cv + "EditionID", "Professional")
    m.reg_sz(cv + "DisplayVersion", "22H2")
    m.reg_sz(cv + "CurrentBuildNumber", "19045")
    m.reg_dword(cv + "UBR", 3803)
    m.reg_dword(cv + "InstallDate", 1577836800)
    m.put("windows/system/architecture", "x64")
    m.put("windows/system/boot_time", "2027-01-04T05:00:00Z")
    m.put("windows/system/time_zone", "Russian Standard Time")
    m.volume(0, mount="C:", file_system="NTFS", label="Windows", serial="8E3C-51F0",
             total_bytes=255179702272, free_bytes=98765432832)
    # An optical drive without a disc: only its letter.
    m.volume(1, mount="D:")
    m.printers("windows/printers",
               ("Microsoft Print to PDF", False, "Microsoft Print To PDF", "PORTPROMPT:"),
               ("\\\\PRINTSRV\\Office-3F", True, "", ""))
    packages = uninstall_set(m)
    return m, facts(
        identity(system={"manufacturer": "Dell Inc.", "product": "OptiPlex 7060", "version": NS,
                         "serial": "8XJ0000", "uuid": "4C4C4544-0000-4000-8000-000000000009",
                         "sku": "085A", "family": "OptiPlex"},
                 baseboard={"manufacturer": "Dell Inc.", "product": "0C96W1",
                            "serial": "/8XJ0000/CNCMK0000000001/"},
                 chassis={"type": "Mini PC", "serial": "8XJ0000"},
                 bios={"vendor": "Dell Inc.", "version": "1.4.2", "date": "07/19/2019"},
                 os_id="0d1e2f30-0000-4000-8000-000000000009"),
        processor("Intel(R) Core(TM) i5-8500T CPU @ 2.10GHz", 6, 6, 4100),
        [module("DIMM1", 8 * GIB, "DDR4", 2667, "80CE000080CE", "M471A1K43CB1-CTD", "00000009")],
        [disk("PhysicalDrive0", "SAMSUNG MZ7LN256HAJQ-000H1", "S3TANX0K000009", "MVT04H1Q", 256060514304,
              True, "SATA", "good"),
         disk("PhysicalDrive1", "Kingston DataTraveler 3.0", NS, "PMAP", 15502147584, NT, "USB", NT)],
        [adapter("Ethernet", "02:00:00:00:00:a1", "wired", 1000,
                 ["10.20.30.40/24"], ["2001:db8:5::7/64"], False),
         adapter("Wi-Fi", "02:00:00:00:00:a2", "wireless", U("no link"), [], [],
                 U("no IPv4 address"))],
        [monitor("0", p2419_facts), monitor("1", lg_facts)],
        packages,
        windows_os("Windows 10 Pro", "Professional", "22H2", "19045.3803", "x64",
                   "2020-01-01T00:00:00Z", "2027-01-04T05:00:00Z", "Russian Standard Time"),
        [volume("C:", "NTFS", "Windows", "8E3C-51F0", 255179702272, 98765432832),
         volume("D:", NT, NT, NT, NT, NT)],
        [printer("Microsoft Print to PDF", False, "Microsoft Print To PDF", "PORTPROMPT:"),
         printer("\\\\PRINTSRV\\Office-3F", True)])


@machine
def windows_laptop_nvme():
    m = Machine("windows-laptop-nvme")
    v = (3, 4)
    m.put("windows/firmware/RSMB", windows_smbios(v, table(
        bios("HP", "S70 Ver. 01.10.00", "05/18/2022"),
        system(v, "HP", "HP EliteBook 840 G8 Notebook PC", None, "5CG0000010",
               "1E2F3040-0000-4000-8000-000000000010", "4L0T1EA#ACB", "103C_5336AN HP EliteBook"),
        board("HP", "880D", "PXXXXXXX0000010"),
        chassis("HP", 10, "5CG0000010"),
        cpu(v, 0, "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", 4200, 4, 8),
        dimm(v, 0, "Bottom-Slot 1(left)", 8192, "DDR4", 3200, "Samsung", "00000010", "M471A1G44AB0-CWE"),
        dimm(v, 1, "Bottom-Slot 2(right)", 8192, "DDR4", 3200, "SK Hynix", "00000011", "HMA81GS6DJR8N-XN"))))
    m.reg_sz("windows/registry/MachineGuid", "1f203041-0000-4000-8000-000000000010")
    m.win_disk(0, None, "SAMSUNG MZVL2512HCJQ-00BH1", "HXB7401Q", "0025_3800_0000_0010.", 17, 512110190592,
               seek_penalty=0)
    panel, panel_facts = edid("AUO", 0x2E8D, 2020, (1920, 1080), week=0, version=(1, 4), size=(31, 17))
    hp, hp_facts = edid("HWP", 0x3431, 2022, (1920, 1080), week=18, version=(1, 4), size=(53, 30),
                        name="HP E24 G4", serial_text="CNC0000010")
    m.put("windows/monitors/0/edid", panel)
    m.put("windows/monitors/1/edid", hp)
    m.win_adapter(0, "Wi-Fi", "02:00:00:00:00:b1", "wireless", 866)
    m.win_adapter(1, "Ethernet 2", "02:00:00:00:00:b2", "virtual", 0)
    return m, facts(
        identity(system={"manufacturer": "HP", "product": "HP EliteBook 840 G8 Notebook PC", "version": NS,
                         "serial": "5CG0000010", "uuid": "1E2F3040-0000-4000-8000-000000000010",
                         "sku": "4L0T1EA#ACB", "family": "103C_5336AN HP EliteBook"},
                 baseboard={"manufacturer": "HP", "product": "880D", "serial": "PXXXXXXX0000010"},
                 chassis={"type": "Notebook", "serial": "5CG0000010"},
                 bios={"vendor": "HP", "version": "S70 Ver. 01.10.00", "date": "05/18/2022"},
                 os_id="1f203041-0000-4000-8000-000000000010"),
        processor("11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", 4, 8, 4200),
        [module("Bottom-Slot 1(left)", 8 * GIB, "DDR4", 3200, "Samsung", "M471A1G44AB0-CWE", "00000010"),
         module("Bottom-Slot 2(right)", 8 * GIB, "DDR4", 3200, "SK Hynix", "HMA81GS6DJR8N-XN", "00000011")],
        [disk("PhysicalDrive0", "SAMSUNG MZVL2512HCJQ-00BH1", "0025_3800_0000_0010.", "HXB7401Q",
              512110190592, True, "NVMe", U("needs an administrator"))],
        [adapter("Wi-Fi", "02:00:00:00:00:b1", "wireless", 866),
         adapter("Ethernet 2", "02:00:00:00:00:b2", "virtual", U("no link"))],
        [monitor("0", panel_facts), monitor("1", hp_facts)],
        NF, windows_os())


HOSTILE = b'Quote " back \\ tab\t nl\n cr\r ctl\x01\x1f del\x7f bad\xff ok'
HOSTILE_TEXT = HOSTILE.decode("utf-8", "replace")


@machine
def hostile_strings():
    """Quotes, backslashes, control characters and malformed UTF-8 in every kind of source."""
    m = Machine("hostile-strings")
    v = (3, 2)
    cyrillic = "Рога и копыта"
    m.smbios(v, table(
        bios(HOSTILE, '"1.0"', "01/01/2020"),
        system(v, cyrillic, HOSTILE, "\\\\server\\share", '{"a":1}', "12345678-0000-4000-8000-00000000000d",
               "</script>", "line\nbreak"),
        board(HOSTILE, "ok", "x"),
        chassis(HOSTILE, 3, '"'),
        dimm(v, 0, HOSTILE, 1024, "DDR4", 2400, HOSTILE, HOSTILE, HOSTILE)))
    m.put("etc/machine-id", HOSTILE + b"\n")
    m.block("sda", "8:0", 2048, 1, {"device/model": HOSTILE + b"\n"},
            {"ID_BUS": "ata", "ID_SERIAL_SHORT": 'ser"ial\\x', "ID_REVISION": "\\x22rev\\x22"})
    m.block("sdb", "8:16", 2048, 1, None, {"ID_BUS": "scsi", "ID_MODEL_ENC": "Disk\\x20\\x22Q\\x22\\x5c"})
    m.net("eth0", 2, "02:00:00:00:00:d1", speed=1000, device="DRIVER=e1000\n")
    name = b'Mon"\\\x01'
    bad_edid, bad_facts = edid("ABC", 0x1234, 2010, (1024, 768), week=1, size=(30, 20), name=name,
                               serial_text=b"S\x1f\\\"")
    m.drm("card0-DP-1", bad_edid)
    m.printers("cups/printers", (HOSTILE, True, HOSTILE, b"ipp://h/\\\t\n"))
    m.put("var/lib/dpkg/status",
          b'Package: evil"pkg\\\nStatus: install ok installed\nVersion: 1.0\x01"\n'
          b'Maintainer: Mal \xff <a@b>\nInstalled-Size: 12x\n')
    return m, facts(
        identity(system={"manufacturer": cyrillic, "product": HOSTILE_TEXT.strip(" "),
                         "version": "\\\\server\\share", "serial": '{"a":1}',
                         "uuid": "12345678-0000-4000-8000-00000000000D", "sku": "</script>",
                         "family": "line\nbreak"},
                 baseboard={"manufacturer": HOSTILE_TEXT, "product": "ok", "serial": "x"},
                 chassis={"type": "Desktop", "serial": '"'},
                 bios={"vendor": HOSTILE_TEXT, "version": '"1.0"', "date": "01/01/2020"},
                 os_id=HOSTILE_TEXT),
        processor(),
        [module(HOSTILE_TEXT, GIB, "DDR4", 2400, HOSTILE_TEXT, HOSTILE_TEXT, HOSTILE_TEXT)],
        [disk("sda", HOSTILE_TEXT, 'ser"ial\\x', '\\x22rev\\x22', 2048 * 512, False, "ATA"),
         disk("sdb", 'Disk "Q"\\', NF, NF, 2048 * 512, False, "SCSI")],
        [adapter("eth0", "02:00:00:00:00:d1", "wired", 1000)],
        [monitor("DP-1", bad_facts)],
        [package('evil"pkg\\', '1.0\x01"', "Mal \ufffd <a@b>", U("not recorded"), U("not recorded"))],
        printers=[printer(HOSTILE_TEXT, True, HOSTILE_TEXT, "ipp://h/\\\t\n")])


@machine
def broken_tables():
    """A firmware table cut short, EDIDs with a wrong checksum and cut short, a garbled udev entry."""
    m = Machine("broken-tables")
    v = (2, 7)
    whole = bios("Award Software International, Inc.", "F2", "10/10/2012") + \
        system(v, "Gigabyte Technology Co., Ltd.", "H61M-S2PV", None, "Default string",
               "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", None, None)
    cut = board("Gigabyte Technology Co., Ltd.", "H61M-S2PV", "x")[:10]
    m.smbios(v, whole + cut)
    bad, bad_facts = edid("GSM", 0x4B43, 2012, (1680, 1050), week=3, size=(47, 30), name="W2242",
                          bad_checksum=True)
    m.drm("card0-VGA-1", bad)
    m.drm("card0-DVI-D-1", bad[:100])
    m.block("sda", "8:0", 0, 1, {"device/model": "\n"}, None)
    m.put("run/udev/data/b8:0", b"E:\nE:=x\nE:ID_BUS\n\x00\xff garbage\nE:ID_ATA_SATA=1\n")
    m.net("eth0", 2, "", speed="fast", device="\n")
    return m, facts(
        identity(system={"manufacturer": "Gigabyte Technology Co., Ltd.", "product": "H61M-S2PV",
                         "version": NS, "serial": P("Default string"),
                         "uuid": P("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), "sku": NS, "family": NS},
                 bios={"vendor": "Award Software International, Inc.", "version": "F2", "date": "10/10/2012"}),
        processor(),
        [],
        [disk("sda", NS, NF, NF, 0, False, U("not told"))],
        [adapter("eth0", NS, "wired", U("no link"))],
        [monitor("DVI-D-1", {"broken": "not an EDID block"}), monitor("VGA-1", bad_facts)],
        NF)


@machine
def windows_guest_no_processor():
    """A firmware table without a processor: the registry and the system's counts tell it."""
    m = Machine("windows-guest-no-processor")
    v = (2, 8)
    m.put("windows/firmware/RSMB", windows_smbios(v, table(
        bios("SeaBIOS", "1.16.2", "04/01/2014"),
        system(v, "QEMU", "Standard PC (i440FX + PIIX, 1996)", "pc-i440fx-8.2", None,
               "7A1B2C3D-0000-4000-8000-000000000011", None, None),
        cpu(v, 0, None, 0, 0, 0, populated=False))))
    m.reg_sz("windows/registry/CentralProcessor0/ProcessorNameString",
             "Intel(R) Xeon(R) CPU E5-2690 v4 @ 2.60GHz   ")
    m.reg_dword("windows/registry/CentralProcessor0/~MHz", 2597)
    m.put("windows/system/cores", "4")
    m.put("windows/system/threads", "8")
    return m, facts(
        identity(system={"manufacturer": "QEMU", "product": "Standard PC (i440FX + PIIX, 1996)",
                         "version": "pc-i440fx-8.2", "serial": NS,
                         "uuid": "7A1B2C3D-0000-4000-8000-000000000011", "sku": NS, "family": NS},
                 bios={"vendor": "SeaBIOS", "version": "1.16.2", "date": "04/01/2014"},
                 os_id=NF),
        processor("Intel(R) Xeon(R) CPU E5-2690 v4 @ 2.60GHz", 4, 8, 2597),
        [], [], [], [], NF, windows_os())


def main():
    for make in MACHINES:
        m, expected = make()
        m.write(expected)
    print("%d machines made; the other folders are captures (kadmar --facts --capture)"
          % len(MACHINES), file=sys.stderr)


if __name__ == "__main__":
    main()
