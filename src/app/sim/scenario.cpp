/*
 * Plays a script line by line against a simulated program. Each line is split into words, and the
 * first one decides whether the step changes the in-memory machine, acts on the main window as a
 * user would, or prints state. Steps can also be deferred: 'at' and 'when' put them in a list that
 * the machine's event hook searches, and 'whilebox' hands one to the machine. Step can therefore
 * be entered again while an outer step is still running, and line_ follows the step being run. A
 * step that cannot run throws SimError, which Run reports before it stops.
 */
#include "app/sim/scenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "settings/registry_access.h"

namespace zarnith {
namespace {

// A step the sim cannot run: malformed, unknown, or needing an answer not queued.
struct SimError {
    // Run puts the line number in front of this text, so the text itself carries none.
    std::string reason;
};

// Turns 'at 50 click cmdGo' into the step 'click cmdGo' when from is 2. from must not exceed
// words.size(), because the iterator would then lie past the end; callers check the word count
// first.
std::vector<std::string> Rest(const std::vector<std::string>& words, std::size_t from) {
    return std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
}

// Accepts a whole decimal word, with a minus sign if need be. An empty word, a leading plus sign
// and a value that does not fit in long all end in SimError.
long Number(const std::string& word) {
    long value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars reports no error when it stops early, so the end pointer has to be compared too:
    // '12x' parses as 12 with end at the x.
    if (error != std::errc() || end != word.data() + word.size())
        throw SimError{"not a number: " + word};
    return value;
}

// count includes the verb, which is why the message subtracts one: Need(words, 2) says that the
// verb takes 1 word(s).
void Need(const std::vector<std::string>& words, std::size_t count) {
    if (words.size() != count)
        throw SimError{"'" + words[0] + "' takes " + std::to_string(count - 1) + " word(s)"};
}

std::string Bool(bool value) {
    return value ? "True" : "False";
}

// The named colors are compared before isSystem is tested; in the other order a system color among
// them would print as a number instead of its name.
std::string ColorName(Color color) {
    if (color == kWindowBackground) return "window";
    if (color == kButtonFace) return "buttonface";
    if (color == kBlue) return "blue";
    if (color == kBlack) return "black";
    if (color == kDarkRed) return "darkred";
    if (color.isSystem) return "system" + std::to_string(color.value);
    // '&h', up to eight hex digits of a 32-bit value and the closing NUL take 11 bytes. Short
    // values are padded to six digits, so 255 prints as &h0000FF.
    char text[16];
    std::snprintf(text, sizeof text, "&h%06X", color.value);
    return text;
}

std::uint32_t RegType(const std::string& word) {
    static const std::pair<const char*, std::uint32_t> kTypes[] = {
        {"REG_NONE", kRegNone},     {"REG_SZ", kRegSz},       {"REG_EXPAND_SZ", kRegExpandSz},
        {"REG_BINARY", kRegBinary}, {"REG_DWORD", kRegDword}, {"REG_MULTI_SZ", kRegMultiSz}};
    for (auto [name, type] : kTypes)
        if (word == name) return type;
    // A type without a name in the table can be given by its number; a word that is neither fails
    // in Number.
    return static_cast<std::uint32_t>(Number(word));
}

// Two digits make one byte, in upper or lower case: '0a1F' gives 0x0A and 0x1F. An empty word
// gives no bytes, which is how a script stores a value without data.
std::vector<std::uint8_t> HexBytes(const std::string& hex) {
    if (hex.size() % 2) throw SimError{"odd number of hex digits: " + hex};
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // Parsing may stop after one digit, as in '1g', so end is checked as well. No 0x prefix is
        // taken: '0x' stops at the x and fails here.
        if (error != std::errc() || end != hex.data() + i + 2) throw SimError{"not hex: " + hex};
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

}  // namespace

// One index moves past a blank, a quoted word or a plain word on each turn. A quote counts only
// where a word begins, so a"b c" gives the two words a"b and c", and a quoted word has no way to
// contain a quote.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = line.find_first_not_of(" \t\r");
    // Only a # in first place makes a comment; further on it is an ordinary character of a word.
    if (i == std::string::npos || line[i] == '#') return words;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) throw std::invalid_argument("unclosed quote");
            // Blanks inside the quotes are kept, and two quotes in a row give an empty word that
            // still counts in Need. The next word may follow the closing quote directly: "a"b
            // gives a and b.
            words.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        std::size_t end = line.find_first_of(" \t\r", i);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

ScenarioRunner::ScenarioRunner(std::ostream& out, std::ostream& err) : out_(out), err_(err) {
    // Deferred steps depend on this hook: they are looked at when the machine raises an event, not
    // between script lines. Capturing this is sound because machine_ is a member and cannot
    // outlive the runner.
    machine_.SetEventHook([this] { RunDueSteps(); });
}

// Members are destroyed in reverse order of declaration, so form_ goes before machine_, the
// machine it was built on. Keep that order in the class.
ScenarioRunner::~ScenarioRunner() = default;

// Stops at the first step that fails, so nothing after that line is executed. A deferred step that
// has not come due when the last line is done stays in pending_ and is not forced to run.
int ScenarioRunner::Run(std::istream& script) {
    std::string text;
    // Kept apart from line_, which deferred steps change while they run.
    int line = 0;
    try {
        while (std::getline(script, text)) {
            // Blank and comment lines are counted too, so the number matches the script's own line
            // numbering.
            ++line;
            std::vector<std::string> words;
            try {
                words = SplitWords(text);
            } catch (const std::invalid_argument& e) {
                throw SimError{e.what()};
            }
            if (words.empty()) continue;
            line_ = line;
            Step(words, line);
        }
    } catch (const SimError& e) {
        // Flushed first, so that text printed before the failure comes ahead of the message when
        // both streams go to the same place.
        out_.flush();
        err_ << "line " << line_ << ": " << e.reason << "\n";
        return 2;
    }
    out_.flush();
    return 0;
}

// form_ stays set after the program has ended, so the pointer alone does not tell; ended_ has to
// be looked at too.
bool ScenarioRunner::Running() const {
    return form_ && !ended_;
}

// Steps reach the window through here. The window object still exists after the program has ended,
// and this check keeps steps from acting on it then.
frmMain& ScenarioRunner::Form() {
    if (!form_) throw SimError{"the program has not been started"};
    if (ended_) throw SimError{"the program has ended"};
    return *form_;
}

void ScenarioRunner::RunDueSteps() {
    // Each due step is taken off the list before it runs, so the event processing that it
    // may cause itself does not run it twice.
    for (;;) {
        // Picks the first due entry in the order of adding, not the one with the earliest time: at
        // clock 300, an entry due at 250 runs before a later added one due at 200. The search
        // starts afresh on each turn because the step just run may have changed pending_.
        auto due = std::find_if(pending_.begin(), pending_.end(), [this](const Pending& p) {
            return p.title.empty() ? p.due <= machine_.Clock() : machine_.FindWindowA(p.title) != 0;
        });
        if (due == pending_.end()) return;
        // Copied before the erase, which destroys the entry that due points to.
        Pending step = *due;
        pending_.erase(due);
        int outer = line_;
        line_ = step.line;
        Step(step.words, step.line);
        // Not reached when Step throws. line_ then keeps the deferred step's line, and that is the
        // one Run reports.
        line_ = outer;
    }
}

// Accepts a plain name or a name with an index for a member of a control array. Form() comes
// first, so a program that is not running is reported before a bad name is.
Control& ScenarioRunner::ControlNamed(const std::string& word) {
    frmMain& form = Form();
    std::string name = word;
    // Passed to Find when the word has no parentheses.
    int index = -1;
    std::size_t open = word.find('(');
    if (open != std::string::npos) {
        if (word.back() != ')') throw SimError{"malformed control: " + word};
        name = word.substr(0, open);
        // The two characters left out are the parentheses: in 'optGame(12)' open is 7 and the size
        // 11, so 11 - 7 - 2 = 2 characters, '12', are read. Empty parentheses fail in Number.
        index = static_cast<int>(Number(word.substr(open + 1, word.size() - open - 2)));
    }
    Control* control = form.Find(name, index);
    if (!control) throw SimError{"unknown control: " + word};
    return *control;
}

namespace {
// The letter a caption marks with '&', in lower case, or 0.
char MarkedLetter(const std::string& caption) {
    // '&Build' gives b. A caption that ends in its first '&' marks nothing. The cast to unsigned
    // char is needed because tolower is undefined for negative char values.
    std::size_t amp = caption.find('&');
    if (amp == std::string::npos || amp + 1 >= caption.size()) return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[amp + 1])));
}
}  // namespace

