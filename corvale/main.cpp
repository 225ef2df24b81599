#include "Config.h"
#include "Console.h"
#include "Corvale.h"
#include "Strings.h"

#include <iostream>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    Console con(std::cin, std::cout, isatty(STDIN_FILENO) ? STDIN_FILENO : -1);
    std::vector<Strings> maps;
    for (int i = 1; i < argc; ++i)
        maps.emplace_back(argv[i]);
    return RunCorvale(maps, con, std::cerr, ConfigFile());
}
