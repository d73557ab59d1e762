// What a scenario works on: a driver does the steps and reads what they print. The
// interpreter (interpreter.h) reads the language once, checks its words and formats every
// print; a driver only acts and answers in values. A driver plays the roles it derives from
// (MachineSetup, ScriptedMachine, UserInput, ProgramInside, Readback), and the interpreter
// refuses, before any step runs, each step of a role its driver lacks. The machine steps that
// amend a program's start return false when no `program` line gave one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/scenario/words.h"
#include "platform/controls/controls.h"

namespace zarnith {
class frmMain;
}

namespace zarnith::scenario {

// A control as a step names it.
struct Target {
    Control& control;
    std::string word;
};

enum class Property {
    Value,
    Enabled,
    Visible,
    Caption,
    Text,
    Tag,
    BackColor,
    ForeColor,
    ListIndex,
    ListCount,
    List,
    Left,
    Top,
    Width,
    Height,
    MousePointer,
    Progress,
    SelectedItem,
    SelStart,
    SelLength,
    SelText,
    ToolTipText,
    Selected,  // a list's selected items, in its order
};

// A property's value, a shared string or flag: printed as the language prints each kind.
using Value = std::variant<bool, long long, std::string, std::vector<std::string>, Color,
                           zarnith::MousePointer>;

struct StoredValue {
    std::string key, name;  // as named, UTF-8
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct Started {
    enum class Via { Process, ShellNormal, ShellMinimized } via = Via::Process;
    int show = 0;        // wShowWindow, for a process
    std::string folder;  // the current-directory argument, or the current folder
    std::string command;
};

struct MessageBoxShown {
    std::string title;
    bool yesNo = false;
    std::string text;
    bool noDefault = false;  // of Yes and No, No is the default
};

struct DialogShown {
    std::string title, fileName, filter;
    std::uint32_t flags = 0;
    std::string initDir;
};

// The roles. Each step of the language needs one or more of them (the interpreter's step
// table says which); a new step touches the interpreter and the drivers of its role only.
enum Role : unsigned {
    kMachineSetup = 1u << 0,
    kScriptedMachine = 1u << 1,
    kUserInput = 1u << 2,
    kProgramInside = 1u << 3,
    kReadback = 1u << 4,
};

class Driver {
  public:
    virtual ~Driver() = default;

    // Why this driver cannot play the step, or empty; asked of every line before any runs,
    // once its roles are known to fit. For what a driver of the role still cannot do.
    virtual std::string Unfit(const Words&) const { return {}; }
    // Every line fits: the first step comes next.
    virtual void Begin() {}
    // A driver whose steps are slow and real checks the whole scenario: a malformed line is
    // refused before any step runs, and a scenario that ends with a `when` still waiting fails.
    virtual bool Strict() const { return false; }

    // The window's controls by name: the program's own, or a model that names them the same.
    // StepError when the program is not running.
    virtual frmMain& Form() = 0;
    // The ANSI code page the program's text goes through.
    virtual std::string ToAnsi(const std::string& utf8) = 0;
    virtual std::string FromAnsi(const std::string& ansi) = 0;
};

// The machine a scenario sets up, on every machine: files, folders, registry values, locks
// and programs with their exit status (a stand-in with its settings where the machine is
// real).
class MachineSetup {
  public:
    virtual ~MachineSetup() = default;
    virtual void File(const std::string& path) = 0;
    // A file (its folders made too) holding exactly these bytes, whatever was there.
    virtual void FileWith(const std::string& path, const std::string& bytes) = 0;
    virtual void Folder(const std::string& path) = 0;
    virtual void Delete(const std::string& path) = 0;
    virtual void Program(const std::string& path, std::uint32_t ms, const std::string& title) = 0;
    virtual bool WritesFile(const std::string& path, std::uint32_t ms, const std::string& file) = 0;
    // The start given by the program's last `program` line ends with this status.
    virtual bool Exit(const std::string& path, std::uint32_t status) = 0;
    // Another program holds the file open, sharing nothing (made if missing), or lets it go.
    virtual void Lock(const std::string& path, bool locked) = 0;
    virtual void SetValue(const StoredValue& value) = 0;
    virtual void DenyKey(const std::string& key) = 0;
    // The key may be read but not written, and no key made below it.
    virtual void ReadOnlyKey(const std::string& key) = 0;
    virtual void AllowKey(const std::string& key) = 0;
    virtual void Version(int major, int minor, int revision) = 0;
};

// What only a machine the scenario scripts can be made to do, and read of it: its programs'
// output and faults, the system's failures, its clock and its own record.
class ScriptedMachine {
  public:
    virtual ~ScriptedMachine() = default;
    virtual bool Output(const std::string& path, std::uint32_t ms, const std::string& bytes) = 0;
    virtual bool OutputEnd(const std::string& path, std::uint32_t ms) = 0;
    virtual bool OutputHeld(const std::string& path) = 0;
    virtual bool Flood(const std::string& path, const std::string& bytes) = 0;
    virtual bool Child(const std::string& path, std::uint32_t ms, const std::string& command) = 0;
    virtual void DiskFree(std::uint64_t bytes) = 0;
    virtual void Window(const std::string& title) = 0;
    virtual void Hung(const std::string& path) = 0;
    virtual void NeverIdle(const std::string& path) = 0;
    virtual void Unkillable(const std::string& path) = 0;
    virtual void ReadOnly(const std::string& path) = 0;
    virtual void DialogFails(int number, const std::string& description) = 0;
    // The system has no program for text files.
    virtual void NoTextViewer() = 0;
    // The machine has a read-only view of text files of Zarnith's own.
    virtual void OwnTextView() = 0;
    virtual void Ticks(std::uint32_t ticks) = 0;
    // The step plays while the next message box is shown.
    virtual void WhileBox(std::function<void()> step) = 0;
    // The user does nothing for that long: the program waits, its programs run on.
    virtual void Idle(std::uint32_t ms) = 0;
    // `at` and `print clock`.
    virtual std::uint64_t Clock() = 0;