// Alt and a letter: the tab whose caption marks it is shown, else the control whose caption
// marks it is clicked; a letter no caption marks does nothing.
void ScenarioRunner::Mnemonic(char letter) {
    char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    TabStrip& tabs = *Form().tabZarnith;
    // A strip that takes no input is passed over, and the letter can still reach a button or box
    // below.
    if (tabs.TakesInput()) {
        const auto& all = tabs.Tabs();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (MarkedLetter(all[i].caption) == wanted) {
                // UserSelect counts tabs from one, the vector from zero.
                tabs.UserSelect(static_cast<int>(i) + 1);
                return;
            }
    }
    for (Control* c : Form().AllControls()) {
        ControlKind kind = c->Kind();
        if ((kind == ControlKind::CommandButton || kind == ControlKind::CheckBox ||
             kind == ControlKind::OptionButton) &&
            c->TakesInput() && MarkedLetter(c->Caption()) == wanted) {
            // The first match in the order of AllControls wins. Returning at once also means the
            // loop does not go on after the click has run program code.
            c->UserClick();
            return;
        }
    }
}

// words must not be empty. Run skips lines without words, and the size checks of 'at', 'when' and
// 'whilebox' leave at least one word for the deferred step. line is the script line the step came
// from, which a deferred step keeps.
void ScenarioRunner::Step(const std::vector<std::string>& words, int line) {
    const std::string& verb = words[0];
    if (verb == "file") {
        Need(words, 2);
        machine_.MakeFile(words[1]);
    } else if (verb == "folder") {
        Need(words, 2);
        machine_.MakeFolder(words[1]);
    } else if (verb == "delete") {
        Need(words, 2);
        machine_.DeleteFile(words[1]);
    } else if (verb == "program") {
        if (words.size() != 3 && words.size() != 4) throw SimError{"'program' takes 2 or 3 words"};
        machine_.AddProgram(words[1], static_cast<std::uint32_t>(Number(words[2])),
                            words.size() == 4 ? words[3] : "");
    } else if (verb == "exit" || verb == "output" || verb == "outputhex" || verb == "outputend" ||
               verb == "outputheld" || verb == "flood" || verb == "child") {
        ProgramOutputStep(words);
    } else if (verb == "diskfree") {
        Need(words, 2);
        machine_.SetDiskFree(static_cast<std::uint64_t>(Number(words[1])));
    } else if (verb == "window") {
        Need(words, 2);
        machine_.AddForeignWindow(words[1]);
    } else if (verb == "reg") {
        Need(words, 4);
        std::string ansi = machine_.ToAnsi(words[3]);
        std::vector<std::uint8_t> data(ansi.begin(), ansi.end());
        // The closing NUL is part of the stored data, so 'abc' becomes four bytes.
        data.push_back(0);
        machine_.SetRegistryValue(words[1], words[2], kRegSz, data);
    } else if (verb == "regdata") {
        Need(words, 5);
        // The bytes are stored exactly as given, with no NUL added; a script that wants the string
        // 'a' with its end writes 6100.
        machine_.SetRegistryValue(words[1], words[2], RegType(words[3]), HexBytes(words[4]));
    } else if (verb == "hung") {
        Need(words, 2);
        machine_.MakeHung(words[1]);
    } else if (verb == "neveridle") {
        Need(words, 2);
        machine_.MakeNeverIdle(words[1]);
    } else if (verb == "unkillable") {
        Need(words, 2);
        machine_.MakeUnkillable(words[1]);
    } else if (verb == "lock" || verb == "unlock") {
        Need(words, 2);
        machine_.LockFile(words[1], verb == "lock");
    } else if (verb == "readonly") {
        Need(words, 2);
        machine_.MakeReadOnly(words[1]);
    } else if (verb == "regdeny") {
        Need(words, 2);
        machine_.DenyKey(words[1]);
    } else if (verb == "regallow") {
        Need(words, 2);
        machine_.AllowKey(words[1]);
    } else if (verb == "dialog") {
        // 'cancel' as the single word and 'fail' with a number and a text are special. Any other
        // single word is the choice itself, so 'dialog fail' alone queues a choice named fail.
        if (words.size() == 2 && words[1] == "cancel") {
            machine_.QueueDialogCancel();
        } else if (words.size() == 4 && words[1] == "fail") {
            machine_.QueueDialogFailure(static_cast<int>(Number(words[2])), words[3]);
        } else {
            Need(words, 2);
            machine_.QueueDialogChoice(words[1]);
        }
    } else if (verb == "answer") {
        Need(words, 2);
        // Checked because the comparison below would take any misspelled word for a no.
        if (words[1] != "yes" && words[1] != "no") throw SimError{"answer yes or no"};
        machine_.QueueAnswer(words[1] == "yes");
    } else if (verb == "ticks") {
        Need(words, 2);
        machine_.SetTicks(static_cast<std::uint32_t>(std::stoul(words[1])));
    } else if (verb == "version") {
        Need(words, 4);
        machine_.SetVersion({static_cast<int>(Number(words[1])), static_cast<int>(Number(words[2])),
                             static_cast<int>(Number(words[3]))});
    } else if (verb == "at") {
        if (words.size() < 3) throw SimError{"'at' takes a time and a step"};
        // The time counts from the clock at the moment this step runs: at clock 200, 'at 50 click
        // cmdGo' is due at 250. It then runs at the first event raised with the clock at 250 or
        // later. The empty title marks the entry as a timed one.
        pending_.push_back({machine_.Clock() + static_cast<std::uint64_t>(Number(words[1])), "",
                            Rest(words, 2), line});
    } else if (verb == "whilebox") {
        if (words.size() < 2) throw SimError{"'whilebox' takes a step"};
        // Run as a step of its own line, inside the box's wait.
        machine_.QueueDuringBox([this, rest = Rest(words, 1), line] {
            const int outer = line_;
            line_ = line;
            Step(rest, line);
            line_ = outer;
        });
    } else if (verb == "when") {
        if (words.size() < 3) throw SimError{"'when' takes a window title and a step"};
        // The due time is not looked at for an entry with a title, so the 0 only fills the field.
        pending_.push_back({0, words[1], Rest(words, 2), line});
    } else if (verb == "print") {
        Print(words);
    } else {
        // Words not known here go on to ProgramStep, which also rejects the ones that nobody
        // knows.
        ProgramStep(words);
    }
}

