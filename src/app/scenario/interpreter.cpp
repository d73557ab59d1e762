#include "app/scenario/interpreter.h"

#include "app/scenario/archive.h"

#include "shared/stage_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <stdexcept>

#include "window/frm_main.h"

namespace zarnith::scenario {
namespace {

void Need(const Words& w, std::size_t count) {
    if (w.size() != count)
        throw StepError{"'" + w[0] + "' takes " + std::to_string(count - 1) + " word(s)"};
}

Words Rest(const Words& w, std::size_t from) {
    return Words(w.begin() + static_cast<std::ptrdiff_t>(from), w.end());
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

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
    {"SelectedItem", Property::SelectedItem},
    {"SelStart", Property::SelStart},
    {"SelLength", Property::SelLength},
    {"SelText", Property::SelText},
    {"ToolTipText", Property::ToolTipText},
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
            return kind == ControlKind::TextBox || kind == ControlKind::ListBox;
        case Property::ListIndex:
        case Property::ListCount:
        case Property::List:
            return kind == ControlKind::ListBox;
        case Property::MousePointer:
            return kind == ControlKind::Form;
        case Property::SelectedItem:
            return kind == ControlKind::TabStrip;
        case Property::SelStart:
        case Property::SelLength:
        case Property::SelText:
            return kind == ControlKind::TextBox;
        default:
            return true;
    }
}

// What `set CONTROL PROPERTY VALUE` sets, with its value read as the property takes it.
Value SetValue(ControlKind kind, Property property, const std::string& name,
               const std::string& word) {
    auto boolean = [&] {
        if (word == "True" || word == "-1") return true;
        if (word == "False" || word == "0") return false;
        throw StepError{"not True or False: " + word};
    };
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

const char* const kGlobals[] = {"Quake3Exe", "Q3MapExe",      "BspcExe",     "MapsFolder",
                                "MapName",   "LaunchCommand", "CancelBuild", "DataFolder"};

const char* const kProcedures[] = {"ResetSettings", "RefreshMapList", "UpdateCaption",
                                   "LoadSettings",  "SaveSettings",   "BuildMap"};

template <class List>
bool Among(const List& list, const std::string& word) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

std::string Bool(bool value) {
    return value ? "True" : "False";
}

}  // namespace

bool IsGlobalName(const std::string& name) {
    if (Among(kGlobals, name)) return true;
    for (const StageRow& row : kStages)
        if (name == row.commandName) return true;
    return false;
}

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
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(d.flags));
    return d.title + "|" + d.fileName + "|" + d.filter + "|" + flags + "|" + d.initDir;
}

std::string ValueText(const StoredValue& value, Driver& driver) {
    std::string text(value.data.begin(), value.data.end());
    return RegTypeName(value.type) + ":" + driver.FromAnsi(text.substr(0, text.find('\0')));
}

Interpreter::Interpreter(Driver& driver, std::ostream& out, std::ostream& err, bool nameSteps)
    : driver_(driver), out_(out), err_(err), nameSteps_(nameSteps) {}

