#!/usr/bin/env python3
"""make_history.py OUT [MACHINES [RUNS [SEED]]]: a year of logons as Informations.txt.

OUT gets RUNS stamped runs (default 100000) of MACHINES machines (default 10000) of some 400
firms, in the order they logged on over 2026, in Windows-1251 with CR LF as the program writes
them, made from the golden report's lines. Each machine keeps its firm, name, processor, memory,
drives, screen and OS from run to run, as a real one does; what changes is what changes in an
office's year: free space on every run (used up slowly, now and then cleaned), the memory free,
the address now and then (DHCP), and rarely the OS (an upgrade), the memory, a drive (added,
gone, replaced), the screen, the processor (a new machine under the old name) or the name (a
renamed machine). No scan and no fonts, as a logon script runs it. The same SEED gives the same
bytes."""
import random
import sys
from datetime import datetime, timedelta, timezone

out = sys.argv[1]
machines = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
rnd = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)

golden = open(__file__.rsplit("/", 2)[0] + "/tests/data/report.golden", encoding="utf-8",
              newline="").read()
lines = golden.split("\r\n")
NB = "\u00a0"  # the golden machine's group separator


def at(prefix):
    return next(i for i, l in enumerate(lines) if l.startswith(prefix))


drive_header, system_header = at(" _______________________ Сведения о дисках"), at(
    " _______________________ Сведения о системе")
regional = lines[system_header + 2:at(" Имя компьютера: ")]  # the regional settings, as they are
between = lines[at(" Имя компьютера: ") + 1:at(" Разрешение экрана: ")]
rule = next(l for l in lines if l.startswith(" =====") and l.endswith("= "))


def grouped(n):
    return f"{n:,}".replace(",", NB)


PROCESSORS = ["Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz", "Intel(R) Core(TM) i3-4160 CPU @ 3.60GHz",
              "Intel(R) Core(TM) i5-7500 CPU @ 3.40GHz", "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz",
              "Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz", "AMD Ryzen 5 3600 6-Core Processor",
              "Intel(R) Pentium(R) CPU G4560 @ 3.50GHz", "AMD Ryzen 7 5700G with Radeon Graphics",
              "Intel(R) Core(TM) i5-12400", "Intel(R) Celeron(R) CPU J1900 @ 1.99GHz"]
OSES = ["Windows NT 6.1 (Build 7601)", "Windows NT 6.3 (Build 9600)", "Windows NT 10.0 (Build 19044)",
        "Windows NT 10.0 (Build 19045)", "Windows NT 10.0 (Build 22631)"]
SCREENS = ["1280 X 1024", "1366 X 768", "1600 X 900", "1920 X 1080", "2560 X 1440"]
MEMORY_GB = [2, 4, 4, 8, 8, 8, 16, 16, 32]
STREETS = ["Мира", "Ленина", "Садовая", "Лесная", "Школьная", "Заводская", "Советская", "Новая"]
CITIES = ["Москва", "Санкт-Петербург", "Казань", "Тверь", "Самара", "Пермь", "Омск", "Тула"]
DEPARTMENTS = ["BUH", "KADR", "SKLAD", "OFFICE", "SALES", "IT", "DIR", "LAB"]

