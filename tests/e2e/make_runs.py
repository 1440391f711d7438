#!/usr/bin/env python3
"""make_runs.py REPORT COUNT OUT: OUT gets COUNT runs made from REPORT's first run, spread over
machines (computer names PC-0..PC-299), each run's free space its own so that no two are the
same bytes, in Windows-1251 with CR LF as the program writes them."""
import sys

src, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
text = open(src, "rb").read().decode("cp1251")
rule = " " + "=" * 65 + " \r\n"
run = text[: text.index(rule) + len(rule)]
lines = run.split("\r\n")
name_at = next(i for i, l in enumerate(lines) if l.startswith(" Имя компьютера: "))
env_at = next(i for i, l in enumerate(lines) if l.startswith(" _______________________ Сведения о системе")) + 1
avail_at = next(i for i, l in enumerate(lines) if l.startswith(" Доступная Физическая Память: "))
with open(out, "wb") as f:
    for n in range(count):
        machine = "PC-%d" % (n % 300)
        ls = list(lines)
        ls[name_at] = " Имя компьютера: _____________" + machine
        if not ls[env_at].startswith(" "):
            ls[env_at] = machine
        ls[avail_at] = " Доступная Физическая Память: ____%dK" % (1000000 + n)
        f.write("\r\n".join(ls).encode("cp1251"))
