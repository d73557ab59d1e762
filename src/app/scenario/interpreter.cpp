/*
 * Plays a script, one step to a line, against a Driver and prints what the steps ask to see. Run
 * has Read gather the lines, with `use` files spliced in, then has Unfit hold each against the
 * roles the driver implements, and starts the driver after that. Play looks a step up in Table and
 * runs its lambda, which turns the words into typed values and calls the driver through As. `at`
 * and `when` queue steps in pending_, and RunDue plays them once their time or window has come.
 * current_ holds the step being played, so that Report can name its line.
 */
#include "app/scenario/interpreter.h"

#include "app/scenario/archive.h"

#include "shared/stage_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <type_traits>

#include "window/frm_main.h"

namespace zarnith::scenario {
namespace {

// Counts all words, the step's own name included, so the message gives one less: Need(w, 2) on a
// lone `file` says that 'file' takes 1 word(s). w must not be empty, since w[0] names the step.
void Need(const Words& w, std::size_t count) {
    if (w.size() != count)
        throw StepError{"'" + w[0] + "' takes " + std::to_string(count - 1) + " word(s)"};
}

// `from` must not exceed w.size(), or the range would be invalid, so the callers check their word
// count first.
Words Rest(const Words& w, std::size_t from) {
    return Words(w.begin() + static_cast<std::ptrdiff_t>(from), w.end());
}

std::string Lower(std::string s) {
    // std::tolower is defined for unsigned char values and EOF. A plain char above 127 can be
    // negative, hence the inner cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Names match by exact spelling, case included. A new Property needs a row here before a script
// can name it, and a look at Readable and SetValue, which decide for which kinds of control it may
// be read or set.
const std::pair<const char*, Property> kProperties[] = {
    {"Value", Property::Value},
    {"Enabled", Property::Enabled},
    {"Visible", Property::Visible},
    {"Caption", Property::Caption},
    {"Text", Property::Text},
    {"Tag", Property::Tag},
    {"BackColor", Property::BackColor},
    {"ForeColor", Property::ForeColor},
    {"ListIndex", Property::ListIndex},
    {"ListCount", Property::ListCount},
    {"List", Property::List},
    {"Left", Property::Left},
    {"Top", Property::Top},
    {"Width", Property::Width},
    {"Height", Property::Height},
    {"MousePointer", Property::MousePointer},
    {"Progress", Property::Progress},
    {"SelectedItem", Property::SelectedItem},
    {"SelStart", Property::SelStart},
    {"SelLength", Property::SelLength},
    {"SelText", Property::SelText},
    {"ToolTipText", Property::ToolTipText},
    {"Selected", Property::Selected},
};

Property PropertyNamed(const std::string& word) {
    for (auto [name, property] : kProperties)
        if (word == name) return property;
    throw StepError{"unknown property: " + word};
}

// What `print CONTROL PROPERTY` reads of each kind of control.
bool Readable(ControlKind kind, Property property) {
    switch (property) {
        case Property::Value:
            return kind == ControlKind::CheckBox || kind == ControlKind::OptionButton;
        case Property::Text:
            // A list box gives its Text to `print`, but SetValue takes Text for a text box alone.
            return kind == ControlKind::TextBox || kind == ControlKind::ListBox;
        case Property::ListIndex:
        case Property::ListCount:
        case Property::List:
        case Property::Selected:
            return kind == ControlKind::ListBox;
        case Property::MousePointer:
        case Property::Progress:
            return kind == ControlKind::Form;
        case Property::SelectedItem:
            return kind == ControlKind::TabStrip;
        case Property::SelStart:
        case Property::SelLength:
        case Property::SelText:
            return kind == ControlKind::TextBox;
        // A property without a case above is readable of every kind of control, so a new one that
        // only some kinds have needs its own case.
        default:
            return true;
    }
}

// What `set CONTROL PROPERTY VALUE` sets, with its value read as the property takes it.
Value SetValue(ControlKind kind, Property property, const std::string& name,
               const std::string& word) {
    // Besides the two words it takes the numeric forms -1 and 0. Anything else is refused, `1` and
    // `true` included, rather than read as one of the two.
    auto boolean = [&] {
        if (word == "True" || word == "-1") return true;
        if (word == "False" || word == "0") return false;
        throw StepError{"not True or False: " + word};
    };
    // Each test pairs a property with the kinds that may take it, and what matches none falls to
    // the throw at the end. So Left, which `print` can read, is refused here as an unknown
    // property, and Height is taken for the form alone.
    if (property == Property::Value && kind == ControlKind::CheckBox) return Number(word);
    if (property == Property::Value && kind == ControlKind::OptionButton) return boolean();
    if (property == Property::ListIndex && kind == ControlKind::ListBox) return Number(word);
    if (property == Property::Text && kind == ControlKind::TextBox) return word;
    if (property == Property::Caption || property == Property::Tag) return word;
    if (property == Property::Enabled || property == Property::Visible) return boolean();
    if (property == Property::SelectedItem && kind == ControlKind::TabStrip) return word;
    if (property == Property::Height && kind == ControlKind::Form) return Number(word);
    throw StepError{"unknown property: " + name};
}

// Names that `print NAME` accepts besides the stages' command names. MapName is listed, yet RowOf
// keeps it out of `$global`, because `print MapName` has its own row and reads through Readback
// instead of ProgramInside.
const char* const kGlobals[] = {"Quake3Exe", "Q3MapExe",      "BspcExe",     "MapsFolder",
                                "MapName",   "LaunchCommand", "CancelBuild", "DataFolder"};

// The procedures that `call` may name. Any other word is refused before the driver is asked.
const char* const kProcedures[] = {"ResetSettings", "RefreshMapList", "UpdateCaption",
                                   "LoadSettings",  "SaveSettings",   "BuildMap"};

// `word` is a std::string, so the comparison is by characters even though the lists hold plain C
// strings.
template <class List>
bool Among(const List& list, const std::string& word) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

std::string Bool(bool value) {
    return value ? "True" : "False";
}

}  // namespace

// The stage table supplies the names that kGlobals lacks, so a row added to kStages makes its
// commandName printable with no change here.
bool IsGlobalName(const std::string& name) {
    if (Among(kGlobals, name)) return true;
    for (const StageRow& row : kStages)
        if (name == row.commandName) return true;
    return false;
}

// The named colours are tried first, so a system colour without a name falls through to "system"
// and its number. What remains is printed with at least six hex digits: a value of 0x1234 gives
// &h001234.
std::string ColorName(Color color) {
    if (color == kWindowBackground) return "window";
    if (color == kButtonFace) return "buttonface";
    if (color == kBlue) return "blue";
    if (color == kBlack) return "black";
    if (color == kDarkRed) return "darkred";
    if (color == kButtonText) return "buttontext";
    if (color == kHighlight) return "highlight";
    if (color == kHighlightText) return "highlighttext";
    if (color.isSystem) return "system" + std::to_string(color.value);
    char text[16];
    std::snprintf(text, sizeof text, "&h%06X", color.value);
    return text;
}

// std::visit needs a call for each alternative of Value, so a new alternative needs an overload in
// Printer. A list is joined with bars, "a" and "b" giving a|b, and an empty list gives empty text.
// A pointer other than the hourglass prints as default.
std::string Format(const Value& value) {
    struct Printer {
        std::string operator()(bool b) const { return Bool(b); }
        std::string operator()(long long n) const { return std::to_string(n); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const std::vector<std::string>& items) const {
            std::string joined;
            for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? "|" : "") + items[i];
            return joined;
        }
        std::string operator()(Color c) const { return ColorName(c); }
        std::string operator()(zarnith::MousePointer p) const {
            return p == zarnith::MousePointer::Hourglass ? "hourglass" : "default";
        }
    };
    return std::visit(Printer{}, value);
}

std::string StartedLine(const Started& s) {
    switch (s.via) {
        case Started::Via::ShellNormal:
            return "shell normalfocus " + s.folder + " " + s.command;
        case Started::Via::ShellMinimized:
            return "shell minimizedfocus " + s.folder + " " + s.command;
        default:
            return "process " + std::to_string(s.show) + " " + s.folder + " " + s.command;
    }
}

// Line breaks in the text are spelled out as \r and \n, so that they do not split the output line.
// A yes/no box titled T, with No as its default and the text "a", LF, "b", gives
// T|YesNoDefaultNo|a\nb. noDefault counts only when yesNo is set.
std::string MessageBoxLine(const MessageBoxShown& box) {
    std::string text;
    for (char c : box.text) text += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return box.title + "|" +
           (!box.yesNo      ? "OK"
            : box.noDefault ? "YesNoDefaultNo"
                            : "YesNo") +
           "|" + text;
}

std::string DialogLine(const DialogShown& d) {
    char flags[16];
    // Sixteen characters hold "0x", the eight digits of a 32-bit value and the terminator.
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(d.flags));
    return d.title + "|" + d.fileName + "|" + d.filter + "|" + flags + "|" + d.initDir;
}

