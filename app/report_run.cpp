/*
 * Writes one report from start to finish: it picks the folder, then sends the organisation fields,
 * headers and collector output through one Report in a fixed order. Collectors are optional slots,
 * so an empty one leaves its header with nothing under it. A failed write only marks the Report
 * and the run goes on, while a false from sys_info stops it early.
 */
#include "app/report_run.h"

#include "folder/folder_mod.h"

namespace kadmar {
namespace {

constexpr char16_t kOrgHeader[] =
    u" ______________________ Сведения об организации______________________ ";
constexpr char16_t kDriveHeader[] =
    u" _______________________ Сведения о дисках_______________________ ";
constexpr char16_t kSystemHeader[] =
    u" _______________________ Сведения о системе_______________________ ";
constexpr char16_t kLocalIpLabel[] = u" Локальный IP адрес:________";
constexpr char16_t kScanHeader[] =
    u" _______________________ IP адреса сети_______________________ ";
constexpr char16_t kFontHeader[] =
    u" _______________________ Доступные шрифты_______________________ ";
constexpr char16_t kClosingRule[] =
    u" ================================================================= ";

// Passes over an empty slot, because calling an empty std::function throws. The result of f is
// dropped, so slots whose result matters are tested where they are used.
template <class F, class... A>
void call(const F& f, A&... a) {
    if (f) f(a...);
}

}  // namespace

void FUN_Yes_File(View& view, Host& host, const Text& report_path) {
    if (host.file_exists(report_path))
        view.message(u"Создан файл " + report_path);
    else
        view.message(u"Файл создать не удалось");
}

RunOutcome run_report(View& view, Host& host, const Collectors& c) {
    const Text folder = FUN_Browse_Folder(view, host.program_folder(), host.path_separator());
    Report r(host, view, folder);
    auto outcome = [&](bool completed) { return RunOutcome{completed, r.all_written(), r.path()}; };

    r.write(kOrgHeader);
    r.write(u" Наименование " + view.text(Control::Текст1));
    r.write(u" ИНН: " + view.text(Control::ИНН));
    r.write(u" КПП: " + view.text(Control::КПП));
    r.write(u" ТЕЛ: " + view.text(Control::Тел));
    r.write(u" Адрес: " + view.text(Control::ADRR));
    r.write(kDriveHeader);
    call(c.disks, r);
    r.write(kSystemHeader);
    // An unset variable gives an empty text, which the skip rule leaves out, so no blank line
    // appears.
    r.write(host.env(u"computername"));
    call(c.separators, r);
    call(c.locale, r);
    call(c.ekran, r);
    // An empty slot lets the run go on; a false result ends it before the closing rule and the
    // final message.
    if (c.sys_info && !c.sys_info(r)) return outcome(false);
    r.write(kLocalIpLabel + (c.local_ip ? c.local_ip() : Text()));
    if (view.ticked(Control::Проверка2)) {
        r.write(kScanHeader);
        call(c.scan, r);
        call(c.sockets_init);
    }
    if (view.ticked(Control::Проверка3)) {
        r.write(kFontHeader);
        call(c.fonts, r);
    }
    r.write(kClosingRule);
    if (view.ticked(Control::To_Rotin))
        host.open_report(c.windows_dir ? c.windows_dir() : Text(), r.path());
    if (view.ticked(Control::Проверка1)) FUN_Yes_File(view, host, r.path());
    return outcome(true);
}

}  // namespace kadmar