int Interpreter::Run(std::istream& script) {
    std::vector<std::string> lines;
    for (std::string text; std::getline(script, text);) lines.push_back(text);
    // An editor's UTF-8 byte-order mark is no part of the first step.
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
    bool fit = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Words words;
        try {
            words = SplitWords(lines[i]);
        } catch (const StepError& e) {
            if (!driver_.Strict()) continue;  // said when the line is reached
            current_ = {static_cast<int>(i) + 1, {}};
            Report(e.reason);
            return 2;
        }
        if (words.empty()) continue;
        if (std::string why = Unfit(words); !why.empty()) {
            err_ << "line " << i + 1 << ": " << Joined(words) << ": not fit: " << why << "\n";
            fit = false;
        }
    }
    if (!fit) return 3;
    try {
        driver_.Begin();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            current_ = {static_cast<int>(i) + 1, {}};
            Words words = SplitWords(lines[i]);
            if (!words.empty()) Play(static_cast<int>(i) + 1, words);
        }
        if (driver_.Strict()) {
            for (const Pending& p : pending_) {
                if (p.title.empty()) continue;
                current_ = {p.line, {"when", p.title}};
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
    out_.flush();
    err_ << "line " << current_.line << ": ";
    if (nameSteps_ && !current_.words.empty()) err_ << Joined(current_.words) << ": ";
    err_ << reason << "\n";
}

// A step inside `at`, `when` or `whilebox` must fit as well.
std::string Interpreter::Unfit(const Words& w) const {
    if (std::string why = driver_.Unfit(w); !why.empty()) return why;
    if ((w[0] == "at" || w[0] == "when") && w.size() > 2) return Unfit(Rest(w, 2));
    if (w[0] == "whilebox" && w.size() > 1) return Unfit(Rest(w, 1));
    return {};
}

// An error belongs to the innermost step playing when it is thrown.
void Interpreter::Play(int line, const Words& words) {
    Current outer = current_;
    current_ = {line, words};
    Step(words);
    current_ = outer;
}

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
                ready = it->due <= driver_.Clock();
            } else {
                auto [seen, fresh] = shown.try_emplace(it->title, false);
                if (fresh) seen->second = driver_.WindowShown(it->title);
                ready = seen->second;
            }
            if (ready) {
                due = it;
                break;
            }
        }
        if (due == pending_.end()) return;
        Pending step = std::move(*due);
        pending_.erase(due);
        if (!step.title.empty()) driver_.BeforeWhen(step.title);
        Play(step.line, step.words);
    }
}

void Interpreter::Step(const Words& w) {
    using Handler = void (Interpreter::*)(const Words&);
    static const std::map<std::string, Handler> kSteps = {
        {"file", &Interpreter::Machine},
        {"folder", &Interpreter::Machine},
        {"delete", &Interpreter::Machine},
        {"program", &Interpreter::Machine},
        {"diskfree", &Interpreter::Machine},
        {"window", &Interpreter::Machine},
        {"hung", &Interpreter::Machine},
        {"neveridle", &Interpreter::Machine},
        {"unkillable", &Interpreter::Machine},
        {"lock", &Interpreter::Machine},
        {"unlock", &Interpreter::Machine},
        {"readonly", &Interpreter::Machine},
        {"ticks", &Interpreter::Machine},
        {"filetext", &Interpreter::FileContent},
        {"filepad", &Interpreter::FileContent},
        {"filecut", &Interpreter::FileContent},
        {"filepoke", &Interpreter::FileContent},
        {"pk3", &Interpreter::FileContent},
        {"version", &Interpreter::Machine},
        {"noviewer", &Interpreter::Machine},
        {"exit", &Interpreter::ProgramOutput},
        {"output", &Interpreter::ProgramOutput},
        {"outputhex", &Interpreter::ProgramOutput},
        {"outputend", &Interpreter::ProgramOutput},
        {"outputheld", &Interpreter::ProgramOutput},
        {"flood", &Interpreter::ProgramOutput},
        {"child", &Interpreter::ProgramOutput},
        {"writefile", &Interpreter::ProgramOutput},
        {"reg", &Interpreter::RegistryStep},
        {"regdata", &Interpreter::RegistryStep},
        {"regdeny", &Interpreter::RegistryStep},
        {"regreadonly", &Interpreter::RegistryStep},
        {"regallow", &Interpreter::RegistryStep},
        {"dialog", &Interpreter::DialogStep},
        {"answer", &Interpreter::DialogStep},
        {"at", &Interpreter::Later},
        {"when", &Interpreter::Later},
        {"whilebox", &Interpreter::Later},
        {"start", &Interpreter::User},
        {"click", &Interpreter::User},
        {"type", &Interpreter::User},
        {"focus", &Interpreter::User},
        {"tab", &Interpreter::User},
        {"key", &Interpreter::User},
        {"close", &Interpreter::User},
        {"activate", &Interpreter::User},
        {"idle", &Interpreter::User},
        {"select", &Interpreter::ListStep},
        {"dblclick", &Interpreter::ListStep},
        {"set", &Interpreter::SetStep},
        {"call", &Interpreter::CallStep},
        {"print", &Interpreter::Print},
    };
    auto found = kSteps.find(w[0]);
    if (found == kSteps.end()) throw StepError{"unknown step: " + w[0]};
    (this->*found->second)(w);
}

