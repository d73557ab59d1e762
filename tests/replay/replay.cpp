// Plays a scenario of zarnith-sim against the real zarnith.exe and prints what the sim
// prints for it, byte for byte.
//   replay.exe <zarnith.exe> <stand-in.exe> <scenario.sim>
// The scenario language is the sim's own interpreter; WindowDriver plays its steps for
// real. Exit status: 0 every step ran; 2 a step the sim would refuse too (unknown,
// malformed, an answer missing), a wait that ran out or input that missed, each reported
// as "line N: STEP: what went wrong"; 3 the scenario is not fit to be played for real
// (steps that are the program's own code, the clock, or lines that cannot be read from
// outside), reported before anything runs, or when the window shows it.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/scenario/interpreter.h"
#include "window_driver.h"

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 4) {
        std::fprintf(stderr, "usage: replay <zarnith.exe> <stand-in.exe> <scenario.sim>\n");
        return 2;
    }
    std::ifstream file(argv[3], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    std::ostringstream out;
    int status = 0;
    {
        zarnith::replay::WindowDriver driver(argv[1], argv[2]);
        zarnith::scenario::Interpreter interpreter(driver, out, std::cerr, true);
        driver.OnWait([&] { interpreter.RunDue(); });
        status = interpreter.Run(file, std::filesystem::path(argv[3]).parent_path());
    }
    const std::string bytes = out.str();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    return status;
}
