/*
 * Chooses between English and Russian for the program's messages, looks up the Russian text and
 * puts the arguments in. One of the two messages_language overloads that take arguments works out
 * a language from the locale or the Windows language id; set_messages_language stores it in the
 * one shared variable, which tr and trn read on each call. The English text itself is the key into
 * the table, so English needs no lookup and a text without an entry comes out in English. The
 * order at a call is tr or trn first and fill after it, because the key is the pattern with its %1
 * still in place. Text already handed out does not change when the language is set later.
 */
#include "base/messages.h"

#include <atomic>
#include <map>

namespace kadmar {
namespace {

// msgid, msgid_plural, Russian forms. Plural-Forms for Russian: nplurals=3;
// plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)
constexpr CatalogueEntry kCatalogue[] = {
    // --help
    {u"Usage: kadmar [--batch [%1]...]\n"
     u"  or:  kadmar --read %2... [--latest] [--format %3] [--excel]\n",
     nullptr,
     {u"Использование: kadmar [--batch [%1]...]\n"
      u"  или:  kadmar --read %2... [--latest] [--format %3] [--excel]\n"}},
    {u"OPTION", nullptr, {u"ПАРАМЕТР"}},
    {u"FILE", nullptr, {u"ФАЙЛ"}},
    {u"FORMAT", nullptr, {u"ФОРМАТ"}},
    {u"DIR", nullptr, {u"ПАПКА"}},
    {u"TEXT", nullptr, {u"ТЕКСТ"}},
    {u"DIGITS", nullptr, {u"ЦИФРЫ"}},
    {u"ADDRESS", nullptr, {u"АДРЕС"}},
    {u"N", nullptr, {u"N"}},
    {u"SECONDS", nullptr, {u"СЕКУНДЫ"}},
    {u"Without options, open the window. With --batch, append the report to "
     u"Informations.txt without a window: each message of the window goes to standard error as "
     u"one line (a message repeated for many lines once, with its count), \"Создан файл ...\" "
     u"to standard output, and a failed run ends with a summary. With --read, write the runs "
     u"of a report as records.",
     nullptr,
     {u"Без параметров открывает окно. С --batch дописывает отчёт в Informations.txt без окна: "
      u"каждое сообщение окна идёт одной строкой в стандартный поток ошибок (сообщение, "
      u"повторённое для многих строк, — один раз, с числом повторов), \"Создан файл ...\" — в "
      u"стандартный вывод, а неудачный запуск заканчивается итогом. С --read выводит запуски "
      u"отчёта как записи."}},
    {u"Options:", nullptr, {u"Параметры:"}},
    {u"Options of --batch:", nullptr, {u"Параметры --batch:"}},
    {u"Options of --read:", nullptr, {u"Параметры --read:"}},
    {u"Other options:", nullptr, {u"Другие параметры:"}},
    {u"Exit status:", nullptr, {u"Код завершения:"}},
    {u"append the report to Informations.txt without a window",
     nullptr,
     {u"дописать отчёт в Informations.txt без окна"}},
    {u"write the runs of the report FILE, and of any more FILEs after it, as records in UTF-8 on "
     u"standard output (FILE \"-\": standard input); FILE may be a store made by --into "
     u"instead, an SQLite file or a postgresql:// URI, read without changing it",
     nullptr,
     {u"вывести запуски отчёта ФАЙЛ и следующих за ним ФАЙЛов как записи в UTF-8 в стандартный "
      u"вывод (ФАЙЛ \"-\": стандартный ввод); вместо ФАЙЛа может быть хранилище, созданное "
      u"--into, файл SQLite или URI postgresql://, оно читается без изменений"}},
    {u"write the runs of the report FILE, and of any more FILEs after it, as records in UTF-8 on "
     u"standard output (FILE \"-\": standard input); FILE may be an SQLite store made by --into "
     u"instead (by this program or the Linux one), read without changing it",
     nullptr,
     {u"вывести запуски отчёта ФАЙЛ и следующих за ним ФАЙЛов как записи в UTF-8 в стандартный "
      u"вывод (ФАЙЛ \"-\": стандартный ввод); вместо ФАЙЛа может быть хранилище SQLite, "
      u"созданное --into (этой программой или программой для Linux), оно читается без "
      u"изменений"}},
    {u"add the run's local date, time and UTC offset (ISO 8601) as the organization block's "
     u"last line",
     nullptr,
     {u"добавить местные дату, время и смещение от UTC (ISO 8601) последней строкой сведений "
      u"об организации"}},
    {u"one record per machine: its last run, with runs_seen",
     nullptr,
     {u"одна запись на компьютер: его последний запуск, с runs_seen"}},
    {u"CSV for Excel: a byte-order mark, \";\" between the cells, no cell that starts a formula "
     u"(leading zeros need xlsx)",
     nullptr,
     {u"CSV для Excel: метка порядка байтов, \";\" между ячейками, ни одна ячейка не начинает "
      u"формулу (ведущие нули сохраняет только xlsx)"}},
    {u"folder of Informations.txt (default: the current folder)",
     nullptr,
     {u"папка файла Informations.txt (по умолчанию: текущая папка)"}},
    {u"organization name", nullptr, {u"наименование организации"}},
    {u"taxpayer number (ИНН), digits only", nullptr, {u"ИНН, только цифры"}},
    {u"registration reason code (КПП), digits only", nullptr, {u"КПП, только цифры"}},
    {u"telephone", nullptr, {u"телефон"}},
    {u"address", nullptr, {u"адрес"}},
    {u"ping the addresses of a subnet and list those that answer; a scan also says whether the "
     u"report file exists, as --tell does (not with --format)",
     nullptr,
     {u"опросить адреса подсети эхо-запросами и записать ответившие; сканирование также "
      u"сообщает, создан ли файл отчёта, как --tell (но не с --format)"}},
    {u"what --scan tries: a prefix ending in \".\" (192.168.1.) with 1, 2, 3... appended; a "
     u"network (192.168.1.0/24, /16 to /32): its host addresses; or a first address "
     u"(192.168.1.20) and the addresses after it (default: the first three numbers of the "
     u"local address); a number that starts with 0 is octal, as the system reads addresses "
     u"(010 is 8, 08 is refused)",
     nullptr,
     {u"что проверяет --scan: префикс с точкой на конце (192.168.1.), к которому дописываются "
      u"1, 2, 3...; сеть (192.168.1.0/24, от /16 до /32): её адреса узлов; или первый адрес "
      u"(192.168.1.20) и адреса после него (по умолчанию: первые три числа локального "
      u"адреса); число, начинающееся с 0, восьмеричное, как система читает адреса (010 — это "
      u"8, 08 не принимается)"}},
    {u"how many addresses --scan tries, 0 to 2147483647 (default: 10; with a network: all its "
     u"host addresses)",
     nullptr,
     {u"сколько адресов проверяет --scan, от 0 до 2147483647 (по умолчанию: 10; для сети: все "
      u"её адреса узлов)"}},
    {u"echo requests in flight at most, 1 to 65536 (default: 65536; 1: one address after "
     u"another)",
     nullptr,
     {u"сколько эхо-запросов самое большее ждут ответа одновременно, от 1 до 65536 (по "
      u"умолчанию: 65536; 1: адреса по одному)"}},
    {u"with --scan: after the sweep, ask each host that answered for its names, at most one "
     u"second more: its reverse-DNS name (of this machine's name servers), its NetBIOS name and "
     u"workgroup (one request to UDP port 137), its MAC from the neighbour table (directly "
     u"connected networks only) and the MAC's maker; into the facts (--facts) and the record "
     u"(--format jsonl), the report as without it",
     nullptr,
     {u"с --scan: после опроса спросить у каждого ответившего узла его имена, не больше чем "
      u"на секунду дольше: имя по обратному DNS (у серверов имён этой машины), имя NetBIOS и "
      u"рабочую группу (один запрос на UDP-порт 137), MAC-адрес из таблицы соседей (только в "
      u"непосредственно подключённых сетях) и производителя по MAC-адресу; в сведения (--facts) "
      u"и запись (--format jsonl), отчёт такой же, как без него"}},
    {u"MAC makers: the IEEE register of %1",
     nullptr,
     {u"производители по MAC-адресам: реестр IEEE от %1"}},
    {u"kadmar: names of the scan's hosts: %1",
     nullptr,
     {u"kadmar: имена найденных узлов: %1"}},
    {u"list the default printer's fonts", nullptr, {u"перечислить шрифты принтера по умолчанию"}},
    {u"how long to wait for other runs writing the same report, 0 to 86400 (default: 30); then "
     u"the report is written anyway, said on standard error, and the exit status is 1; with "
     u"--read --into a postgresql:// URI, how long an import waits for another import into the "
     u"same store, then it stores nothing and the exit status is 2",
     nullptr,
     {u"сколько секунд ждать другие запуски, пишущие тот же отчёт, от 0 до 86400 (по "
      u"умолчанию: 30); затем отчёт пишется всё равно, об этом сообщается в стандартный поток "
      u"ошибок, и код завершения 1; с --read --into и URI postgresql:// — сколько импорт ждёт "
      u"другой импорт в то же хранилище, после чего ничего не сохраняет, и код завершения 2"}},
    {u"how long to wait for other runs writing the same report, 0 to 86400 (default: 30); then "
     u"the report is written anyway, said on standard error, and the exit status is 1",
     nullptr,
     {u"сколько секунд ждать другие запуски, пишущие тот же отчёт, от 0 до 86400 (по "
      u"умолчанию: 30); затем отчёт пишется всё равно, об этом сообщается в стандартный поток "
      u"ошибок, и код завершения 1"}},
    {u"first wait a random time from 0 to SECONDS, 0 to 86400, so that machines started at once "
     u"by a logon script do not all write at the same moment",
     nullptr,
     {u"сначала подождать случайное время от 0 до СЕКУНДЫ, от 0 до 86400, чтобы машины, "
      u"запущенные сценарием входа одновременно, не писали отчёт в один и тот же момент"}},
    {u"open the report when done (needs a display)",
     nullptr,
     {u"открыть отчёт по завершении (нужен дисплей)"}},
    {u"open the report in Notepad when done", nullptr, {u"открыть отчёт в Блокноте по завершении"}},
    {u"say whether the report file exists (\"Создан файл ...\" on standard output)",
     nullptr,
     {u"сообщить, создан ли файл отчёта (\"Создан файл ...\" в стандартный вывод)"}},
    {u"print only the summary, usage errors and the notes that change the exit status",
     nullptr,
     {u"выводить только итог, ошибки вызова и замечания, меняющие код завершения"}},
    {u"also print each step of the run with its time",
     nullptr,
     {u"выводить также каждый шаг запуска с его временем"}},
    {u"jsonl (the default), csv, drives-csv, html (one page: the latest run of each machine, "
     u"its flags and its history) or xlsx (sheets of the runs, drives and hosts, and of the "
     u"facts: programs, disks, memory modules, monitors, adapters); with --batch, jsonl or "
     u"csv: this run's record on standard output instead of a line in the report",
     nullptr,
     {u"jsonl (по умолчанию), csv, drives-csv, html (одна страница: последний запуск каждого "
      u"компьютера, его отметки и история) или xlsx (листы запусков, дисков и узлов, а также "
      u"сведений: программ, дисков, модулей памяти, мониторов, адаптеров); с --batch — jsonl "
      u"или csv: запись этого запуска в стандартный вывод вместо строки в отчёте"}},
    {u"show this help and exit", nullptr, {u"показать эту справку и выйти"}},
    {u"show the version and exit", nullptr, {u"показать версию и выйти"}},
    {u"end of the options", nullptr, {u"конец параметров"}},
    {u"every line written (--read: every run complete)",
     nullptr,
     {u"все строки записаны (--read: все запуски полные)"}},
    {u"a line not written, the run ended early, the scan could not run, --fonts and the print "
     u"server did not answer in time, --open found no display or opener, or the report was "
     u"written without its lock after --lock-wait (--read: some run cut short or not as "
     u"written)",
     nullptr,
     {u"строка не записана, запуск прервался, сканирование не выполнено, при --fonts сервер "
      u"печати не ответил вовремя, при --open нет дисплея или программы для открытия, или "
      u"отчёт записан без блокировки после --lock-wait (--read: какой-то запуск оборван или "
      u"записан не так)"}},
    {u"a usage error (--read: or a file that cannot be read); the window without a display",
     nullptr,
     {u"ошибка вызова (--read: или файл не читается); окно без дисплея"}},
    {u"a line not written, the run ended early, the scan could not run, --fonts and the print "
     u"server did not answer in time, --open could not open the report, or the report was "
     u"written without its lock after --lock-wait (--read: some run cut short or not as "
     u"written)",
     nullptr,
     {u"строка не записана, запуск прервался, сканирование не выполнено, при --fonts сервер "
      u"печати не ответил вовремя, при --open не удалось открыть отчёт, или отчёт записан без "
      u"блокировки после --lock-wait (--read: какой-то запуск оборван или записан не так)"}},
    {u"a usage error (--read: or a file that cannot be read)",
     nullptr,
     {u"ошибка вызова (--read: или файл не читается)"}},

    // Usage errors
    {u"Try 'kadmar --help'.", nullptr, {u"Справка: 'kadmar --help'."}},
    {u"unknown option: %1", nullptr, {u"неизвестный параметр: %1"}},
    {u"%1 takes no value", nullptr, {u"%1 не принимает значения"}},
    {u"%1 needs a value (%2)", nullptr, {u"%1 требует значения (%2)"}},
    {u"%1 takes digits only: %2", nullptr, {u"%1 принимает только цифры: %2"}},
    {u"%1 needs a number from %2 to %3: %4", nullptr, {u"%1 требует числа от %2 до %3: %4"}},
    {u"%1 needs one of %2: %3", nullptr, {u"%1 требует одно из: %2: %3"}},
    {u"--read takes no options of --batch", nullptr, {u"--read не принимает параметров --batch"}},
    {u"--names goes with --scan", nullptr, {u"--names используется вместе с --scan"}},
    {u"--software and --user go with --facts",
     nullptr,
     {u"--software и --user используются вместе с --facts"}},
    {u"--facts goes with the window or --batch",
     nullptr,
     {u"--facts используется с окном или с --batch"}},
    {u"kadmar: %1 not written: %2", nullptr, {u"kadmar: %1 не записан: %2"}},
    {u"--root-step takes a folder and no other option",
     nullptr,
     {u"--root-step принимает папку и никаких других параметров"}},
    {u"--root-step is for the Linux program",
     nullptr,
     {u"--root-step предназначен для программы под Linux"}},
    {u"kadmar: %1 cannot be made safely (a link, or not the folder of root alone)",
     nullptr,
     {u"kadmar: %1 нельзя безопасно создать (это ссылка или папка не только root)"}},
    {u"Linux, as root, at boot (the kadmar-facts service): copy the serial numbers and the UUID "
     u"that only root may read from DIR/sys/class/dmi/id to DIR/run/kadmar/dmi/, and each "
     u"disk's health (SMART) to DIR/run/kadmar/health/, where the --facts runs of users read "
     u"them (DIR: / on a machine)",
     nullptr,
     {u"Linux, от имени root при загрузке (служба kadmar-facts): скопировать серийные номера и "
      u"UUID, доступные для чтения только root, из DIR/sys/class/dmi/id в DIR/run/kadmar/dmi/, "
      u"а состояние каждого диска (SMART) в DIR/run/kadmar/health/, откуда их читают запуски "
      u"--facts пользователей (DIR: / на компьютере)"}},
    {u"with --root-step: the copied files readable by root and the members of GROUP only (mode "
     u"0640), not by every local user (mode 0644)",
     nullptr,
     {u"с --root-step: скопированные файлы доступны для чтения только root и членам группы "
      u"GROUP (режим 0640), а не всем локальным пользователям (режим 0644)"}},
    {u"--readers goes with --root-step and names a group",
     nullptr,
     {u"--readers используется вместе с --root-step и называет группу"}},
    {u"kadmar: there is no group %1", nullptr, {u"kadmar: группы %1 нет"}},
    {u"kadmar: %1: line %2 belongs to no run of the report",
     nullptr,
     {u"kadmar: %1: строка %2 не относится ни к одному запуску в отчёте"}},
    {u"kadmar: %1: line %2 is not a facts line",
     nullptr,
     {u"kadmar: %1: строка %2 не является строкой сведений"}},
    {u"join the runs with the facts lines of FILE (default: Informations.facts.jsonl beside each "
     u"report read, where there is one): each record gets its \"facts\", null with a problem "
     u"where its run has none",
     nullptr,
     {u"сопоставить запуски со строками сведений из FILE (по умолчанию: Informations.facts.jsonl "
      u"рядом с каждым читаемым отчётом, если он есть): каждая запись получает своё поле "
      u"\"facts\", null с описанием проблемы, если для её запуска сведений нет"}},
    {u"--capture goes with --facts", nullptr, {u"--capture используется вместе с --facts"}},
    {u"--capture-unmasked goes with --capture",
     nullptr,
     {u"--capture-unmasked используется вместе с --capture"}},
    {u"--capture needs a folder", nullptr, {u"--capture требует папку"}},
    {u"kadmar: the capture could not be written to %1",
     nullptr,
     {u"kadmar: снимок источников не удалось записать в %1"}},
    {u"with --facts: also write the raw sources the facts were made from, and the facts made "
     u"again from them, into DIR, serial numbers, UUIDs and MAC addresses masked",
     nullptr,
     {u"с --facts: записать также в DIR исходные данные, из которых получены сведения, и "
      u"сведения, заново полученные из них; серийные номера, UUID и MAC-адреса скрыты"}},
    {u"with --capture: keep the serial numbers, UUIDs and MAC addresses as read",
     nullptr,
     {u"с --capture: оставить серийные номера, UUID и MAC-адреса как есть"}},
    {u"kadmar: facts beside the report: %1", nullptr, {u"kadmar: сведения рядом с отчётом: %1"}},
    {u"with the window or --batch: also append one JSON line of this machine's facts (serial "
     u"numbers, models, firmware, disks, memory modules, monitors, network adapters and MAC "
     u"addresses) to Informations.facts.jsonl beside the report; with --batch --format jsonl: "
     u"the record's \"facts\"",
     nullptr,
     {u"с окном или с --batch: дописать также одну строку JSON со сведениями о компьютере "
      u"(серийные номера, модели, прошивка, диски, модули памяти, мониторы, сетевые адаптеры и "
      u"MAC-адреса) в Informations.facts.jsonl рядом с отчётом; с --batch --format jsonl: поле "
      u"\"facts\" записи"}},
    {u"with --facts: the installed packages and programs too",
     nullptr,
     {u"с --facts: также установленные пакеты и программы"}},
    {u"with --facts: the account running the program and its domain too",
     nullptr,
     {u"с --facts: также учётная запись, от имени которой запущена программа, и её домен"}},
    {u"unexpected argument: %1", nullptr, {u"лишний аргумент: %1"}},
    {u"--format goes with --read, or jsonl and csv with --batch",
     nullptr,
     {u"--format указывается с --read, или jsonl и csv с --batch"}},
    {u"--latest and --excel go with --read", nullptr, {u"--latest и --excel указываются с --read"}},
    {u"--excel goes with --format csv or drives-csv",
     nullptr,
     {u"--excel указывается с --format csv или drives-csv"}},
    {u"--batch --format needs jsonl or csv", nullptr, {u"--batch --format требует jsonl или csv"}},
    {u"--batch --format writes no file to open or tell of",
     nullptr,
     {u"--batch --format не пишет файла, который можно открыть или о котором сообщить"}},
    {u"--format goes with --read", nullptr, {u"--format указывается с --read"}},
    {u"  or:  kadmar --read %1... --into %2\n",
     nullptr,
     {u"  или:  kadmar --read %1... --into %2\n"}},
    {u"  or:  kadmar --read %1 [--latest] [--format %2]\n",
     nullptr,
     {u"  или:  kadmar --read %1 [--latest] [--format %2]\n"}},
    {u"DB", nullptr, {u"БД"}},
    {u"  or:  kadmar --read %1 --digest [--since %2] [--format jsonl]\n",
     nullptr,
     {u"  или:  kadmar --read %1 --digest [--since %2] [--format jsonl]\n"}},
    {u"DATE", nullptr, {u"ДАТА"}},
    {u"with --read DB: only what the newest --into brought that needs a look (new machines, "
     u"changes, flags, machines not seen lately), one line each in the messages' language, "
     u"nothing when nothing changed (the form cron mails); --format jsonl: one JSON object each",
     nullptr,
     {u"с --read БД: только то, что принёс последний --into и что требует внимания (новые "
      u"компьютеры, изменения, отметки, давно не появлявшиеся компьютеры), по строке на каждое, "
      u"на языке сообщений; ничего, если ничего не изменилось (в таком виде cron присылает "
      u"письмо); --format jsonl: по объекту JSON на каждое"}},
    {u"with --read DB: only what the newest --into brought that needs a look (new machines, "
     u"changes, flags, machines not seen lately), one line each in the messages' language, "
     u"nothing when nothing changed (with -o, the file a scheduled task keeps); --format jsonl: "
     u"one JSON object each",
     nullptr,
     {u"с --read БД: только то, что принёс последний --into и что требует внимания (новые "
      u"компьютеры, изменения, отметки, давно не появлявшиеся компьютеры), по строке на каждое, "
      u"на языке сообщений; ничего, если ничего не изменилось (с -o — файл, который ведёт "
      u"задание планировщика); --format jsonl: по объекту JSON на каждое"}},
    {u"with --digest: what every import from DATE on brought; DATE is 2027-01-03 or "
     u"2027-01-03T09:00, in the local time unless it ends in Z or an offset (+03:00)",
     nullptr,
     {u"с --digest: что принесли все импорты начиная с ДАТЫ; ДАТА — 2027-01-03 или "
      u"2027-01-03T09:00, по местному времени, если в конце нет Z или смещения (+03:00)"}},
    {u"--since goes with --digest", nullptr, {u"--since указывается с --digest"}},
    {u"--digest reads a store: --read DB --digest",
     nullptr,
     {u"--digest читает хранилище: --read БД --digest"}},
    {u"--latest and --excel do not go with --digest",
     nullptr,
     {u"--latest и --excel не указываются с --digest"}},
    {u"--digest writes lines, or JSON Lines with --format jsonl",
     nullptr,
     {u"--digest выводит строки, или JSON Lines с --format jsonl"}},
    {u"--since needs a date as 2027-01-03 or a time as 2027-01-03T09:00: %1",
     nullptr,
     {u"--since требует дату вида 2027-01-03 или время вида 2027-01-03T09:00: %1"}},
    {u"--digest and --since go with --read", nullptr, {u"--digest и --since указываются с --read"}},
    {u"kadmar: --digest reads a store made by --into, not report files",
     nullptr,
     {u"kadmar: --digest читает хранилище, созданное --into, а не файлы отчёта"}},
    {u"%1: new machine (%2)", nullptr, {u"%1: новый компьютер (%2)"}},
    {u"%1: new machine", nullptr, {u"%1: новый компьютер"}},
    {u"store the runs not stored yet in a database instead: an SQLite file (created when "
     u"missing) or a postgresql:// URI, the PG* variables and ~/.pgpass as for psql; several "
     u"files may be read",
     nullptr,
     {u"сохранить ещё не сохранённые запуски в базу данных: файл SQLite (создаётся, если его "
      u"нет) или URI postgresql://, переменные PG* и ~/.pgpass — как для psql; можно читать "
      u"несколько файлов"}},
    {u"store the runs not stored yet in an SQLite file instead (created when missing; a "
     u"postgresql:// URI is the Linux program's); several files may be read",
     nullptr,
     {u"сохранить ещё не сохранённые запуски в файл SQLite (создаётся, если его нет; URI "
      u"postgresql:// — для программы для Linux); можно читать несколько файлов"}},
    {u"--into needs a database file or URI", nullptr, {u"--into нужен файл базы данных или URI"}},
    {u"--format goes with --read alone, not with --into",
     nullptr,
     {u"--format указывается только с --read, не с --into"}},
    {u"--into reads files, not standard input (\"-\")",
     nullptr,
     {u"--into читает файлы, а не стандартный ввод (\"-\")"}},
    {u"--into goes with --read", nullptr, {u"--into указывается с --read"}},
    {u"write the output of --read (or of --batch --format) to FILE instead of standard "
     u"output, in UTF-8 whatever the shell: made beside it and put in its place once complete, "
     u"so that FILE is either the old one or the new one whole; on a failure FILE is left as it "
     u"was (the report itself is only ever appended to)",
     nullptr,
     {u"записать вывод --read (или --batch --format) в ФАЙЛ вместо стандартного вывода, в "
      u"UTF-8 при любой оболочке: файл готовится рядом и встаёт на место, когда дописан, так что "
      u"ФАЙЛ всегда либо прежний, либо новый целиком; при ошибке ФАЙЛ остаётся прежним (сам "
      u"отчёт только дополняется)"}},
    {u"-o needs a file name", nullptr, {u"-o нужно имя файла"}},
    {u"kadmar: %1 run is not complete: %2, line %3",
     u"kadmar: %1 runs are not complete, the first: %2, line %3",
     {u"kadmar: %1 неполный запуск, первый: %2, строка %3",
      u"kadmar: %1 неполных запуска, первый: %2, строка %3",
      u"kadmar: %1 неполных запусков, первый: %2, строка %3"}},
    {u"run %1 of the store", nullptr, {u"запуск %1 в хранилище"}},
    {u"kadmar: no printer fonts listed: %1", nullptr, {u"kadmar: шрифты принтера не перечислены: %1"}},
    {u"-o goes with --read or --batch --format, not with --into",
     nullptr,
     {u"-o указывается с --read или --batch --format, не с --into"}},
    {u"-o goes with --read or --batch --format, not with the report",
     nullptr,
     {u"-o указывается с --read или --batch --format, не с отчётом"}},
    {u"kadmar: cannot write %1: %2", nullptr, {u"kadmar: не удаётся записать %1: %2"}},
    // --into
    {u"%1: %2 run stored, %3 already stored",
     u"%1: %2 runs stored, %3 already stored",
     {u"%1: сохранён %2 запуск, уже были сохранены %3",
      u"%1: сохранено %2 запуска, уже были "
      u"сохранены %3",
      u"%1: сохранено %2 запусков, уже были сохранены %3"}},
    {u", %1 of them not complete", nullptr, {u", из них неполных: %1"}},
    {u" (read again from the start: %1)", nullptr, {u" (прочитан заново с начала: %1)"}},
    {u"another file has this path now", nullptr, {u"по этому пути теперь другой файл"}},
    {u"the file is shorter than the %1 bytes read before",
     nullptr,
     {u"файл короче %1 байт, прочитанных раньше"}},
    {u"its first bytes changed", nullptr, {u"изменились его первые байты"}},
    {u"the bytes before where the last import stopped changed",
     nullptr,
     {u"изменились байты перед местом, где остановился прошлый импорт"}},
    {u"cannot read %1", nullptr, {u"не удаётся прочитать %1"}},
    {u"the store is of version %1, newer than this program's %2; it was left as it is",
     nullptr,
     {u"хранилище версии %1, новее версии этой программы (%2); оно оставлено как есть"}},
    {u"the database is not a store of this program",
     nullptr,
     {u"эта база данных — не хранилище этой программы"}},
    {u"kadmar: the store is on a network or FUSE file system: it keeps a rollback journal, not "
     u"a write-ahead log",
     nullptr,
     {u"kadmar: хранилище на сетевой файловой системе или FUSE: оно ведёт журнал отката, а не "
      u"журнал упреждающей записи"}},
    {u"kadmar: cannot use the store %1: %2",
     nullptr,
     {u"kadmar: не удаётся использовать хранилище %1: %2"}},
    {u"kadmar: %1: nothing stored: %2", nullptr, {u"kadmar: %1: ничего не сохранено: %2"}},
    {u"--lock-wait goes with --batch or --into",
     nullptr,
     {u"--lock-wait указывается с --batch или --into"}},
    {u"kadmar: warning: a password on the command line is seen by other users (ps) and kept in "
     u"the shell's history; keep it in ~/.pgpass, or give it in the PG* variables (PGPASSFILE, "
     u"PGPASSWORD)",
     nullptr,
     {u"kadmar: предупреждение: пароль в командной строке видят другие пользователи (ps), и он "
      u"остаётся в истории оболочки; храните его в ~/.pgpass или передавайте в переменных PG* "
      u"(PGPASSFILE, PGPASSWORD)"}},
    {u"another import has held the store for more than %1 s (--lock-wait)",
     nullptr,
     {u"другой импорт занимает хранилище дольше %1 с (--lock-wait)"}},
    {u"the server has not answered for %1 s", nullptr, {u"сервер не отвечает %1 с"}},
    {u"a UTF-16 file (as Notepad saves \"Unicode\"), not read: save it as ANSI (Windows-1251) "
     u"or UTF-8",
     nullptr,
     {u"файл в UTF-16 (так Блокнот сохраняет «Юникод»), не прочитан: сохраните его как ANSI "
      u"(Windows-1251) или UTF-8"}},
    {u"symbolic link of another user in a shared folder",
     nullptr,
     {u"символическая ссылка другого пользователя в общей папке"}},
    {u"others may write the store's folder, and it is not sticky",
     nullptr,
     {u"в папку хранилища могут писать другие, и у неё нет бита sticky"}},
    {u"not a regular file", nullptr, {u"не обычный файл"}},
    {u"another import has been making the file a store for too long",
     nullptr,
     {u"другой импорт слишком долго делает из файла хранилище"}},
    {u"not a file name", nullptr, {u"не имя файла"}},
    {u"the store's file was replaced while it was opened",
     nullptr,
     {u"файл хранилища подменён, пока его открывали"}},
    {u"its file %1 is not a regular file of the store's owner",
     nullptr,
     {u"его файл %1 — не обычный файл владельца хранилища"}},
    {u"the store has a %1 this program did not make: %2",
     nullptr,
     {u"в хранилище есть объект %1, созданный не этой программой: %2"}},
    {u"the store's %1 is not as this program makes it",
     nullptr,
     {u"%1 в хранилище не такой, каким его делает эта программа"}},
    // The inventory page (view/page.cpp gives them to its script).
    {u"Inventory", nullptr, {u"Инвентаризация"}},
    {u"Machines", nullptr, {u"Машины"}},
    {u"Runs", nullptr, {u"Запуски"}},
    {u"Organizations", nullptr, {u"Организации"}},
    {u"Runs not complete", nullptr, {u"Неполные запуски"}},
    {u"Problems", nullptr, {u"Проблемы"}},
    {u"Filter: name, INN, OS, address…", nullptr, {u"Фильтр: имя, ИНН, ОС, адрес…"}},
    {u"shown", nullptr, {u"показано"}},
    {u"of", nullptr, {u"из"}},
    {u"Organization", nullptr, {u"Организация"}},
    {u"Computer", nullptr, {u"Компьютер"}},
    {u"OS", nullptr, {u"ОС"}},
    {u"Processor", nullptr, {u"Процессор"}},
    {u"Memory", nullptr, {u"Память"}},
    {u"Screen", nullptr, {u"Экран"}},
    {u"Local address", nullptr, {u"Локальный адрес"}},
    {u"Drives (free)", nullptr, {u"Диски (свободно)"}},
    {u"Hosts found", nullptr, {u"Найдено узлов"}},
    {u"Runs seen", nullptr, {u"Запусков"}},
    {u"Flags", nullptr, {u"Отметки"}},
    {u"Close", nullptr, {u"Закрыть"}},
    {u"Drive", nullptr, {u"Диск"}},
    {u"Type", nullptr, {u"Тип"}},
    {u"File system", nullptr, {u"Ф. С."}},
    {u"Free", nullptr, {u"Свободно"}},
    {u"Label or share", nullptr, {u"Метка или ресурс"}},
    {u"Serial", nullptr, {u"Серийный номер"}},
    {u"History", nullptr, {u"История"}},
    {u"Run", nullptr, {u"Запуск"}},
    {u"Stamped at", nullptr, {u"Дата отчета"}},
    {u"What changed", nullptr, {u"Что изменилось"}},
    {u"first run", nullptr, {u"первый запуск"}},
    {u"no change", nullptr, {u"без изменений"}},
    {u"run not complete", nullptr, {u"неполный запуск"}},
    {u"none", nullptr, {u"нет"}},
    {u"GB", nullptr, {u"ГБ"}},
    {u"MB", nullptr, {u"МБ"}},
    {u"OS versions", nullptr, {u"Версии ОС"}},
    {u"Memory sizes", nullptr, {u"Объём памяти"}},
    {u"Free space on fixed drives", nullptr, {u"Свободно на жёстких дисках"}},
    {u"Drives", nullptr, {u"Диски"}},
    {u"Needs a look", nullptr, {u"Что требует внимания"}},
    {u"INN", nullptr, {u"ИНН"}},
    {u"What changed since the last import", nullptr, {u"Что изменилось с последнего импорта"}},
    {u"Import", nullptr, {u"Импорт"}},
    {u"runs", nullptr, {u"запусков"}},
    {u"from", nullptr, {u"из"}},
    {u"New machines", nullptr, {u"Новые машины"}},
    {u"Changes", nullptr, {u"Изменения"}},
    {u"Flags raised", nullptr, {u"Новые отметки"}},
    {u"Machines not seen lately", nullptr, {u"Давно не появлялись"}},
    {u"Little free space", nullptr, {u"Мало свободного места"}},
    {u"Unknown device on the network", nullptr, {u"Неизвестное устройство в сети"}},
    {u"Addresses on the network", nullptr, {u"Адреса в сети"}},
    {u"IP address", nullptr, {u"IP-адрес"}},
    {u"DNS name", nullptr, {u"Имя DNS"}},
    {u"NetBIOS name", nullptr, {u"Имя NetBIOS"}},
    {u"Workgroup", nullptr, {u"Рабочая группа"}},
    {u"MAC maker", nullptr, {u"Производитель"}},
    {u"First seen", nullptr, {u"Впервые замечен"}},
    {u"Seen by", nullptr, {u"Кто видел"}},
    {u"Inventoried", nullptr, {u"Учтённая машина"}},
    {u"Run no.", nullptr, {u"Запуск №"}},
    {u"yes", nullptr, {u"да"}},
    {u"no", nullptr, {u"нет"}},
    {u"Memory decreased", nullptr, {u"Памяти стало меньше"}},
    {u"A drive gone", nullptr, {u"Диск пропал"}},
    {u"OS changed", nullptr, {u"ОС сменилась"}},
    {u"Two machines, one name", nullptr, {u"Два компьютера под одним именем"}},
    {u"Not seen lately", nullptr, {u"Давно не появлялся"}},
    {u"Run not complete", nullptr, {u"Неполный запуск"}},
    {u"Virtual memory", nullptr, {u"Виртуальная память"}},
    {u"Drive added", nullptr, {u"Диск добавлен"}},
    {u"Drive gone", nullptr, {u"Диск пропал"}},
    {u"Drive file system", nullptr, {u"Файловая система диска"}},
    {u"Drive label", nullptr, {u"Метка диска"}},
    // The page's "last seen", the machine's facts and the software view.
    {u"Last seen", nullptr, {u"Последний раз"}},
    {u"by its facts", nullptr, {u"по сведениям"}},
    {u"by its stamp", nullptr, {u"по дате отчета"}},
    {u"imported", nullptr, {u"при импорте"}},
    {u"machine", u"machines", {u"машина", u"машины", u"машин"}},
    {u"run", u"runs", {u"запуск", u"запуска", u"запусков"}},
    {u"organization", u"organizations", {u"организация", u"организации", u"организаций"}},
    {u"incomplete run",
     u"incomplete runs",
     {u"неполный запуск", u"неполных запуска", u"неполных запусков"}},
    {u"problem", u"problems", {u"проблема", u"проблемы", u"проблем"}},
    {u"%1 run", u"%1 runs", {u"%1 запуск", u"%1 запуска", u"%1 запусков"}},
    {u"…and %1 run without change",
     u"…and %1 runs without change",
     {u"…и %1 запуск без изменений", u"…и %1 запуска без изменений",
      u"…и %1 запусков без изменений"}},
    {u"on %1 machine", u"on %1 machines", {u"на %1 машине", u"на %1 машинах", u"на %1 машинах"}},
    {u"show every run", nullptr, {u"показать все запуски"}},
    {u"Software", nullptr, {u"Программы"}},
    {u"Filter: program, version, publisher…", nullptr, {u"Фильтр: программа, версия, издатель…"}},
    {u"Program", nullptr, {u"Программа"}},
    {u"Versions", nullptr, {u"Версии"}},
    {u"Version", nullptr, {u"Версия"}},
    {u"Publisher", nullptr, {u"Издатель"}},
    {u"No software list", nullptr, {u"Нет списка программ"}},
    {u"Hardware", nullptr, {u"Оборудование"}},
    {u"Model", nullptr, {u"Модель"}},
    {u"UUID", nullptr, {u"Идентификатор (UUID)"}},
    {u"Board", nullptr, {u"Системная плата"}},
    {u"Firmware", nullptr, {u"Микропрограмма (BIOS)"}},
    {u"Physical disks", nullptr, {u"Физические диски"}},
    {u"Size", nullptr, {u"Объём"}},
    {u"Kind", nullptr, {u"Вид"}},
    {u"Health", nullptr, {u"Состояние"}},
    {u"good", nullptr, {u"исправен"}},
    {u"failing", nullptr, {u"неисправен"}},
    {u"SSD", nullptr, {u"твердотельный (SSD)"}},
    {u"HDD", nullptr, {u"жёсткий (HDD)"}},
    {u"Memory modules", nullptr, {u"Модули памяти"}},
    {u"Slot", nullptr, {u"Разъём"}},
    {u"Speed", nullptr, {u"Скорость"}},
    {u"Maker", nullptr, {u"Производитель"}},
    {u"MT/s", nullptr, {u"МТ/с"}},
    {u"Monitors", nullptr, {u"Мониторы"}},
    {u"Resolution", nullptr, {u"Разрешение"}},
    {u"Made", nullptr, {u"Выпущен"}},
    {u"Network adapters", nullptr, {u"Сетевые адаптеры"}},
    {u"Adapter", nullptr, {u"Адаптер"}},
    {u"MAC address", nullptr, {u"MAC-адрес"}},
    {u"Addresses", nullptr, {u"Адреса"}},
    {u"wired", nullptr, {u"проводной"}},
    {u"wireless", nullptr, {u"беспроводной"}},
    {u"virtual", nullptr, {u"виртуальный"}},
    {u"USB", nullptr, {u"USB-адаптер"}},
    {u"Mbit/s", nullptr, {u"Мбит/с"}},
    {u"unknown", nullptr, {u"неизвестный"}},
    {u"removable", nullptr, {u"съёмный"}},
    {u"fixed", nullptr, {u"жёсткий"}},
    {u"network", nullptr, {u"сетевой"}},
    {u"CD", nullptr, {u"компакт-диск"}},
    {u"RAM disk", nullptr, {u"RAM-диск"}},
    // A machine's history in words: the flags' details and the changes' values.
    {u"not known", nullptr, {u"неизвестно"}},
    {u"%1 GB", nullptr, {u"%1\u00a0ГБ"}},
    {u"%1 MB", nullptr, {u"%1\u00a0МБ"}},
    {u"%1 KB", nullptr, {u"%1\u00a0КБ"}},
    {u"%1 free", nullptr, {u"свободно %1"}},
    {u"file system %1", nullptr, {u"файловая система %1"}},
    {u"its file system unknown", nullptr, {u"файловая система неизвестна"}},
    {u"facts of two machines alternate: %1 / %2",
     nullptr,
     {u"сведения двух компьютеров чередуются: %1 / %2"}},
    {u"not in the last %1 import of its file",
     u"not in the last %1 imports of its file",
     {u"не было в последнем %1 импорте своего файла",
      u"не было в последних %1 импортах своего файла",
      u"не было в последних %1 импортах своего файла"}},
    {u"cut short", nullptr, {u"запуск оборван"}},
    {u"the file ends at line %1 before this run's closing rule",
     nullptr,
     {u"файл кончается на строке %1, до завершающей черты запуска"}},
    {u"line %1: the next run began before this one's closing rule",
     nullptr,
     {u"строка %1: следующий запуск начался до завершающей черты этого"}},
    {u"line %1 is not as a report writes it",
     nullptr,
     {u"строка %1 не такая, как её пишет отчёт"}},
    {u"the disk reports it is failing", nullptr, {u"диск сообщает, что выходит из строя"}},
    {u"A disk not healthy", nullptr, {u"Диск неисправен"}},
    {u"Firmware UUID is a placeholder", nullptr, {u"UUID прошивки — заглушка"}},
    {u"Cloned image", nullptr, {u"Клонированный образ"}},
    {u"installation id %1 is on machines of different hardware",
     nullptr,
     {u"идентификатор установки %1 есть у компьютеров с разным оборудованием"}},
    {u"Disk added", nullptr, {u"Физический диск добавлен"}},
    {u"Disk removed", nullptr, {u"Физический диск снят"}},
    {u"Disk replaced", nullptr, {u"Физический диск заменён"}},
    {u"Volume size", nullptr, {u"Размер тома"}},
    {u"Memory module added", nullptr, {u"Модуль памяти добавлен"}},
    {u"Memory module removed", nullptr, {u"Модуль памяти снят"}},
    {u"Monitor connected", nullptr, {u"Монитор подключён"}},
    {u"Monitor gone", nullptr, {u"Монитор отключён"}},
    {u"Adapter's MAC changed", nullptr, {u"MAC адаптера сменился"}},
    {u"BIOS updated", nullptr, {u"BIOS обновлён"}},
    {u"OS edition", nullptr, {u"Редакция ОС"}},
    {u"Renamed", nullptr, {u"Переименован"}},
    {u"Reinstalled", nullptr, {u"Система переустановлена"}},
    {u"Program installed", nullptr, {u"Программа установлена"}},
    {u"Program removed", nullptr, {u"Программа удалена"}},
    {u"Program upgraded", nullptr, {u"Программа обновлена"}},
    {u"health: %1", nullptr, {u"состояние: %1"}},
    {u"the firmware UUID %1 is a placeholder",
     nullptr,
     {u"UUID прошивки %1 — заглушка, а не номер компьютера"}},
    {u"kadmar: cannot read the store %1: %2",
     nullptr,
     {u"kadmar: не удаётся прочитать хранилище %1: %2"}},
    {u"kadmar: a store is read alone: --read DB, without report files",
     nullptr,
     {u"kadmar: хранилище читается отдельно: --read БД, без файлов отчёта"}},
    {u"kadmar: a store made by --into is read by the Linux program",
     nullptr,
     {u"kadmar: хранилище, созданное --into, читает программа для Linux"}},
    {u"a device, not a file", nullptr, {u"устройство, а не файл"}},
    {u"a link in a folder that others may write, made by someone else than you or the folder's "
     u"owner",
     nullptr,
     {u"ссылка в папке, куда могут писать другие, созданная не вами и не владельцем папки"}},
    {u"a store in a folder that others may write, whose files others could delete or replace",
     nullptr,
     {u"хранилище в папке, куда могут писать другие: его файлы другие могли бы удалить или "
      u"подменить"}},
    {u"a PostgreSQL store is the Linux program's; kadmar.exe keeps its store in an SQLite file",
     nullptr,
     {u"хранилище в PostgreSQL ведёт программа для Linux; kadmar.exe ведёт хранилище в файле "
      u"SQLite"}},
    {u"options other than --help and --version need --batch",
     nullptr,
     {u"параметрам, кроме --help и --version, нужен --batch"}},
    {u"--ip %1 holds %2 host address, more than --count %3",
     u"--ip %1 holds %2 host addresses, more than --count %3",
     {u"в --ip %1 %2 адрес узла, больше, чем --count %3",
      u"в --ip %1 %2 адреса узлов, больше, чем --count %3",
      u"в --ip %1 %2 адресов узлов, больше, чем --count %3"}},
    {u"--ip %1 with --count 0 gives no address to try",
     nullptr,
     {u"--ip %1 с --count 0 не даёт ни одного адреса"}},
    {u"--ip %1 with --count %2 goes past 255.255.255.255",
     nullptr,
     {u"--ip %1 с --count %2 выходит за 255.255.255.255"}},
    {u"--ip %1: %2 starts with 0 and so is octal, which has no 8 or 9",
     nullptr,
     {u"--ip %1: %2 начинается с 0 и потому восьмеричное, а в нём нет 8 и 9"}},
    {u"--ip %1: a network is four numbers up to 255, \"/\" and a length (192.168.1.0/24)",
     nullptr,
     {u"--ip %1: сеть — это четыре числа до 255, \"/\" и длина (192.168.1.0/24)"}},
    {u"--ip %1: the length after \"/\" must be from 16 to 32",
     nullptr,
     {u"--ip %1: длина после \"/\" должна быть от 16 до 32"}},

    // A batch run's own lines
    {u"(%1 time)", u"(%1 times)", {u"(%1 раз)", u"(%1 раза)", u"(%1 раз)"}},
    {u"kadmar: %1 line not written to %2",
     u"kadmar: %1 lines not written to %2",
     {u"kadmar: %1 строка не записана в %2", u"kadmar: %1 строки не записаны в %2",
      u"kadmar: %1 строк не записано в %2"}},
    {u"kadmar: the print server did not answer in time; no printer fonts listed",
     nullptr,
     {u"kadmar: сервер печати не ответил вовремя; шрифты принтера не перечислены"}},
    {u"kadmar: the network scan could not run",
     nullptr,
     {u"kadmar: сканирование сети не выполнено"}},
    {u"kadmar: the system dropped answers to the scan's echo requests; not every address was "
     u"checked",
     nullptr,
     {u"kadmar: система отбросила часть ответов на эхо-запросы сканирования; не все адреса "
      u"проверены"}},
    {u"kadmar: the system was too busy to tell whether some addresses answered the scan's echo "
     u"requests; not every address was checked",
     nullptr,
     {u"kadmar: система была слишком занята, чтобы понять, ответили ли некоторые адреса на "
      u"эхо-запросы сканирования; не все адреса проверены"}},
    {u"kadmar: the run ended early; the report has no closing rule",
     nullptr,
     {u"kadmar: запуск прервался; у отчёта нет закрывающей черты"}},
    {u"kadmar: cannot open the report: %1", nullptr, {u"kadmar: отчёт не открыть: %1"}},
    {u"kadmar: stopped by a fault (exception %1 at %2)",
     nullptr,
     {u"kadmar: остановлен сбоем (исключение %1 по адресу %2)"}},
    {u"no display (DISPLAY and WAYLAND_DISPLAY are not set)",
     nullptr,
     {u"нет дисплея (DISPLAY и WAYLAND_DISPLAY не заданы)"}},
    {u"xdg-open is not installed", nullptr, {u"xdg-open не установлен"}},
    {u"Notepad did not start (error %1)", nullptr, {u"Блокнот не запустился (ошибка %1)"}},
    {u"%1 ms", nullptr, {u"%1 мс"}},
    {u"%1 s", nullptr, {u"%1 с"}},
    {u"kadmar: facts read: %1", nullptr, {u"kadmar: сведения о машине прочитаны: %1"}},
    {u"kadmar: lock wait: %1 (the file opened in %2)",
     nullptr,
     {u"kadmar: ожидание блокировки: %1 (файл открыт за %2)"}},
    {u"kadmar: printer fonts: %1", nullptr, {u"kadmar: шрифты принтера: %1"}},
    {u"kadmar: scan: %1 address tried, %2 answered, %3",
     u"kadmar: scan: %1 addresses tried, %2 answered, %3",
     {u"kadmar: сканирование: проверен %1 адрес, ответили %2, %3",
      u"kadmar: сканирование: проверено %1 адреса, ответили %2, %3",
      u"kadmar: сканирование: проверено %1 адресов, ответили %2, %3"}},
    {u"kadmar: written: %1 line, %2 bytes, %3; the lock held %4",
     u"kadmar: written: %1 lines, %2 bytes, %3; the lock held %4",
     {u"kadmar: записана %1 строка, %2 байт, %3; блокировка удержана %4",
      u"kadmar: записано %1 строки, %2 байт, %3; блокировка удержана %4",
      u"kadmar: записано %1 строк, %2 байт, %3; блокировка удержана %4"}},
    {u"kadmar: scan: %1 echo requests in flight at most, %2 sent a second at most",
     nullptr,
     {u"kadmar: сканирование: самое большее %1 эхо-запросов ждут ответа одновременно, "
      u"отправляется не больше %2 в секунду"}},
    {u"kadmar: scan: the neighbour table's limit (net.ipv4.neigh.default.gc_thresh3) cannot be "
     u"read here; where it is below %1, requests to absent addresses of this machine's own "
     u"networks wait for room",
     nullptr,
     {u"kadmar: сканирование: предел таблицы соседей (net.ipv4.neigh.default.gc_thresh3) здесь "
      u"не прочитать; где он меньше %1, запросы к отсутствующим адресам собственных сетей "
      u"машины ждут места"}},
    {u"kadmar: scan: the neighbour table holds %1 entries (net.ipv4.neigh.default.gc_thresh3): "
     u"requests to absent addresses of this machine's own networks wait for room, about %1 "
     u"every 3 s",
     nullptr,
     {u"kadmar: сканирование: в таблице соседей %1 мест (net.ipv4.neigh.default.gc_thresh3): "
      u"запросы к отсутствующим адресам собственных сетей машины ждут места, примерно %1 за "
      u"3 с"}},
    {u"kadmar: scan: the socket's send buffer got %1 bytes of the %2 wanted (net.core.wmem_max; "
     u"more with CAP_NET_ADMIN): requests wait for room as it fills",
     nullptr,
     {u"kadmar: сканирование: буфер отправки сокета получил %1 байт из %2 нужных "
      u"(net.core.wmem_max; больше с CAP_NET_ADMIN): запросы ждут места, когда он заполнен"}},
    {u"addresses tried: %1 of %2, answered: %3, %4",
     nullptr,
     {u"проверено адресов: %1 из %2, ответили: %3, %4"}},

    // The report's lock
    {u"kadmar: %1 still locked by another run after %2; writing without the lock",
     nullptr,
     {u"kadmar: %1 всё ещё занят другим запуском после %2 ожидания; запись без блокировки"}},
    {u"kadmar: %1 cannot be locked (%2); writing without the lock",
     nullptr,
     {u"kadmar: %1 нельзя заблокировать (%2); запись без блокировки"}},

    // Program start and --read
    {u"kadmar: the window needs a display and there is none (DISPLAY and WAYLAND_DISPLAY are "
     u"not set or do not answer). A report without the window: kadmar --batch",
     nullptr,
     {u"kadmar: окну нужен дисплей, а его нет (DISPLAY и WAYLAND_DISPLAY не заданы или не "
      u"отвечают). Отчёт без окна: kadmar --batch"}},
    {u"kadmar: the window did not load: %1", nullptr, {u"kadmar: окно не загружено: %1"}},
    {u"kadmar: the window is in the package kadmar-window, which is not installed (apt install "
     u"kadmar-window). A report without the window: kadmar --batch",
     nullptr,
     {u"kadmar: окно в пакете kadmar-window, он не установлен (apt install kadmar-window). "
      u"Отчёт без окна: kadmar --batch"}},
    {u"kadmar: cannot read %1: %2", nullptr, {u"kadmar: не удаётся прочитать %1: %2"}},
    {u"kadmar: cannot write the records: %1", nullptr, {u"kadmar: не удаётся вывести записи: %1"}},
    {u"kadmar: cannot write the record", nullptr, {u"kadmar: не удаётся вывести запись"}},
    {u"kadmar: %1: read %2 line as UTF-8",
     u"kadmar: %1: read %2 lines as UTF-8",
     {u"kadmar: %1: прочитана %2 строка в UTF-8", u"kadmar: %1: прочитаны %2 строки в UTF-8",
      u"kadmar: %1: прочитано %2 строк в UTF-8"}},
    {u" and %1 as Windows-1251", nullptr, {u" и %1 в Windows-1251"}},
    {u"--format xlsx is made by the Linux program",
     nullptr,
     {u"--format xlsx делает программа для Linux"}},
    {u"cannot make a temporary file in %1", nullptr, {u"не удаётся создать временный файл в %1"}},
    {u"cannot start the workbook", nullptr, {u"не удаётся начать книгу"}},
    {u"cannot write the workbook: %1", nullptr, {u"не удаётся записать книгу: %1"}},
    {u"error %1", nullptr, {u"ошибка %1"}},
    {u"Not a regular file", nullptr, {u"Не обычный файл"}},
    {u"Symbolic link of another user in a shared folder",
     nullptr,
     {u"Символическая ссылка другого пользователя в общей папке"}},
    {u"The file does not read back what was written (it was not written again)",
     nullptr,
     {u"Файл не читается так, как записан (повторно не записан)"}},
};

// The only mutable state shared by the functions here. It is atomic so that one thread may set the
// language while others translate, with no lock. No other data hangs on it, so a reader sees
// simply the old language or the new one. Until set_messages_language is called it stays English,
// and tr returns its argument unchanged.
std::atomic<Language> g_language{Language::English};

// Finds the entry whose msgid equals the given text exactly, letter case and punctuation included:
// "Not a regular file" and "not a regular file" are two entries with two translations. Only the
// singular is a key. "runs" therefore finds its own entry, not the one of "run" that has "runs" as
// its plural. The pointer leads into the static table, so it stays valid for the whole run and
// nobody frees it. A text in the code that is changed by one character needs the same change in
// the table, or its Russian is no longer found.
const CatalogueEntry* find_entry(TextView msgid) {
    // Built once, on the first lookup; the language guarantees that threads arriving together wait
    // for that one construction. tr and trn come here only in Russian, so an English run never
    // builds it. The keys are views of the table's string literals, which outlive the map, so no
    // text is copied.
    static const std::map<TextView, const CatalogueEntry*> index = [] {
        // The map compares the characters, not the addresses, so a literal in another source file
        // finds its entry although it is a different object in memory. Lookups take a number of
        // comparisons that grows with the logarithm of the table's size, so the table may stay in
        // the order of its topics instead of being sorted by hand.
        std::map<TextView, const CatalogueEntry*> m;
        // emplace leaves an existing key alone: were a msgid in the table twice, the first entry
        // would count and the second would be passed over without a word. The loop variable must
        // stay a reference, since with a copy the stored address would point at a local that is
        // gone after the loop step.
        for (const auto& e : kCatalogue) m.emplace(e.msgid, &e);
        // From here on the map is const and nothing changes it, which is why several threads may
        // search it at once without a lock.
        return m;
    }();
    // find, not operator[], because a missing text must not add an entry, and the const map would
    // not allow it anyway.
    const auto it = index.find(msgid);
    // Null means "no translation", not an error: both callers test for it and go on to return the
    // English text.
    return it == index.end() ? nullptr : it->second;
}

// The language part of a locale or LANGUAGE entry: "ru_RU.UTF-8@x" gives "ru".
TextView language_part(TextView name) {
    // Cuts at the first of the three separators, whichever comes first: "ru_RU.UTF-8" stops at "_"
    // and gives "ru", "C.UTF-8" stops at "." and gives "C", "ru@x" gives "ru". Without a separator
    // the search yields npos, and the minimum with the size keeps the whole name, so "russian"
    // stays "russian" and does not count as "ru". An empty name gives an empty result. The result
    // is a view into the caller's text, to be used only while that text lives.
    return name.substr(0, std::min(name.find_first_of(u"_.@"), name.size()));
}

}  // namespace

// Works out the language from the four values a Linux locale is made of, passed in as text:
// nothing is read from the environment here and nothing is stored, so the result takes effect only
// through set_messages_language. The locale is settled first, then the preference list is
// searched, and the locale's own language is the last resort. With the list "de:ru" and a lang of
// "de_DE.UTF-8", "de" is passed over as unknown and "ru" gives Russian.
Language messages_language(TextView language_list, TextView lc_all, TextView lc_messages,
                           TextView lang) {
    // The first value that is not empty decides, in the POSIX order of precedence, and an empty
    // one counts as not set. With lc_all empty, lc_messages "ru_RU.UTF-8" and lang "en_US.UTF-8"
    // the locale is the Russian one. A value of "C" is not empty, so an lc_all of "C" does hide a
    // Russian lang.
    const TextView locale = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
    // Needed twice: for the test of the plain locale just below, and at the end when the list has
    // settled nothing. Taking the part before "." makes "C.UTF-8" count as "C". For an empty
    // locale this is an empty view, which the next line deals with.
    const TextView base = language_part(locale);
    // This test must stand before the loop over the list. In the C locale GNU gettext ignores
    // LANGUAGE, and here too a list of "ru" with lc_all "C" gives English. A script that sets the
    // C locale to get stable output would otherwise receive Russian on a machine whose list names
    // it. With no locale at all the list is not looked at either.
    if (locale.empty() || base == u"C" || base == u"POSIX") return Language::English;
    // Walks the entries between colons from left to right. `at` is the start of the current entry
    // and moves only at the foot of the body, by at least one character, so the loop ends. With an
    // empty list the body does not run and the locale alone decides.
    for (std::size_t at = 0; at < language_list.size();) {
        // The last entry has no colon after it, so find returns npos there and the minimum turns
        // that into the list's length. Without it, end + 1 would wrap round to 0 and a list with
        // no known language would be walked for ever. For "de:ru" the entries are 0 to 2 and 3 to
        // 5; then `at` is 6, beyond the size of 5, and the loop stops.
        const auto end = std::min(language_list.find(u':', at), language_list.size());
        // Entries may be whole locale names, so they are cut like the locale itself: "ru_RU" in
        // the list counts as "ru". Two colons in a row give an empty entry, which equals neither
        // language and is skipped, so "::ru" still finds Russian.
        const TextView entry = language_part(language_list.substr(at, end - at));
        // The first entry that names a language the program has ends the search, so the order of
        // the list is the order of preference: "ru:en" gives Russian and "en:ru" gives English. A
        // language the program lacks does not end it.
        if (entry == u"ru") return Language::Russian;
        // English has no column of translations in the table, yet it must be recognised here as a
        // language the program has. If it were passed over like an unknown one, the list "en:ru"
        // would go on to its second entry and give Russian to someone who asked for English first.
        if (entry == u"en") return Language::English;
        // Steps over the colon. After the last entry this is one more than the list's size; it is
        // not used as a position then, because the loop's condition is tested before the next
        // substr.
        at = end + 1;
    }
    // Reached when the list is empty or names no language the program has. The list "de" with the
    // locale "ru_RU.UTF-8" gives Russian, and the same list with "de_DE.UTF-8" gives English, the
    // language of last resort. The comparison minds the case, as do those in the loop, so "RU" is
    // not taken for Russian.
    return base == u"ru" ? Language::Russian : Language::English;
}

// The counterpart for a Windows language identifier, whose low ten bits are the primary language
// and whose upper six are the regional variant. Only the primary language counts, so each variant
// of Russian gets the Russian messages, and an id of another language gets English. Like the
// overload for locales it only computes: the result has to be stored with set_messages_language.
Language messages_language(std::uint16_t ui_language_id) {
    // 0x0419 and 0x0819 both leave 0x19 after the mask and give Russian; 0x0409 leaves 0x09 and
    // gives English. The parentheses are needed: == binds tighter than &, so without them the id
    // would be masked with the result of 0x3FF == 0x19, which is 0, and the answer would be
    // English for every id.
    return (ui_language_id & 0x3FF) == 0x19 ? Language::Russian : Language::English;
}

// Switches the language for the whole process, not for the calling thread. It belongs before the
// first message, since tr and trn return finished copies that are not translated again. A later
// call is allowed and affects the texts asked for from then on.
void set_messages_language(Language language) {
    g_language.store(language);
}

// The overload without arguments is the one that reads the stored choice; the other two of the
// same name leave that choice alone. Code that needs the language more than once for one text
// should keep the result in a local, as trn does, because another thread may change it between two
// calls.
Language messages_language() {
    return g_language.load();
}

// Gives the index of the form that goes with n: 0 or 1 in English, 0 to 2 in Russian. The Russian
// number is used directly as the index into an entry's Russian strings, so their order in the
// table is part of this contract: the form for 1, then the one for 2, then the one for 5. For n =
// 1, 3 and 7 that is "запуск", "запуска", "запусков".
int plural_form(Language language, std::int64_t n) {
    // A negative count takes the form of its magnitude. The sign has to go before the remainders
    // are taken, because in C++ the remainder of a negative number is negative or zero: -21 % 10
    // is -1, which would miss the test for 1, while 21 rightly gives form 0.
    if (n < 0) n = -n;
    // English has the singular for 1 alone, so 0 takes the plural, as in "0 runs". The lines below
    // are reached by Russian only; a third language would need its own rule before them.
    if (language == Language::English) return n == 1 ? 0 : 1;
    // The last digit is 1, but the number does not end in 11: 1, 21 and 101 take form 0. For 111
    // the last digit is 1 and 111 % 100 is 11, so it is refused here, fails the next test for lack
    // of a last digit from 2 to 4, and gets form 2.
    if (n % 10 == 1 && n % 100 != 11) return 0;
    // A last digit from 2 to 4, unless the number ends in 12, 13 or 14: 3, 22 and 104 take form 1.
    // For 112 the last digit is 2, but 112 % 100 is 12, neither below 10 nor at least 20, so it
    // goes on to form 2. The inner parentheses hold the "or" together; without them, 25 would pass
    // by way of its last part.
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20)) return 1;
    // What is left: 0, 5 to 20, and numbers that end like them, such as 25, 100 or 111.
    return 2;
}