void Interpreter::Machine(const Words& w) {
    const std::string& verb = w[0];
    if (verb == "program") {
        if (w.size() != 3 && w.size() != 4) throw StepError{"'program' takes 2 or 3 words"};
        driver_.Program(w[1], static_cast<std::uint32_t>(Number(w[2])), w.size() == 4 ? w[3] : "");
    } else if (verb == "ticks") {
        Need(w, 2);
        driver_.Ticks(Count32(w[1]));
    } else if (verb == "version") {
        Need(w, 4);
        driver_.Version(static_cast<int>(Number(w[1])), static_cast<int>(Number(w[2])),
                        static_cast<int>(Number(w[3])));
    } else if (verb == "diskfree") {
        Need(w, 2);
        driver_.DiskFree(static_cast<std::uint64_t>(Number(w[1])));
    } else if (verb == "noviewer") {
        Need(w, 1);
        driver_.NoTextViewer();
    } else {
        Need(w, 2);
        const std::string& path = w[1];
        if (verb == "file")
            driver_.File(path);
        else if (verb == "folder")
            driver_.Folder(path);
        else if (verb == "delete")
            driver_.Delete(path);
        else if (verb == "window")
            driver_.Window(path);
        else if (verb == "hung")
            driver_.Hung(path);
        else if (verb == "neveridle")
            driver_.NeverIdle(path);
        else if (verb == "unkillable")
            driver_.Unkillable(path);
        else if (verb == "readonly")
            driver_.ReadOnly(path);
        else
            driver_.Lock(path, verb == "lock");
    }
}

