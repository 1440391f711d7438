// The processor's model name from /proc/cpuinfo; the type code from the machine name otherwise.
#include "sysinfo/processor_linux.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>

#include "sysinfo/processor.h"

namespace kadmar {

std::optional<Text> model_name_from_cpuinfo(std::istream& in) {
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        if (key != "model name") continue;
        std::string value = line.substr(colon + 1);
        const auto b = value.find_first_not_of(" \t");
        const auto e = value.find_last_not_of(" \t");
        if (b == std::string::npos) return std::nullopt;
        return from_utf8(value.substr(b, e - b + 1));
    }
    return std::nullopt;
}

ProcessorFacts read_processor() {
    ProcessorFacts p;
    std::ifstream cpuinfo("/proc/cpuinfo");
    p.name = model_name_from_cpuinfo(cpuinfo);
    struct utsname u {};
    if (::uname(&u) == 0) {
        const std::string m = u.machine;
        if (m == "i386")
            p.type = 386;
        else if (m == "i486")
            p.type = 486;
        else if (m == "i586" || m == "i686")
            p.type = 586;
    }
    return p;
}

}  // namespace kadmar