// The data is cut at its first zero byte, so the terminator stored with a text is not printed: the
// bytes 41 42 00 give AB after the type name. Without a zero byte find returns npos and the whole
// data is taken. This holds whatever the type is.
std::string ValueText(const StoredValue& value, Driver& driver) {
    std::string text(value.data.begin(), value.data.end());
    return RegTypeName(value.type) + ":" + driver.FromAnsi(text.substr(0, text.find('\0')));
}

namespace {

std::uint32_t Ms(const std::string& word) {
    return static_cast<std::uint32_t>(Number(word));
}

std::size_t Size(const std::string& word) {
    const long long n = Number(word);
    // Cast to size_t, a negative number would become a huge length or offset for the file steps,
    // so it is refused here.
    if (n < 0) throw StepError{"not a size: " + word};
    return static_cast<std::size_t>(n);
}

// What a driver without the role is told of a step that needs it.
const std::pair<Role, const char*> kLacking[] = {
    {kMachineSetup, "sets up a machine, which this driver does not"},
    {kScriptedMachine, "is a step of the in-memory machine, not made on a real one"},
    {kUserInput, "is the user's input, which this driver does not play"},
    {kProgramInside, "is the program's own code, strings or focus, not reached from outside"},
    {kReadback, "reads the window or the machine, which this driver does not"},
};

}  // namespace

// A role is an interface that the driver may implement besides Driver. dynamic_cast gives null for
// one it lacks, and that null is what Lacking and As test later. The pointers lead into `driver`,
// which must therefore outlive the interpreter.
Interpreter::Interpreter(Driver& driver, std::ostream& out, std::ostream& err, bool nameSteps)
    : driver_(driver),
      out_(out),
      err_(err),
      nameSteps_(nameSteps),
      setup_(dynamic_cast<MachineSetup*>(&driver)),
      scripted_(dynamic_cast<ScriptedMachine*>(&driver)),
      input_(dynamic_cast<UserInput*>(&driver)),
      inside_(dynamic_cast<ProgramInside*>(&driver)),
      readback_(dynamic_cast<Readback*>(&driver)) {}

// The role's type picks the member pointer at compile time. A new role needs a line here, a cast
// in the constructor, a bit in Lacking and a text in kLacking.
template <class RoleT>
RoleT& Interpreter::As() const {
    RoleT* role = nullptr;
    if constexpr (std::is_same_v<RoleT, MachineSetup>) role = setup_;
    if constexpr (std::is_same_v<RoleT, ScriptedMachine>) role = scripted_;
    if constexpr (std::is_same_v<RoleT, UserInput>) role = input_;
    if constexpr (std::is_same_v<RoleT, ProgramInside>) role = inside_;
    if constexpr (std::is_same_v<RoleT, Readback>) role = readback_;
    // Unfit refused every such line before any step ran.
    if (!role) throw NotFit{"the driver lacks the step's role"};
    return *role;
}