// Files with contents, made whole by the interpreter and written by the driver, so that
// every machine holds the same bytes.
void Interpreter::FileContent(const Words& w) {
    const std::string& verb = w[0];
    auto existing = [&](const std::string& path) {
        std::optional<std::string> bytes = driver_.FileBytes(path);
        if (!bytes) throw StepError{"no file " + path};
        return *bytes;
    };
    auto size = [](const std::string& word) {
        const long long n = Number(word);
        if (n < 0) throw StepError{"not a size: " + word};
        return static_cast<std::size_t>(n);
    };
    if (verb == "filetext") {
        if (w.size() < 3) throw StepError{"'filetext' takes a path and at least one line"};
        std::string bytes;
        for (std::size_t i = 2; i < w.size(); ++i) bytes += driver_.ToAnsi(w[i]) + "\r\n";
        driver_.FileWith(w[1], bytes);
    } else if (verb == "filepad") {
        Need(w, 3);
        std::string bytes = driver_.FileBytes(w[1]).value_or("");
        const std::size_t n = size(w[2]);
        if (bytes.size() < n) bytes.resize(n, ' ');
        driver_.FileWith(w[1], bytes);
    } else if (verb == "filecut") {
        Need(w, 3);
        std::string bytes = existing(w[1]);
        bytes.resize(std::min(bytes.size(), size(w[2])));
        driver_.FileWith(w[1], bytes);
    } else if (verb == "filepoke") {
        Need(w, 4);
        std::string bytes = existing(w[1]);
        const std::size_t at = size(w[2]);
        const std::vector<std::uint8_t> poke = HexBytes(w[3]);
        if (at > bytes.size() || poke.size() > bytes.size() - at)
            throw StepError{"'filepoke' reaches past the end of " + w[1]};
        std::copy(poke.begin(), poke.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        driver_.FileWith(w[1], bytes);
    } else {
        if (w.size() < 5 || w.size() % 2 == 0)
            throw StepError{
                "'pk3' takes a path, stored or deflated, and pairs of an entry and a file"};
        if (w[2] != "stored" && w[2] != "deflated")
            throw StepError{"'pk3' takes stored or deflated: " + w[2]};
        std::vector<ArchiveEntry> entries;
        for (std::size_t i = 3; i < w.size(); i += 2) entries.push_back({w[i], existing(w[i + 1])});
        driver_.FileWith(w[1], MakeZipArchive(entries, w[2] == "deflated"));
    }
}

// What the start given by a program's last `program` line does with its exit status and
// output.
void Interpreter::ProgramOutput(const Words& w) {
    const std::string& verb = w[0];
    auto ms = [](const std::string& word) { return static_cast<std::uint32_t>(Number(word)); };
    bool known = false;
    if (verb == "exit") {
        Need(w, 3);
        known = driver_.Exit(w[1], Count32(w[2]));
    } else if (verb == "output") {
        Need(w, 4);
        known = driver_.Output(w[1], ms(w[2]), driver_.ToAnsi(w[3]) + "\r\n");
    } else if (verb == "outputhex") {
        Need(w, 4);
        std::vector<std::uint8_t> bytes = HexBytes(w[3]);
        known = driver_.Output(w[1], ms(w[2]), std::string(bytes.begin(), bytes.end()));
    } else if (verb == "outputend") {
        Need(w, 3);
        known = driver_.OutputEnd(w[1], ms(w[2]));
    } else if (verb == "flood") {
        Need(w, 3);
        known = driver_.Flood(w[1], driver_.ToAnsi(w[2]));
    } else if (verb == "child") {
        Need(w, 4);
        known = driver_.Child(w[1], ms(w[2]), w[3]);
    } else if (verb == "writefile") {
        Need(w, 4);
        known = driver_.WritesFile(w[1], ms(w[2]), w[3]);
    } else {
        Need(w, 2);
        known = driver_.OutputHeld(w[1]);
    }
    if (!known) throw StepError{"no 'program' line for " + w[1]};
}

void Interpreter::RegistryStep(const Words& w) {
    if (w[0] == "regdeny") {
        Need(w, 2);
        driver_.DenyKey(w[1]);
    } else if (w[0] == "regreadonly") {
        Need(w, 2);
        driver_.ReadOnlyKey(w[1]);
    } else if (w[0] == "regallow") {
        Need(w, 2);
        driver_.AllowKey(w[1]);
    } else if (w[0] == "reg") {
        Need(w, 4);
        std::string ansi = driver_.ToAnsi(w[3]);
        std::vector<std::uint8_t> data(ansi.begin(), ansi.end());
        data.push_back(0);
        driver_.SetValue({w[1], w[2], 1, data});
    } else {
        Need(w, 5);
        std::uint32_t type = RegType(w[3]);
        driver_.SetValue({w[1], w[2], type, HexBytes(w[4])});
    }
}

void Interpreter::DialogStep(const Words& w) {
    if (w[0] == "answer") {
        Need(w, 2);
        if (w[1] != "yes" && w[1] != "no") throw StepError{"answer yes or no"};
        driver_.Answer(w[1] == "yes");
    } else if (w.size() == 2 && w[1] == "cancel") {
        driver_.Dialog(std::nullopt);
    } else if (w.size() == 4 && w[1] == "fail") {
        driver_.DialogFails(static_cast<int>(Number(w[2])), w[3]);
    } else {
        Need(w, 2);
        driver_.Dialog(w[1]);
    }
}

void Interpreter::Later(const Words& w) {
    const int line = current_.line;
    if (w[0] == "at") {
        if (w.size() < 3) throw StepError{"'at' takes a time and a step"};
        pending_.push_back(
            {driver_.Clock() + static_cast<std::uint64_t>(Number(w[1])), "", Rest(w, 2), line});
    } else if (w[0] == "when") {
        if (w.size() < 3) throw StepError{"'when' takes a window title and a step"};
        pending_.push_back({0, w[1], Rest(w, 2), line});
    } else {
        if (w.size() < 2) throw StepError{"'whilebox' takes a step"};
        driver_.WhileBox([this, rest = Rest(w, 1), line] { Play(line, rest); });
    }
}

Target Interpreter::ControlTarget(const std::string& word) {
    frmMain& form = driver_.Form();
    ControlName name = ParseControl(word);
    Control* control = form.Find(name.name, name.index);
    if (!control) throw StepError{"unknown control: " + word};
    return {*control, word};
}

int Interpreter::ItemOf(const Target& list, const std::string& text) {
    const auto items = std::get<std::vector<std::string>>(driver_.Read(list, Property::List));
    auto it = std::find(items.begin(), items.end(), text);
    if (it == items.end()) throw StepError{"no item " + text + " in " + list.word};
    return static_cast<int>(it - items.begin());
}

void Interpreter::User(const Words& w) {
    const std::string& verb = w[0];
    if (verb == "start") {
        Need(w, 1);
        driver_.Start();
    } else if (verb == "click") {
        Need(w, 2);
        driver_.Click(ControlTarget(w[1]));
    } else if (verb == "type") {
        Need(w, 3);
        Target box = ControlTarget(w[1]);
        if (box.control.Kind() != ControlKind::TextBox)
            throw StepError{w[1] + " is not a text box"};
        driver_.Type(box, w[2]);
    } else if (verb == "focus") {
        Need(w, 2);
        Target box = ControlTarget(w[1]);
        if (box.control.Kind() != ControlKind::TextBox)
            throw StepError{w[1] + " is not a text box"};
        driver_.Focus(box);
    } else if (verb == "tab") {
        Need(w, 2);
        Target strip = ControlTarget("tabZarnith");
        const auto& tabs = static_cast<TabStrip&>(strip.control).Tabs();
        auto it =
            std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.key == w[1]; });
        if (it == tabs.end()) throw StepError{"no tab " + w[1]};
        driver_.ShowTab(strip, static_cast<int>(it - tabs.begin()));
    } else if (verb == "key") {
        Need(w, 2);
        const std::string& key = w[1];
        if (key == "Esc")
            driver_.Escape();
        else if (key.size() == 5 && key.rfind("Alt+", 0) == 0 &&
                 std::isalnum(static_cast<unsigned char>(key[4])))
            driver_.Alt(key[4]);
        else
            throw StepError{"unknown key: " + key};
    } else if (verb == "activate") {
        Need(w, 1);
        driver_.Activate();
    } else if (verb == "idle") {
        Need(w, 2);
        driver_.Idle(Count32(w[1]));
    } else {
        Need(w, 1);
        driver_.Close();
    }
}