    virtual std::vector<std::string> Terminated() = 0;
    virtual std::vector<std::string> Running() = 0;
    // The files handed to the shell: "VERB PATH", a failure with " failed N" after it.
    virtual std::vector<std::string> Opened() = 0;
    virtual std::string CurrentFolder() = 0;
    virtual int Handles() = 0;
};

// The user at the window, and the answers the user will give its dialogs and boxes.
class UserInput {
  public:
    virtual ~UserInput() = default;
    // argument: what follows the program's name on its command line (a map), empty for none.
    virtual void Start(const std::string& argument) = 0;
    virtual void Click(const Target&) = 0;
    virtual void Select(const Target& list, int item) = 0;
    // A click on the item with Ctrl (add or take away) or Shift (a range) held; Ctrl+A.
    virtual void SelectWith(const Target&, int, bool /*shift*/) {
        throw StepError{"a click with Ctrl or Shift is not made on this window"};
    }
    virtual void SelectAll(const Target&) { throw StepError{"Ctrl+A is not made on this window"}; }
    // item -1: beside the items; text: the item's.
    virtual void DoubleClick(const Target& list, int item, const std::string& text) = 0;
    virtual void Type(const Target& box, const std::string& text) = 0;
    // The focus leaves the box for the next control, as Tab takes it.
    virtual void Leave(const Target& box) = 0;
    virtual void ShowTab(const Target& strip, int position) = 0;  // from 0
    virtual void Escape() = 0;
    // An arrow key to the control with the focus: up (Up, Left) or down (Down, Right).
    virtual void Arrow(const Target& control, bool down) = 0;
    // Files dragged from the file manager and dropped on the window, by their full paths.
    virtual void Drop(const std::vector<std::string>& paths) = 0;
    virtual void Alt(char letter) = 0;
    virtual void Close() = 0;
    // The user comes back to the window from another program.
    virtual void Activate() = 0;
    // A path to choose, or nothing for a cancel.
    virtual void Dialog(const std::optional<std::string>& path) = 0;
    virtual void Answer(bool yes) = 0;
};

// Inside the program: its own code, its strings and where its focus is.
class ProgramInside {
  public:
    virtual ~ProgramInside() = default;
    virtual void Set(const Target&, Property, const Value&) = 0;
    virtual void Call(const std::string& procedure) = 0;
    // The focus moved into the control with the Tab key.
    virtual void Focus(const Target& control) = 0;
    virtual Value Global(const std::string& name) = 0;
};

// What the window shows and what the machine recorded, as a user or a look at the machine
// finds it.
class Readback {
  public:
    virtual ~Readback() = default;
    virtual Value Read(const Target&, Property) = 0;
    // The map: the program's own, or the map list's selected entry.
    virtual std::string MapName() = 0;
    virtual std::vector<StoredValue> Registry() = 0;
    virtual std::optional<StoredValue> RegValue(const std::string& key,
                                                const std::string& name) = 0;
    virtual std::optional<std::string> FileBytes(const std::string& path) = 0;
    virtual std::vector<Started> StartedPrograms() = 0;
    virtual std::vector<std::string> Closed() = 0;
    virtual std::vector<MessageBoxShown> MessageBoxes() = 0;
    virtual std::vector<DialogShown> Dialogs() = 0;
    // What each dialog's window showed: its title and proposed file name.
    virtual std::vector<std::pair<std::string, std::string>> DialogsSeen() = 0;
    virtual bool Ended() = 0;
    // `when`: whether a window of that title is shown.
    virtual bool WindowShown(const std::string& title) = 0;
    // A `when` whose window came is about to play: the program is in its event processing.
    virtual void BeforeWhen(const std::string&) {}
};

}  // namespace zarnith::scenario
