// The scenario language's driver over the real zarnith.exe, worked from outside under Wine:
// the machine made for real (WineMachine), the user's input (WindowInput) and what the
// window shows (ReadWindow). It names the controls through a frmMain of its own over the
// in-memory machine, as the native view numbers them. What cannot be done or read from
// outside is refused before any step runs.
#pragma once

#include "app/scenario/driver.h"
#include "platform/memory/memory_machine.h"
#include "window/frm_main.h"
#include "window_input.h"
#include "wine_machine.h"

namespace zarnith::replay {

// Splits the scenario's work between two members: machine_ makes and reads back files, registry
// values and programs, and input_ works the window and keeps the queued answers. Most overrides
// only forward to one of them. Those that need a control first turn it into a handle with
// WindowOf, which throws when there is none, so the handle passed on is never null.
class WindowDriver : public scenario::Driver,
                     public scenario::MachineSetup,
                     public scenario::UserInput,
                     public scenario::Readback {
  public:
    // Members are initialised in the order of their declaration, so exe_ copies the path before
    // input_ takes it by move. Declaring input_ ahead of exe_ would leave exe_ copying a
    // moved-from string.
    WindowDriver(std::string exe, std::string standIn)
        : exe_(exe), machine_(std::move(standIn)), input_(std::move(exe)) {}
    // Called in every wait for the program: the steps that wait for a window may be due.
    void OnWait(std::function<void()> hook) { input_.OnWait(std::move(hook)); }

    std::string Unfit(const scenario::Words& step) const override;
    // Resets the machine alone; input_ and model_ keep their state. The player makes a new driver
    // for each scenario it runs.
    void Begin() override { machine_.Reset(); }
    bool Strict() const override { return true; }
    // The main window is asked for first and its handle dropped; the caller gets the model. Use
    // the form to find controls, not to learn what the program shows: its fields do not follow the
    // real window.
    frmMain& Form() override {
        input_.NeedMain();
        return model_;
    }
    std::string ToAnsi(const std::string& utf8) override { return machine_.ToAnsi(utf8); }
    std::string FromAnsi(const std::string& ansi) override { return machine_.FromAnsi(ansi); }

    void File(const std::string& path) override { machine_.MakeFile(path); }
    void FileWith(const std::string& path, const std::string& bytes) override {
        machine_.MakeFile(path, bytes);
    }
    void Folder(const std::string& path) override { machine_.MakeFolder(path); }
    void Delete(const std::string& path) override { machine_.Delete(path); }
    void Program(const std::string& path, std::uint32_t ms, const std::string& title) override {
        machine_.AddProgram(path, ms, title);
    }
    // The delay is left unnamed and dropped. That loses nothing, because Unfit has already refused
    // a writefile step whose delay is not "0".
    bool WritesFile(const std::string& path, std::uint32_t, const std::string& file) override {
        return machine_.WritesFile(path, file);
    }
    bool Exit(const std::string& path, std::uint32_t status) override {
        return machine_.Exit(path, status);
    }
    void Lock(const std::string& path, bool locked) override { machine_.Lock(path, locked); }
    void SetValue(const scenario::StoredValue& value) override { machine_.SetValue(value); }
    void DenyKey(const std::string& key) override { machine_.DenyKey(key); }
    void ReadOnlyKey(const std::string& key) override { machine_.ReadOnlyKey(key); }
    void AllowKey(const std::string& key) override { machine_.AllowKey(key); }
    // The version is passed to a check against the executable itself, which is why the class keeps
    // its own copy of the path in exe_.
    void Version(int major, int minor, int revision) override {
        machine_.CheckVersion(exe_, major, minor, revision);
    }

    void Start(const std::string& argument) override;
    void Arrow(const scenario::Target& option, bool down) override {
        input_.Arrow(WindowOf(option), down, Named("lstMap"));
    }
    // Unfit refuses a drop step with this same text before the run, so this is a second barrier.
    // Keep the two messages alike.
    void Drop(const std::vector<std::string>&) override {
        throw scenario::NotFit{"files dropped from outside: a drop's memory is the program's own"};
    }
    void Click(const scenario::Target& t) override;
    void Select(const scenario::Target& list, int item) override {
        input_.Select(WindowOf(list), item);
    }
    void SelectWith(const scenario::Target& list, int item, bool shift) override {
        input_.SelectWith(WindowOf(list), item, shift);
    }
    void SelectAll(const scenario::Target& list) override { input_.SelectAll(WindowOf(list)); }
    void DoubleClick(const scenario::Target& list, int item, const std::string& text) override {
        input_.DoubleClick(WindowOf(list), list.word, item, text);
    }
    void Type(const scenario::Target& box, const std::string& text) override {
        input_.Type(WindowOf(box), text);
    }
    void ShowTab(const scenario::Target& strip, int position) override {
        input_.ShowTab(WindowOf(strip), position);
    }
    void Escape() override;
    void Alt(char letter) override;
    void Close() override { input_.Close(); }
    void Activate() override { input_.Activate(Named("lstMap")); }
    void Leave(const scenario::Target& box) override {
        input_.Leave(WindowOf(box), Named("lstMap"));
    }
    // This and Answer only queue a reply in input_, so they have to be played before the step that
    // makes the program ask.
    void Dialog(const std::optional<std::string>& path) override { input_.QueueDialog(path); }
    void Answer(bool yes) override { input_.QueueAnswer(yes); }

    scenario::Value Read(const scenario::Target& t, scenario::Property property) override;
    std::string MapName() override;
    // Registry values, files and started programs are read back through machine_, with no window
    // handle, so these readings do not go through WindowOf.
    std::vector<scenario::StoredValue> Registry() override { return machine_.Registry(); }
    std::optional<scenario::StoredValue> RegValue(const std::string& key,
                                                  const std::string& name) override {
        return machine_.RegValue(key, name);
    }
    std::optional<std::string> FileBytes(const std::string& path) override {
        return machine_.FileBytes(path);
    }
    std::vector<scenario::Started> StartedPrograms() override { return machine_.Started(); }
    std::vector<std::string> Closed() override { return machine_.Closed(); }
    std::vector<scenario::MessageBoxShown> MessageBoxes() override { return input_.MessageBoxes(); }
    std::vector<scenario::DialogShown> Dialogs() override;
    std::vector<std::pair<std::string, std::string>> DialogsSeen() override {
        return input_.DialogsSeen();
    }
    // False before the start as well as while the program runs; true only once it was started and
    // no longer runs. Testing Running() alone would report a program not yet started as ended.
    bool Ended() override { return input_.Started() && !input_.Running(); }
    bool WindowShown(const std::string& title) override;
    void BeforeWhen(const std::string& title) override;

  private:
    // Looks the handle up again at each call, and throws StepError with the target's word instead
    // of returning null.
    HWND WindowOf(const scenario::Target& t);
    // The same lookup for a control given by its name in the model, used for lstMap and cmdCancel,
    // which several inputs need beside their own target.
    HWND Named(const std::string& name);

    std::string exe_;
    // Must stay above model_, which is built on it and has to be destroyed before it. The
    // scenario's files and registry values go to machine_, not here, so the model does not see
    // them.
    MemoryMachine modelMachine_;
    frmMain model_{modelMachine_};
    // The machine outlives the input: the program ends before its stand-ins are ended.
    WineMachine machine_;
    WindowInput input_;
};

}  // namespace zarnith::replay
