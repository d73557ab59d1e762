// Plays a scenario of zarnith-sim on the Qt window and prints what the sim prints for it,
// byte for byte.
//   zarnith-qt-player <scenario.sim>
// The scenario language is the sim's own interpreter; QtDriver plays its steps as input to
// the widgets. Exit status as the Wine player's: 0 every step ran; 2 a step that cannot run
// ("line N: STEP: what went wrong"); 3 the scenario is not fit to be played on the window.
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/scenario/interpreter.h"
#include "qt_driver.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zarnith-qt-player <scenario.sim>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream out;
    int status = 0;
    {
        zarnith::replay::QtDriver driver;
        zarnith::scenario::Interpreter interpreter(driver, out, std::cerr, true);
        driver.OnEvents([&] { interpreter.RunDue(); });
        status = interpreter.Run(file, std::filesystem::path(argv[1]).parent_path());
    }
    const std::string bytes = out.str();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    return status;
}
