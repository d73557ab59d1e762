// zarnith-sim [FILE]: runs a scenario (standard input without FILE) on the in-memory machine.
#include <fstream>
#include <iostream>

#include "app/sim/scenario.h"

int main(int argc, char** argv) {
    zarnith::ScenarioRunner runner(std::cout, std::cerr);
    if (argc > 2) {
        std::cerr << "usage: zarnith-sim [FILE]\n";
        return 2;
    }
    if (argc == 2) {
        std::ifstream file(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "cannot open " << argv[1] << "\n";
            return 2;
        }
        return runner.Run(file);
    }
    return runner.Run(std::cin);
}
