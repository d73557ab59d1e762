// The scenario language, read and dispatched once: lines into steps, the word counts and
// error texts, and the print formats. A Driver does what the steps say.
#pragma once

#include <cstdint>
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
    int Run(std::istream& script);

    // Plays the `at` and `when` steps that are due, in the order written; a driver calls it
    // where the program processes its events.
    void RunDue();

  private:
    struct Pending {
        std::uint64_t due;
        std::string title;  // when set, due once a window of that title is shown
        Words words;
        int line;
    };
    struct Current {
        int line = 0;
        Words words;
    };

    void Play(int line, const Words& words);
    void Step(const Words& w);
    std::string Unfit(const Words& w) const;
    void Report(const std::string& reason);

    Target ControlTarget(const std::string& word);
    int ItemOf(const Target& list, const std::string& text);

    void Machine(const Words& w);
    void FileContent(const Words& w);
    void ProgramOutput(const Words& w);
    void RegistryStep(const Words& w);
    void DialogStep(const Words& w);
    void Later(const Words& w);
    void User(const Words& w);
    void ListStep(const Words& w);
    void SetStep(const Words& w);
    void CallStep(const Words& w);
    void Print(const Words& w);
    void PrintNamed(const std::string& what);
    void PrintProperty(const std::string& word, const std::string& property);
    void PrintTail(const std::string& path, const std::string& count);
    void Line(const std::string& text);
    void Lines(const std::vector<std::string>& lines);

    Driver& driver_;
    std::ostream& out_;
    std::ostream& err_;
    bool nameSteps_;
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