// Appends the script's lines to `lines`, with each `use` replaced by the lines of the file it
// names. On failure it has already reported the error itself, so a caller only passes the false on
// and the message appears once.
bool Interpreter::Read(std::istream& script, const std::filesystem::path& folder, const Source& use,
                       const std::string& name, std::vector<std::filesystem::path>& reading,
                       std::vector<ScriptLine>& lines) {
    int number = 0;
    for (std::string text; std::getline(script, text);) {
        ++number;
        // An editor's UTF-8 byte-order mark is no part of the first step.
        if (number == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        const Source source =
            name.empty()
                ? Source{number, ""}
                : Source{use.line, use.from + name + " line " + std::to_string(number) + ": "};
        Words words;
        // A line that cannot be split leaves `words` empty and is kept as it stands. Run meets the
        // same error again and decides by driver_.Strict() when to report it.
        try {
            words = SplitWords(text);
        } catch (const StepError&) {
        }
        // Only a line that begins with `use` is expanded. One written inside `at`, `when` or
        // `whilebox` stays a step, and its row in the table refuses it.
        if (words.empty() || words[0] != "use") {
            lines.push_back({source, text});
            continue;
        }
        current_ = {source, words};
        try {
            Need(words, 2);
            // The path is taken from the folder of the file that holds the `use`, not from that of
            // the first script. Normalising makes a/../b.txt and b.txt compare equal in the check
            // that follows.
            const std::filesystem::path path = (folder / words[1]).lexically_normal();
            if (std::find(reading.begin(), reading.end(), path) != reading.end())
                throw StepError{words[1] + " uses itself"};
            std::ifstream file(path, std::ios::binary);
            if (!file) throw StepError{"cannot read " + words[1]};
            // `reading` is a stack of the files being read at this moment. A file may thus be used
            // twice in a row, but not from within itself, which would never end. The first script
            // comes as a stream without a path and is not on the stack.
            reading.push_back(path);
            const bool read = Read(file, path.parent_path(), source, words[1], reading, lines);
            reading.pop_back();
            if (!read) return false;
        } catch (const StepError& e) {
            Report(e.reason);
            return false;
        }
    }
    return true;
}

// Returns 0 when the script has played through, 2 when a line could not be read or a step failed,
// and 3 when a step does not fit the driver. Reading and checking cover the whole script before
// the first step plays.
int Interpreter::Run(std::istream& script, const std::filesystem::path& folder) {
    std::vector<ScriptLine> lines;
    std::vector<std::filesystem::path> reading;
    if (!Read(script, folder, {}, "", reading, lines)) return 2;
    // The check goes on past the first unfit line, so that one run lists them all.
    bool fit = true;
    for (const ScriptLine& line : lines) {
        Words words;
        try {
            words = SplitWords(line.text);
        } catch (const StepError& e) {
            // With a strict driver an unreadable line stops the script before any step plays.
            // Otherwise the steps ahead of it play first, and the second split, in the loop below,
            // throws the error.
            if (!driver_.Strict()) continue;  // said when the line is reached
            current_ = {line.source, {}};
            Report(e.reason);
            return 2;
        }
        if (words.empty()) continue;
        if (std::string why = Unfit(words); !why.empty()) {
            err_ << "line " << line.source.line << ": " << line.source.from << Joined(words)
                 << ": not fit: " << why << "\n";
            fit = false;
        }
    }
    if (!fit) return 3;
    try {
        // Begin comes after the whole script has been checked, so a script that does not fit
        // leaves the driver unstarted.
        driver_.Begin();
        for (const ScriptLine& line : lines) {
            // Set before the split, so that a line that cannot be split is reported under its own
            // number and not under that of the step before it.
            current_ = {line.source, {}};
            Words words = SplitWords(line.text);
            if (!words.empty()) Play(line.source, words);
        }
        if (driver_.Strict()) {
            // What is still in pending_ has not played. An entry with a title is a `when` whose
            // window did not come, which a strict driver counts as a failure. An entry without one
            // is an `at` step, and is passed over.
            for (const Pending& p : pending_) {
                if (p.title.empty()) continue;
                // The last line played is still in current_, so the `when` line is put there for
                // Report to name.
                current_ = {p.source, {"when", p.title}};
                throw StepError{"'when " + p.title + "' waited in vain: no window titled " +
                                p.title + " appeared while the program ran"};
            }
        }
    } catch (const StepError& e) {
        Report(e.reason);
        return 2;
    } catch (const NotFit& e) {
        Report("not fit: " + e.reason);
        return 3;
    } catch (const std::runtime_error& e) {
        Report(e.what());
        return 2;
    }
    out_.flush();
    return 0;
}

void Interpreter::Report(const std::string& reason) {
    // Flushed first, so that what the steps printed comes before the error when both streams go to
    // the same place.
    out_.flush();
    err_ << "line " << current_.source.line << ": " << current_.source.from;
    // The words are empty when the line could not be split, and then the line number alone has to
    // do.
    if (nameSteps_ && !current_.words.empty()) err_ << Joined(current_.words) << ": ";
    err_ << reason << "\n";
}

// Why the driver cannot play the step, when it lacks a role the step needs; the step is
// named by its row's words ("print BspCommand", "dialog fail").
std::string Interpreter::Lacking(const Words& w, const Row& row) const {
    // One bit for each role whose pointer the constructor found, to be held against the bits in
    // the row.
    const unsigned has = (setup_ ? kMachineSetup : 0u) | (scripted_ ? kScriptedMachine : 0u) |
                         (input_ ? kUserInput : 0u) | (inside_ ? kProgramInside : 0u) |
                         (readback_ ? kReadback : 0u);
    for (auto [role, text] : kLacking) {
        // The first role in the order of kLacking that the row needs and the driver lacks gives
        // the message. Further missing roles are not mentioned.
        if (!(row.roles & role) || (has & role)) continue;
        const Words pattern = SplitWords(row.pattern);
        std::string name;
        // The name stops at the first `*`, so `dialog fail * *` is called 'dialog fail', while
        // `$global` is replaced by the word in the script. w[i] exists because RowOf matched the
        // pattern against at least as many words.
        for (std::size_t i = 0; i < pattern.size() && pattern[i] != "*"; ++i)
            name += (i ? " " : "") + (pattern[i] == "$global" ? w[i] : pattern[i]);
        return "'" + name + "' " + text;
    }
    return {};
}

// A step inside `at`, `when` or `whilebox` must fit as well.
std::string Interpreter::Unfit(const Words& w) const {
    // A step without a row is not judged by roles. Unless the driver itself objects, it passes
    // here and Play reports it as unknown.
    if (const Row* row = RowOf(w))
        if (std::string why = Lacking(w, *row); !why.empty()) return why;
    if (std::string why = driver_.Unfit(w); !why.empty()) return why;
    // For `at 100 when Title click X` the check runs on the `at`, then on the `when`, then on the
    // `click`. A wrapper with too few words has no inner step to check, and its row refuses it
    // when it is played.
    if ((w[0] == "at" || w[0] == "when") && w.size() > 2) return Unfit(Rest(w, 2));
    if (w[0] == "whilebox" && w.size() > 1) return Unfit(Rest(w, 1));
    return {};
}

// An error belongs to the innermost step playing when it is thrown.
void Interpreter::Play(const Source& source, const Words& words) {
    Current outer = current_;
    current_ = {source, words};
    const Row* row = RowOf(words);
    if (!row) throw StepError{"unknown step: " + words[0]};
    row->play(*this, words);
    // Reached only when the step did not throw. After a throw current_ stays on the inner step,
    // which is how Report comes to name that one and not the step around it.
    current_ = outer;
}

// Plays one step per pass and then scans again from the front, since a step may move the clock,
// open windows or queue more steps. Of several due steps the one queued first plays first, not the
// one due earliest: with the clock at 600, an `at` due at 500 that was queued before one due at
// 200 goes ahead of it.
void Interpreter::RunDue() {
    // Each title is looked for once a pass, so that steps waiting for one window come in the
    // order written even when it appears during the pass. A due step is taken off before it
    // plays, so the event processing it causes does not play it twice.
    for (;;) {
        std::map<std::string, bool> shown;
        auto due = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            bool ready = false;
            if (it->title.empty()) {
                // Only the `at` row queues an entry without a title, and that row needs the
                // scripted machine, so As finds the role here. The same holds for `when` and
                // Readback.
                ready = it->due <= As<ScriptedMachine>().Clock();
            } else {
                auto [seen, fresh] = shown.try_emplace(it->title, false);
                if (fresh) seen->second = As<Readback>().WindowShown(it->title);
                ready = seen->second;
            }
            if (ready) {
                due = it;
                break;
            }
        }
        if (due == pending_.end()) return;
        // Moved out before the erase, because Play may add entries to pending_ or take some off,
        // after which `due` could no longer be used.
        Pending step = std::move(*due);
        pending_.erase(due);
        if (!step.title.empty()) As<Readback>().BeforeWhen(step.title);
        Play(step.source, step.words);
    }
}

