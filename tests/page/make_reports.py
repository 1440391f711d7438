#!/usr/bin/env python3
"""Writes a made-up Informations.txt (Windows-1251, CR LF) of many machines and runs, from the
golden run's lines: each machine its own name, organization, memory, drives and OS, which change
across its runs as real machines change.

  make_reports.py GOLDEN OUT MACHINES RUNS_PER_MACHINE [--hostile] [--stamp] [--runs A:B]
                  [--late]

--runs A:B writes only the runs numbered A to B-1 of each machine (as two imports see a file:
0:2, then 2:3 appended); --late makes the last machine appear in the last run only.
"""
import sys


def main():
    golden, out, machines, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    hostile = "--hostile" in sys.argv
    stamp = "--stamp" in sys.argv
    late = "--late" in sys.argv
    first, last = 0, runs
    if "--runs" in sys.argv:
        first, last = map(int, sys.argv[sys.argv.index("--runs") + 1].split(":"))
    base = open(golden, encoding="utf-8", newline="").read().split("\r\n")[:-1]

    def find(prefix):
        return next(i for i, l in enumerate(base) if l.startswith(prefix))

    at = {k: find(p) for k, p in {
        "name": " Наименование ", "inn": " ИНН: ", "address": " Адрес: ", "drives": " _______________________ Сведения о дисках",
        "env": "OFFICE-7", "computer": " Имя компьютера: ", "os": " Версия ОС ",
        "memory": " Полная Физическая Память: ", "ip": " Локальный IP адрес:",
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
        lines[at["ip"]] = f" Локальный IP адрес:________10.{m // 250 % 250}.{m % 250}.{r % 250 + 1}"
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
        if stamp:
            day = 1 + r % 28
            lines.insert(at["address"] + 1,
                         f" Дата отчета: 2026-{1 + r // 28 % 12:02d}-{day:02d}T09:{m % 60:02d}:00+03:00")
        return lines

    with open(out, "wb") as f:
        for r in range(first, last):
            chunk = []
            for m in range(machines):
                if late and m == machines - 1 and r != runs - 1:
                    continue
                chunk.extend(run(m, r))
            f.write(("\r\n".join(chunk) + "\r\n").encode("cp1251", "replace"))


main()
