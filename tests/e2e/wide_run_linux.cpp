// kadmar --batch with organization fields wider than any command line can carry (a single
// argument stops at 128 KiB): `kadmar_wide_run BYTES --batch [options]` runs the program's own
// batch run, process set-up and machine with each of the five fields BYTES characters long.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/host_linux.h"
#include "start/batch.h"
#include "start/machine.h"
#include "start/process_linux.h"

using namespace kadmar;

int main(int argc, char** argv) {
    prepare_process();
    if (argc < 2) return kExitUsage;
    const std::size_t width = std::strtoull(argv[1], nullptr, 10);
    std::vector<Text> args;
    for (int i = 2; i < argc; ++i) args.push_back(from_native(argv[i]));
    char* cwd = ::getcwd(nullptr, 0);
    Command cmd = parse_command(args, cwd ? from_native(cwd) : Text());
    std::free(cwd);
    if (cmd.kind != CommandKind::Batch) return kExitUsage;
    const std::pair<Control, char16_t> fields[] = {{Control::Текст1, u'n'},
                                                   {Control::ИНН, u'7'},
                                                   {Control::КПП, u'8'},
                                                   {Control::Тел, u't'},
                                                   {Control::ADRR, u'a'}};
    for (const auto& [control, fill] : fields) cmd.batch.texts[control] = Text(width, fill);
    return run_batch(
        cmd.batch, system_host(),
        [](const Text& line, bool to_stdout) {
            put_line(to_stdout ? STDOUT_FILENO : STDERR_FILENO, line);
        },
        machine_sources());
}