// Gives the first row that fits, or null when the step is unknown. The order of the table
// therefore decides between rows that both fit.
const Interpreter::Row* Interpreter::RowOf(const Words& w) {
    for (const Row& row : Table()) {
        // A count of 0 in the row leaves the number of words to the step's own check. The pattern
        // then has to match just the leading words, so `file` also finds its row with too many
        // words and can say how many it takes.
        if (row.words != 0 && row.words != w.size()) continue;
        const Words pattern = SplitWords(row.pattern);
        bool match = pattern.size() <= w.size();
        for (std::size_t i = 0; match && i < pattern.size(); ++i) {
            if (pattern[i] == "$global")
                match = w[i] != "MapName" && IsGlobalName(w[i]);
            else
                match = pattern[i] == "*" || pattern[i] == w[i];
        }
        if (match) return &row;
    }
    return nullptr;
}

// `known` is the driver's answer whether the path has a `program` step to add to. The steps that
// go through here must therefore come after that `program` line, and fail with this message
// otherwise.
void Interpreter::Amended(bool known, const std::string& path) {
    if (!known) throw StepError{"no 'program' line for " + path};
}

// Files with contents are made whole by the interpreter and written by the driver, so that
// every machine holds the same bytes.
void Interpreter::FileContent(const std::string& path, const std::string& bytes) {
    As<MachineSetup>().FileWith(path, bytes);
}

// For steps that change a file already there. `filepad` reads the file directly instead, because
// it takes a missing file as an empty one.
std::string Interpreter::ExistingFile(const std::string& path) {
    std::optional<std::string> bytes = As<Readback>().FileBytes(path);
    if (!bytes) throw StepError{"no file " + path};
    return *bytes;
}

// Refuses other kinds of control here, so the steps that type, leave or set the focus hand the
// driver nothing but text boxes.
Target Interpreter::TextBox(const std::string& word) {
    Target box = ControlTarget(word);
    if (box.control.Kind() != ControlKind::TextBox) throw StepError{word + " is not a text box"};
    return box;
}

