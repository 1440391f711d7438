/*
 * Builds one machine's facts from named sources, each holding bytes or a reason why there are
 * none. make_facts takes the Windows or the Linux path by the names of the sources, then runs one
 * step per area, all writing into the same MachineFacts. The identity step goes first: it parses
 * the firmware table, from which processor and memory are taken, and the processor step then works
 * on top of that. Where a source could not be read, its reason is usually handed on to the fact,
 * so that a reader can tell a missing value from a refused one.
 */
#include "facts/assemble.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <tuple>

#include "facts/addresses.h"
#include "facts/disk_health.h"
#include "facts/edid.h"
#include "facts/linux_files.h"
#include "facts/placeholder.h"
#include "facts/printers.h"
#include "facts/smbios.h"
#include "facts/volumes.h"
#include "facts/windows_formats.h"

namespace kadmar::facts {

namespace {

std::string path(std::string_view a, std::string_view b) {
    std::string out(a);
    out += '/';
    out += b;
    return out;
}

// Takes the whole text or nothing: from_chars has to stop exactly at the end, so "12 kB", "-1" and
// an empty text all give nullopt. Callers strip the newline with sysfs_value first.
std::optional<std::uint64_t> to_number(std::string_view s) {
    std::uint64_t v = 0;
    if (s.empty() || std::from_chars(s.data(), s.data() + s.size(), v).ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Changes ASCII letters only, whatever the locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A sysfs attribute into a fact: its text, or why there is none.
void attribute(const Sources& src, const std::string& name, TextFact& into) {
    const Source& s = src.get(name);
    if (!s.bytes) {
        into.unknown(s.why);
        return;
    }
    std::string v = sysfs_value(*s.bytes);
    // A file that is there but blank gets its own reason. dmi_attribute compares against this very
    // text, so the two must change together.
    if (v.empty()) {
        into.unknown("not set");
        return;
    }
    into.set(std::move(v));
    // Tests the stored value, as v has been moved from. The mark suits firmware text; callers
    // clear it for facts of another kind.
    into.placeholder = is_placeholder(*into.value);
}

// ---- Linux ----

// The DMI files only root may read, as the boot-time root step copied them, stand in for
// the ones this user may not read.
void dmi_attribute(const Sources& src, std::string_view attr, TextFact& into) {
    attribute(src, path(linux_paths::kDmiId, attr), into);
    // Only a lack of rights leads to the copy. The copy wins if it has a value or shows the
    // attribute to be blank; otherwise the first reason, that root is needed, is kept.
    if (!into && into.why == kNeedsRoot) {
        TextFact copied;
        attribute(src, path(path(linux_paths::kRootStep, "dmi"), attr), copied);
        if (copied || copied.why == "not set") into = copied;
    }
}

void linux_identity(const Sources& src, MachineFacts& out, std::optional<SmbiosFacts>& table) {
    const std::string* entry = src.bytes(linux_paths::kEntryPoint);
    const std::string* dmi = src.bytes(linux_paths::kTable);
    // Both files are needed, since the entry point holds the version by which the table is parsed.
    // If either is missing or the version can't be read, table stays empty and the single DMI
    // attributes are used instead.
    if (entry && dmi) {
        if (auto version = smbios_entry_version(*entry)) table = parse_smbios(*dmi, *version);
    }
    if (table) {
        out.identity = table->identity;
    } else {
        Identity& id = out.identity;
        const std::pair<std::string_view, TextFact*> attrs[] = {
            {"sys_vendor", &id.system.manufacturer}, {"product_name", &id.system.product},
            {"product_version", &id.system.version}, {"product_serial", &id.system.serial},
            {"product_uuid", &id.system.uuid},       {"product_sku", &id.system.sku},
            {"product_family", &id.system.family},   {"board_vendor", &id.baseboard.manufacturer},
            {"board_name", &id.baseboard.product},   {"board_serial", &id.baseboard.serial},
            {"chassis_serial", &id.chassis.serial},  {"bios_vendor", &id.bios.vendor},
            {"bios_version", &id.bios.version},      {"bios_date", &id.bios.date}};
        for (const auto& [attr, fact] : attrs) dmi_attribute(src, attr, *fact);
        // The kernel prints this UUID in lower case. The mark that attribute made with the general
        // test is replaced by that of the test for UUIDs, run on the upper-cased text.
        if (id.system.uuid) {
            id.system.uuid.value = upper(*id.system.uuid.value);
            id.system.uuid.placeholder = is_placeholder_uuid(*id.system.uuid.value);
        }
        TextFact type;
        dmi_attribute(src, "chassis_type", type);
        // sysfs gives the chassis type as a number, which is turned into its name here. A missing
        // type keeps its own reason; a number without a name, or text that is no number, is told
        // as not in the table.
        if (!type) {
            id.chassis.type = type;
        } else if (auto n = to_number(*type.value); n && !chassis_type_name(*n).empty()) {
            id.chassis.type.set(std::string(chassis_type_name(*n)));
        } else {
            id.chassis.type.unknown("not in the table of types");
        }
    }
    attribute(src, std::string(linux_paths::kMachineId), out.identity.os_install_id);
    // The id is made by the system, not by the firmware, so the mark set by attribute does not
    // apply.
    out.identity.os_install_id.placeholder = false;
}

void linux_os(const Sources& src, MachineFacts& out) {
    OsFacts& os = out.os;
    const Source& release = src.get(linux_paths::kOsRelease);
    // An unreadable file is parsed as empty text, so every lookup below misses; the lambda then
    // tells the file's reason instead of "not set".
    const auto values = os_release_values(release.bytes ? *release.bytes : std::string());
    auto value = [&](std::string_view key, TextFact& into) {
        const auto it = values.find(key);
        if (it != values.end() && !it->second.empty())
            into.set(it->second);
        else
            into.unknown(release.bytes ? "not set" : release.why);
    };
    value("PRETTY_NAME", os.name);
    if (!os.name) value("NAME", os.name);
    value("VARIANT", os.edition);
    value("VERSION_ID", os.version);
    attribute(src, std::string(linux_paths::kKernelRelease), os.build);
    attribute(src, std::string(linux_paths::kKernelArch), os.architecture);
    os.install_date.unknown("not recorded");
    const Source& stat = src.get(linux_paths::kProcStat);
    // The boot time comes from the kernel's statistics as seconds since the epoch. A file that was
    // read but lacks it gives "not told", an unread one its own reason.
    if (const auto boot = stat.bytes ? boot_seconds(*stat.bytes) : std::nullopt)
        os.boot_time.set(iso_utc(*boot));
    else
        os.boot_time.unknown(stat.bytes ? "not told" : stat.why);
    attribute(src, std::string(linux_paths::kTimeZone), os.time_zone);
    for (TextFact* f :
         {&os.name, &os.edition, &os.version, &os.build, &os.architecture, &os.time_zone})
        f->placeholder = false;
}

void linux_processor(const Sources& src, MachineFacts& out,
                     const std::optional<SmbiosFacts>& table) {
    // This replaces the whole processor, so it has to come before the kernel's values. Those then
    // win one by one where present, and the firmware's stay where cpuinfo tells nothing.
    if (table) out.processor = table->processor;
    if (const std::string* info = src.bytes(linux_paths::kCpuInfo)) {
        CpuInfo cpu = parse_cpuinfo(*info);
        if (cpu.threads) out.processor.threads = cpu.threads;
        if (cpu.cores) out.processor.cores = cpu.cores;
        if (cpu.model) out.processor.model = cpu.model;
    }
    if (const std::string* khz = src.bytes(linux_paths::kCpuMaxFreq)) {
        // The kernel gives kHz: 4200000 becomes 4200 MHz. Anything below 1000 would round down to
        // 0 MHz and is passed over, leaving the firmware's figure if there is one.
        if (auto v = to_number(sysfs_value(*khz)); v && *v >= 1000)
            out.processor.max_mhz.set(*v / 1000);
    }
}

// Unlike the processor, memory has no second source here: without a parsed firmware table it is
// unknown, and a table file that could not be read passes on its reason.
void linux_memory(const Sources& src, MachineFacts& out, const std::optional<SmbiosFacts>& table) {
    if (table) {
        out.memory.set(table->memory);
        return;
    }
    const Source& s = src.get(linux_paths::kTable);
    out.memory.unknown(s.why == kNotFound ? std::string(kNotFound) : s.why);
}

// udev names its entries by kind and id: 'b' with the device number for a disk, as in b8:0, and
// 'n' with the interface index for an adapter, as in n2. A missing entry gives empty text, and
// callers then find no properties.
std::string udev_entry(const Sources& src, char kind, const std::string& id) {
    std::string name = path(linux_paths::kUdev, std::string(1, kind) + id);
    const std::string* bytes = src.bytes(name);
    return bytes ? *bytes : std::string();
}

// A run as root asks the disk itself; a user's takes what the boot-time root step left.
TextFact linux_health(const Sources& src, const std::string& dev) {
    TextFact asked = smart_health(src, dev);
    // Any outcome but a missing source is final, a refusal included; only a missing one leads on
    // to the copy from boot.
    if (asked || asked.why != kNotFound) return asked;
    TextFact left;
    attribute(src, path(path(linux_paths::kRootStep, "health"), dev), left);
    left.placeholder = false;
    // Of the copied texts only the two verdicts count as a health value.
    if (left && (*left.value == kHealthGood || *left.value == kHealthFailing)) return left;
    // The copy may also hold a reason written as plain text. It is turned back into an unknown
    // fact, so that a word such as "not told" never shows up as the disk's health.
    if (left &&
        (*left.value == kNotSupported || *left.value == kRefused || *left.value == "not told")) {
        // Copied out first, because the text belongs to the fact about to be changed.
        const std::string why = *left.value;
        left.unknown(why);
        return left;
    }
    // A copy that is missing, or holds a text not known here, means that root is needed. A copy
    // that is blank or could not be read keeps its own reason.
    left.unknown(!left && left.why != kNotFound ? left.why : std::string(kNeedsRoot));
    return left;
}

void linux_disks(const Sources& src, MachineFacts& out) {
    std::vector<Disk> disks;
    for (const std::string& dev : src.children(linux_paths::kBlock)) {
        if (!is_whole_disk(dev)) continue;
        const std::string base = path(linux_paths::kBlock, dev);
        Disk d;
        d.name.set(dev);
        std::string devno;
        // The device number, such as 8:0, is the key into udev's entries. Without it the lookup
        // finds no disk and the facts rest on sysfs alone.
        if (const std::string* b = src.bytes(base + "/dev")) devno = sysfs_value(*b);
        const auto udev = udev_properties(udev_entry(src, 'b', devno));
        auto prop = [&](std::string_view k) -> std::string {
            auto it = udev.find(k);
            return it == udev.end() ? std::string() : it->second;
        };
        // For model, serial and firmware sysfs comes first and udev fills the gaps. ID_MODEL_ENC
        // writes blanks as \x20, so it has to be unescaped.
        attribute(src, base + "/device/model", d.model);
        if (!d.model && !prop("ID_MODEL_ENC").empty())
            d.model.set(udev_unescaped(prop("ID_MODEL_ENC")));
        attribute(src, base + "/device/serial", d.serial);
        if (!d.serial && !prop("ID_SERIAL_SHORT").empty())
            d.serial.set(firmware_text(prop("ID_SERIAL_SHORT")));
        attribute(src, base + "/device/firmware_rev", d.firmware);
        if (!d.firmware) attribute(src, base + "/device/rev", d.firmware);
        if (!d.firmware && !prop("ID_REVISION").empty())
            d.firmware.set(firmware_text(prop("ID_REVISION")));
        for (TextFact* f : {&d.model, &d.serial, &d.firmware}) f->placeholder = false;
        // 1953525168 units give 1000204886016 bytes, also on a disk with 4096-byte sectors.
        if (const std::string* b = src.bytes(base + "/size"); b && to_number(sysfs_value(*b)))
            d.size_bytes.set(*to_number(sysfs_value(*b)) * 512);  // always 512-byte units
        // A disk that does not rotate is taken as an SSD, so "0" gives true. Any other text than
        // "0" or "1" sets nothing.
        if (const std::string* b = src.bytes(base + "/queue/rotational")) {
            const std::string v = sysfs_value(*b);
            if (v == "0" || v == "1") d.ssd.set(v == "0");
        }
        // The order of the tests decides. A SATA disk in a USB case may tell ID_BUS=ata, so USB,
        // also seen from the path, is tested before ATA. Device name prefixes at the end catch
        // disks for which udev names no usable bus.
        const std::string bus = prop("ID_BUS");
        if (dev.starts_with("nvme"))
            d.bus.set("NVMe");
        else if (bus == "usb" || prop("ID_PATH").find("-usb-") != std::string::npos)
            d.bus.set("USB");
        else if (bus == "ata")
            d.bus.set(prop("ID_ATA_SATA") == "1" ? "SATA" : "ATA");
        else if (bus == "scsi")
            d.bus.set("SCSI");
        else if (dev.starts_with("vd"))
            d.bus.set("virtio");
        else if (dev.starts_with("mmcblk"))
            d.bus.set("MMC");
        else if (dev.starts_with("xvd"))
            d.bus.set("Xen");
        else
            d.bus.unknown("not told");
        d.health = linux_health(src, dev);
        disks.push_back(std::move(d));
    }
    out.disks.set(std::move(disks));
}

// One source feeds all three facts, so its reason goes to all three. A source that is there but
// empty still goes through apply_addresses and gives known, empty lists.
void addresses(const Sources& src, const std::string& name, Adapter& a) {
    const Source& s = src.get(name);
    if (s.bytes) {
        apply_addresses(*s.bytes, a);
        return;
    }
    a.ipv4.unknown(s.why);
    a.ipv6.unknown(s.why);
    a.dhcp.unknown(s.why);
}

void linux_network(const Sources& src, MachineFacts& out) {
    std::vector<Adapter> adapters;
    for (const std::string& name : src.children(linux_paths::kNet)) {
        const std::string base = path(linux_paths::kNet, name);
        TextFact type;
        attribute(src, base + "/type", type);
        // An adapter whose type could not be read is kept.
        if (type && *type.value == "772") continue;  // loopback
        Adapter a;
        a.name.set(name);
        attribute(src, base + "/address", a.mac);
        a.mac.placeholder = false;
        const std::string* uevent = src.bytes(base + "/uevent");
        const auto values = uevent_values(uevent ? *uevent : std::string());
        auto devtype = values.find("DEVTYPE");
        std::string ifindex;
        if (auto it = values.find("IFINDEX"); it != values.end()) ifindex = it->second;
        const auto udev = udev_properties(udev_entry(src, 'n', ifindex));
        auto bus = udev.find("ID_BUS");
        const std::string* device = src.bytes(base + "/device/uevent");
        // Wireless is tested first, so a wireless stick on USB is "wireless" and not "USB". The
        // USB test accepts either udev's word or the device's own uevent, as udev may have no
        // entry.
        if (devtype != values.end() && devtype->second == "wlan")
            a.kind.set("wireless");
        else if (!device)
            a.kind.set("virtual");  // no device below it: a bridge, a tunnel, a veth
        else if ((bus != udev.end() && bus->second == "usb") ||
                 device->find("DEVTYPE=usb_interface") != std::string::npos)
            a.kind.set("USB");
        else
            a.kind.set("wired");
        const Source& speed = src.get(base + "/speed");
        const std::string v = speed.bytes ? sysfs_value(*speed.bytes) : std::string();
        // Without a link the kernel may give -1, which to_number refuses as it takes no sign; it
        // ends as "no link", just as 0 does. A file that could not be read keeps its own reason.
        if (auto n = to_number(v); n && *n > 0)
            a.speed_mbps.set(*n);
        else
            a.speed_mbps.unknown(speed.bytes ? "no link" : speed.why);
        addresses(src, path(kLinuxAddresses, name), a);
        adapters.push_back(std::move(a));
    }
    out.network.set(std::move(adapters));
}

void linux_monitors(const Sources& src, MachineFacts& out) {
    std::vector<Monitor> monitors;
    for (const std::string& name : src.children(linux_paths::kDrm)) {
        const auto dash = name.find('-');
        if (dash == std::string::npos) continue;  // the card itself, not a connector
        const std::string base = path(linux_paths::kDrm, name);
        const std::string* status = src.bytes(base + "/status");
        const std::string* edid = src.bytes(base + "/edid");
        // A connector counts only when it is connected and has an EDID to parse. With none such
        // the list is empty but known.
        if (!status || sysfs_value(*status) != "connected" || !edid || edid->empty()) continue;
        Monitor m = parse_edid(*edid);
        // Cut at the first dash only, since the connector's name has dashes too: card0-HDMI-A-1
        // gives HDMI-A-1.
        m.connector.set(name.substr(dash + 1));
        monitors.push_back(std::move(m));
    }
    out.monitors.set(std::move(monitors));
}

// dpkg's packages, then rpm's: a machine may have both (rpm beside dpkg on Debian).
void linux_software(const Sources& src, MachineFacts& out) {
    const Source& status = src.get(linux_paths::kDpkgStatus);
    const std::string* rpm = src.bytes(linux_paths::kRpmQuery);
    // One of the two lists is enough. With neither, the reason told is the one for dpkg's file.
    if (!status.bytes && !rpm) {
        out.software.unknown(status.why);
        return;
    }
    std::vector<Package> packages;
    if (status.bytes) packages = parse_dpkg_status(*status.bytes);
    if (rpm)
        for (Package& p : parse_rpm_query(*rpm)) packages.push_back(std::move(p));
    out.software.set(std::move(packages));
}

// ---- Windows ----

void windows_identity(const Sources& src, MachineFacts& out, std::optional<SmbiosFacts>& table) {
    const Source& raw = src.get(windows_paths::kSmbios);
    // One block holds both the version and the table, so no separate entry point is needed as on
    // Linux.
    if (raw.bytes) {
        if (auto split = split_windows_smbios(*raw.bytes))
            table = parse_smbios(split->table, split->version);
    }
    if (table) {
        out.identity = table->identity;
        // Set here and not in a later step: windows_processor only fills what the table left open,
        // so it has to run after this.
        out.processor = table->processor;
        out.memory.set(table->memory);
    } else {
        // Tells bytes that did not parse apart from a source that could not be read.
        const std::string why = raw.bytes ? "not a firmware table" : raw.why;
        Identity& id = out.identity;
        for (TextFact* f :
             {&id.system.manufacturer, &id.system.product, &id.system.version, &id.system.serial,
              &id.system.uuid, &id.system.sku, &id.system.family, &id.baseboard.manufacturer,
              &id.baseboard.product, &id.baseboard.serial, &id.chassis.type, &id.chassis.serial,
              &id.bios.vendor, &id.bios.version, &id.bios.date})
            f->unknown(why);
        out.memory.unknown(why);
    }
    const Source& guid = src.get(windows_paths::kMachineGuid);
    if (guid.bytes && !reg_text(*guid.bytes).empty())
        out.identity.os_install_id.set(reg_text(*guid.bytes));
    else
        out.identity.os_install_id.unknown(guid.bytes ? "not set" : guid.why);
}

void windows_os(const Sources& src, MachineFacts& out) {
    OsFacts& os = out.os;
    const std::string base(windows_paths::kCurrentVersion);
    // A blank value counts as missing, so that the next name in a chain of fallbacks gets its
    // turn. The registry type is part of the source's name, here ".sz" and below ".dword".
    auto text = [&](std::string_view name) -> std::optional<std::string> {
        const std::string* b = src.bytes(base + "/" + std::string(name) + ".sz");
        if (!b) return std::nullopt;
        std::string t = firmware_text(reg_text(*b));
        if (t.empty()) return std::nullopt;
        return t;
    };
    auto number = [&](std::string_view name) -> std::optional<std::uint64_t> {
        const std::string* b = src.bytes(base + "/" + std::string(name) + ".dword");
        return b ? reg_number(*b, RegType::dword) : std::nullopt;
    };
    auto set = [](TextFact& f, const std::optional<std::string>& v) {
        if (v)
            f.set(*v);
        else
            f.unknown("not set");
    };
    set(os.name, text("ProductName"));
    set(os.edition, text("EditionID"));
    // From the newest form to the oldest: later releases have DisplayVersion, earlier ones only
    // ReleaseId or CurrentVersion.
    auto version = text("DisplayVersion");
    if (!version) version = text("ReleaseId");
    if (!version) version = text("CurrentVersion");
    set(os.version, version);
    auto build = text("CurrentBuildNumber");
    // The update revision goes behind the build: 19045 and 3803 give 19045.3803. Without it the
    // build stands alone.
    if (build && number("UBR")) *build += "." + std::to_string(*number("UBR"));
    set(os.build, build);
    // Zero is taken as not set; it would otherwise read as a date in 1970.
    if (const auto installed = number("InstallDate"); installed && *installed)
        os.install_date.set(iso_utc(*installed));
    else
        os.install_date.unknown("not set");
    const std::string system(windows_paths::kSystem);
    attribute(src, system + "/architecture", os.architecture);
    attribute(src, system + "/boot_time", os.boot_time);
    attribute(src, system + "/time_zone", os.time_zone);
    for (TextFact* f : {&os.architecture, &os.boot_time, &os.time_zone}) f->placeholder = false;
}

// Where the firmware table tells no processor (some virtual machines): the registry's name and
// clock, the system's count of cores and threads.
void windows_processor(const Sources& src, MachineFacts& out) {
    Processor& p = out.processor;
    const std::string cpu(windows_paths::kCentralProcessor), system(windows_paths::kSystem);
    if (!p.model) {
        const std::string* b = src.bytes(cpu + "/ProcessorNameString.sz");
        if (b && !firmware_text(reg_text(*b)).empty()) p.model.set(firmware_text(reg_text(*b)));
    }
    if (!p.max_mhz) {
        const std::string* b = src.bytes(cpu + "/~MHz.dword");
        if (const auto mhz = b ? reg_number(*b, RegType::dword) : std::nullopt; mhz && *mhz)
            p.max_mhz.set(*mhz);
    }
    // The pairs hold pointers into p, so setting through fact changes the processor itself. A
    // count the firmware gave is kept, and a count of zero is ignored.
    for (auto [name, fact] : {std::pair{"/cores", &p.cores}, std::pair{"/threads", &p.threads}}) {
        if (*fact) continue;
        const std::string* b = src.bytes(system + name);
        if (const auto n = b ? to_number(sysfs_value(*b)) : std::nullopt; n && *n) fact->set(*n);
    }
}

void windows_disks(const Sources& src, MachineFacts& out) {
    std::vector<Disk> disks;
    std::vector<std::string> names = src.children(windows_paths::kDisks);
    // PhysicalDrive10 after PhysicalDrive9.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Shorter names first puts the numbers in order as long as the names share one prefix:
        // PhysicalDrive9 has 14 characters, PhysicalDrive10 has 15. Compared as plain text, 10
        // would come before 9.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& n : names) {
        const std::string base = path(windows_paths::kDisks, n);
        Disk d;
        d.name.set(n);
        // Each disk has four sources that succeed or fail apart, so a refused one leaves the facts
        // of the others in place. The descriptor feeds four facts, and its reason goes to all
        // four.
        const Source& descriptor = src.get(base + "/descriptor");
        if (descriptor.bytes)
            apply_storage_descriptor(*descriptor.bytes, d);
        else
            for (TextFact* f : {&d.model, &d.serial, &d.firmware, &d.bus})
                f->unknown(descriptor.why);
        const Source& penalty = src.get(base + "/seek_penalty");
        if (penalty.bytes)
            apply_seek_penalty(*penalty.bytes, d);
        else
            d.ssd.unknown(penalty.why);
        const Source& length = src.get(base + "/length");
        if (length.bytes)
            apply_length(*length.bytes, d);
        else
            d.size_bytes.unknown(length.why);
        const Source& failure = src.get(base + "/predict_failure");
        if (failure.bytes)
            apply_predict_failure(*failure.bytes, d);
        else
            d.health.unknown(failure.why);
        disks.push_back(std::move(d));
    }
    out.disks.set(std::move(disks));
}

void windows_monitors(const Sources& src, MachineFacts& out) {
    std::vector<Monitor> monitors;
    for (const std::string& n : src.children(windows_paths::kMonitors)) {
        const std::string base = path(windows_paths::kMonitors, n);
        const std::string* edid = src.bytes(base + "/edid");
        // No status is looked at here as on Linux: an entry without an EDID is simply left out.
        if (!edid) continue;
        Monitor m = parse_edid(*edid);
        m.connector.set(n);
        monitors.push_back(std::move(m));
    }
    out.monitors.set(std::move(monitors));
}

// Each adapter as the fetcher wrote it from the adapters' API: one small text file per fact.
void windows_network(const Sources& src, MachineFacts& out) {
    std::vector<Adapter> adapters;
    for (const std::string& n : src.children(windows_paths::kAdapters)) {
        const std::string base = path(windows_paths::kAdapters, n);
        Adapter a;
        attribute(src, base + "/name", a.name);
        attribute(src, base + "/mac", a.mac);
        attribute(src, base + "/kind", a.kind);
        for (TextFact* f : {&a.name, &a.mac, &a.kind}) f->placeholder = false;
        TextFact speed;
        attribute(src, base + "/speed_mbps", speed);
        // A speed of zero means no link; an unread source keeps its own reason.
        if (auto v = speed ? to_number(*speed.value) : std::nullopt; v && *v > 0)
            a.speed_mbps.set(*v);
        else
            a.speed_mbps.unknown(speed ? "no link" : speed.why);
        addresses(src, base + "/addresses", a);
        adapters.push_back(std::move(a));
    }
    out.network.set(std::move(adapters));
}

void windows_software(const Sources& src, MachineFacts& out) {
    std::vector<Package> packages;
    // On a 32-bit Windows both machine views are the one list.
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    bool any_view = false;
    for (const std::string& view : src.children(windows_paths::kUninstall)) {
        any_view = true;
        const std::string vbase = path(windows_paths::kUninstall, view);
        for (const std::string& key : src.children(vbase)) {
            const std::string kbase = path(vbase, key);
            RegKey values;
            for (const std::string& file : src.children(kbase)) {
                // Split at the last dot, as a value's name may hold dots itself: "a.b.sz" is the
                // value a.b of type sz. Files without a known type are passed over.
                const auto dot = file.rfind('.');
                if (dot == std::string::npos) continue;
                const auto type = reg_type_of_suffix(std::string_view(file).substr(dot + 1));
                const std::string* bytes = src.bytes(path(kbase, file));
                if (type && bytes)
                    values.emplace_back(file.substr(0, dot), RegValue{*type, *bytes});
            }
            auto p = uninstall_entry(values);
            if (!p) continue;
            // Every view but "user" counts as the machine's. The same key, name and version in two
            // machine views is thus kept once, while a user's own install of the same program
            // stays beside it.
            const std::string scope = view == "user" ? "user" : "machine";
            // The name is read without a test, here and in the sort below, so uninstall_entry must
            // return only entries that have one.
            if (!seen.emplace(scope + "/" + key, *p->name.value, p->version.value.value_or(""))
                     .second)
                continue;
            packages.push_back(std::move(*p));
        }
    }
    // No view at all means that there was nothing to read; views without a single usable entry
    // give a known, empty list.
    if (!any_view) {
        out.software.unknown(kNotFound);
        return;
    }
    // Names compare byte by byte, so capitals come before small letters. Packages of the same name
    // keep the order in which the views gave them.
    std::stable_sort(packages.begin(), packages.end(), [](const Package& a, const Package& b) {
        return *a.name.value < *b.name.value;
    });
    out.software.set(std::move(packages));
}

bool windows_layout(const Sources& src) {
    // The names are sorted, so the first one not below the prefix starts with it if any does. The
    // choice rests on the sources alone, not on the system this runs on.
    auto it = src.all().lower_bound(windows_paths::kPrefix);
    return it != src.all().end() && it->first.starts_with(windows_paths::kPrefix);
}

}  // namespace

MachineFacts make_facts(const Sources& src, const FactsWanted& wanted) {
    MachineFacts out;
    // Filled by the identity step and read by the Linux processor and memory steps, which is why
    // identity runs first.
    std::optional<SmbiosFacts> table;
    if (windows_layout(src)) {
        windows_identity(src, out, table);
        windows_os(src, out);
        windows_processor(src, out);
        windows_disks(src, out);
        windows_network(src, out);
        windows_monitors(src, out);
        out.printers = parse_printers(src.get(kWindowsPrinters));
        if (wanted.software && !wanted.software_unchanged) windows_software(src, out);
    } else {
        linux_identity(src, out, table);
        linux_os(src, out);
        linux_processor(src, out, table);
        linux_memory(src, out, table);
        linux_disks(src, out);
        linux_network(src, out);
        linux_monitors(src, out);
        out.printers = parse_printers(src.get(kLinuxPrinters));
        if (wanted.software && !wanted.software_unchanged) linux_software(src, out);
    }
    out.volumes = volume_facts(src);
    if (!wanted.software) out.software.unknown("not asked");
    // An unchanged list is not parsed again: the fact gets a reason in place of the packages, and
    // the hash the caller gave is handed on. When software is not wanted at all, that hash is
    // ignored.
    if (wanted.software && wanted.software_unchanged) {
        out.software.unknown(kSoftwareLastWritten);
        out.software_sha256.set(*wanted.software_unchanged);
    }
    return out;
}

}  // namespace kadmar::facts