void Interpreter::ListStep(const Words& w) {
    if (w[0] == "select") Need(w, 3);
    if (w.size() != 2 && w.size() != 3) throw StepError{"'dblclick' takes 1 or 2 words"};
    Target list = ControlTarget(w[1]);
    if (list.control.Kind() != ControlKind::ListBox) throw StepError{w[1] + " is not a list"};
    const int item = w.size() == 3 ? ItemOf(list, w[2]) : -1;
    if (w[0] == "select")
        driver_.Select(list, item);
    else
        driver_.DoubleClick(list, item, w.size() == 3 ? w[2] : std::string());
}

void Interpreter::SetStep(const Words& w) {
    Need(w, 4);
    Target target = ControlTarget(w[1]);
    const Property property = PropertyNamed(w[2]);
    driver_.Set(target, property, SetValue(target.control.Kind(), property, w[2], w[3]));
}

void Interpreter::CallStep(const Words& w) {
    Need(w, 2);
    driver_.Form();
    if (!Among(kProcedures, w[1])) throw StepError{"unknown procedure: " + w[1]};
    driver_.Call(w[1]);
}

void Interpreter::Line(const std::string& text) {
    out_ << text << "\n";
}

void Interpreter::Lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Line(line);
}

void Interpreter::Print(const Words& w) {
    if (w.size() < 2) throw StepError{"'print' takes what to print"};
    const std::string& what = w[1];
    if (w.size() == 3 && what == "dialogs" && w[2] == "seen") {
        for (const auto& [title, fileName] : driver_.DialogsSeen()) Line(title + "|" + fileName);
    } else if (w.size() == 2) {
        PrintNamed(what);
    } else if (what == "reg") {
        Need(w, 4);
        std::optional<StoredValue> value = driver_.RegValue(w[2], w[3]);
        Line(value ? ValueText(*value, driver_) : "missing");
    } else if (what == "file") {
        Need(w, 3);
        std::optional<std::string> bytes = driver_.FileBytes(w[2]);
        out_ << (bytes ? *bytes : std::string("missing\n"));
    } else if (what == "filesize") {
        Need(w, 3);
        std::optional<std::string> bytes = driver_.FileBytes(w[2]);
        Line(bytes ? std::to_string(bytes->size()) : "missing");
    } else if (what == "filetail") {
        Need(w, 4);
        PrintTail(w[2], w[3]);
    } else {
        Need(w, 3);
        PrintProperty(what, w[2]);
    }
}