// The one table of steps: each step's words, the roles it needs and what plays it.
const std::vector<Interpreter::Row>& Interpreter::Table() {
    using I = Interpreter;
    using W = const Words&;
    constexpr unsigned kSetup = kMachineSetup, kScripted = kScriptedMachine, kInput = kUserInput,
                       kInside = kProgramInside, kRead = kReadback;
    // A row holds a pattern, a word count that includes the step's name (0 if the step checks it),
    // the roles and the code. Rows are tried from the top, so a narrow one must stand above a wide
    // one: `print dialogs seen` would otherwise fall to `print * *` as a control and a property,
    // and `dialog cancel` to `dialog` as a file name. The lambdas capture nothing and, being
    // written in a member function, may use private members.
    static const std::vector<Row> kTable = {
        // The machine.
        {"file", 0, kSetup,
         [](I& in, W w) {
             Need(w, 2);
             in.As<MachineSetup>().File(w[1]);
         }},
        {"folder", 0, kSetup,
         [](I& in, W w) {
             Need(w, 2);
             in.As<MachineSetup>().Folder(w[1]);
         }},
        {"delete", 0, kSetup,
         [](I& in, W w) {
             Need(w, 2);
             in.As<MachineSetup>().Delete(w[1]);
         }},
        {"program", 0, kSetup,
         [](I& in, W w) {
             if (w.size() != 3 && w.size() != 4) throw StepError{"'program' takes 2 or 3 words"};
             // The last word may be left out, and the driver then gets an empty string for it.
             in.As<MachineSetup>().Program(w[1], Ms(w[2]), w.size() == 4 ? w[3] : "");
         }},
        {"writefile", 0, kSetup,
         [](I& in, W w) {
             Need(w, 4);
             in.Amended(in.As<MachineSetup>().WritesFile(w[1], Ms(w[2]), w[3]), w[1]);
         }},
        {"version", 0, kSetup,
         [](I& in, W w) {
             Need(w, 4);
             in.As<MachineSetup>().Version(static_cast<int>(Number(w[1])),
                                           static_cast<int>(Number(w[2])),
                                           static_cast<int>(Number(w[3])));
         }},
        {"filetext", 0, kSetup,
         [](I& in, W w) {
             if (w.size() < 3) throw StepError{"'filetext' takes a path and at least one line"};
             std::string bytes;
             // Each word becomes a line with its own CR LF, the last one too: the words one and
             // two give 10 bytes.
             for (std::size_t i = 2; i < w.size(); ++i) bytes += in.driver_.ToAnsi(w[i]) + "\r\n";
             in.FileContent(w[1], bytes);
         }},
        {"filepad", 0, kSetup | kRead,
         [](I& in, W w) {
             Need(w, 3);
             // A missing file counts as empty, so this step can also make a new file of n spaces.
             // A file that already has n bytes or more keeps them all: the size is a lower bound,
             // not an exact length.
             std::string bytes = in.As<Readback>().FileBytes(w[1]).value_or("");
             const std::size_t n = Size(w[2]);
             if (bytes.size() < n) bytes.resize(n, ' ');
             in.FileContent(w[1], bytes);
         }},
        {"filecut", 0, kSetup | kRead,
         [](I& in, W w) {
             Need(w, 3);
             std::string bytes = in.ExistingFile(w[1]);
             // The smaller of the two sizes is taken, so a file shorter than the given size keeps
             // its length and is not filled up.
             bytes.resize(std::min(bytes.size(), Size(w[2])));
             in.FileContent(w[1], bytes);
         }},
        {"filepoke", 0, kSetup | kRead,
         [](I& in, W w) {
             Need(w, 4);
             std::string bytes = in.ExistingFile(w[1]);
             const std::size_t at = Size(w[2]);
             const std::vector<std::uint8_t> poke = HexBytes(w[3]);
             // The offset is checked first, because the subtraction would wrap round if it lay
             // past the end. Subtracting also avoids the overflow that adding offset and length
             // could bring. In a file of 10 bytes, 2 bytes at offset 8 fit and 3 are refused.
             if (at > bytes.size() || poke.size() > bytes.size() - at)
                 throw StepError{"'filepoke' reaches past the end of " + w[1]};
             std::copy(poke.begin(), poke.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
             in.FileContent(w[1], bytes);
         }},
        {"pk3", 0, kSetup | kRead,
         [](I& in, W w) {
             // The step's name, the path and the method make three words and each pair adds two,
             // so a valid line has an odd number of words and at least five.
             if (w.size() < 5 || w.size() % 2 == 0)
                 throw StepError{
                     "'pk3' takes a path, stored or deflated, and pairs of an entry and a file"};
             if (w[2] != "stored" && w[2] != "deflated")
                 throw StepError{"'pk3' takes stored or deflated: " + w[2]};
             std::vector<ArchiveEntry> entries;
             // Pairs are taken in the order written: first the name inside the archive, then the
             // file on the machine that supplies its bytes. That file must exist already, or
             // ExistingFile ends the step before anything is written.
             for (std::size_t i = 3; i < w.size(); i += 2)
                 entries.push_back({w[i], in.ExistingFile(w[i + 1])});
             in.FileContent(w[1], MakeZipArchive(entries, w[2] == "deflated"));
         }},
        {"reg", 0, kSetup,
         [](I& in, W w) {
             Need(w, 4);
             std::string ansi = in.driver_.ToAnsi(w[3]);
             std::vector<std::uint8_t> data(ansi.begin(), ansi.end());
             // The terminating zero is stored as part of the data, and ValueText cuts it off again
             // when the value is printed. `regdata` stores its bytes as given and adds nothing.
             data.push_back(0);
             in.As<MachineSetup>().SetValue({w[1], w[2], 1, data});
         }},
        {"regdata", 0, kSetup,
         [](I& in, W w) {
             Need(w, 5);
             std::uint32_t type = RegType(w[3]);
             in.As<MachineSetup>().SetValue({w[1], w[2], type, HexBytes(w[4])});
         }},
        {"regdeny", 0, kSetup,
         [](I& in, W w) {
             Need(w, 2);
             in.As<MachineSetup>().DenyKey(w[1]);
         }},
        {"regreadonly", 0, kSetup,
         [](I& in, W w) {
             Need(w, 2);
             in.As<MachineSetup>().ReadOnlyKey(w[1]);
         }},
        {"regallow", 0, kSetup,
         [](I& in, W w) {
             Need(w, 2);
             in.As<MachineSetup>().AllowKey(w[1]);
         }},

        // What the start given by a program's last `program` line does, and the machine's
        // own behaviour.
        {"exit", 0, kSetup,
         [](I& in, W w) {
             Need(w, 3);
             in.Amended(in.As<MachineSetup>().Exit(w[1], Count32(w[2])), w[1]);
         }},
        {"output", 0, kScripted,
         [](I& in, W w) {
             Need(w, 4);
             // The text goes out as a whole line, in ANSI with CR LF added. `outputhex` is there
             // for bytes that must go out exactly as given, such as a line without its end.
             in.Amended(in.As<ScriptedMachine>().Output(w[1], Ms(w[2]),
                                                        in.driver_.ToAnsi(w[3]) + "\r\n"),
                        w[1]);
         }},
        {"outputhex", 0, kScripted,
         [](I& in, W w) {
             Need(w, 4);
             std::vector<std::uint8_t> bytes = HexBytes(w[3]);
             in.Amended(in.As<ScriptedMachine>().Output(w[1], Ms(w[2]),
                                                        std::string(bytes.begin(), bytes.end())),
                        w[1]);
         }},
        {"outputend", 0, kScripted,
         [](I& in, W w) {
             Need(w, 3);
             in.Amended(in.As<ScriptedMachine>().OutputEnd(w[1], Ms(w[2])), w[1]);
         }},
        {"outputheld", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.Amended(in.As<ScriptedMachine>().OutputHeld(w[1]), w[1]);
         }},
        {"flood", 0, kScripted,
         [](I& in, W w) {
             Need(w, 3);
             in.Amended(in.As<ScriptedMachine>().Flood(w[1], in.driver_.ToAnsi(w[2])), w[1]);
         }},
        {"child", 0, kScripted,
         [](I& in, W w) {
             Need(w, 4);
             in.Amended(in.As<ScriptedMachine>().Child(w[1], Ms(w[2]), w[3]), w[1]);
         }},
        {"diskfree", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ScriptedMachine>().DiskFree(static_cast<std::uint64_t>(Number(w[1])));
         }},
        {"window", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ScriptedMachine>().Window(w[1]);
         }},
        {"hung", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ScriptedMachine>().Hung(w[1]);
         }},
        {"neveridle", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ScriptedMachine>().NeverIdle(w[1]);
         }},
        {"unkillable", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ScriptedMachine>().Unkillable(w[1]);
         }},
        {"lock", 0, kSetup,
         [](I& in, W w) {
             Need(w, 2);
             in.As<MachineSetup>().Lock(w[1], true);
         }},
        {"unlock", 0, kSetup,
         [](I& in, W w) {
             Need(w, 2);
             in.As<MachineSetup>().Lock(w[1], false);
         }},
        {"readonly", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ScriptedMachine>().ReadOnly(w[1]);
         }},
        {"noviewer", 0, kScripted,
         [](I& in, W w) {
             Need(w, 1);
             in.As<ScriptedMachine>().NoTextViewer();
         }},
        {"ownviewer", 0, kScripted,
         [](I& in, W w) {
             Need(w, 1);
             in.As<ScriptedMachine>().OwnTextView();
         }},
        {"ticks", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ScriptedMachine>().Ticks(Count32(w[1]));
         }},
        {"dialog fail * *", 4, kScripted,
         [](I& in, W w) {
             in.As<ScriptedMachine>().DialogFails(static_cast<int>(Number(w[2])), w[3]);
         }},

        // Answers queued for the dialogs and boxes to come.
        {"dialog cancel", 2, kInput,
         [](I& in, W) { in.As<UserInput>().Dialog(std::nullopt); }},
        {"dialog", 0, kInput,
         [](I& in, W w) {
             Need(w, 2);
             in.As<UserInput>().Dialog(w[1]);
         }},
        {"answer", 0, kInput,
         [](I& in, W w) {
             Need(w, 2);
             if (w[1] != "yes" && w[1] != "no") throw StepError{"answer yes or no"};
             in.As<UserInput>().Answer(w[1] == "yes");
         }},

        // Steps that play later.
        {"at", 0, kScripted,
         [](I& in, W w) {
             if (w.size() < 3) throw StepError{"'at' takes a time and a step"};
             // The time counts from the clock at the moment this step plays, so in `at 100 at 50
             // X` the inner step falls due 50 after the outer one has played. The empty title
             // marks the entry as timed. The source is kept so that a later error names this line.
             in.pending_.push_back(
                 {in.As<ScriptedMachine>().Clock() + static_cast<std::uint64_t>(Number(w[1])), "",
                  Rest(w, 2), in.current_.source});
         }},
        {"when", 0, kRead,
         [](I& in, W w) {
             if (w.size() < 3) throw StepError{"'when' takes a window title and a step"};
             // The title marks the entry as waiting for a window, and RunDue does not look at the
             // due time of such an entry.
             in.pending_.push_back({0, w[1], Rest(w, 2), in.current_.source});
         }},
        {"whilebox", 0, kScripted,
         [](I& in, W w) {
             if (w.size() < 2) throw StepError{"'whilebox' takes a step"};
             // The step and its source are copied into the callback, since `w` may be gone when it
             // runs. The interpreter is held by reference and must still exist then.
             in.As<ScriptedMachine>().WhileBox(
                 [&in, rest = Rest(w, 1), source = in.current_.source] { in.Play(source, rest); });
         }},
        {"idle", 0, kScripted,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ScriptedMachine>().Idle(Count32(w[1]));
         }},
        {"use", 0, 0,
         [](I&, W) { throw StepError{"'use' stands on a line of its own, read before any step"}; }},

        // The user.
        {"start", 0, kInput,
         [](I& in, W w) {
             if (w.size() > 2) throw StepError{"'start' takes 1 word at most"};
             in.As<UserInput>().Start(w.size() == 2 ? w[1] : std::string());
         }},
        {"drop", 0, kInput,
         [](I& in, W w) {
             if (w.size() < 2) throw StepError{"drop needs a path"};
             in.As<UserInput>().Drop(Rest(w, 1));
         }},
        {"click", 0, kInput,
         [](I& in, W w) {
             Need(w, 2);
             in.As<UserInput>().Click(in.ControlTarget(w[1]));
         }},
        {"type", 0, kInput,
         [](I& in, W w) {
             Need(w, 3);
             in.As<UserInput>().Type(in.TextBox(w[1]), w[2]);
         }},
        {"leave", 0, kInput,
         [](I& in, W w) {
             Need(w, 2);
             in.As<UserInput>().Leave(in.TextBox(w[1]));
         }},
        {"tab", 0, kInput,
         [](I& in, W w) {
             Need(w, 2);
             Target strip = in.ControlTarget("tabZarnith");
             // The cast relies on the control of this name being a tab strip; Kind is not asked
             // here.
             const auto& tabs = static_cast<TabStrip&>(strip.control).Tabs();
             auto it = std::find_if(tabs.begin(), tabs.end(),
                                    [&](const Tab& t) { return t.key == w[1]; });
             if (it == tabs.end()) throw StepError{"no tab " + w[1]};
             // The script names a tab by its key, while the driver is given its position counted
             // from 0.
             in.As<UserInput>().ShowTab(strip, static_cast<int>(it - tabs.begin()));
         }},
        {"key", 0, kInput,
         [](I& in, W w) {
             // Read before the words are counted, because the right count depends on the key. A
             // lone `key` gives an empty string, matches none of the keys and ends at the last
             // Need.
             const std::string& key = w.size() > 1 ? w[1] : std::string();
             // An arrow goes to the control named after it, where the focus is.
             if (key == "Up" || key == "Down" || key == "Left" || key == "Right") {
                 Need(w, 3);
                 Target target = in.ControlTarget(w[2]);
                 if (target.control.Kind() != ControlKind::OptionButton)
                     throw StepError{"an arrow key goes to an option button: " + w[2]};
                 // Down and Right both pass true, Up and Left both false, so the driver learns a
                 // direction and not which arrow it was.
                 in.As<UserInput>().Arrow(target, key == "Down" || key == "Right");
                 return;
             }
             if (key == "Ctrl+A") {
                 Need(w, 3);
                 Target target = in.ControlTarget(w[2]);
                 if (target.control.Kind() != ControlKind::ListBox)
                     throw StepError{"Ctrl+A goes to a list: " + w[2]};
                 in.As<UserInput>().SelectAll(target);
                 return;
             }
             Need(w, 2);
             if (key == "Esc")
                 in.As<UserInput>().Escape();
             else if (key.size() == 5 && key.rfind("Alt+", 0) == 0 &&
                      std::isalnum(static_cast<unsigned char>(key[4])))
                 in.As<UserInput>().Alt(key[4]);
             else
                 throw StepError{"unknown key: " + key};
         }},
        {"close", 0, kInput,
         [](I& in, W w) {
             Need(w, 1);
             in.As<UserInput>().Close();
         }},
        {"activate", 0, kInput,
         [](I& in, W w) {
             Need(w, 1);
             in.As<UserInput>().Activate();
         }},
        {"select", 0, kInput | kRead,
         [](I& in, W w) {
             // Three words are the plain form, and four add ctrl or shift. Any other count fails
             // in Need, so List can rely on an item being named for `select`.
             if (w.size() != 4) Need(w, 3);
             in.List(w);
         }},
        {"dblclick", 0, kInput | kRead, [](I& in, W w) { in.List(w); }},

        // Inside the program.
        {"focus", 0, kInside,
         [](I& in, W w) {
             Need(w, 2);
             in.As<ProgramInside>().Focus(in.TextBox(w[1]));
         }},
        {"set", 0, kInside,
         [](I& in, W w) {
             Need(w, 4);
             Target target = in.ControlTarget(w[1]);
             const Property property = PropertyNamed(w[2]);
             // SetValue is evaluated before the call, so a property that this kind of control
             // cannot take, or a value that does not parse, throws before the driver is asked to
             // change anything.
             in.As<ProgramInside>().Set(target, property,
                                        SetValue(target.control.Kind(), property, w[2], w[3]));
         }},
        {"call", 0, kInside,
         [](I& in, W w) {
             Need(w, 2);
             // Called ahead of the name check, so if Form() throws, that error is the one reported
             // and not an unknown procedure.
             in.driver_.Form();
             if (!Among(kProcedures, w[1])) throw StepError{"unknown procedure: " + w[1]};
             in.As<ProgramInside>().Call(w[1]);
         }},

        // What is printed.
        {"print dialogs seen", 3, kRead,
         [](I& in, W) {
             for (const auto& [title, fileName] : in.As<Readback>().DialogsSeen())
                 in.Line(title + "|" + fileName);
         }},
        {"print pages", 2, kRead,
         [](I& in, W) {
             std::string visible;
             // Prints the indexes of the visible pages on one line with spaces between them, such
             // as "0 2" when pages 0 and 2 are visible. With none visible the line is still
             // printed, but empty.
             for (auto [i, page] : in.driver_.Form().picTab.Members())
                 if (std::get<bool>(
                         in.As<Readback>().Read({*page, page->FullName()}, Property::Visible))) {
                     if (!visible.empty()) visible += ' ';
                     visible += std::to_string(i);
                 }
             in.Line(visible);
         }},
        {"print registry", 2, kRead,
         [](I& in, W) {
             std::vector<StoredValue> values = in.As<Readback>().Registry();
             // Sorted by key and then by name, both without regard to case, so the output does not
             // depend on the order in which the driver lists the values. The sort is stable:
             // values that differ in case alone stay in the driver's order.
             std::stable_sort(values.begin(), values.end(),
                              [](const StoredValue& a, const StoredValue& b) {
                                  std::string ka = Lower(a.key), kb = Lower(b.key);
                                  if (ka != kb) return ka < kb;
                                  return Lower(a.name) < Lower(b.name);
                              });
             for (const StoredValue& v : values)
                 in.Line(v.key + "|" + v.name + "|" + ValueText(v, in.driver_));
         }},
        {"print started", 2, kRead,
         [](I& in, W) {
             for (const Started& s : in.As<Readback>().StartedPrograms()) in.Line(StartedLine(s));
         }},
        {"print closed", 2, kRead, [](I& in, W) { in.Lines(in.As<Readback>().Closed()); }},
        {"print msgboxes", 2, kRead,
         [](I& in, W) {
             for (const MessageBoxShown& box : in.As<Readback>().MessageBoxes())
                 in.Line(MessageBoxLine(box));
         }},
        {"print dialogs", 2, kRead,
         [](I& in, W) {
             for (const DialogShown& dialog : in.As<Readback>().Dialogs())
                 in.Line(DialogLine(dialog));
         }},
        {"print ended", 2, kRead, [](I& in, W) { in.Line(Bool(in.As<Readback>().Ended())); }},
        {"print MapName", 2, kRead,
         [](I& in, W) {
             in.driver_.Form();
             in.Line(in.As<Readback>().MapName());
         }},
        {"print terminated", 2, kScripted,
         [](I& in, W) { in.Lines(in.As<ScriptedMachine>().Terminated()); }},
        {"print running", 2, kScripted,
         [](I& in, W) { in.Lines(in.As<ScriptedMachine>().Running()); }},
        {"print opened", 2, kScripted,
         [](I& in, W) { in.Lines(in.As<ScriptedMachine>().Opened()); }},
        {"print cwd", 2, kScripted,
         [](I& in, W) { in.Line(in.As<ScriptedMachine>().CurrentFolder()); }},
        {"print handles", 2, kScripted,
         [](I& in, W) { in.Line(std::to_string(in.As<ScriptedMachine>().Handles())); }},
        {"print clock", 2, kScripted,
         [](I& in, W) { in.Line(std::to_string(in.As<ScriptedMachine>().Clock())); }},
        {"print $global", 2, kInside, [](I& in, W w) { in.PrintGlobal(w); }},
        {"print *", 2, 0, [](I& in, W w) { in.PrintGlobal(w); }},
        {"print reg *", 0, kRead,
         [](I& in, W w) {
             Need(w, 4);
             // A value that is not there is a result to print and not an error, so a script can
             // check that something is absent. The file steps below do the same.
             std::optional<StoredValue> value = in.As<Readback>().RegValue(w[2], w[3]);
             in.Line(value ? ValueText(*value, in.driver_) : "missing");
         }},
        {"print file *", 0, kRead,
         [](I& in, W w) {
             Need(w, 3);
             std::optional<std::string> bytes = in.As<Readback>().FileBytes(w[2]);
             // The bytes go out as they are with no line end added, so output that follows a file
             // without a final LF continues on its last line.
             in.out_ << (bytes ? *bytes : std::string("missing\n"));
         }},
        {"print filesize *", 0, kRead,
         [](I& in, W w) {
             Need(w, 3);
             std::optional<std::string> bytes = in.As<Readback>().FileBytes(w[2]);
             in.Line(bytes ? std::to_string(bytes->size()) : "missing");
         }},
        {"print filetail *", 0, kRead,
         [](I& in, W w) {
             Need(w, 4);
             in.PrintTail(w[2], w[3]);
         }},
        {"print * *", 0, kRead, [](I& in, W w) { in.PrintProperty(w); }},
        {"print", 0, 0, [](I&, W) { throw StepError{"'print' takes what to print"}; }},
    };
    return kTable;
}

