/*
 * Builds a ReportSources from lambdas that capture nothing, so it can outlive the caller and gives
 * the same answers on every call. A test can replace single readers in the returned value and keep
 * the rest.
 */
#pragma once
// A whole made-up machine as the report run takes it: every reader set, each a fixed fact.
#include "folder/choice.h"
#include "report/sources.h"

namespace kadmar::test {

// The stamp and scan_parallel are not assigned here and stay as ReportSources sets them up.
inline ReportSources fixed_sources() {
    ReportSources s;
    s.choose_folder = FUN_Browse_Folder;
    s.drives = [] {
        return std::vector<DriveFacts>{{u"C", kDriveFixed, u"NTFS", 2048, {}, u"", 1}};
    };
    s.regional = [] { return RegionalFacts{}; };
    s.computer_name = [] { return std::optional<Text>(u"PC"); };
    s.windows_dir = [] { return std::optional<Text>(u"C:\\WINDOWS"); };
    s.screen = [] { return std::optional<ScreenFacts>({800, 600}); };
    s.sys_info = {[] {
                      return std::optional<VersionFacts>({u"Windows NT ", 6, 1, 7601});
                  },
                  [] {
                      return ProcessorFacts{u"CPU", 586};
                  },
                  [] { return MemoryFacts{}; }};
    s.sockets = {[] {
                     return SocketsStartup{true, 0x0202, 100};
                 },
                 [] { return true; },
                 [] {
                     return HostName{std::string("pc"), 0};
                 },
                 [](const std::string&) {
                     return std::optional<HostAddresses>({{192, 168, 1, 33}});
                 },
                 [] { return std::optional<Ipv4>(); }};
    // The reader is set but hands back a null Echo, so a test that scans has to put its own in
    // place.
    s.echo = [] { return std::unique_ptr<Echo>(); };
    s.printer_fonts = [] { return std::vector<Text>{}; };
    return s;
}

}  // namespace kadmar::test