// What the start given by a program's last `program` line does with its exit status and
// output.
void ScenarioRunner::ProgramOutputStep(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    auto ms = [&](const std::string& word) { return static_cast<std::uint32_t>(Number(word)); };
    // The machine's calls below return whether they know the program; a false result ends in the
    // error at the bottom.
    bool known = false;
    if (verb == "exit") {
        Need(words, 3);
        known = machine_.SetExitCode(words[1], static_cast<std::uint32_t>(std::stoul(words[2])));
    } else if (verb == "output") {
        Need(words, 4);
        // The line end is added here, so one 'output' step is one full line of text.
        known = machine_.AddOutput(words[1], ms(words[2]), machine_.ToAnsi(words[3]) + "\r\n");
    } else if (verb == "outputhex") {
        Need(words, 4);
        // No line end is added to these bytes, so a script can produce part of a line, a bare CR
        // or a NUL. Building the string from iterators keeps a NUL that a C string would end at.
        std::vector<std::uint8_t> bytes = HexBytes(words[3]);
        known = machine_.AddOutput(words[1], ms(words[2]), std::string(bytes.begin(), bytes.end()));
    } else if (verb == "outputend") {
        Need(words, 3);
        known = machine_.SetOutputEnd(words[1], ms(words[2]));
    } else if (verb == "flood") {
        Need(words, 3);
        known = machine_.SetFlood(words[1], machine_.ToAnsi(words[2]));
    } else if (verb == "child") {
        Need(words, 4);
        known = machine_.AddChild(words[1], ms(words[2]), words[3]);
    } else {
        // Only 'outputheld' is left, given the verbs that Step sends here. A verb added there
        // needs a branch above this one.
        Need(words, 2);
        known = machine_.SetOutputHeld(words[1]);
    }
    if (!known) throw SimError{"no 'program' line for " + words[1]};
}