// ParseControl takes the word apart into a name and an index, by which the form looks the control
// up. The target keeps the word as written for later messages, as in ItemOf.
Target Interpreter::ControlTarget(const std::string& word) {
    frmMain& form = driver_.Form();
    ControlName name = ParseControl(word);
    Control* control = form.Find(name.name, name.index);
    if (!control) throw StepError{"unknown control: " + word};
    return {*control, word};
}

// Gives the position of the first item whose text is equal. With the items a, b, a the word a
// means position 0, and the later one cannot be named. The items are read through Readback, which
// is why `select` and `dblclick` need that role besides the user's input.
int Interpreter::ItemOf(const Target& list, const std::string& text) {
    const auto items =
        std::get<std::vector<std::string>>(As<Readback>().Read(list, Property::List));
    auto it = std::find(items.begin(), items.end(), text);
    if (it == items.end()) throw StepError{"no item " + text + " in " + list.word};
    return static_cast<int>(it - items.begin());
}

// Shared by `select` and `dblclick`, with w[0] telling them apart. The form with ctrl or shift
// belongs to `select` alone, so a `dblclick` of four words passes this block and fails at the
// count below.
void Interpreter::List(const Words& w) {
    if (w[0] == "select" && w.size() == 4) {
        if (w[3] != "ctrl" && w[3] != "shift")
            throw StepError{"a click on an item is made with ctrl or shift: " + w[3]};
        Target list = ControlTarget(w[1]);
        if (list.control.Kind() != ControlKind::ListBox) throw StepError{w[1] + " is not a list"};
        As<UserInput>().SelectWith(list, ItemOf(list, w[2]), w[3] == "shift");
        return;
    }
    if (w.size() != 2 && w.size() != 3) throw StepError{"'dblclick' takes 1 or 2 words"};
    Target list = ControlTarget(w[1]);
    if (list.control.Kind() != ControlKind::ListBox) throw StepError{w[1] + " is not a list"};
    // -1 stands for a double click that names no item. `select` does not get here without one, as
    // its row has already counted the words.
    const int item = w.size() == 3 ? ItemOf(list, w[2]) : -1;
    if (w[0] == "select")
        As<UserInput>().Select(list, item);
    else
        As<UserInput>().DoubleClick(list, item, w.size() == 3 ? w[2] : std::string());
}