firms = []
for f in range(max(1, machines // 25)):
    firms.append({
        "name": f"{rnd.choice(['ООО', 'АО', 'ИП', 'ЗАО'])} «{rnd.choice(['Ромашка', 'Вектор', 'Север', 'Гранит', 'Альфа', 'Орион', 'Лотос', 'Меридиан'])}-{f + 1}»",
        "inn": "%010d" % rnd.randrange(10**9, 10**10),
        "kpp": "%09d" % rnd.randrange(10**8, 10**9),
        "tel": "+7 (%03d) %03d-%02d-%02d" % (rnd.randrange(300, 999), rnd.randrange(1000),
                                             rnd.randrange(100), rnd.randrange(100)),
        "address": f"г. {rnd.choice(CITIES)}, ул. {rnd.choice(STREETS)}, д. {rnd.randrange(1, 120)}",
        "net": (10, f // 256, f % 256),
    })


def new_drive(letter):
    size = rnd.choice([120, 240, 250, 480, 500, 1000, 2000]) * 1024 * 1024  # KB
    return {"letter": letter, "size": size, "free": int(size * rnd.uniform(0.2, 0.8)),
            "label": rnd.choice(["SYSTEM", "", "DATA", "Windows"]) if letter == "C" else rnd.choice(["DATA", "", "BACKUP"]),
            "sn": rnd.randrange(-2**31, 2**31)}


fleet = []
for m in range(machines):
    firm = firms[m * len(firms) // machines]
    drives = [new_drive("C")]
    if rnd.random() < 0.4:
        drives.append(new_drive("D"))
    fleet.append({
        "firm": firm, "name": f"{rnd.choice(DEPARTMENTS)}-{m + 1:05d}",
        "processor": rnd.choice(PROCESSORS), "os": rnd.choice(OSES), "screen": rnd.choice(SCREENS),
        "memory": rnd.choice(MEMORY_GB) * 1024 * 1024 - rnd.choice([0, 65536, 131072]),
        "drives": drives, "optical": rnd.random() < 0.3, "network": rnd.random() < 0.5,
        "ip": rnd.randrange(2, 254),
        # Some are used every day and some once a month: a year's logons, heavier for some.
        "weight": rnd.choice([1, 1, 2, 3, 5, 8]),
    })

# Which machine logs on when: every machine at least once, the rest by weight; a working day's
# morning, Moscow time.
owners = list(range(machines)) + rnd.choices(range(machines), [m["weight"] for m in fleet],
                                             k=max(0, runs - machines))
start = datetime(2026, 1, 1, tzinfo=timezone(timedelta(hours=3)))
moments = sorted(start + timedelta(days=rnd.randrange(365), hours=8, seconds=rnd.randrange(4 * 3600) + rnd.randrange(600))
                 for _ in owners)
rnd.shuffle(owners)
owners = owners[:runs]


def changed(m):
    """A run's small changes, and now and then a larger one."""
    for d in m["drives"]:
        d["free"] = max(1024, d["free"] - rnd.randrange(0, 400000))  # used up slowly
        if rnd.random() < 0.02 or d["free"] < d["size"] // 50:
            d["free"] = min(d["size"], d["free"] + int(d["size"] * rnd.uniform(0.05, 0.3)))  # cleaned
    if rnd.random() < 0.05:
        m["ip"] = rnd.randrange(2, 254)
    if rnd.random() < 0.004:
        m["os"] = OSES[min(len(OSES) - 1, OSES.index(m["os"]) + 1)]
    if rnd.random() < 0.002:
        m["memory"] *= 2
    if rnd.random() < 0.003:
        if len(m["drives"]) == 1:
            m["drives"].append(new_drive("D"))
        else:
            m["drives"].pop()
    if rnd.random() < 0.001:
        m["drives"][0] = new_drive("C")  # the system disk replaced
    if rnd.random() < 0.002:
        m["screen"] = rnd.choice(SCREENS)
    if rnd.random() < 0.001:
        m["processor"], m["memory"] = rnd.choice(PROCESSORS), rnd.choice(MEMORY_GB) * 1024 * 1024
    if rnd.random() < 0.0005:
        m["name"] = f"{rnd.choice(DEPARTMENTS)}-{rnd.randrange(100000):05d}"


def run_text(m, when):
    f = m["firm"]
    out = [lines[0], " Наименование " + f["name"], " ИНН: " + f["inn"], " КПП: " + f["kpp"],
           " ТЕЛ: " + f["tel"], " Адрес: " + f["address"],
           " Дата отчета: " + when.isoformat(timespec="seconds"), lines[drive_header]]
    out.append(" Диск: A\t Тип: 1\t Кб. Имя :    \t")
    for d in m["drives"]:
        out.append(f" Диск: {d['letter']}\t Тип: 2\t Ф.С.: NTFS\tСвоб.: {grouped(d['free'])} Кб. "
                   f"Имя :    {d['label']}\t SN: {d['sn']}")
    if m["optical"]:
        out.append(f" Диск: {chr(ord(m['drives'][-1]['letter']) + 1)}\t Тип: 4\t Кб. Имя :    \t")
    if m["network"]:
        out.append(" Диск: Z\t Тип: 3\t Ф.С.: NTFS\tСвоб.: " + grouped(rnd.randrange(10**6, 10**9)) +
                   " Кб. Имя :    \\\\srv\\docs\t SN: 439041101")
    total = m["memory"]
    out += [lines[system_header], m["name"], *regional, " Имя компьютера: _____________" + m["name"],
            *between, " Разрешение экрана: __________" + m["screen"],
            " Версия ОС __________________" + m["os"], " Процессор : " + m["processor"],
            " Полная Физическая Память: ____" + grouped(total) + "K",
            " Доступная Физическая Память: ____" + grouped(int(total * rnd.uniform(0.2, 0.7))) + "K",
            " Полная Виртуальная Память:  ____4" + NB + "194" + NB + "176K",
            " Доступная  Виртуальная Память: _______" + grouped(rnd.randrange(3500000, 4194176)) + "K",
            " Локальный IP адрес:________%d.%d.%d.%d" % (*f["net"], m["ip"]), rule, ""]
    return "\r\n".join(out)


with open(out, "wb") as o:
    for owner, when in zip(owners, moments):
        m = fleet[owner]
        changed(m)
        o.write(run_text(m, when).encode("cp1251", "replace"))  # ₽ has no byte: "?"
