// The scenario language, read and dispatched once: lines into steps, the word counts and
// error texts, and the print formats. A Driver does what the steps say.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/scenario/driver.h"
#include "app/scenario/words.h"

namespace zarnith::scenario {

class Interpreter {
  public:
    // An error names the step as well as its line ("line N: STEP: reason") when asked, for
    // a player whose steps take long; a step that does not fit is always named.
    Interpreter(Driver& driver, std::ostream& out, std::ostream& err, bool nameSteps = false);

    // 0 when every step ran; 2 on a step that cannot run; 3 when a step does not fit the
    // driver (all such lines said before any step runs, or the one the driver found out).
    // A `use FILE` line is read from `folder` (the scenario's own) before any step runs.
    int Run(std::istream& script, const std::filesystem::path& folder = {});

    // Plays the `at` and `when` steps that are due, in the order written; a driver calls it
    // where the program processes its events.
    void RunDue();

  private:
    // A line to play: its number in the scenario, and where a `use` brought it from.
    struct Source {
        int line = 0;
        std::string from;  // "FILE line N: ", or empty for the scenario's own lines
    };
    struct Pending {
        std::uint64_t due;
        std::string title;  // when set, due once a window of that title is shown
        Words words;
        Source source;
    };
    struct Current {
        Source source;
        Words words;
    };
    struct ScriptLine {
        Source source;
        std::string text;
    };
    // One row a step: the words it begins with ("*" any word, "$global" one of the program's
    // strings but MapName; when `words` is not 0, only a step of that many words), the roles
    // it needs and what plays it. The first row that matches plays the step.
    struct Row {
        const char* pattern;
        std::size_t words;
        unsigned roles;
        void (*play)(Interpreter&, const Words&);
    };
    static const std::vector<Row>& Table();
    static const Row* RowOf(const Words& w);

    // The scenario's lines with every `use` read in its place.
    bool Read(std::istream& script, const std::filesystem::path& folder, const Source& use,
              const std::string& name, std::vector<std::filesystem::path>& reading,
              std::vector<ScriptLine>& lines);
    void Play(const Source& source, const Words& words);
    std::string Unfit(const Words& w) const;
    std::string Lacking(const Words& w, const Row& row) const;
    void Report(const std::string& reason);

    template <class RoleT>
    RoleT& As() const;

    Target ControlTarget(const std::string& word);
    int ItemOf(const Target& list, const std::string& text);
    void Amended(bool known, const std::string& path);
    void FileContent(const std::string& path, const std::string& bytes);
    std::string ExistingFile(const std::string& path);
    Target TextBox(const std::string& word);
    void List(const Words& w);
    void Line(const std::string& text);
    void Lines(const std::vector<std::string>& lines);
    void PrintGlobal(const Words& w);
    void PrintProperty(const Words& w);
    void PrintTail(const std::string& path, const std::string& count);

    Driver& driver_;
    std::ostream& out_;
    std::ostream& err_;
    bool nameSteps_;
    MachineSetup* setup_;
    ScriptedMachine* scripted_;
    UserInput* input_;
    ProgramInside* inside_;
    Readback* readback_;
    std::vector<Pending> pending_;
    Current current_;
};

// The print formats, for a driver's own use and its tests.
// A shared string or flag of the program that `print NAME` reads: the locations, the map,
// each stage's command as the stage table names it, the game's command, CancelBuild.
bool IsGlobalName(const std::string& name);

std::string Format(const Value& value);
std::string ColorName(Color color);
std::string StartedLine(const Started& started);
std::string MessageBoxLine(const MessageBoxShown& box);
std::string DialogLine(const DialogShown& dialog);
// KEY|NAME|TYPE:TEXT, or TYPE:TEXT without the key and name; the text is the data read as
// ANSI text up to its first NUL.
std::string ValueText(const StoredValue& value, Driver& driver);

}  // namespace zarnith::scenario