void Interpreter::Line(const std::string& text) {
    out_ << text << "\n";
}

void Interpreter::Lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Line(line);
}

void Interpreter::PrintGlobal(const Words& w) {
    driver_.Form();
    // The `print *` row sends words here that no narrower row took, and it needs no role. A
    // misspelt name thus gets this message when the step plays, instead of being refused
    // beforehand for lacking a role. Known names come through the `$global` row, which asks for
    // ProgramInside.
    if (!IsGlobalName(w[1])) throw StepError{"unknown name: " + w[1]};
    Line(Format(As<ProgramInside>().Global(w[1])));
}

// Readable is asked before the driver, so a property that this kind of control does not have gives
// the same message as a misspelt one.
void Interpreter::PrintProperty(const Words& w) {
    Need(w, 3);
    Target target = ControlTarget(w[1]);
    const Property property = PropertyNamed(w[2]);
    if (!Readable(target.control.Kind(), property)) throw StepError{"unknown property: " + w[2]};
    std::string text = Format(As<Readback>().Read(target, property));
    // A tip of several lines is still one line of output.
    if (property == Property::ToolTipText) {
        // Each LF becomes a backslash and an n, which is one character more, so the search resumes
        // two further on, just behind the replacement.
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
            text.replace(at, 1, "\\n");
    }
    Line(text);
}