// Steps that run the program's own code, which may end the program.
void ScenarioRunner::ProgramStep(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    static const char* const kVerbs[] = {"start", "click", "select", "dblclick", "type",
                                         "tab",   "key",   "close",  "set",      "call"};
    // Tested before anything else because the chain below has no final else: a verb that is in
    // kVerbs but has no branch would do nothing without an error.
    if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) == std::end(kVerbs))
        throw SimError{"unknown step: " + verb};
    try {
        if (verb == "start") {
            Need(words, 1);
            if (Running()) throw SimError{"the program is already running"};
            machine_.BeginRun();
            ended_ = false;
            // form_ is set before Load is called, so that a deferred step that comes due during
            // Load finds the window through Form(). A window from an earlier run is destroyed by
            // this assignment, after the new one has been built.
            form_ = std::make_unique<frmMain>(machine_);
            form_->Load();
        } else if (verb == "click") {
            Need(words, 2);
            ControlNamed(words[1]).UserClick();
        } else if (verb == "select" || verb == "dblclick") {
            if (verb == "select") Need(words, 3);
            // 'select' has already been held to three words, so this can fail for 'dblclick'
            // alone.
            if (words.size() != 2 && words.size() != 3)
                throw SimError{"'dblclick' takes 1 or 2 words"};
            Control& control = ControlNamed(words[1]);
            if (control.Kind() != ControlKind::ListBox) throw SimError{words[1] + " is not a list"};
            auto& list = static_cast<ListBox&>(control);
            // Stays -1 for a 'dblclick' that names no item.
            int index = -1;
            if (words.size() == 3) {
                const auto& items = list.Items();
                // Items are named by their exact text; when two are equal the first one is taken.
                auto it = std::find(items.begin(), items.end(), words[2]);
                if (it == items.end()) throw SimError{"no item " + words[2] + " in " + words[1]};
                index = static_cast<int>(it - items.begin());
            }
            if (verb == "select")
                list.UserSelect(index);
            else
                list.UserDoubleClick(index);
        } else if (verb == "type") {
            Need(words, 3);
            Control& control = ControlNamed(words[1]);
            if (control.Kind() != ControlKind::TextBox)
                throw SimError{words[1] + " is not a text box"};
            static_cast<TextBox&>(control).UserType(words[2]);
        } else if (verb == "tab") {
            Need(words, 2);
            TabStrip& tabs = *Form().tabZarnith;
            const auto& all = tabs.Tabs();
            auto it = std::find_if(all.begin(), all.end(),
                                   [&](const Tab& t) { return t.key == words[1]; });
            if (it == all.end()) throw SimError{"no tab " + words[1]};
            // Tabs are named by key here, while UserSelect takes a position that starts at one.
            tabs.UserSelect(static_cast<int>(it - all.begin()) + 1);
        } else if (verb == "key") {
            Need(words, 2);
            if (words[1] == "Esc") {
                // Goes on after a match, so each button with isCancel set is clicked. Unlike
                // Mnemonic it does not ask TakesInput first.
                for (Control* c : Form().AllControls())
                    if (c->Kind() == ControlKind::CommandButton &&
                        static_cast<CommandButton*>(c)->isCancel)
                        c->UserClick();
            } else if (words[1].size() == 5 && words[1].rfind("Alt+", 0) == 0 &&
                       std::isalnum(static_cast<unsigned char>(words[1][4]))) {
                Mnemonic(words[1][4]);
            } else {
                throw SimError{"unknown key: " + words[1]};
            }
        } else if (verb == "close") {
            Need(words, 1);
            Form().Unload();
        } else if (verb == "set") {
            Need(words, 4);
            // Belongs to the program steps, so that ProgramEnded and MissingAnswer are handled
            // below if setting the property leads to them.
            SetProperty(ControlNamed(words[1]), words[2], words[3]);
        } else if (verb == "call") {
            Need(words, 2);
            frmMain& form = Form();
            const std::string& name = words[1];
            if (name == "ResetSettings")
                form.ResetSettings();
            else if (name == "RefreshMapList")
                form.RefreshMapList();
            else if (name == "UpdateCaption")
                form.UpdateCaption();
            else if (name == "LoadSettings")
                modRegistryAccess::LoadSettings(form);
            else if (name == "SaveSettings")
                modRegistryAccess::SaveSettings(form);
            else if (name == "BuildMap")
                form.BuildMap();
            else
                throw SimError{"unknown procedure: " + name};
        }
    } catch (const ProgramEnded&) {
        // The end of the program is a normal outcome, not a failed step: the script goes on and
        // can still print what the machine recorded.
        ended_ = true;
    } catch (const MissingAnswer& missing) {
        // Converted because Run catches SimError and not MissingAnswer.
        throw SimError{missing.what};
    }
    // The window can also be unloaded without ProgramEnded being thrown, as a 'close' step may do,
    // and that ends the program too. A SimError leaves the method before this line.
    if (form_ && form_->Unloaded()) ended_ = true;
}

