#pragma once
// What an inventory asks of a machine beyond the report: identity, hardware, software. Text is
// UTF-8. A fact not known has no value and says why ("needs root", "not found").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadmar::facts {

template <class T>
struct Fact {
    std::optional<T> value;
    std::string why = "not found";
    bool placeholder = false;  // a value firmware makers leave in ("To Be Filled By O.E.M.")

    void set(T v) {
        value = std::move(v);
        why.clear();
    }
    void unknown(std::string_view reason) {
        value.reset();
        why = reason;
    }
    explicit operator bool() const { return value.has_value(); }
    bool has_value() const { return value.has_value(); }
};
using TextFact = Fact<std::string>;
using NumberFact = Fact<std::uint64_t>;

struct SystemIdentity {
    TextFact manufacturer, product, version, serial, uuid, sku, family;
};
struct Baseboard {
    TextFact manufacturer, product, serial;
};
struct Chassis {
    TextFact type, serial;
};
struct Bios {
    TextFact vendor, version, date;
};
struct Identity {
    SystemIdentity system;
    Baseboard baseboard;
    Chassis chassis;
    Bios bios;
    TextFact os_install_id;  // /etc/machine-id; Windows' MachineGuid
};

struct OsFacts {
    TextFact name, edition, version, build, architecture;
    TextFact install_date, boot_time;  // ISO 8601, UTC
    TextFact time_zone;
};

struct Processor {
    TextFact model;
    NumberFact cores, threads, max_mhz;
};

struct MemoryModule {
    TextFact slot;
    NumberFact size_bytes;
    TextFact type;
    NumberFact speed_mts;
    TextFact manufacturer, part_number, serial;
};

struct Disk {
    TextFact name, model, serial, firmware;
    NumberFact size_bytes;
    Fact<bool> ssd;
    TextFact bus;     // SATA, ATA, NVMe, USB, SCSI, SAS, virtio, MMC, ...
    TextFact health;  // "ok" or "failing"
};

// A mounted file system: a drive letter's, or a mount point's where there are no letters.
struct Volume {
    TextFact mount, file_system, label;
    TextFact serial;  // "1A2B-3C4D"
    NumberFact total_bytes, free_bytes;  // free: to the user running
};

struct Adapter {
    TextFact name, mac, kind;  // kind: wired, wireless, virtual, USB
    NumberFact speed_mbps;
    Fact<std::vector<std::string>> ipv4, ipv6;  // "192.168.1.20/24"
    Fact<bool> dhcp;  // the IPv4 address from a DHCP server, or set by hand
};

struct Monitor {
    TextFact connector, maker, model, serial;  // maker: the three-letter PNP id
    NumberFact product_code, week, year, width_cm, height_cm, width_px, height_px;
};

struct Printer {
    TextFact name, driver, port;  // port: the device's URI on Linux, the port's name on Windows
    Fact<bool> is_default;
};

struct Package {
    TextFact name, version, publisher, install_date;
    NumberFact size_bytes;
};

struct MachineFacts {
    Identity identity;
    OsFacts os;
    Processor processor;
    Fact<std::vector<MemoryModule>> memory;
    Fact<std::vector<Disk>> disks;
    Fact<std::vector<Volume>> volumes;
    Fact<std::vector<Adapter>> network;
    Fact<std::vector<Monitor>> monitors;
    Fact<std::vector<Printer>> printers;
    Fact<std::vector<Package>> software;  // only when asked for
    // The SHA-256 of the list's JSON, where a run names it: beside the list, or in its place when
    // the list is the one last written to the same file.
    TextFact software_sha256;
};

}  // namespace kadmar::facts