// The last N lines, each ended by its LF (the last one may lack it).
void Interpreter::PrintTail(const std::string& path, const std::string& count) {
    std::optional<std::string> bytes = As<Readback>().FileBytes(path);
    if (!bytes) {
        Line("missing");
        return;
    }
    // `from` is where the output will start and `end` is where the line being looked at stops.
    // With a count of 0 `from` stays at the end of the file and nothing is printed.
    std::size_t end = bytes->size(), from = end;
    // A final LF closes the last line and does not open an empty one after it, so the search
    // begins in front of it.
    if (end > 0 && (*bytes)[end - 1] == '\n') --end;
    // Each turn steps back one line. For "a\nb\nc\n" and a count of 2, `end` starts at 5. The
    // first turn finds the LF at 3 and sets `from` to 4, the second finds the one at 1 and sets
    // `from` to 2, so "b\nc\n" is printed. A count larger than the number of lines stops at the
    // start and prints the whole file.
    for (long long n = Number(count); n > 0 && from > 0; --n) {
        // At 0 nothing is left in front, and `end - 1` would wrap round and make rfind search the
        // whole file again. This happens when the file begins with an empty line.
        const std::size_t lf = end == 0 ? std::string::npos : bytes->rfind('\n', end - 1);
        from = lf == std::string::npos ? 0 : lf + 1;
        end = lf == std::string::npos ? 0 : lf;
    }
    out_ << bytes->substr(from);
}

}  // namespace zarnith::scenario
