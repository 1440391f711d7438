// The disks asked for their own verdict through their device files: SG_IO's ATA PASS-THROUGH
// (16) for SATA disks (and those behind a SCSI-to-ATA bridge), the NVMe admin command Get Log
// Page for NVMe ones. Both need root (CAP_SYS_RAWIO, CAP_SYS_ADMIN); each waits 5 s at most.
#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "facts/disk_health.h"

namespace kadmar::facts {

namespace {

constexpr unsigned kWaitMs = 5000;

// A refusal is root's to lift, unless root is the one refused (a container's device rules).
std::string refused() {
    return std::string(::geteuid() == 0 ? kRefused : kNeedsRoot);
}

// The sense bytes of SMART RETURN STATUS, or why there are none.
Source ata_status(int fd) {
    unsigned char cdb[16] = {};
    cdb[0] = 0x85;    // ATA PASS-THROUGH (16)
    cdb[1] = 3 << 1;  // non-data
    cdb[2] = 0x20;    // CK_COND: the registers back in the sense bytes
    cdb[4] = 0xda;    // feature: RETURN STATUS
    cdb[10] = 0x4f;   // LBA mid
    cdb[12] = 0xc2;   // LBA high
    cdb[14] = 0xb0;   // SMART
    unsigned char sense[64] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_NONE;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = kWaitMs;
    if (::ioctl(fd, SG_IO, &io) != 0)
        return {std::nullopt,
                errno == EPERM || errno == EACCES ? refused() : std::string(kNotSupported)};
    if (io.sb_len_wr == 0) return {std::nullopt, std::string(kNotSupported)};
    return {std::string(reinterpret_cast<const char*>(sense), io.sb_len_wr), {}};
}

Source nvme_log(int fd) {
    std::string log(512, '\0');
    nvme_admin_cmd cmd{};
    cmd.opcode = 0x02;  // Get Log Page
    cmd.nsid = 0xffffffff;
    cmd.addr = reinterpret_cast<std::uintptr_t>(log.data());
    cmd.data_len = static_cast<unsigned>(log.size());
    cmd.cdw10 = (static_cast<unsigned>(log.size() / 4 - 1) << 16) | 0x02;  // page 02h
    cmd.timeout_ms = kWaitMs;
    if (::ioctl(fd, NVME_IOCTL_ADMIN_CMD, &cmd) != 0)
        return {std::nullopt,
                errno == EPERM || errno == EACCES ? refused() : std::string(kNotSupported)};
    return {std::move(log), {}};
}

}  // namespace

void fetch_smart(const std::string& root, const std::string& disk, Sources& out) {
    const std::string base = std::string(kSmart) + "/" + disk + "/";
    const bool nvme = disk.starts_with("nvme");
    const std::string name = base + (nvme ? "nvme_log" : "ata_sense");
    std::string folder = root;
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (folder != "/") {
        // A corpus folder: the answers as files.
        for (const char* kind : {"nvme_log", "ata_sense"}) {
            const std::string file = folder + base + kind;
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
            if (fd < 0) continue;
            std::string bytes(4096, '\0');
            const ssize_t n = ::read(fd, bytes.data(), bytes.size());
            ::close(fd);
            if (n >= 0) out.put(base + kind, bytes.substr(0, static_cast<std::size_t>(n)));
        }
        return;
    }
    if (disk.find('/') != std::string::npos || disk.starts_with(".")) return;
    const std::string device = "/dev/" + disk;
    // O_NONBLOCK: an empty card reader or a tray left open answers at once.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        out.deny(name, errno == EACCES || errno == EPERM ? refused() : std::string(kNotSupported));
        return;
    }
    Source s = nvme ? nvme_log(fd) : ata_status(fd);
    ::close(fd);
    if (s.bytes)
        out.put(name, std::move(*s.bytes));
    else
        out.deny(name, s.why);
}

}  // namespace kadmar::facts
