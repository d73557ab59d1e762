// The four stage command lines, composed from scratch at every build.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "options/number_test.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The live switches of a page in ascending Index, each with its number when it has one.
std::string SwitchPart(const StagePage& page) {
    std::string part;
    for (auto [i, chk] : page.switches->Members()) {
        // A disabled switch stays off the line even while its tick still shows.
        if (chk->Value() != 1 || !chk->Enabled()) continue;
        part += " ";
        // This caption carries an explanation in brackets that must not reach the tool.
        part += chk->Caption() == "-v (verbose)" ? std::string("-v") : chk->Caption();
        if (page.boxes->Has(i)) {
            const std::string& text = (*page.boxes)(i).Text();
            if (CountsAsNumber(text)) part += " " + text;
        }
    }
    return part;
}

int SelectedMode(const ControlArray<OptionButton>& modes) {
    // The callers' mode numbers are the buttons' Index values, and -1 tells "none selected" apart
    // from mode 0.
    for (auto [i, opt] : modes.Members())
        if (opt->Value()) return i;
    return -1;
}

}  // namespace

// Checks the form by hand before converting, since strtod alone would also take "1e3", "0x10" or
// "inf". "1.5" rounds to 2 and passes; "0.5" lies halfway, goes to the even 0 and fails.
bool CountsAsNumber(const std::string& text) {
    std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return false;
    std::size_t end = text.find_last_not_of(' ') + 1;
    const std::string number = text.substr(begin, end - begin);
    // Optional sign, digits with an optional fraction; at least one digit.
    std::size_t i = 0;
    // The text holds at least one character after trimming, so reading the first is valid.
    if (number[i] == '+' || number[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < number.size() && std::isdigit(static_cast<unsigned char>(number[i]))) ++i, ++digits;
    if (i < number.size() && number[i] == '.') {
        ++i;
        while (i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])))
            ++i, ++digits;
    }
    // "." and "-" fail for want of a digit, "4 5" and "3x" because characters are left over.
    if (digits == 0 || i != number.size()) return false;
    // Rounded half to even (the default rounding mode of nearbyint).
    return std::nearbyint(std::strtod(number.c_str(), nullptr)) >= 1;
}

void frmMain::ComposeStageCommands() {
    auto mapPart = [this](const char* extension) {
        return " " + Quoted(g.MapsFolder + g.MapName + extension);
    };
    // Matched to stages_ by position: the pages must stand in the order Bsp, Vis, Light, Bspc, and
    // number no more than four, or a command would land in another stage's string.
    std::string* commands[] = {&g.BspCommand, &g.VisCommand, &g.LightCommand, &g.BspcCommand};
    for (std::size_t s = 0; s < stages_.size(); ++s) {
        const StagePage& page = stages_[s];
        std::string& command = *commands[s];
        int mode = SelectedMode(*page.modes);
        if (mode == 0) {
            // Emptied, so that no command from an earlier build stays behind.
            command.clear();
            continue;
        }
        if (mode < 0) continue;  // no mode: the string keeps its value
        if (page.stage == "Bsp") {
            command = Quoted(g.Q3MapExe) + SwitchPart(page) + mapPart(".map");
        } else if (page.stage == "Vis") {
            command = Quoted(g.Q3MapExe) + " -vis" + SwitchPart(page) + mapPart(".bsp");
        } else if (page.stage == "Light") {
            command = Quoted(g.Q3MapExe) + " -light" + SwitchPart(page) + mapPart(".bsp");
        } else if (mode == 1) {
            // A page that is none of the three above ends here. Mode 1 always converts with
            // -bsp2aas; the other branch takes the operation from the chosen button's caption.
            command = Quoted(g.BspcExe) + " -bsp2aas" + mapPart(".bsp") + " -noverbose" +
                      SwitchPart(page);
        } else {
            std::string operation;
            for (auto [i, opt] : optBspcFlag.Members())
                if (opt->Value()) operation = " " + opt->Caption();
            command = Quoted(g.BspcExe) + operation + mapPart(".bsp") + SwitchPart(page);
        }
    }
}

}  // namespace zarnith
