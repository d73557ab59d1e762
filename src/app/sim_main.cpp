// zarnith-sim [FILE]: runs a scenario (standard input without FILE) on the in-memory machine.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/scenario/interpreter.h"
#include "app/sim/sim_driver.h"

// Ties an interpreter to the simulated driver and runs one scenario through it; the exit status is
// the run's result, or 2 for extra arguments or a file that cannot be opened.
int main(int argc, char** argv) {
    zarnith::SimDriver driver;
    zarnith::scenario::Interpreter interpreter(driver, std::cout, std::cerr);
    // The hook is set afterwards because the interpreter's constructor already needs the driver.
    driver.OnEvents([&] { interpreter.RunDue(); });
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
        return interpreter.Run(file, std::filesystem::path(argv[1]).parent_path());
    }
    return interpreter.Run(std::cin);
}
