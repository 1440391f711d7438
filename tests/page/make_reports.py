#!/usr/bin/env python3
"""Writes a made-up Informations.txt (Windows-1251, CR LF) of many machines and runs, from the
golden run's lines: each machine its own name, organization, memory, drives and OS, which change
across its runs as real machines change.

  make_reports.py GOLDEN OUT MACHINES RUNS_PER_MACHINE [--hostile] [--stamp] [--runs A:B]
                  [--late] [--unstamped M] [--facts FACTS_FILE] [--steady]

--runs A:B writes only the runs numbered A to B-1 of each machine (as two imports see a file:
0:2, then 2:3 appended); --late makes the last machine appear in the last run only;
--unstamped M leaves machine M's runs without their stamp; --facts writes the facts file of
the even machines' runs; --steady keeps each machine's address, so that most runs change
nothing; the (their serials, disks, modules, monitors, adapters and software, the
software list whole in a machine's first run only, as a run writes it when it is unchanged).
"""
import hashlib
import json
import sys


def main():
    golden, out, machines, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    hostile = "--hostile" in sys.argv
    stamp = "--stamp" in sys.argv
    late = "--late" in sys.argv
    unstamped = int(sys.argv[sys.argv.index("--unstamped") + 1]) if "--unstamped" in sys.argv else None
    steady = "--steady" in sys.argv
    facts_file = sys.argv[sys.argv.index("--facts") + 1] if "--facts" in sys.argv else None
    first, last = 0, runs
    if "--runs" in sys.argv:
        first, last = map(int, sys.argv[sys.argv.index("--runs") + 1].split(":"))
    base = open(golden, encoding="utf-8", newline="").read().split("\r\n")[:-1]

    def find(prefix):
        return next(i for i, l in enumerate(base) if l.startswith(prefix))

    at = {k: find(p) for k, p in {
        "name": " Наименование ", "inn": " ИНН: ", "address": " Адрес: ", "drives": " _______________________ Сведения о дисках",
        "env": "OFFICE-7", "computer": " Имя компьютера: ", "os": " Версия ОС ",
        "memory": " Полная Физическая Память: ", "screen": " Разрешение экрана: ", "ip": " Локальный IP адрес:",
        "system": " _______________________ Сведения о системе"}.items()}
    drive_lines = base[at["drives"] + 1:at["system"]]

    def group(n):
        return f"{n:,}".replace(",", "\u00a0")

    def run(m, r):
        lines = list(base)
        name = f"PC-{m:05d}"
        org = f"ООО «Филиал {m % 97}»"
        if hostile and m == 0:
            org = '</script><img src=x onerror="window.__pwned=1"> «Рога & "копыта"»'
        if hostile and m == 1:
            org = "O'Brien </tr><tr><td>ложная строка"
        if hostile and m == 2:
            org = "Д" * 5000  # one word, longer than any screen
        lines[at["name"]] = " Наименование " + org
        lines[at["inn"]] = " ИНН: " + f"{m % 1000:04d}051582"
        lines[at["env"]] = name
        lines[at["computer"]] = " Имя компьютера: _____________" + name
        upgraded = r >= runs // 2 and m % 3 == 0
        lines[at["os"]] = " Версия ОС __________________" + (
            "Windows NT 10.0 (Build 19045)" if upgraded else "Windows NT 6.1 (Build 7601)")
        gb = [4, 8, 16, 32][m % 4]
        if m % 5 == 1 and r == runs - 1 and runs > 1:
            gb //= 2  # memory decreased
        lines[at["memory"]] = " Полная Физическая Память: ____" + group(gb * 1024 * 1024) + "K"
        lines[at["ip"]] = f" Локальный IP адрес:________10.{m // 250 % 250}.{m % 250}.{1 if steady else r % 250 + 1}"
        if m % 6 == 5 and r == runs - 1 and runs > 1:
            lines[at["screen"]] = " Разрешение экрана: __________1366 X 768"  # a screen changed
        drives = []
        for d in drive_lines:
            if d.startswith(" Диск: C"):
                free = (3 if m % 7 == 2 else 40 + m % 100) * 1024 * 1024 + r
                d = d.replace("51\u00a0380\u00a0224", group(free))
            if d.startswith(" Диск: Z") and m % 4 == 3 and r == runs - 1 and runs > 1:
                continue  # a drive gone
            if hostile and m == 1 and d.startswith(" Диск: C"):
                d = d.replace("SYSTEM", 'Метка "</tr>" <b>')
            drives.append(d)
        lines[at["drives"] + 1:at["system"]] = drives
        if stamp and m != unstamped:
            day = 1 + r % 28
            lines.insert(at["address"] + 1,
                         f" Дата отчета: 2026-{1 + r // 28 % 12:02d}-{day:02d}T09:{m % 60:02d}:00+03:00")
        return lines

    def software(m, r):
        seven = "23.01" if m % 4 == 0 and r >= runs // 2 else "19.00"
        items = [{"name": "7-Zip", "version": seven, "publisher": "Igor Pavlov"},
                 {"name": "Mozilla Firefox", "version": "115.6.0", "publisher": "Mozilla"}]
        if m % 4 == 2:
            items.append({"name": "LibreOffice", "version": "7.5.9", "publisher": "The Document Foundation"})
        if hostile and m == 0:
            items.append({"name": '<img src=x onerror="window.__pwned=1">Tool', "version": None, "publisher": None})
        return items

    def facts(m, r):
        upgraded = r >= runs // 2 and m % 3 == 0
        gb = [4, 8, 16, 32][m % 4]
        items = software(m, r)
        listed = json.dumps(items, ensure_ascii=False, separators=(",", ":"))
        whole = r == 0 or items != software(m, r - 1)
        return {
            "identity": {
                "system": {"manufacturer": "LENOVO", "product": "10MQS0", "version": "ThinkCentre M7%02d" % (m % 10),
                           "serial": "SN%05dX" % m, "uuid": "4C4C4544-0000-4000-8000-%012d" % m},
                "baseboard": {"manufacturer": "LENOVO", "product": "3102", "serial": "BB%05d" % m},
                "chassis": {"type": "Desktop", "serial": "SN%05dX" % m},
                "bios": {"vendor": "LENOVO", "version": "M16KT%02dA" % (40 + r), "date": "03/%02d/2024" % (1 + r)},
                "os_install_id": "0d1e2f30-0000-4000-8000-%012d" % m},
            "os": ({"name": "Windows 10 Pro", "edition": "Professional", "version": "22H2", "build": "19045.3803"}
                   if upgraded else
                   {"name": "Windows 7 Professional", "edition": "Professional", "version": "6.1", "build": "7601"}),
            "processor": {"model": "Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz", "cores": 6, "threads": 6, "max_mhz": 4100},
            "memory": [{"slot": "DIMM%d" % (i + 1), "size_bytes": gb * 2 ** 29, "type": "DDR4", "speed_mts": 2666,
                        "manufacturer": "Samsung", "part_number": "M378A1K43CB2", "serial": "MM%05d%d" % (m, i)}
                       for i in range(2)],
            "disks": [{"name": "PhysicalDrive0", "model": "Samsung SSD 860 EVO", "serial": "S3Z%05dW" % m,
                       "firmware": "RVT04B6Q", "size_bytes": 500107862016, "ssd": True, "bus": "SATA",
                       "health": "failing" if m == 2 else "toString" if hostile and m == 0 else "ok"}],
            "volumes": [{"mount": "C:", "file_system": "NTFS", "label": "SYSTEM", "serial": "1A2B-%04X" % m,
                         "total_bytes": 499000000000, "free_bytes": 98765432832}],
            "network": [{"name": "Ethernet", "mac": "02:00:00:00:%02x:%02x" % (m // 256, m % 256), "kind": "wired",
                         "speed_mbps": 1000, "ipv4": ["10.0.%d.%d/24" % (m // 250 % 250, m % 250)], "ipv6": [],
                         "dhcp": True}],
            "monitors": [{"connector": "0", "maker": "DEL", "model": "DELL P2419H", "product_code": 53441,
                          "serial": "MON%05d" % m, "week": 40, "year": 2019, "width_cm": 53, "height_cm": 30,
                          "width_px": 1920, "height_px": 1080}],
            "software": items if whole else None,
            "software_sha256": hashlib.sha256(listed.encode()).hexdigest(),
            "unknown": {} if whole else {"software": "the list last written to this file"},
        }

    facts_lines = []
    offset = 0
    with open(out, "wb") as f:
        for r in range(first, last):
            for m in range(machines):
                if late and m == machines - 1 and r != runs - 1:
                    continue
                data = ("\r\n".join(run(m, r)) + "\r\n").encode("cp1251", "replace")
                f.write(data)
                if facts_file and m % 2 == 0:
                    line = {"format": 1, "report": {"offset": offset, "length": len(data),
                                                    "sha256": hashlib.sha256(data).hexdigest()},
                            "time": "2026-%02d-%02dT%02d:%02d:00+03:00" % (1 + r // 28 % 12, 1 + r % 28, 8, m % 60),
                            "computer": "PC-%05d" % m, "facts": facts(m, r)}
                    facts_lines.append(json.dumps(line, ensure_ascii=False, separators=(",", ":")))
                offset += len(data)
    if facts_file:
        with open(facts_file, "w", encoding="utf-8", newline="\n") as f:
            f.write("".join(l + "\n" for l in facts_lines))


main()
