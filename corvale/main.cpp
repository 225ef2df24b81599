#include "Config.h"
#include "Console.h"
#include "Corvale.h"
#include "Fatal.h"
#include "Strings.h"

#include <iostream>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    Console con(std::cin, std::cout, isatty(STDIN_FILENO) ? STDIN_FILENO : -1);
    // Names and paths in messages are shown as the screen shows them.
    ShownStream err(std::cerr);
    std::vector<Strings> maps;
    for (int i = 1; i < argc; ++i)
        maps.emplace_back(argv[i]);
    try {
        return RunCorvale(maps, con, err, ConfigFile());
    } catch (const EFatal& e) {
        LeaveScreen();
        err << e.what() << std::flush;
        return -1;
    }
}
