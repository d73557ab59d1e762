/*
 * Plays scenario steps as input to another program's windows and reads its answers off them.
 * Unplayable steps are refused at two stages: Unfit judges a step by its words before the run,
 * while Click and Dialogs throw NotFit for what shows only during play. Most other methods turn a
 * target or a fixed control name into a window handle through WindowOf, then pass it to input_ or
 * ReadWindow. The model serves to name controls; the values printed come from the real window.
 */
#include "window_driver.h"

#include <cctype>

#include "app/scenario/interpreter.h"
#include "outside.h"
#include "platform/win32/win32_platform.h"
#include "window_reading.h"

namespace zarnith::replay {
namespace {

// The drives run-both.sh gives the prefix, each emptied between scenarios.
bool OnPlayedDrive(const std::string& path) {
    // The length test comes first because the next two read path[1] and path[2]. "d:\x" passes,
    // while "C:", "C:/x" and relative paths do not.
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    return drive == 'C' || drive == 'D' || drive == 'E';
}

// Since word is a std::string, == compares the text, not the pointers.
template <class List>
bool Among(const List& list, const std::string& word) {
    for (const char* item : list)
        if (word == item) return true;
    return false;
}

}  // namespace

// Returns the first reason found against the step, or an empty string when it can be played. It
// reads w[0] at once, so w must not be empty.
std::string WindowDriver::Unfit(const scenario::Words& w) const {
    const std::string& verb = w[0];
    if (verb == "writefile" && w.size() > 3) {
        // The delay is compared as text, so "00" is refused as well.
        if (w[2] != "0") return "the stand-in writes its file as it starts, never later";
        if (!OnPlayedDrive(w[3]))
            return "the stand-in's file is played by its full path on drive C:, D: or E:";
    }
    static const char* const kPathSteps[] = {"file",     "folder",  "delete",  "program",
                                             "filetext", "filepad", "filecut", "filepoke",
                                             "lock",     "unlock",  "exit"};
    if (Among(kPathSteps, verb) && w.size() > 1 && !OnPlayedDrive(w[1]))
        return "only drives C:, D: and E: are played";
    // The step from the first path is 3 and then 2, so the words tested are 1, 4, 6, 8 and so on:
    // with seven words, w[1], w[4] and w[6].
    if (verb == "pk3")
        for (std::size_t i = 1; i < w.size(); i += i == 1 ? 3 : 2)
            if (!OnPlayedDrive(w[i])) return "only drives C:, D: and E: are played";
    if (verb == "click" && w.size() > 1 && w[1] == "frmMain") return "a click on the window";
    if (verb == "drop") return "files dropped from outside: a drop's memory is the program's own";
    if (verb != "print" || w.size() < 2) return {};
    if (w.size() == 3) {
        static const char* const kHidden[] = {"MousePointer", "Progress", "Tag", "Left", "Top"};
        if (Among(kHidden, w[2])) return "the property " + w[2] + " cannot be read from outside";
        if ((w[2] == "Width" || w[2] == "Height") && w[1] != "frmMain")
            return "a control's size cannot be read from outside";
    }
    return {};
}

HWND WindowDriver::WindowOf(const scenario::Target& t) {
    HWND hwnd = outside::ControlWindow(input_.NeedMain(), model_, t.control);
    if (!hwnd) throw scenario::StepError{"no window for " + t.word};
    return hwnd;
}

// The result of Find is dereferenced unchecked, so name must be a control of the model; callers
// pass fixed names.
HWND WindowDriver::Named(const std::string& name) {
    Control* control = model_.Find(name, -1);
    return WindowOf({*control, name});
}

void WindowDriver::Start(const std::string& argument) {
    machine_.BeginRun();
    input_.Start(argument);
}

void WindowDriver::Click(const scenario::Target& t) {
    HWND hwnd = WindowOf(t);
    ControlKind kind = t.control.Kind();
    if (kind == ControlKind::TextBox) {
        input_.ClickInto(hwnd, t.word, Named("lstMap"));
        return;
    }
    // The kind is known only from the control, not from the step's words, so this refusal comes
    // during play and not from Unfit.
    if (kind != ControlKind::CommandButton && kind != ControlKind::CheckBox &&
        kind != ControlKind::OptionButton)
        throw scenario::NotFit{"a click on " + t.word};
    input_.Click(hwnd);
}

void WindowDriver::Escape() {
    input_.Key(false, 0, "Esc", Named("lstMap"), Named("cmdCancel"));
}

void WindowDriver::Alt(char letter) {
    // The std::string is needed: a bare literal plus a char would move the pointer instead of
    // building, for 'F', "Alt+F".
    input_.Key(true, letter, std::string("Alt+") + letter, Named("lstMap"), Named("cmdCancel"));
}

bool WindowDriver::WindowShown(const std::string& title) {
    // With no class given, a top-level window of whatever program matches, by its whole title;
    // child windows are not searched.
    return FindWindowW(nullptr, Widen(title).c_str()) != nullptr;
}

// As in the sim, the step comes while the program processes its events.
void WindowDriver::BeforeWhen(const std::string& title) {
    if (input_.Running()) input_.ReachEvents(Named("lstMap"), title);
}

scenario::Value WindowDriver::Read(const scenario::Target& t, scenario::Property property) {
    return ReadWindow(WindowOf(t), t, property, [this] { input_.Settle(); });
}

// The map is always the list's selected entry: read as the user sees it.
std::string WindowDriver::MapName() {
    // std::get throws if the Text reading is held as anything but a string.
    return std::get<std::string>(
        Read({*model_.Find("lstMap", -1), "lstMap"}, scenario::Property::Text));
}

// None shown reads as none; a shown one's filter, flags and first folder are not on its
// window.
std::vector<scenario::DialogShown> WindowDriver::Dialogs() {
    if (input_.DialogsShown() > 0)
        throw scenario::NotFit{
            "an open-file dialog's filter, flags and folder cannot be read from outside"};
    return {};
}

}  // namespace zarnith::replay