// The kind is tested together with the property, since static_cast itself checks nothing. A
// property that does not fit the kind, such as ListIndex on a text box, falls through to the
// 'unknown property' error.
void ScenarioRunner::SetProperty(Control& control, const std::string& property,
                                 const std::string& value) {
    // -1 and 0 are the numeric forms of True and False in Visual Basic. Being a lambda, it rejects
    // a value only in the branches that need a truth value.
    auto boolean = [&] {
        if (value == "True" || value == "-1") return true;
        if (value == "False" || value == "0") return false;
        throw SimError{"not True or False: " + value};
    };
    if (property == "Value" && control.Kind() == ControlKind::CheckBox) {
        static_cast<CheckBox&>(control).SetValue(static_cast<int>(Number(value)));
    } else if (property == "Value" && control.Kind() == ControlKind::OptionButton) {
        static_cast<OptionButton&>(control).SetValue(boolean());
    } else if (property == "ListIndex" && control.Kind() == ControlKind::ListBox) {
        static_cast<ListBox&>(control).SetListIndex(static_cast<int>(Number(value)));
    } else if (property == "Text" && control.Kind() == ControlKind::TextBox) {
        static_cast<TextBox&>(control).SetText(value);
    } else if (property == "Caption") {
        control.SetCaption(value);
    } else if (property == "Enabled") {
        control.SetEnabled(boolean());
    } else if (property == "Visible") {
        control.SetVisible(boolean());
    } else if (property == "Tag") {
        control.SetTag(value);
    } else if (property == "SelectedItem" && control.Kind() == ControlKind::TabStrip) {
        if (!static_cast<TabStrip&>(control).SelectKey(value)) throw SimError{"no tab " + value};
    } else if (property == "Height" && control.Kind() == ControlKind::Form) {
        // Qualified because inside this class the plain name Form means the member function.
        static_cast<zarnith::Form&>(control).SetHeightTwips(static_cast<int>(Number(value)));
    } else {
        throw SimError{"unknown property: " + property};
    }
}