// The number of forms plural_form can return for the language, so its result is always below this
// one. The two must be changed together. The entries of the table that have an English plural
// carry three Russian strings to match; where two forms read the same, as for "on %1 machine", the
// string is written twice instead of being left out.
int plural_forms(Language language) {
    // Anything but English counts as Russian here, the same split plural_form makes.
    return language == Language::English ? 2 : 3;
}

// Translates a message that does not depend on a number. The argument must be the table's text
// letter for letter with its placeholders still in it, so arguments go in afterwards: the Windows
// host calls fill(tr(u"Notepad did not start (error %1)"), ...). Filling first would make a text
// such as "... (error 5)", which no entry has, and it would stay English. The result is a Text of
// its own, which the caller may change or keep. The pointer must not be null, since the fallback
// makes a Text from it.
Text tr(const char16_t* msgid) {
    // The language is read at the moment of the call, so callers need not be told when it changes.
    // Both a missing entry and an entry without a first Russian string fall through to the English
    // return below, so the reader gets a message in either case and not an empty line.
    if (messages_language() == Language::Russian)
        if (const auto* e = find_entry(msgid); e && e->russian[0]) return e->russian[0];
    // The msgid is at once the key and the English wording, which is why the table needs no
    // English column. Rewording the English in the code therefore means rewording the key in the
    // table too.
    return msgid;
}

