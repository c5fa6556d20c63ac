#include <cstdio>
#include <cstring>
#include <iostream>
#include <locale>

#include "dialogue.hpp"

int main() {
    std::cin.imbue(std::locale::classic());
    superb::Output out = superb::open_output(1);
    if (superb::run_dialogue(std::cin, out)) return 0;
    std::fprintf(stderr, "superb: blad zapisu na standardowe wyjscie: %s\n",
                 std::strerror(out.error));
    return 1;
}