void Interpreter::PrintNamed(const std::string& what) {
    if (what == "pages") {
        std::string visible;
        for (auto [i, page] : driver_.Form().picTab.Members())
            if (std::get<bool>(driver_.Read({*page, page->FullName()}, Property::Visible))) {
                if (!visible.empty()) visible += ' ';
                visible += std::to_string(i);
            }
        Line(visible);
    } else if (what == "registry") {
        std::vector<StoredValue> values = driver_.Registry();
        std::stable_sort(values.begin(), values.end(),
                         [](const StoredValue& a, const StoredValue& b) {
                             std::string ka = Lower(a.key), kb = Lower(b.key);
                             if (ka != kb) return ka < kb;
                             return Lower(a.name) < Lower(b.name);
                         });
        for (const StoredValue& v : values)
            Line(v.key + "|" + v.name + "|" + ValueText(v, driver_));
    } else if (what == "started") {
        for (const Started& s : driver_.StartedPrograms()) Line(StartedLine(s));
    } else if (what == "closed") {
        Lines(driver_.Closed());
    } else if (what == "terminated") {
        Lines(driver_.Terminated());
    } else if (what == "running") {
        Lines(driver_.Running());
    } else if (what == "opened") {
        Lines(driver_.Opened());
    } else if (what == "msgboxes") {
        for (const MessageBoxShown& box : driver_.MessageBoxes()) Line(MessageBoxLine(box));
    } else if (what == "dialogs") {
        for (const DialogShown& dialog : driver_.Dialogs()) Line(DialogLine(dialog));
    } else if (what == "cwd") {
        Line(driver_.CurrentFolder());
    } else if (what == "handles") {
        Line(std::to_string(driver_.Handles()));
    } else if (what == "clock") {
        Line(std::to_string(driver_.Clock()));
    } else if (what == "ended") {
        Line(Bool(driver_.Ended()));
    } else {
        driver_.Form();
        if (!IsGlobalName(what)) throw StepError{"unknown name: " + what};
        Line(Format(driver_.Global(what)));
    }
}

void Interpreter::PrintProperty(const std::string& word, const std::string& name) {
    Target target = ControlTarget(word);
    const Property property = PropertyNamed(name);
    if (!Readable(target.control.Kind(), property)) throw StepError{"unknown property: " + name};
    std::string text = Format(driver_.Read(target, property));
    // A tip of several lines is still one line of output.
    if (property == Property::ToolTipText) {
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
            text.replace(at, 1, "\\n");
    }
    Line(text);
}

// The last N lines, each ended by its LF (the last one may lack it).
void Interpreter::PrintTail(const std::string& path, const std::string& count) {
    std::optional<std::string> bytes = driver_.FileBytes(path);
    if (!bytes) {
        Line("missing");
        return;
    }
    std::size_t end = bytes->size(), from = end;
    if (end > 0 && (*bytes)[end - 1] == '\n') --end;
    for (long long n = Number(count); n > 0 && from > 0; --n) {
        const std::size_t lf = end == 0 ? std::string::npos : bytes->rfind('\n', end - 1);
        from = lf == std::string::npos ? 0 : lf + 1;
        end = lf == std::string::npos ? 0 : lf;
    }
    out_ << bytes->substr(from);
}

}  // namespace zarnith::scenario