// Translates a message whose wording depends on n. Only `singular` is looked up; `plural` serves
// the English output, and the table's own plural is not compared with it. n chooses the form and
// is not written into the text, so the caller still has to pass it to fill. With n = 21 the pair
// "%1 run" and "%1 runs" gives "%1 запуск" in Russian and "%1 runs" in English.
Text trn(const char16_t* singular, const char16_t* plural, std::int64_t n) {
    // Read once and kept, so that the form and the branch below belong to the same language even
    // if another thread sets a new one in between. Two reads could pick a form by one language's
    // rule and take the wording from the other.
    const Language l = messages_language();
    // The form is worked out before the lookup because it is the index into the entry's strings.
    // It is at most 2, within the three strings that an entry with a plural has.
    const int form = plural_form(l, n);
    // An entry made for tr has one Russian string, and the places after it are null. The test of
    // the chosen form, not just of the entry, keeps such a null from being turned into a Text,
    // which would read through it. For "%1 run" and n = 5 the form is 2 and the text is "%1
    // запусков".
    if (l == Language::Russian)
        if (const auto* e = find_entry(singular); e && e->russian[form]) return e->russian[form];
    // In English, form 0 means exactly one (or minus one), so the caller's own two strings are
    // enough and the table is not consulted. The strings must not be null, as one of them becomes
    // the result.
    return form == 0 ? singular : plural;
}