// Mirrors SetProperty but covers more properties, some of them read-only for scripts. The unknown
// case throws before anything is written, so a failed print leaves no half line.
void ScenarioRunner::PrintProperty(Control& control, const std::string& property) {
    const ControlKind kind = control.Kind();
    if (property == "Value" && kind == ControlKind::CheckBox) {
        out_ << static_cast<CheckBox&>(control).Value();
    } else if (property == "Value" && kind == ControlKind::OptionButton) {
        out_ << Bool(static_cast<OptionButton&>(control).Value());
    } else if (property == "Enabled") {
        out_ << Bool(control.Enabled());
    } else if (property == "Visible") {
        out_ << Bool(control.Visible());
    } else if (property == "Caption") {
        out_ << control.Caption();
    } else if (property == "Text" && kind == ControlKind::TextBox) {
        out_ << static_cast<TextBox&>(control).Text();
    } else if (property == "Text" && kind == ControlKind::ListBox) {
        out_ << static_cast<ListBox&>(control).Text();
    } else if (property == "Tag") {
        out_ << control.Tag();
    } else if (property == "BackColor") {
        out_ << ColorName(control.BackColor());
    } else if (property == "ForeColor") {
        out_ << ColorName(control.ForeColor());
    } else if (property == "ListIndex" && kind == ControlKind::ListBox) {
        out_ << static_cast<ListBox&>(control).ListIndex();
    } else if (property == "ListCount" && kind == ControlKind::ListBox) {
        out_ << static_cast<ListBox&>(control).ListCount();
    } else if (property == "List" && kind == ControlKind::ListBox) {
        const auto& items = static_cast<ListBox&>(control).Items();
        // Items are joined without a bar at either end: a and b print as a|b, and an empty list
        // prints an empty line.
        for (std::size_t i = 0; i < items.size(); ++i) out_ << (i ? "|" : "") << items[i];
    } else if (property == "Height" && kind == ControlKind::Form) {
        // Form's Height and Width have to be tested before the general branch further down, which
        // would otherwise answer with the plain control size instead of twips.
        out_ << static_cast<zarnith::Form&>(control).HeightTwips();
    } else if (property == "Width" && kind == ControlKind::Form) {
        out_ << static_cast<zarnith::Form&>(control).WidthTwips();
    } else if (property == "MousePointer" && kind == ControlKind::Form) {
        out_ << (static_cast<zarnith::Form&>(control).Pointer() == MousePointer::Hourglass
                     ? "hourglass"
                     : "default");
    } else if (property == "SelectedItem" && kind == ControlKind::TabStrip) {
        out_ << static_cast<TabStrip&>(control).SelectedKey();
    } else if (property == "Left" || property == "Top" || property == "Width" ||
               property == "Height") {
        out_ << (property == "Left"    ? control.Left()
                 : property == "Top"   ? control.Top()
                 : property == "Width" ? control.Width()
                                       : control.Height());
    } else {
        throw SimError{"unknown property: " + property};
    }
    out_ << "\n";
}

