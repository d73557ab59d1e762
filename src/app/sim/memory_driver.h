// The half of a scenario driver that is the in-memory machine: its steps seed it (the machine
// set up and scripted, the answers queued) and what it recorded is read back. zarnith-sim and
// the Qt window's player both play on it; each adds how the user's steps reach the window
// and how the window is read.
#pragma once

#include "app/scenario/driver.h"
#include "platform/memory/memory_machine.h"

namespace zarnith {

// One object is both the driver and four of its role interfaces, so a step that seeds the machine
// and a print that reads it back meet in the same machine_. ProgramInside is not among the bases;
// a subclass that offers it has to add it.
class MemoryDriver : public scenario::Driver,
                     public scenario::MachineSetup,
                     public scenario::ScriptedMachine,
                     public scenario::UserInput,
                     public scenario::Readback {
  public:
    void File(const std::string& path) override { machine_.MakeFile(path); }
    void FileWith(const std::string& path, const std::string& bytes) override {
        machine_.MakeFileWith(path, bytes);
    }
    void Folder(const std::string& path) override { machine_.MakeFolder(path); }
    void Delete(const std::string& path) override { machine_.DeleteFile(path); }
    void Program(const std::string& path, std::uint32_t ms, const std::string& title) override {
        machine_.AddProgram(path, ms, title);
    }
    // The machine's verdict is returned as it stands. No error is raised here, so the caller has
    // to look at the result, as with the other program steps that return bool.
    bool Exit(const std::string& path, std::uint32_t status) override {
        return machine_.SetExitCode(path, status);
    }
    bool Output(const std::string& path, std::uint32_t ms, const std::string& bytes) override {
        return machine_.AddOutput(path, ms, bytes);
    }
    bool OutputEnd(const std::string& path, std::uint32_t ms) override {
        return machine_.SetOutputEnd(path, ms);
    }
    bool OutputHeld(const std::string& path) override { return machine_.SetOutputHeld(path); }
    bool Flood(const std::string& path, const std::string& bytes) override {
        return machine_.SetFlood(path, bytes);
    }
    bool Child(const std::string& path, std::uint32_t ms, const std::string& command) override {
        return machine_.AddChild(path, ms, command);
    }
    bool WritesFile(const std::string& path, std::uint32_t ms, const std::string& file) override {
        return machine_.AddFileWrite(path, ms, file);
    }
    void DiskFree(std::uint64_t bytes) override { machine_.SetDiskFree(bytes); }
    void Window(const std::string& title) override { machine_.AddForeignWindow(title); }
    // Takes the value apart into the same four fields, key, name, type and data, that Registry and
    // RegValue put together on the way out.
    void SetValue(const scenario::StoredValue& v) override {
        machine_.SetRegistryValue(v.key, v.name, v.type, v.data);
    }
    void DenyKey(const std::string& key) override { machine_.DenyKey(key); }
    void ReadOnlyKey(const std::string& key) override { machine_.MakeKeyReadOnly(key); }
    void AllowKey(const std::string& key) override { machine_.AllowKey(key); }
    void Hung(const std::string& path) override { machine_.MakeHung(path); }
    void NeverIdle(const std::string& path) override { machine_.MakeNeverIdle(path); }
    void Unkillable(const std::string& path) override { machine_.MakeUnkillable(path); }
    void Lock(const std::string& path, bool locked) override { machine_.LockFile(path, locked); }
    void ReadOnly(const std::string& path) override { machine_.MakeReadOnly(path); }
    // A path queues that choice and an empty optional queues a cancel. An optional that holds an
    // empty string is still a choice, since only the presence of a value is tested.
    void Dialog(const std::optional<std::string>& path) override;
    void DialogFails(int number, const std::string& description) override {
        machine_.QueueDialogFailure(number, description);
    }
    void Answer(bool yes) override { machine_.QueueAnswer(yes); }
    void Ticks(std::uint32_t ticks) override { machine_.SetTicks(ticks); }
    void Version(int major, int minor, int revision) override {
        machine_.SetVersion({major, minor, revision});
    }
    // The step is moved into the machine's queue and runs after this call has returned, so
    // whatever it captures by reference has to stay alive until then.
    void WhileBox(std::function<void()> step) override { machine_.QueueDuringBox(std::move(step)); }
    // Nothing sleeps here: the milliseconds are handed to the machine, the same object that Clock
    // reads.
    void Idle(std::uint32_t ms) override { machine_.Pass(ms); }
    void NoTextViewer() override { machine_.SetNoTextViewer(); }
    void OwnTextView() override { machine_.SetOwnTextView(); }
    // Both conversions are asked of the machine, so the driver keeps no code page of its own that
    // could disagree with it.
    std::string ToAnsi(const std::string& utf8) override { return machine_.ToAnsi(utf8); }
    std::string FromAnsi(const std::string& ansi) override { return machine_.FromAnsi(ansi); }

    // 64 bits wide, like the due time the interpreter keeps for a pending step, whereas Ticks
    // takes a 32-bit count.
    std::uint64_t Clock() override { return machine_.Clock(); }
    // FindWindowA answers with a handle, and zero stands for no window of that title.
    bool WindowShown(const std::string& title) override { return machine_.FindWindowA(title) != 0; }

    // The readers defined out of line have to convert the machine's records into scenario types;
    // the one-line readers below pass on the machine's result unconverted.
    std::vector<scenario::StoredValue> Registry() override;
    std::optional<scenario::StoredValue> RegValue(const std::string& key,
                                                  const std::string& name) override;
    std::optional<std::string> FileBytes(const std::string& path) override;
    std::vector<scenario::Started> StartedPrograms() override;
    std::vector<std::string> Closed() override { return machine_.Closed(); }
    std::vector<std::string> Terminated() override { return machine_.Terminated(); }
    std::vector<std::string> Running() override { return machine_.StillRunning(); }
    std::vector<std::string> Opened() override { return machine_.ShellOpened(); }
    std::vector<scenario::MessageBoxShown> MessageBoxes() override;
    std::vector<scenario::DialogShown> Dialogs() override;
    std::vector<std::pair<std::string, std::string>> DialogsSeen() override;
    std::string CurrentFolder() override { return machine_.CurrentFolder(); }
    int Handles() override { return machine_.OpenProcessHandles(); }

  protected:
    // Protected because a subclass works on it directly: SimDriver hooks its events, begins runs
    // on it and builds the form over it. As a member of the base class it is destroyed after the
    // subclass's own members, so a form that refers to it goes first.
    MemoryMachine machine_;
};

}  // namespace zarnith
