/*
 * Gathers and writes one report in a fixed order, asking each source as its part of the report
 * comes up and passing the answer to the function that writes it through the shared Report. The
 * regional facts are read early because several later parts need them. Failed writes are
 * remembered while the run continues, but a false from FUN_Sys_Info ends it early.
 */
#include "app/run/report_run.h"

#include "app/modul.h"
#include "folder/folder_mod.h"
#include "net/ip_lokal_mod.h"
#include "net/scan.h"
#include "sysinfo/drive_lines.h"
#include "sysinfo/font_lines.h"
#include "sysinfo/regional_lines.h"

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

}  // namespace

void FUN_Yes_File(View& view, Host& host, const Text& report_path) {
    // Only existence is tested, so a file left by an earlier run, or one with lines missing, also
    // counts as created.
    if (host.file_exists(report_path))
        view.message(u"Создан файл " + report_path);
    else
        view.message(u"Файл создать не удалось");
}

RunOutcome run_report(View& view, Host& host, const ReportSources& s) {
    const Text folder = FUN_Browse_Folder(view, host.program_folder(), host.path_separator());
    Report r(host, view, folder);
    // Stays true when the font box is not ticked, since nothing was asked that could be late.
    bool fonts_in_time = true;
    auto outcome = [&](bool completed) {
        return RunOutcome{completed, r.all_written(), r.path(), fonts_in_time};
    };
    // Kept as a callable because it is used twice: for the address line, and by FUN_IP, which can
    // look the address up again itself.
    auto local_ip = [&] { return FUN_Local_IP(view, s.sockets); };

    r.write(kOrgHeader);
    r.write(u" Наименование " + view.text(Control::Текст1));
    // The label keeps the line from being empty, so a blank field still gets its line.
    r.write(u" ИНН: " + view.text(Control::ИНН));
    r.write(u" КПП: " + view.text(Control::КПП));
    r.write(u" ТЕЛ: " + view.text(Control::Тел));
    r.write(u" Адрес: " + view.text(Control::ADRR));
    r.write(kDriveHeader);
    // Read once: the drive and memory figures are grouped with its separator, the drive
    // figures by its grouping too (the memory figures keep groups of three).
    const RegionalFacts regional = s.regional();
    FUN_Disks(r, s.drives(), regional.group_separator, regional.grouping);
    r.write(kSystemHeader);
    r.write(host.env(u"computername"));
    FUN_Separators(r, regional);
    const Text computer_name = FUN_Comp_Name(s.computer_name());
    FUN_Locale(r, computer_name, FUN_Win_Dir(s.windows_dir()), regional);
    Ekran(r, s.screen());
    // The lines written so far stay in the file, but it gets no closing rule and is neither opened
    // nor announced.
    if (!FUN_Sys_Info(r, s.sys_info, regional.group_separator)) return outcome(false);
    r.write(kLocalIpLabel + local_ip());
    if (view.ticked(Control::Проверка2)) {
        r.write(kScanHeader);
        // The echo requests' sockets or handles live for one scan only.
        const auto echo = s.echo();
        FUN_IP(r, local_ip, echo.get(), s.scan_parallel);  // the subnet scan
        FUN_Sockets_Init(view, s.sockets);                 // its result unused, as the run has it
    }
    if (view.ticked(Control::Проверка3)) {
        r.write(kFontHeader);
        const auto fonts = s.printer_fonts();
        fonts_in_time = fonts.has_value();
        // No answer in time is written like an empty list; only fonts_in_time in the outcome tells
        // the two apart.
        FUN_FONTS(r, fonts.value_or(std::vector<Text>{}));
    }
    r.write(kClosingRule);
    if (view.ticked(Control::To_Rotin)) host.open_report(FUN_Win_Dir(s.windows_dir()), r.path());
    if (view.ticked(Control::Проверка1)) FUN_Yes_File(view, host, r.path());
    return outcome(true);
}

}  // namespace kadmar