void ScenarioRunner::Print(const std::vector<std::string>& words) {
    if (words.size() < 2) throw SimError{"'print' takes what to print"};
    const std::string& what = words[1];
    auto lines = [this](const std::vector<std::string>& list) {
        for (const std::string& line : list) out_ << line << "\n";
    };
    // Tested before the forms below because three words would otherwise be read as a control named
    // dialogs and its property.
    if (words.size() == 3 && what == "dialogs" && words[2] == "seen") {
        // What a dialog's window shows the user: its title and the proposed file name.
        for (const std::string& line : machine_.Dialogs()) {
            std::size_t title = line.find('|');
            // Cuts at the second bar: in 'Open|a.map|x' the bars are at 4 and 10, so 'Open|a.map'
            // is printed. With one bar or none the search ends in npos and the whole line is
            // printed; without any, title + 1 wraps to 0.
            out_ << line.substr(0, line.find('|', title + 1)) << "\n";
        }
        return;
    }
    if (words.size() == 2) {
        if (what == "pages") {
            std::string visible;
            for (auto [i, page] : Form().picTab.Members())
                if (page->Visible()) visible += (visible.empty() ? "" : " ") + std::to_string(i);
            out_ << visible << "\n";
        } else if (what == "registry") {
            for (const auto& value : machine_.RegistryValues()) {
                std::string text(value.data.begin(), value.data.end());
                // Cut at the first NUL, so a stored string prints without its end mark and a value
                // of several strings shows just the first. Data without a NUL prints whole.
                text = machine_.FromAnsi(text.substr(0, text.find('\0')));
                out_ << value.key << "|" << value.name << "|" << MemoryMachine::TypeName(value.type)
                     << ":" << text << "\n";
            }
        } else if (what == "started") {
            lines(machine_.Started());
        } else if (what == "closed") {
            lines(machine_.Closed());
        } else if (what == "terminated") {
            lines(machine_.Terminated());
        } else if (what == "running") {
            lines(machine_.StillRunning());
        } else if (what == "msgboxes") {
            lines(machine_.MessageBoxes());
        } else if (what == "dialogs") {
            lines(machine_.Dialogs());
        } else if (what == "cwd") {
            out_ << machine_.CurrentFolder() << "\n";
        } else if (what == "handles") {
            out_ << machine_.OpenProcessHandles() << "\n";
        } else if (what == "clock") {
            out_ << machine_.Clock() << "\n";
        } else if (what == "ended") {
            out_ << Bool(ended_) << "\n";
        } else {
            // Names not matched above are looked up in the program's globals. This goes through
            // Form(), so unlike the machine's records they can be printed only while the program
            // runs.
            const modGlobals& g = Form().g;
            const std::pair<const char*, const std::string*> kStrings[] = {
                {"Quake3Exe", &g.Quake3Exe},     {"Q3MapExe", &g.Q3MapExe},
                {"BspcExe", &g.BspcExe},         {"MapsFolder", &g.MapsFolder},
                {"MapName", &g.MapName},         {"BspCommand", &g.BspCommand},
                {"VisCommand", &g.VisCommand},   {"LightCommand", &g.LightCommand},
                {"BspcCommand", &g.BspcCommand}, {"LaunchCommand", &g.LaunchCommand}};
            for (auto [name, value] : kStrings) {
                if (what == name) {
                    out_ << *value << "\n";
                    return;
                }
            }
            if (what == "CancelBuild") {
                out_ << Bool(g.CancelBuild != kFalse) << "\n";
                return;
            }
            throw SimError{"unknown name: " + what};
        }
        return;
    }
    if (what == "reg") {
        Need(words, 4);
        const auto* value = machine_.FindValue(words[2], words[3]);
        if (!value) {
            // Differs from a value that exists but is empty, which prints its type and a colon.
            out_ << "missing\n";
            return;
        }
        std::string text(value->data.begin(), value->data.end());
        out_ << MemoryMachine::TypeName(value->type) << ":"
             << machine_.FromAnsi(text.substr(0, text.find('\0'))) << "\n";
    } else if (what == "file") {
        Need(words, 3);
        const std::string* bytes = machine_.FileBytes(words[2]);
        // The bytes go out unchanged and no line end is added, which is why 'missing' brings its
        // own.
        out_ << (bytes ? *bytes : std::string("missing\n"));
    } else if (what == "filesize") {
        Need(words, 3);
        const std::string* bytes = machine_.FileBytes(words[2]);
        out_ << (bytes ? std::to_string(bytes->size()) : std::string("missing")) << "\n";
    } else if (what == "filetail") {
        Need(words, 4);
        const std::string* bytes = machine_.FileBytes(words[2]);
        if (!bytes) {
            out_ << "missing\n";
            return;
        }
        // The last N lines, each ended by its LF (the last one may lack it).
        std::size_t end = bytes->size(), from = end;
        // The final LF closes the last line and must not count as the start of an empty one.
        if (end > 0 && (*bytes)[end - 1] == '\n') --end;
        // Each turn moves from back to the start of one more line. For a, b, c with an LF each and
        // N = 2, end goes 5, 3, 1 and from goes 6, 4, 2, so b and c are printed. N = 0 prints
        // nothing, and an N beyond the line count prints the whole file.
        for (long n = Number(words[3]); n > 0 && from > 0; --n) {
            // With end at 0, end - 1 would wrap round and rfind would search the whole file again.
            const std::size_t lf = end == 0 ? std::string::npos : bytes->rfind('\n', end - 1);
            from = lf == std::string::npos ? 0 : lf + 1;
            end = lf == std::string::npos ? 0 : lf;
        }
        out_ << bytes->substr(from);
    } else {
        Need(words, 3);
        // Any other first word is taken as a control name, so the words tested above cannot be
        // used to name a control.
        PrintProperty(ControlNamed(what), words[2]);
    }
}

}  // namespace zarnith
