// Runs a scenario script against the window on the in-memory machine.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/memory_machine.h"
#include "window/frm_main.h"

namespace zarnith {

class ScenarioRunner {
  public:
    ScenarioRunner(std::ostream& out, std::ostream& err);
    ~ScenarioRunner();
    // 0 when every step ran, 2 on a step the sim cannot run (reported on err).
    int Run(std::istream& script);

    MemoryMachine& Machine() { return machine_; }

  private:
    struct Pending {
        std::uint64_t due;
        std::string title;  // when set, due once a program shows a window of that title
        std::vector<std::string> words;
        int line;
    };

    void Step(const std::vector<std::string>& words, int line);
    void ProgramStep(const std::vector<std::string>& words);
    void ProgramOutputStep(const std::vector<std::string>& words);
    void Print(const std::vector<std::string>& words);
    void PrintProperty(Control& control, const std::string& property);
    void SetProperty(Control& control, const std::string& property, const std::string& value);
    Control& ControlNamed(const std::string& word);
    frmMain& Form();
    void RunDueSteps();
    void Mnemonic(char letter);
    bool Running() const;

    std::ostream& out_;
    std::ostream& err_;
    MemoryMachine machine_;
    std::unique_ptr<frmMain> form_;
    std::vector<Pending> pending_;
    bool ended_ = false;
    int line_ = 0;
};

// Splits a scenario line into words: blanks separate, a word that begins with a double
// quote runs to the next one. A blank line or a comment (first non-blank "#") has no
// words. Throws std::invalid_argument for an unclosed quote.
std::vector<std::string> SplitWords(const std::string& line);

}  // namespace zarnith