// Puts the arguments in place of %1 to %9 in one pass from left to right. The numbers let a
// translation use the arguments in another order or more than once: the message on the neighbour
// table has %1 twice. Text that came in as an argument is not searched again, so a file name that
// contains "%1" is shown as it is. A percent sign cannot be escaped: two in a row both stay. The
// arguments have to live only until the function returns.
Text fill(TextView pattern, std::initializer_list<TextView> args) {
    // The result is built apart from the pattern. Replacing inside one string would make the
    // inserted arguments part of what is still to be searched.
    Text out;
    // The index counts UTF-16 units, not characters. That is enough, because "%" and the digits
    // are single units that do not occur inside a surrogate pair, and all other units are copied
    // in their order.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The look ahead stops at the end of the pattern: for its last unit a zero stands in,
        // which is no digit, so a "%" at the very end is copied as an ordinary character and
        // nothing beyond the text is read.
        const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
        // The argument's index counted from zero: "%3" gives 2. For a unit below "1" the
        // difference is negative and becomes a huge unsigned number. That is well defined and does
        // no harm, because k counts for something only together with the digit test in the next
        // condition.
        const std::size_t k = static_cast<std::size_t>(next - u'1');
        // A placeholder is a percent sign, one digit from 1 to 9, and an argument to go with it.
        // "%3" with two arguments stays in the text as "%3", which shows the mistake instead of
        // reading past the list. "%0" is plain text. Only one digit is taken, so "%10" is the
        // first argument followed by a "0".
        if (pattern[i] == u'%' && next >= u'1' && next <= u'9' && k < args.size()) {
            // An initializer_list has no index operator, hence the pointer arithmetic; the
            // condition above has made sure that k lies inside the list. An empty argument simply
            // makes the placeholder vanish.
            out += *(args.begin() + k);
            // Skips the digit; the loop's own step skips the percent sign. For "%1 ms" and "15"
            // the index goes from 0 to 1 here and to 2 in the loop, and the copy goes on with the
            // blank. Without this the result would be "151 ms".
            ++i;
        } else {
            // Everything else is copied unchanged, including a percent sign that begins no valid
            // placeholder. Only that one unit is taken, so what follows it is looked at afresh:
            // "%%1" with the argument "x" gives "%x".
            out += pattern[i];
        }
    }
    return out;
}

// Gives read access to the whole table, both languages and the plural forms, whatever language is
// set. The span refers to the static array itself: nothing is copied, it stays valid for the whole
// run, and the entries come in the order in which they are written, not in that of the lookup map.
std::span<const CatalogueEntry> catalogue() {
    return kCatalogue;
}

}  // namespace kadmar
