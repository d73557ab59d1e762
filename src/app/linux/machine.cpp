#include "app/linux/machine.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/memory/memory_machine.h"

namespace zarnith {
namespace {

// Until the window drives the system's own processes, files and settings, it runs on the
// in-memory machine seeded as the demo game folder is. Its message boxes and open-file
// dialog answer at once (QMessageBox and QFileDialog will answer them on the real machine:
// its MsgBox and ShowOpen; its DoEvents will run QCoreApplication::processEvents), and its
// End ends the program as the real one does.
class InterimMachine : public MemoryMachine {
  public:
    InterimMachine() {
        const std::string game = "C:\\Zarnith Demo\\Quake3\\";
        // Run times long enough to watch the stage timers count, as the demo's.
        AddProgram(game + "q3map.exe", 2500, "Q3Map");
        AddProgram(game + "bspc.exe", 1500, "Bspc");
        AddProgram(game + "quake3.exe", 5000, "Quake 3");
        MakeFolder(game + "baseq3\\maps");
        for (const char* map : {"demo1.map", "demo2.map"}) MakeFile(game + "baseq3\\maps\\" + map);
        for (const char* exe : {"quake3", "q3map", "bspc"}) {
            std::string path = game + exe + ".exe";
            std::vector<std::uint8_t> data(path.begin(), path.end());
            data.push_back(0);
            SetRegistryValue("Software\\Zarnith\\Program Locations", exe, 1, data);
        }
    }
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                        const std::string& title) override {
        if (buttons != MsgBoxButtons::OK) QueueAnswer(buttons == MsgBoxButtons::YesNo);
        return MemoryMachine::MsgBox(text, buttons, title);
    }
    OpenFileResult ShowOpen(const OpenFileRequest& request) override {
        QueueDialogCancel();
        return MemoryMachine::ShowOpen(request);
    }
    [[noreturn]] void End() override { std::exit(0); }
};

}  // namespace

std::unique_ptr<Platform> MakeLinuxMachine() {
    return std::make_unique<InterimMachine>();
}

}  // namespace zarnith
