// The scenario language's one interpreter against a driver that only records what it is
// asked: the word rules, the dispatch of each step with its words read, the error texts and
// their line numbers, what a driver refuses, and the print formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "app/scenario/interpreter.h"
#include "platform/memory/memory_machine.h"
#include "shared/zip_archive.h"
#include "window/frm_main.h"

namespace zarnith::scenario {
namespace {

// The roles a real window's player plays: no scripted machine, nothing inside the program.
class OutsideRecordingDriver : public Driver,
                               public MachineSetup,
                               public UserInput,
                               public Readback {
  public:
    // One text for each call, in order. Tests compare the whole list, so a step that is missing,
    // doubled or out of place fails them as surely as a wrong word.
    std::vector<std::string> calls;
    std::set<std::string> refused;  // verbs this driver cannot play
    // When set, the interpreter reads the whole scenario before it plays any of it, and a `when`
    // whose window never came is an error at the end.
    bool strict = false;
    // Set by Start and asked by Form, which gives the steps on the window their error while it is
    // false.
    bool started = false;
    // The time that `at` steps are measured against. It moves only when a test sets it, so nothing
    // here depends on real time.
    std::uint64_t clock = 0;
    // The titles WindowShown says yes to; putting one in makes the `when` steps for it due at the
    // next RunDue.
    std::set<std::string> windows;
    // The steps handed to WhileBox, kept so that a test can run them itself, as if a message box
    // were open.
    std::vector<std::function<void()>> duringBox;
    std::vector<StoredValue> registry;
    // FileWith fills this and FileBytes reads it, so a step that changes a file, such as
    // `filepad`, finds what an earlier one wrote. A plain File call is recorded but adds nothing
    // here.
    std::map<std::string, std::string> files;
    std::vector<Started> startedPrograms;
    std::vector<MessageBoxShown> boxes;
    std::vector<DialogShown> dialogs;
    // What Read answers before it looks anywhere else, under keys such as "lstMap List".
    std::map<std::string, Value> values;  // "word Property"

    // Looks at the first word only, so w must not be empty. An empty answer means that the step
    // fits. A refused verb inside `when` or `at` is found because the interpreter asks about the
    // inner step as well.
    std::string Unfit(const Words& w) const override {
        return refused.count(w[0]) ? "'" + w[0] + "' is refused here" : "";
    }
    bool Strict() const override { return strict; }

    void Record(const std::string& call) { calls.push_back(call); }
    void File(const std::string& p) override { Record("File " + p); }
    // Records the size only, to keep the call list readable; the bytes themselves are checked
    // through files.
    void FileWith(const std::string& p, const std::string& bytes) override {
        Record("FileWith " + p + " " + std::to_string(bytes.size()));
        files[p] = bytes;
    }
    void Folder(const std::string& p) override { Record("Folder " + p); }
    // The name unknown.exe plays a program without a `program` line. False makes the interpreter
    // report the missing line; the driver throws nothing itself.
    bool Exit(const std::string& p, std::uint32_t status) override {
        Record("Exit " + p + " " + std::to_string(status));
        return p != "unknown.exe";
    }
    void Lock(const std::string& p, bool locked) override {
        Record(std::string(locked ? "Lock " : "Unlock ") + p);
    }
    void Delete(const std::string& p) override { Record("Delete " + p); }
    void Program(const std::string& p, std::uint32_t ms, const std::string& title) override {
        Record("Program " + p + " " + std::to_string(ms) + " [" + title + "]");
    }
    bool WritesFile(const std::string& p, std::uint32_t ms, const std::string& file) override {
        Record("WritesFile " + p + " " + std::to_string(ms) + " [" + file + "]");
        return true;
    }
    void SetValue(const StoredValue& v) override {
        std::string hex;
        for (std::uint8_t b : v.data) {
            // Two digits and the null. A byte below 16 keeps its leading zero, so that the hex
            // text stays two characters a byte.
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        Record("SetValue " + v.key + "|" + v.name + "|" + std::to_string(v.type) + "|" + hex);
    }
    void DenyKey(const std::string& key) override { Record("DenyKey " + key); }
    void ReadOnlyKey(const std::string& key) override { Record("ReadOnlyKey " + key); }
    void AllowKey(const std::string& key) override { Record("AllowKey " + key); }
    // No path means that the dialog is cancelled, which is recorded as a word no path looks like.
    void Dialog(const std::optional<std::string>& path) override {
        Record("Dialog " + path.value_or("(cancel)"));
    }
    void Answer(bool yes) override { Record(yes ? "Answer yes" : "Answer no"); }
    void Version(int a, int b, int c) override {
        Record("Version " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c));
    }
    // A code page that shows where text went through it.
    std::string ToAnsi(const std::string& utf8) override { return "<" + utf8 + ">"; }
    // Braces here against angle brackets in ToAnsi, so that the expected texts show which way a
    // string was converted, and how often.
    std::string FromAnsi(const std::string& ansi) override { return "{" + ansi + "}"; }

    // Throws until Start has been called. The tests for steps played too early expect this very
    // text after the line number.
    frmMain& Form() override {
        if (!started) throw StepError{"the program has not been started"};
        return model_;
    }
    void Start(const std::string& argument) override {
        started = true;
        Record(argument.empty() ? "Start" : "Start " + argument);
    }
    void Arrow(const Target& t, bool down) override {
        Record("Arrow " + t.word + (down ? " down" : " up"));
    }
    void Drop(const std::vector<std::string>& paths) override {
        std::string all;
        for (const std::string& p : paths) all += " " + p;
        Record("Drop" + all);
    }
    // Records the control's own full name where most of the others record the word of the
    // scenario, so this one also checks that the word found its control.
    void Click(const Target& t) override { Record("Click " + t.control.FullName()); }
    void Select(const Target& t, int item) override {
        Record("Select " + t.word + " " + std::to_string(item));
    }
    void DoubleClick(const Target& t, int item, const std::string& text) override {
        Record("DoubleClick " + t.word + " " + std::to_string(item) + " [" + text + "]");
    }
    void Type(const Target& t, const std::string& text) override {
        Record("Type " + t.word + " [" + text + "]");
    }
    void Leave(const Target& t) override { Record("Leave " + t.word); }
    void ShowTab(const Target& t, int position) override {
        Record("ShowTab " + t.word + " " + std::to_string(position));
    }
    void Escape() override { Record("Escape"); }
    void Alt(char letter) override { Record(std::string("Alt ") + letter); }
    void Close() override { Record("Close"); }
    void Activate() override { Record("Activate"); }
    bool WindowShown(const std::string& title) override { return windows.count(title) != 0; }
    void BeforeWhen(const std::string& title) override { Record("BeforeWhen " + title); }

    // Answers from values first, then the model for Visible, an empty list for List, and "?" for
    // the rest. A test thus sets only what it prints, and an unset property stands out in the
    // output.
    Value Read(const Target& t, Property p) override {
        // Indexed by the numeric value of Property, so the names must stay in the order of that
        // enum. A property added in its middle without a name here would shift the keys looked up
        // in values.
        static const char* const kNames[] = {
            "Value",     "Enabled",   "Visible",   "Caption",      "Text",        "Tag",
            "BackColor", "ForeColor", "ListIndex", "ListCount",    "List",        "Left",
            "Top",       "Width",     "Height",    "MousePointer", "SelectedItem"};
        auto found = values.find(t.word + " " + kNames[static_cast<int>(p)]);
        if (found != values.end()) return found->second;
        if (p == Property::Visible) return t.control.Visible();
        if (p == Property::List) return std::vector<std::string>{};
        return std::string("?");
    }
    std::string MapName() override { return "the map"; }
    std::vector<StoredValue> Registry() override { return registry; }
    std::optional<StoredValue> RegValue(const std::string& key, const std::string& name) override {
        for (const StoredValue& v : registry)
            if (v.key == key && v.name == name) return v;
        return std::nullopt;
    }
    // Keeps a missing file apart from an empty one: the prints show "missing" for the first and
    // nothing, or a size of 0, for the second.
    std::optional<std::string> FileBytes(const std::string& path) override {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::vector<Started> StartedPrograms() override { return startedPrograms; }
    std::vector<std::string> Closed() override { return {"Q3Map"}; }
    std::vector<MessageBoxShown> MessageBoxes() override { return boxes; }
    std::vector<DialogShown> Dialogs() override { return dialogs; }
    std::vector<std::pair<std::string, std::string>> DialogsSeen() override {
        return {{"Please Find", "quake3.exe"}};
    }
    bool Ended() override { return false; }

  private:
    // Declared before model_, which is built from it. Members are initialised in the order of
    // declaration, so swapping the two would hand the form a machine not yet constructed.
    MemoryMachine machine_;
    frmMain model_{machine_};
};

// Every role.
class RecordingDriver : public OutsideRecordingDriver,
                        public ScriptedMachine,
                        public ProgramInside {
  public:
    // True tells the interpreter that the program is known. The other yes-or-no calls of this
    // class say the same, so a missing `program` line is tested through Exit alone.
    bool Output(const std::string& p, std::uint32_t ms, const std::string& bytes) override {
        Record("Output " + p + " " + std::to_string(ms) + " [" + bytes + "]");
        return true;
    }
    bool OutputEnd(const std::string& p, std::uint32_t ms) override {
        Record("OutputEnd " + p + " " + std::to_string(ms));
        return true;
    }
    bool OutputHeld(const std::string& p) override {
        Record("OutputHeld " + p);
        return true;
    }
    bool Flood(const std::string& p, const std::string& bytes) override {
        Record("Flood " + p + " [" + bytes + "]");
        return true;
    }
    bool Child(const std::string& p, std::uint32_t ms, const std::string& command) override {
        Record("Child " + p + " " + std::to_string(ms) + " [" + command + "]");
        return true;
    }
    void DiskFree(std::uint64_t bytes) override { Record("DiskFree " + std::to_string(bytes)); }
    void Window(const std::string& title) override { Record("Window " + title); }
    void Hung(const std::string& p) override { Record("Hung " + p); }
    void NeverIdle(const std::string& p) override { Record("NeverIdle " + p); }
    void Unkillable(const std::string& p) override { Record("Unkillable " + p); }
    void ReadOnly(const std::string& p) override { Record("ReadOnly " + p); }
    void DialogFails(int number, const std::string& text) override {
        Record("DialogFails " + std::to_string(number) + " " + text);
    }
    void Ticks(std::uint32_t ticks) override { Record("Ticks " + std::to_string(ticks)); }
    // Keeps the step instead of running it. That it was handed over and what it does can then be
    // checked separately.
    void WhileBox(std::function<void()> step) override {
        Record("WhileBox");
        duringBox.push_back(std::move(step));
    }
    void NoTextViewer() override { Record("NoTextViewer"); }
    void OwnTextView() override { Record("OwnTextView"); }
    void Focus(const Target& t) override { Record("Focus " + t.word); }
    void Idle(std::uint32_t ms) override { Record("Idle " + std::to_string(ms)); }
    // The value is recorded as a print would show it, which tells its type: True for a truth
    // value, 1 for a number. The property is left out of the text.
    void Set(const Target& t, Property, const Value& v) override {
        Record("Set " + t.word + " " + Format(v));
    }
    void Call(const std::string& procedure) override { Record("Call " + procedure); }
    std::uint64_t Clock() override { return clock; }
    // CancelBuild answers with a truth value and other names with text, so both kinds of value
    // pass through `print`.
    Value Global(const std::string& name) override {
        if (name == "CancelBuild") return true;
        return "global " + name;
    }
    std::vector<std::string> Terminated() override { return {}; }
    std::vector<std::string> Running() override { return {"a", "b"}; }
    std::vector<std::string> Opened() override { return {"open c", "open d failed 2"}; }
    std::string CurrentFolder() override { return "C:\\WINDOWS"; }
    int Handles() override { return 3; }
};

// What one run left behind. In these tests the status is 0 for a scenario played to its end, 2 for
// a step that is wrong or fails, and 3 for one that does not fit the driver.
struct Result {
    int status;
    std::string out, err;
};

// Plays the script with a new interpreter, but the driver is the caller's and keeps its calls,
// files and values from one Play to the next. With nameSteps an error also quotes the step after
// its line number; folder is where `use` begins to look.
Result Play(Driver& driver, const std::string& script, bool nameSteps = false,
            const std::filesystem::path& folder = {}) {
    std::istringstream in(script);
    std::ostringstream out, err;
    Interpreter interpreter(driver, out, err, nameSteps);
    int status = interpreter.Run(in, folder);
    return {status, out.str(), err.str()};
}

using Calls = std::vector<std::string>;

// A quote groups only where a word begins: "a ""b" is the two words a-with-a-blank and b, while
// a"b c" is split at its blank and keeps both quotes. In the same way # starts a comment only as
// the first thing on a line. An empty pair of quotes is a word, which is how an empty text is
// typed, and a CR at the end is dropped so that CR LF files read alike.
TEST(ScenarioWords, BlanksSeparateQuotesGroupAndNothingEscapes) {
    struct Case {
        const char* line;
        Words words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"# a comment", {}},
        {"  \t# after blanks", {}},
        {"click cmdZarnith(0)", {"click", "cmdZarnith(0)"}},
        {"  click\t\tcmdCancel  ", {"click", "cmdCancel"}},
        {"print x#y", {"print", "x#y"}},
        {"file \"C:\\Games\\Quake 3\\quake3.exe\"", {"file", "C:\\Games\\Quake 3\\quake3.exe"}},
        {"type txtBsp(6) \"\"", {"type", "txtBsp(6)", ""}},
        {"reg K N \"a \"\"b\"", {"reg", "K", "N", "a ", "b"}},
        {"a\"b c\"", {"a\"b", "c\""}},
        {"print started\r", {"print", "started"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitWords(c.line), c.words) << c.line;
    // A quote still open at the end of the line is an error, not a word that runs to the end.
    EXPECT_THROW(SplitWords("file \"C:\\no end"), StepError);
}

// Checks each reader of a word first with what it takes and then, in a table, with what it refuses
// and the exact reason given.
TEST(ScenarioWords, NumbersHexTypesAndControlNames) {
    EXPECT_EQ(Number("-12"), -12);
    // Number goes beyond 32 bits and below zero; Count32 takes 0 to 4294967295, so 4294967296 and
    // -1 are refused in the table below.
    EXPECT_EQ(Number("99999999999"), 99999999999LL);
    EXPECT_EQ(Count32("4294967295"), 4294967295u);
    EXPECT_EQ(HexBytes("00ff7A"), (std::vector<std::uint8_t>{0, 255, 0x7a}));
    EXPECT_TRUE(HexBytes("").empty());
    // A registry type may be given by name or by number. One without a name, such as 11, stays a
    // number in both directions, so it can be written and printed again.
    EXPECT_EQ(RegType("REG_DWORD"), 4u);
    EXPECT_EQ(RegType("11"), 11u);
    EXPECT_EQ(RegTypeName(7), "REG_MULTI_SZ");
    EXPECT_EQ(RegTypeName(11), "11");
    EXPECT_EQ(ParseControl("chkBsp(18)").name, "chkBsp");
    EXPECT_EQ(ParseControl("chkBsp(18)").index, 18);
    // An index of -1 marks a control written without parentheses, which keeps it apart from
    // element 0 of an array.
    EXPECT_EQ(ParseControl("lstMap").index, -1);
    struct Bad {
        const char* word;
        std::string reason;
        // Wraps readers of different result types in one signature. The result is dropped, as only
        // the exception matters here.
        std::function<void(const std::string&)> read;
    } bad[] = {
        {"12a", "not a number: 12a", [](const std::string& w) { Number(w); }},
        {"", "not a number: ", [](const std::string& w) { Number(w); }},
        {"4294967296", "not a number: 4294967296", [](const std::string& w) { Count32(w); }},
        {"-1", "not a number: -1", [](const std::string& w) { Count32(w); }},
        {"abc", "odd number of hex digits: abc", [](const std::string& w) { HexBytes(w); }},
        {"zz", "not hex: zz", [](const std::string& w) { HexBytes(w); }},
        {"REG_WORD", "not a number: REG_WORD", [](const std::string& w) { RegType(w); }},
        {"chkBsp(18", "malformed control: chkBsp(18",
         [](const std::string& w) { ParseControl(w); }},
        {"chkBsp(x)", "not a number: x", [](const std::string& w) { ParseControl(w); }},
    };
    for (const Bad& b : bad) {
        try {
            b.read(b.word);
            // Without this a reader that accepts a bad word would pass unseen, since the check of
            // the reason runs only in the catch.
            ADD_FAILURE() << b.word << " was read";
        } catch (const StepError& e) {
            EXPECT_EQ(e.reason, b.reason);
        }
    }
}

// Plays the steps of the machine and of the user in one script and compares the calls with the
// script, line for line. The comment on its first line must leave no call.
TEST(ScenarioInterpreter, EachStepReachesItsDriverWithItsWordsRead) {
    RecordingDriver driver;
    Result r = Play(driver,
                    "# machine\n"
                    "file \"C:\\a b\\c.map\"\n"
                    "folder C:\\x\n"
                    "delete C:\\y\n"
                    "program C:\\q3map.exe 1500 Q3Map\n"
                    "program C:\\bspc.exe 0\n"
                    "exit C:\\q3map.exe 3221225477\n"
                    "output C:\\q3map.exe 10 \"hello you\"\n"
                    "outputhex C:\\q3map.exe 20 410d0a\n"
                    "outputend C:\\q3map.exe 30\n"
                    "outputheld C:\\q3map.exe\n"
                    "flood C:\\q3map.exe spam\n"
                    "child C:\\q3map.exe 40 \"sub.exe -x\"\n"
                    "writefile C:\\q3map.exe 50 \"C:\\m\\a b.lin\"\n"
                    "diskfree 1024\n"
                    "window Bspc\n"
                    "reg K N text\n"
                    "regdata K D REG_DWORD 01000000\n"
                    "regdata K E 11 \"\"\n"
                    "regdeny K2\n"
                    "regreadonly K3\n"
                    "regallow K2\n"
                    "hung C:\\a.exe\n"
                    "neveridle C:\\b.exe\n"
                    "unkillable C:\\c.exe\n"
                    "lock C:\\f\n"
                    "unlock C:\\f\n"
                    "readonly C:\\g\n"
                    "dialog C:\\q3map.exe\n"
                    "dialog cancel\n"
                    "dialog fail 12 \"no memory\"\n"
                    "answer yes\n"
                    "answer no\n"
                    "ticks 4294967000\n"
                    "version 1 2 3\n"
                    "start\n"
                    "click cmdZarnith(0)\n"
                    "type txtBsp(6) \"\"\n"
                    "tab Light\n"
                    "key Esc\n"
                    "key Alt+L\n"
                    "key Down optBsp(1)\n"
                    "key Up optBsp(2)\n"
                    "drop C:\\a.map \"C:\\b c.map\"\n"
                    "set optBsp(2) Value -1\n"
                    "set chkBsp(18) Value 1\n"
                    "call ResetSettings\n"
                    "close\n"
                    "start \"C:\\a b.map\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The recorded words show what was converted. `output` sends its text through the code page
    // and adds CR LF, `flood` adds no line end, and `outputhex` sends its bytes untouched: 410d0a
    // arrives as A, CR, LF. `reg` stores type 1 with a null at the end, so "text" becomes 3c
    // 74657874 3e 00, the marks of ToAnsi included. `tab Light` turns into position 2. Setting
    // Value to -1 on an option button arrives as True, while 1 on a check box stays a number.
    EXPECT_EQ(driver.calls, (Calls{"File C:\\a b\\c.map",
                                   "Folder C:\\x",
                                   "Delete C:\\y",
                                   "Program C:\\q3map.exe 1500 [Q3Map]",
                                   "Program C:\\bspc.exe 0 []",
                                   "Exit C:\\q3map.exe 3221225477",
                                   "Output C:\\q3map.exe 10 [<hello you>\r\n]",
                                   "Output C:\\q3map.exe 20 [A\r\n]",
                                   "OutputEnd C:\\q3map.exe 30",
                                   "OutputHeld C:\\q3map.exe",
                                   "Flood C:\\q3map.exe [<spam>]",
                                   "Child C:\\q3map.exe 40 [sub.exe -x]",
                                   "WritesFile C:\\q3map.exe 50 [C:\\m\\a b.lin]",
                                   "DiskFree 1024",
                                   "Window Bspc",
                                   "SetValue K|N|1|3c746578743e00",
                                   "SetValue K|D|4|01000000",
                                   "SetValue K|E|11|",
                                   "DenyKey K2",
                                   "ReadOnlyKey K3",
                                   "AllowKey K2",
                                   "Hung C:\\a.exe",
                                   "NeverIdle C:\\b.exe",
                                   "Unkillable C:\\c.exe",
                                   "Lock C:\\f",
                                   "Unlock C:\\f",
                                   "ReadOnly C:\\g",
                                   "Dialog C:\\q3map.exe",
                                   "Dialog (cancel)",
                                   "DialogFails 12 no memory",
                                   "Answer yes",
                                   "Answer no",
                                   "Ticks 4294967000",
                                   "Version 1.2.3",
                                   "Start",
                                   "Click cmdZarnith(0)",
                                   "Type txtBsp(6) []",
                                   "ShowTab tabZarnith 2",
                                   "Escape",
                                   "Alt L",
                                   "Arrow optBsp(1) down",
                                   "Arrow optBsp(2) up",
                                   "Drop C:\\a.map C:\\b c.map",
                                   "Set optBsp(2) True",
                                   "Set chkBsp(18) 1",
                                   "Call ResetSettings",
                                   "Close",
                                   "Start C:\\a b.map"}));
}

// Items are looked up in the list as Read gives it and passed on by their index from 0, so "b c"
// is item 1 and d item 2.
TEST(ScenarioInterpreter, ListStepsFindTheirItemByItsText) {
    RecordingDriver driver;
    driver.values["lstMap List"] = std::vector<std::string>{"a", "b c", "d"};
    Result r = Play(driver,
                    "start\nselect lstMap \"b c\"\ndblclick lstMap d\ndblclick lstMap\n"
                    "select lstMap e\n");
    EXPECT_EQ(r.status, 2);
    // A double click without an item passes -1 and an empty text. The last step finds no item e,
    // so it must leave no call at all.
    EXPECT_EQ(driver.calls, (Calls{"Start", "Select lstMap 1", "DoubleClick lstMap 2 [d]",
                                   "DoubleClick lstMap -1 []"}));
    EXPECT_EQ(r.err, "line 5: no item e in lstMap\n");
}

// Each malformed or unknown line stops the run at its own line with the sim's text; what was
// printed before stays printed.
TEST(ScenarioInterpreter, ABadLineStopsTheRunNamingItsLine) {
    // One row for each way a line can be wrong: unknown verbs, too few or too many words, words
    // that do not read, and controls of the wrong kind. A property is judged by its control, so
    // ListIndex is unknown on a check box. `dialog fail 3` lacks its text and is therefore judged
    // as the form with one word.
    struct Case {
        const char* line;
        const char* reason;
    } cases[] = {
        {"frobnicate x", "unknown step: frobnicate"},
        {"file", "'file' takes 1 word(s)"},
        {"file a b", "'file' takes 1 word(s)"},
        {"start now later", "'start' takes 1 word at most"},
        {"program C:\\a.exe", "'program' takes 2 or 3 words"},
        {"program C:\\a.exe 1 T x", "'program' takes 2 or 3 words"},
        {"program C:\\a.exe soon", "not a number: soon"},
        {"exit unknown.exe 1", "no 'program' line for unknown.exe"},
        {"exit a.exe -1", "not a number: -1"},
        {"regdata K N REG_SZ 4", "odd number of hex digits: 4"},
        {"regdata K N REG_SZ", "'regdata' takes 4 word(s)"},
        {"dialog", "'dialog' takes 1 word(s)"},
        {"dialog fail 3", "'dialog' takes 1 word(s)"},
        {"answer maybe", "answer yes or no"},
        {"at 100", "'at' takes a time and a step"},
        {"at later click cmdCancel", "not a number: later"},
        {"when Q3Map", "'when' takes a window title and a step"},
        {"whilebox", "'whilebox' takes a step"},
        {"click nothing", "unknown control: nothing"},
        {"click chkBsp(99)", "unknown control: chkBsp(99)"},
        {"click chkBsp(1", "malformed control: chkBsp(1"},
        {"select lstMap", "'select' takes 2 word(s)"},
        {"dblclick lstMap a b", "'dblclick' takes 1 or 2 words"},
        {"select cmdCancel a", "cmdCancel is not a list"},
        {"type lstMap x", "lstMap is not a text box"},
        {"tab Nowhere", "no tab Nowhere"},
        {"key F1", "unknown key: F1"},
        {"key Alt+", "unknown key: Alt+"},
        {"key Down", "'key' takes 2 word(s)"},
        {"key Down lstMap", "an arrow key goes to an option button: lstMap"},
        {"drop", "drop needs a path"},
        {"set chkBsp(1) Value x", "not a number: x"},
        {"set optBsp(1) Value yes", "not True or False: yes"},
        {"set chkBsp(1) Colour 1", "unknown property: Colour"},
        {"set chkBsp(1) ListIndex 1", "unknown property: ListIndex"},
        {"call Explode", "unknown procedure: Explode"},
        {"print", "'print' takes what to print"},
        {"print nothing", "unknown name: nothing"},
        {"print reg K", "'print' takes 3 word(s)"},
        {"print file", "unknown name: file"},
        {"print file a b", "'print' takes 2 word(s)"},
        {"print filetail a", "'print' takes 3 word(s)"},
        {"print lstMap", "unknown name: lstMap"},
        {"print lstMap Colour", "unknown property: Colour"},
        {"print chkBsp(1) ListCount", "unknown property: ListCount"},
        {"print lstMap MousePointer", "unknown property: MousePointer"},
        {"print lstMap Text extra", "'print' takes 2 word(s)"},
        {"print \"unclosed", "unclosed quote"},
    };
    for (const Case& c : cases) {
        // A new driver for each row, so that no call or state of an earlier row can hide a
        // failure.
        RecordingDriver driver;
        // The blank line and the comment count, which puts the bad line at 5. The `print ended`
        // before it shows that earlier output stays, and the `close` after it that nothing more is
        // played.
        Result r =
            Play(driver, std::string("start\nprint ended\n\n# note\n") + c.line + "\nclose\n");
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err, std::string("line 5: ") + c.reason + "\n") << c.line;
        EXPECT_EQ(r.out, "False\n") << c.line;
        // The check for an empty list comes first because back() on an empty vector is undefined.
        EXPECT_TRUE(driver.calls.empty() || driver.calls.back() != "Close") << c.line;
    }
}

TEST(ScenarioInterpreter, TheWindowsStepsNeedTheProgramRunning) {
    for (const char* line : {"click cmdCancel", "print pages", "print MapName", "call BuildMap",
                             "tab Bsp", "print lstMap Text"}) {
        RecordingDriver driver;
        Result r = Play(driver, std::string("file a\n") + line + "\n");
        EXPECT_EQ(r.err, "line 2: the program has not been started\n") << line;
    }
}

TEST(ScenarioInterpreter, WhatADriverRefusesIsNamedBeforeAnyStepRuns) {
    RecordingDriver driver;
    driver.refused = {"set", "ticks"};
    Result r = Play(driver,
                    "file a\nset chkBsp(1) Value 1\nwhen Q3Map set chkBsp(1) Value 0\n"
                    "at 10 ticks 5\nwhilebox ticks 1\nwhen Q3Map click cmdCancel\n\"bad\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(r.err,
              "line 2: set chkBsp(1) Value 1: not fit: 'set' is refused here\n"
              "line 3: when Q3Map set chkBsp(1) Value 0: not fit: 'set' is refused here\n"
              "line 4: at 10 ticks 5: not fit: 'ticks' is refused here\n"
              "line 5: whilebox ticks 1: not fit: 'ticks' is refused here\n");
}

TEST(ScenarioInterpreter, AStrictDriverChecksTheWholeScenario) {
    {
        RecordingDriver driver;
        driver.strict = true;
        Result r = Play(driver, "file a\nfile \"b\n", true);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(driver.calls.empty());
        EXPECT_EQ(r.err, "line 2: unclosed quote\n");
    }
    {
        // Here the words are sound and the steps do play, as the printed False shows. The error
        // comes only at the end, when no window of that title has appeared, and it names the line
        // of the `when`.
        RecordingDriver driver;
        driver.strict = true;
        Result r = Play(driver, "start\nwhen \"Quake 3\" close\nprint ended\n", true);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "False\n");
        EXPECT_EQ(r.err,
                  "line 2: when Quake 3: 'when Quake 3' waited in vain: no window titled "
                  "Quake 3 appeared while the program ran\n");
    }
    {
        // The same waiting step with a driver that is not strict: it is left waiting and the run
        // ends well.
        RecordingDriver driver;
        Result r = Play(driver, "start\nwhen \"Quake 3\" close\n");
        EXPECT_EQ(r.status, 0) << "the sim lets a when wait for ever";
    }
}

// The interpreter, not the driver, refuses each step of a role the driver lacks, and names the
// step as its row does; what the driver's roles hold still plays.
TEST(ScenarioInterpreter, AStepOfARoleTheDriverLacksIsRefusedBeforeAnyStepRuns) {
    // This driver lacks the roles ScriptedMachine and ProgramInside, and its own refused set is
    // empty, so the refusals below come from the interpreter alone.
    OutsideRecordingDriver driver;
    const char* const script =
        "file C:\\a\n"
        "hung C:\\q3map.exe\n"
        "at 10 click cmdCancel\n"
        "when Q3Map print cwd\n"
        "whilebox close\n"
        "dialog fail 3 x\n"
        "dialog cancel\n"
        "set chkBsp(1) Value 1\n"
        "focus txtBsp(6)\n"
        "print BspCommand\n"
        "print MapName\n"
        "print nothing\n"
        "print clock\n";
    Result r = Play(driver, script);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(driver.calls.empty());
    const std::string machine = "is a step of the in-memory machine, not made on a real one\n";
    const std::string inside =
        "is the program's own code, strings or focus, not reached from outside\n";
    EXPECT_EQ(r.err, "line 2: hung C:\\q3map.exe: not fit: 'hung' " + machine +
                         "line 3: at 10 click cmdCancel: not fit: 'at' " + machine +
                         "line 4: when Q3Map print cwd: not fit: 'print cwd' " + machine +
                         "line 5: whilebox close: not fit: 'whilebox' " + machine +
                         "line 6: dialog fail 3 x: not fit: 'dialog fail' " + machine +
                         "line 8: set chkBsp(1) Value 1: not fit: 'set' " + inside +
                         "line 9: focus txtBsp(6): not fit: 'focus' " + inside +
                         "line 10: print BspCommand: not fit: 'print BspCommand' " + inside +
                         "line 13: print clock: not fit: 'print clock' " + machine);

    // A second driver, because the refused script must have left the first without a call. Each of
    // these steps belongs to a role this driver has, so they play to the end.
    OutsideRecordingDriver fits;
    Result played = Play(fits,
                         "file C:\\a\nlock C:\\a\nexit C:\\a 1\ndialog cancel\nstart\n"
                         "print MapName\n");
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(fits.calls,
              (Calls{"File C:\\a", "Lock C:\\a", "Exit C:\\a 1", "Dialog (cancel)", "Start"}));
    EXPECT_EQ(played.out, "the map\n");
}

// `use FILE` reads FILE's lines in its place, FILE relative to the folder of the file that
// names it; a line from FILE is named by the scenario's line and its own.
TEST(ScenarioInterpreter, UseReadsAFileInPlaceOfItsLine) {
    // The process id in the path keeps test processes running side by side from writing over each
    // other's files.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "zarnith-use" / std::to_string(::getpid());
    std::filesystem::create_directories(folder / "common");
    // Binary, so that the files hold exactly these bytes, the byte order mark below included.
    auto write = [&](const char* name, const char* text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    // Names machine.sim without a folder. It is found only if the name is taken from the folder of
    // game.sim, common, and not from that of the scenario.
    write("common/game.sim", "file C:\\one\n\n# shared\nuse machine.sim\n");
    // A UTF-8 byte order mark at the start must not become part of the first word. The literal is
    // split because the f of folder is a hex digit and would otherwise be read into the escape
    // before it.
    write("common/machine.sim",
          "\xEF\xBB\xBF"
          "folder C:\\two\n");
    write("common/bad.sim", "folder C:\\x\nfile\n");
    // A file that names itself would be read without end if the interpreter did not notice it.
    write("common/loop.sim", "use loop.sim\n");
    write("common/hung.sim", "hung C:\\q3map.exe\n");

    RecordingDriver driver;
    Result r = Play(driver, "start\nuse common/game.sim\nclose\n", false, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    // The steps of both files stand between start and close, so each file is put in at its `use`
    // line, at whatever depth.
    EXPECT_EQ(driver.calls, (Calls{"Start", "File C:\\one", "Folder C:\\two", "Close"}));

    // The calls tell two moments apart. The bad step in bad.sim stops the run only when reached,
    // after start and the folder step have played. A file that is missing, or one that uses
    // itself, is found while the scenario is put together, so not even the step before it plays.
    struct Case {
        const char* script;
        const char* err;
        Calls calls;
    } cases[] = {
        // A bad line of a used file stops the sim where it is reached, as any line.
        {"start\nuse common/bad.sim\n",
         "line 2: common/bad.sim line 2: 'file' takes 1 word(s)\n",
         {"Start", "Folder C:\\x"}},
        // A file that cannot be used stops the scenario before any step.
        {"start\nuse common/none.sim\n", "line 2: cannot read common/none.sim\n", {}},
        {"use\n", "line 1: 'use' takes 1 word(s)\n", {}},
        {"file C:\\a\nuse common/loop.sim\n",
         "line 2: common/loop.sim line 1: loop.sim uses itself\n",
         {}},
    };
    for (const Case& c : cases) {
        RecordingDriver played;
        Result bad = Play(played, c.script, false, folder);
        EXPECT_EQ(bad.status, 2) << c.script;
        EXPECT_EQ(bad.err, c.err) << c.script;
        EXPECT_EQ(played.calls, c.calls) << c.script;
    }

    // The check for fit sees the steps of used files too, and its message gives both lines: that
    // of the `use` in the scenario and that of the step in its own file.
    OutsideRecordingDriver outside;
    Result unfit = Play(outside, "use common/hung.sim\n", false, folder);
    EXPECT_EQ(unfit.status, 3);
    EXPECT_EQ(unfit.err,
              "line 1: common/hung.sim line 1: hung C:\\q3map.exe: not fit: 'hung' is a step "
              "of the in-memory machine, not made on a real one\n");
    std::filesystem::remove_all(folder);
}

// A NotFit found while playing is a refusal too; a player names the step it was at.
TEST(ScenarioInterpreter, ARefusalFoundWhilePlayingNamesItsStep) {
    // Its Click throws NotFit where the other drivers record. The check beforehand cannot know of
    // it, so the refusal appears only when the step plays.
    struct Refusing : RecordingDriver {
        void Click(const Target& t) override { throw NotFit{"a click on " + t.word}; }
    } driver;
    Result r = Play(driver, "start\n\nclick lblCompile(0)\nclose\n", true);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "line 3: click lblCompile(0): not fit: a click on lblCompile(0)\n");
}

// `at`, `when` and `whilebox` steps are only stored while Run plays the script. RunDue then plays
// those that have come due, and the clock and the windows are moved by hand between its calls.
TEST(ScenarioInterpreter, DueStepsPlayInTheOrderWrittenAtTheirOwnLines) {
    RecordingDriver driver;
    std::istringstream in(
        "start\n"
        "at 100 click cmdCancel\n"
        "when Q3Map tab Vis\n"
        "at 50 key Esc\n"
        "when Q3Map when Bspc close\n"
        "whilebox tab Bsp\n");
    std::ostringstream out, err;
    Interpreter interpreter(driver, out, err);
    EXPECT_EQ(interpreter.Run(in), 0);
    // Forgets the start and the hand-over of the `whilebox` step, so that what follows shows only
    // what RunDue does.
    driver.calls.clear();
    interpreter.RunDue();
    // At clock 0 and with no window shown nothing is due yet.
    EXPECT_TRUE(driver.calls.empty());
    driver.clock = 60;
    driver.windows = {"Q3Map"};
    interpreter.RunDue();
    EXPECT_EQ(driver.calls,
              (Calls{"BeforeWhen Q3Map", "ShowTab tabZarnith 1", "Escape", "BeforeWhen Q3Map"}));
    driver.calls.clear();
    driver.windows = {"Bspc"};
    driver.clock = 100;
    interpreter.RunDue();
    EXPECT_EQ(driver.calls, (Calls{"Click cmdCancel", "BeforeWhen Bspc", "Close"}));
    driver.calls.clear();
    // An assertion that ends the test, because the next line would otherwise index an empty
    // vector.
    ASSERT_EQ(driver.duringBox.size(), 1u);
    // Running the stored step stands for an open message box. It had not played before, whatever
    // the clock and the windows were.
    driver.duringBox[0]();
    EXPECT_EQ(driver.calls, (Calls{"ShowTab tabZarnith 0"}));
}

// A due step plays inside the step whose wait made it due: an error belongs to the one
// playing when it is thrown.
TEST(ScenarioInterpreter, AnErrorBelongsToTheStepPlayingWhenItIsThrown) {
    // Its Click moves the clock to 500 and calls RunDue, so a step set for 200 plays inside the
    // click, as it would while a real program handles its messages. With failAfter the click
    // itself fails once that step is done.
    struct Stepping : RecordingDriver {
        Interpreter* interpreter = nullptr;
        bool failAfter = false;
        void Click(const Target& t) override {
            RecordingDriver::Click(t);
            clock = 500;
            interpreter->RunDue();  // the program processes its events
            if (failAfter) throw StepError{"waited 30 s"};
        }
    };
    struct Case {
        const char* script;
        bool failAfter;
        const char* err;
    } cases[] = {
        {"start\nat 200 select cmdCancel x\nclick cmdZarnith(0)\n", false,
         "line 2: select cmdCancel x: cmdCancel is not a list\n"},
        {"start\nat 200 tab Vis\nclick cmdZarnith(0)\n", true,
         "line 3: click cmdZarnith(0): waited 30 s\n"},
    };
    for (const Case& c : cases) {
        Stepping driver;
        driver.failAfter = c.failAfter;
        std::istringstream in(c.script);
        std::ostringstream out, err;
        Interpreter interpreter(driver, out, err, true);
        // The interpreter needs the driver to be built and the driver the interpreter to call
        // back, so this link is made last, before Run.
        driver.interpreter = &interpreter;
        EXPECT_EQ(interpreter.Run(in), 2);
        EXPECT_EQ(err.str(), c.err);
    }
}

TEST(ScenarioInterpreter, PrintsAreFormattedOnceForEveryDriver) {
    RecordingDriver driver;
    // Given out of order, and expected sorted, with a before Z, so value names are compared
    // without regard to case. Data is shown as text up to its first null: x, null, y prints as x,
    // and the DWORD 1 as the single byte 01.
    driver.registry = {
        {"Software\\Zarnith\\bsp", "b", 1, {'x', 0, 'y'}},
        {"Software\\Zarnith", "Z", 4, {1, 0, 0, 0}},
        {"Software\\Zarnith\\Bsp", "A", 11, {}},
        {"Software\\Zarnith", "a", 1, {'v', 0}},
    };
    // The text has no line end after its last line and is 15 bytes long: 5 for each of the first
    // two lines with CR LF, and 5 for "three". A tail of 2 lines begins at "two", and one of 9 is
    // the whole file.
    driver.files = {{"C:\\log", "one\r\ntwo\r\nthree"}, {"C:\\empty", ""}};
    // Only a start as a process prints its show value; the two shell starts carry theirs in the
    // words minimizedfocus and normalfocus.
    driver.startedPrograms = {
        {Started::Via::Process, 1, "c:\\windows", "\"C:\\q3map.exe\" -vis"},
        {Started::Via::ShellMinimized, 0, "C:\\Games", "quake3.exe"},
        {Started::Via::ShellNormal, 0, "C:\\Games", "bspc.exe"},
    };
    // The second field chooses between OK and YesNo, and the fourth makes No the default. A line
    // break in the text is printed as \r\n in letters, so that a box stays on one line, but a | in
    // it is left as it is.
    driver.boxes = {{"Zarnith", false, "Line one\r\nLine two|x"},
                    {"Ask", true, ""},
                    {"Zarnith", true, "Start?", true}};
    driver.dialogs = {{"Please Find", "quake3.exe", "Quake|quake3.exe", 0x1804, "C:\\"}};
    // One value of each type that a property can have here. A truth value prints as True or False,
    // a number in decimal, and a list with | between its items.
    driver.values["chkBsp(18) Value"] = 2LL;
    driver.values["optBsp(2) Value"] = false;
    driver.values["lstMap List"] = std::vector<std::string>{"a", "b"};
    driver.values["txtBsp(6) BackColor"] = kWindowBackground;
    driver.values["optBsp(0) ForeColor"] = kBlue;
    // A colour without a name prints its bytes as blue, green, red, so Rgb(1, 2, 3) becomes
    // &h030201.
    driver.values["lblCompile(0) ForeColor"] = Color::Rgb(1, 2, 3);
    driver.values["frmMain MousePointer"] = zarnith::MousePointer::Hourglass;
    // The prints of the machine come before start to show that they need no running program; those
    // of controls and of the program's own names come after it.
    Result r = Play(driver,
                    "print registry\n"
                    "print reg \"Software\\Zarnith\" Z\n"
                    "print reg K missing\n"
                    "print started\n"
                    "print msgboxes\n"
                    "print dialogs\n"
                    "print dialogs seen\n"
                    "print closed\n"
                    "print running\n"
                    "print cwd\n"
                    "print handles\n"
                    "print clock\n"
                    "print file C:\\log\n"
                    "print file C:\\none\n"
                    "print filesize C:\\log\n"
                    "print filesize C:\\none\n"
                    "print filetail C:\\log 2\n"
                    "print filetail C:\\log 9\n"
                    "print filetail C:\\empty 1\n"
                    "print filetail C:\\none 1\n"
                    "start\n"
                    "print chkBsp(18) Value\n"
                    "print optBsp(2) Value\n"
                    "print lstMap List\n"
                    "print txtBsp(6) BackColor\n"
                    "print optBsp(0) ForeColor\n"
                    "print lblCompile(0) ForeColor\n"
                    "print frmMain MousePointer\n"
                    "print CancelBuild\n"
                    "print BspCommand\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // `print file` and `print filetail` add no line end of their own, so "three" and the next
    // "missing" run together. The tail of an empty file adds nothing at all, and only a missing
    // one prints its word.
    EXPECT_EQ(r.out,
              "Software\\Zarnith|a|REG_SZ:{v}\n"
              "Software\\Zarnith|Z|REG_DWORD:{\x01}\n"
              "Software\\Zarnith\\Bsp|A|11:{}\n"
              "Software\\Zarnith\\bsp|b|REG_SZ:{x}\n"
              "REG_DWORD:{\x01}\n"
              "missing\n"
              "process 1 c:\\windows \"C:\\q3map.exe\" -vis\n"
              "shell minimizedfocus C:\\Games quake3.exe\n"
              "shell normalfocus C:\\Games bspc.exe\n"
              "Zarnith|OK|Line one\\r\\nLine two|x\n"
              "Ask|YesNo|\n"
              "Zarnith|YesNoDefaultNo|Start?\n"
              "Please Find|quake3.exe|Quake|quake3.exe|0x1804|C:\\\n"
              "Please Find|quake3.exe\n"
              "Q3Map\n"
              "a\nb\n"
              "C:\\WINDOWS\n"
              "3\n"
              "0\n"
              "one\r\ntwo\r\nthree"
              "missing\n"
              "15\n"
              "missing\n"
              "two\r\nthree"
              "one\r\ntwo\r\nthree"
              "missing\n"
              "2\n"
              "False\n"
              "a|b\n"
              "window\n"
              "blue\n"
              "&h030201\n"
              "hourglass\n"
              "True\n"
              "global BspCommand\n");
}

// `print pages` asks Visible of picTab(0) to picTab(9) and prints the indexes that are shown, in
// rising order with a blank between.
TEST(ScenarioInterpreter, PagesAreTheVisibleIndexesInOrder) {
    RecordingDriver driver;
    for (int i = 0; i < 10; ++i)
        driver.values["picTab(" + std::to_string(i) + ") Visible"] = i == 2 || i == 5;
    EXPECT_EQ(Play(driver, "start\nprint pages\n").out, "2 5\n");
    // With no page visible an empty line is still printed, so the output keeps one line for each
    // such print.
    for (int i = 0; i < 10; ++i) driver.values["picTab(" + std::to_string(i) + ") Visible"] = false;
    EXPECT_EQ(Play(driver, "start\nprint pages\n").out, "\n");
}

}  // namespace
}  // namespace zarnith::scenario

namespace zarnith::scenario {
namespace {

// What the zip reader the program uses finds in an archive a scenario made.
std::vector<std::pair<std::string, std::string>> ArchiveContents(const std::string& bytes) {
    // A file held in memory, so that the program's own zip reader can check an archive that was
    // never written to disk.
    class Bytes : public RandomAccessFile {
      public:
        explicit Bytes(std::string b) : b_(std::move(b)) {}
        std::uint64_t Size() override { return b_.size(); }
        bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
            // The offset is tested first, since the subtraction would wrap round for one past the
            // end. A read is whole or refused: of 10 bytes, 3 from offset 8 are not given, as only
            // 2 remain.
            if (offset > b_.size() || size > b_.size() - offset) return false;
            b_.copy(static_cast<char*>(buffer), size, static_cast<std::size_t>(offset));
            return true;
        }

      private:
        std::string b_;
    };
    std::string error;
    // The reader takes over its own copy of the bytes, so it does not depend on the caller's
    // string.
    std::unique_ptr<ZipArchive> zip = ZipArchive::Open(std::make_unique<Bytes>(bytes), error);
    // A failure comes back as an entry, so that the comparison in the test prints the reason
    // instead of merely an empty list.
    if (!zip) return {{"error", error}};
    std::vector<std::pair<std::string, std::string>> contents;
    for (const ZipEntry& entry : zip->Entries()) {
        std::optional<std::string> data = zip->Read(entry, 1 << 20, error);
        // Method 8 is deflate in the zip format; any other is labelled stored. An entry that
        // cannot be read keeps its name and shows the error in place of its contents.
        contents.emplace_back(entry.path + (entry.method == 8 ? " deflated" : " stored"),
                              data ? *data : "error: " + error);
    }
    return contents;
}

// These steps are worked out by the interpreter, which reads through FileBytes and writes through
// FileWith. A driver needs only those two and its code page to play them.
TEST(ScenarioInterpreter, FilesWithContentsAndArchivesAreMadeWholeForEveryDriver) {
    RecordingDriver driver;
    Result r = Play(driver,
                    "filetext C:\\b.txt \"{ name Zoë }\" \"\"\n"
                    "filetext C:\\pad.txt ab\n"
                    "filepad C:\\pad.txt 8\n"
                    "filepad C:\\pad.txt 3\n"
                    "filepad C:\\new.txt 2\n"
                    "filetext C:\\cut.txt abcdef\n"
                    "filecut C:\\cut.txt 3\n"
                    "filecut C:\\cut.txt 10\n"
                    "filepoke C:\\cut.txt 1 5a5a\n"
                    "pk3 C:\\a.pk3 deflated scripts/bots.txt C:\\b.txt scripts/x.bot C:\\cut.txt\n"
                    "pk3 C:\\s.pk3 stored scripts/bots.txt C:\\b.txt\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each line through the driver's ANSI code page (this one marks it), then CR LF.
    const std::string bots = "<{ name Zo\xC3\xAB }>\r\n<>\r\n";
    EXPECT_EQ(driver.files["C:\\b.txt"], bots);
    // The line is 6 bytes with its marks and CR LF, so padding to 8 adds two blanks. The later
    // padding to 3 changes nothing, as the file is already longer.
    EXPECT_EQ(driver.files["C:\\pad.txt"], "<ab>\r\n  ");
    // No step made this file before, so `filepad` makes it and fills it with blanks alone.
    EXPECT_EQ(driver.files["C:\\new.txt"], "  ");
    // The text begins with the mark of ToAnsi, so a cut to 3 leaves <ab. The cut to 10 leaves this
    // shorter file as it is, and writing 5a 5a at offset 1 turns ab into ZZ.
    EXPECT_EQ(driver.files["C:\\cut.txt"], "<ZZ");
    using Contents = std::vector<std::pair<std::string, std::string>>;
    // Entries keep the order of the step. They hold the files as they were when its line played,
    // so the second one has the bytes already cut and overwritten.
    EXPECT_EQ(ArchiveContents(driver.files["C:\\a.pk3"]),
              (Contents{{"scripts/bots.txt deflated", bots}, {"scripts/x.bot deflated", "<ZZ"}}));
    EXPECT_EQ(ArchiveContents(driver.files["C:\\s.pk3"]),
              (Contents{{"scripts/bots.txt stored", bots}}));

    // `filecut` needs a file that exists, unlike `filepad`. The `filepoke` row writes 2 bytes at
    // offset 2 of a file of 3, which would end at 4, so it is refused instead of making the file
    // longer.
    struct Bad {
        const char* step;
        const char* err;
    } bad[] = {
        {"filetext C:\\x", "line 1: 'filetext' takes a path and at least one line\n"},
        {"filecut C:\\none 1", "line 1: no file C:\\none\n"},
        {"filepad C:\\x -1", "line 1: not a size: -1\n"},
        {"filepoke C:\\cut.txt 2 0000", "line 1: 'filepoke' reaches past the end of C:\\cut.txt\n"},
        {"pk3 C:\\z.pk3 zipped a C:\\b.txt", "line 1: 'pk3' takes stored or deflated: zipped\n"},
        {"pk3 C:\\z.pk3 stored a",
         "line 1: 'pk3' takes a path, stored or deflated, and pairs of "
         "an entry and a file\n"},
        {"pk3 C:\\z.pk3 stored a C:\\none", "line 1: no file C:\\none\n"},
    };
    for (const Bad& b : bad) {
        // The driver of the first part is used again, because some rows need C:\cut.txt and
        // C:\b.txt to be there for the intended error to come up.
        Result refused = Play(driver, std::string(b.step) + "\n");
        EXPECT_EQ(refused.status, 2) << b.step;
        EXPECT_EQ(refused.err, b.err) << b.step;
    }
}

}  // namespace
}  // namespace zarnith::scenario
