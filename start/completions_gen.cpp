// Writes the shell completions made from the option table: kadmar_completions BASH_FILE ZSH_FILE.
// Run when the program is built, so the completions offer what this program's parser takes.
#include <fstream>
#include <iostream>

#include "start/options.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kadmar_completions BASH_FILE ZSH_FILE\n";
        return 2;
    }
    std::ofstream bash(argv[1], std::ios::binary), zsh(argv[2], std::ios::binary);
    bash << kadmar::bash_completion();
    zsh << kadmar::zsh_completion();
    return bash && zsh ? 0 : 1;
}
