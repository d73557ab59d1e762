/*
 * Plays a scenario's user steps on the program's own form, which runs over the in-memory machine
 * in this process. Start builds the form; later steps reach it through Form or through a Target
 * that already refers to a control, and run inside Act, which turns the program's exceptions into
 * driver state or a StepError. form_ and ended_ carry that state from step to step: an ended
 * program keeps its form until the next Start replaces it. Read and Global look at the objects
 * directly, without Act.
 */
#include "app/sim/sim_driver.h"

#include <cctype>

#include "settings/registry_access.h"

namespace zarnith {

using SP = scenario::Property;
using scenario::StepError;
using scenario::Target;
using scenario::Value;

SimDriver::SimDriver() {
    // onEvents_ is looked up at each event, so a handler set after construction is still found,
    // and with none set the event passes. The hook holds this object's address, so the driver has
    // to stay where it was built.
    machine_.SetEventHook([this] {
        if (onEvents_) onEvents_();
    });
}

SimDriver::~SimDriver() = default;

// Two tests are needed because form_ stays non-null after the program has ended. The reference is
// good only until the next Start, which destroys this form.
frmMain& SimDriver::Form() {
    if (!form_) throw StepError{"the program has not been started"};
    if (ended_) throw StepError{"the program has ended"};
    return *form_;
}

// A StepError thrown by the code itself is not caught here and goes on to the caller; the check
// after the try block is then skipped.
void SimDriver::Act(const std::function<void()>& code) {
    try {
        code();
    } catch (const ProgramEnded&) {
        ended_ = true;
    } catch (const MissingAnswer& missing) {
        throw StepError{missing.what};
    }
    // A form can also be unloaded without an exception, as Close does it, so the end is read from
    // the form as well. form_ may still be null if a first Start fails to get as far as storing
    // it.
    if (form_ && form_->Unloaded()) ended_ = true;
}

void SimDriver::Start(const std::string& argument) {
    Act([&] {
        // Only a running program is refused: once ended_ is set, a scenario may start the program
        // again on the same machine, with what earlier steps left there.
        if (form_ && !ended_) throw StepError{"the program is already running"};
        machine_.BeginRun();
        // Cleared before the form is built and loaded, so that a ProgramEnded thrown during
        // loading sets it again and the end is not lost.
        ended_ = false;
        form_ = std::make_unique<frmMain>(machine_);
        // Has to come before Load, so that the start map is already known while the form loads.
        if (!argument.empty()) form_->SetStartMap(argument);
        form_->Load();
    });
}

// The option has the focus; the arrow chooses its neighbour, as the window's own keyboard
// handling does. A control that takes no input could not have had the focus.
void SimDriver::Arrow(const Target& option, bool down) {
    Act([&] {
        auto& from = static_cast<OptionButton&>(option.control);
        if (!from.TakesInput()) throw StepError{option.word + " cannot have the focus"};
        // No neighbour means a null pointer, and the arrow then leaves the choice as it is.
        if (OptionButton* next = OptionNeighbour(from, down)) next->UserClick();
    });
}

void SimDriver::Drop(const std::vector<std::string>& paths) {
    Act([&] { Form().window.UserDropFiles(paths); });
}

// The target already refers to a control, so Form is not asked again. A Target kept across a new
// Start would refer to a control of the replaced form.
void SimDriver::Click(const Target& t) {
    Act([&] { t.control.UserClick(); });
}

// The cast is unchecked, here and in the other list, text box and tab steps: the caller has to
// pass a control of the right kind.
void SimDriver::Select(const Target& list, int item) {
    Act([&] { static_cast<ListBox&>(list.control).UserSelect(item); });
}

void SimDriver::SelectWith(const Target& list, int item, bool shift) {
    Act([&] {
        static_cast<ListBox&>(list.control)
            .UserSelect(item, shift ? SelectKey::Shift : SelectKey::Ctrl);
    });
}

void SimDriver::SelectAll(const Target& list) {
    Act([&] { static_cast<ListBox&>(list.control).UserSelectAll(); });
}

// The last argument is unused, since the index alone picks the item.
void SimDriver::DoubleClick(const Target& list, int item, const std::string&) {
    Act([&] { static_cast<ListBox&>(list.control).UserDoubleClick(item); });
}

void SimDriver::Type(const Target& box, const std::string& text) {
    Act([&] { static_cast<TextBox&>(box.control).UserType(text); });
}

void SimDriver::Leave(const Target& box) {
    Act([&] { static_cast<TextBox&>(box.control).UserLeave(); });
}

void SimDriver::Focus(const Target& box) {
    Act([&] { static_cast<TextBox&>(box.control).UserFocus(); });
}

void SimDriver::ShowTab(const Target& strip, int position) {
    // position counts from 0 and UserSelect from 1, so position 0 shows tab 1.
    Act([&] { static_cast<TabStrip&>(strip.control).UserSelect(position + 1); });
}

void SimDriver::Escape() {
    Act([this] {
        // Kind is tested before the cast because isCancel is read as a member of CommandButton.
        // With no button marked, the key does nothing.
        for (Control* c : Form().AllControls())
            if (c->Kind() == ControlKind::CommandButton && static_cast<CommandButton*>(c)->isCancel)
                c->UserClick();
    });
}

void SimDriver::Alt(char letter) {
    Act([&] { Mnemonic(letter); });
}

void SimDriver::Close() {
    // Act then asks the form whether it is unloaded; if it is not, the program counts as still
    // running.
    Act([this] { Form().Unload(); });
}

// While one of the program's message boxes waits, the box becomes active, not the window.
void SimDriver::Activate() {
    Act([this] {
        if (!machine_.BoxShowing()) Form().window.UserActivate();
    });
}

namespace {
// The letter a caption marks with '&', in lower case, or 0.
char MarkedLetter(const std::string& caption) {
    std::size_t amp = caption.find('&');
    // Covers a caption without a mark and one that ends in it: in "Go&" the mark is at 2 and 3 >=
    // 3, so the result is 0. "&Build" gives 'b'.
    if (amp == std::string::npos || amp + 1 >= caption.size()) return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[amp + 1])));
}
}  // namespace

// Alt and a letter: the tab whose caption marks it is shown, else the control whose caption
// marks it is clicked; a letter no caption marks does nothing.
void SimDriver::Mnemonic(char letter) {
    char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    TabStrip& tabs = *Form().tabZarnith;
    // A strip that takes no input is passed over, and the letter can still reach a control below.
    if (tabs.TakesInput()) {
        const auto& all = tabs.Tabs();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (MarkedLetter(all[i].caption) == wanted) {
                tabs.UserSelect(static_cast<int>(i) + 1);
                return;
            }
    }
    // When two captions mark the same letter, the first in AllControls order that takes input is
    // clicked and the search ends; a control that takes none does not block a later one.
    for (Control* c : Form().AllControls()) {
        ControlKind kind = c->Kind();
        if ((kind == ControlKind::CommandButton || kind == ControlKind::CheckBox ||
             kind == ControlKind::OptionButton) &&
            c->TakesInput() && MarkedLetter(c->Caption()) == wanted) {
            c->UserClick();
            return;
        }
    }
}

void SimDriver::Set(const Target& t, SP property, const Value& value) {
    Control& control = t.control;
    const ControlKind kind = control.Kind();
    // std::get throws when the value holds another type, and Act does not turn that into a
    // StepError. The caller has to supply what the property needs, such as a long long for a check
    // box's Value but a bool for an option button's.
    auto number = [&] { return static_cast<int>(std::get<long long>(value)); };
    auto text = [&] { return std::get<std::string>(value); };
    Act([&] {
        switch (property) {
            case SP::Value:
                if (kind == ControlKind::CheckBox)
                    static_cast<CheckBox&>(control).SetValue(number());
                else
                    static_cast<OptionButton&>(control).SetValue(std::get<bool>(value));
                break;
            case SP::ListIndex:
                static_cast<ListBox&>(control).SetListIndex(number());
                break;
            case SP::Text:
                static_cast<TextBox&>(control).SetText(text());
                break;
            case SP::Caption:
                control.SetCaption(text());
                break;
            case SP::Enabled:
                control.SetEnabled(std::get<bool>(value));
                break;
            case SP::Visible:
                control.SetVisible(std::get<bool>(value));
                break;
            case SP::Tag:
                control.SetTag(text());
                break;
            case SP::SelectedItem:
                if (!static_cast<TabStrip&>(control).SelectKey(text()))
                    throw StepError{"no tab " + text()};
                break;
            // Every property without a case above lands here and is treated as a form's height in
            // twips, so a new settable property needs its own case.
            default:
                static_cast<zarnith::Form&>(control).SetHeightTwips(number());
                break;
        }
    });
}

void SimDriver::Call(const std::string& name) {
    frmMain& form = Form();
    Act([&] {
        // Names are compared one by one and whatever is left runs BuildMap, so the caller has to
        // have settled that the name is a known one.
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
        else
            form.BuildMap();
    });
}

Value SimDriver::Read(const Target& t, SP property) {
    Control& control = t.control;
    const ControlKind kind = control.Kind();
    switch (property) {
        case SP::Value:
            // A check box reads as a number and an option button as a bool, the same split that
            // Set expects.
            if (kind == ControlKind::CheckBox)
                return static_cast<long long>(static_cast<CheckBox&>(control).Value());
            return static_cast<OptionButton&>(control).Value();
        case SP::Enabled:
            return control.Enabled();
        case SP::Visible:
            return control.Visible();
        case SP::Caption:
            return control.Caption();
        case SP::Text:
            // Anything that is not a text box is taken for a list box here.
            if (kind == ControlKind::TextBox) return static_cast<TextBox&>(control).Text();
            return static_cast<ListBox&>(control).Text();
        case SP::Tag:
            return control.Tag();
        case SP::BackColor:
            return control.BackColor();
        case SP::ForeColor:
            return control.ForeColor();
        case SP::ListIndex:
            return static_cast<long long>(static_cast<ListBox&>(control).ListIndex());
        case SP::ListCount:
            return static_cast<long long>(static_cast<ListBox&>(control).ListCount());
        case SP::List:
            return static_cast<ListBox&>(control).Items();
        case SP::MousePointer:
            return static_cast<zarnith::Form&>(control).Pointer();
        case SP::Progress: {
            const std::optional<int> percent = static_cast<zarnith::Form&>(control).Progress();
            // Returned as text so that the missing case fits too: 40 gives "40", and no progress
            // gives "none".
            return percent ? std::to_string(*percent) : std::string("none");
        }
        case SP::SelectedItem:
            return static_cast<TabStrip&>(control).SelectedKey();
        case SP::ToolTipText:
            return control.ToolTipText();
        case SP::Selected: {
            const auto& box = static_cast<ListBox&>(control);
            std::vector<std::string> items;
            for (int i : box.SelectedIndices()) items.push_back(box.List(i));
            return items;
        }
        case SP::Width:
            // A form is measured in twips through its own functions, other controls through the
            // common Width; Height makes the same split.
            if (kind == ControlKind::Form)
                return static_cast<long long>(static_cast<zarnith::Form&>(control).WidthTwips());
            return static_cast<long long>(control.Width());
        case SP::Height:
            if (kind == ControlKind::Form)
                return static_cast<long long>(static_cast<zarnith::Form&>(control).HeightTwips());
            return static_cast<long long>(control.Height());
        case SP::Left:
            return static_cast<long long>(control.Left());
        case SP::SelStart:
            return static_cast<long long>(static_cast<TextBox&>(control).SelStart());
        case SP::SelLength:
            return static_cast<long long>(static_cast<TextBox&>(control).SelLength());
        case SP::SelText:
            return static_cast<TextBox&>(control).SelText();
        // Top is what remains, so a property added without a case of its own would silently read
        // as Top.
        default:
            return static_cast<long long>(control.Top());
    }
}

Value SimDriver::Global(const std::string& name) {
    const modGlobals& g = Form().g;
    // Answered apart from the strings because it yields a bool: any value other than kFalse reads
    // as true.
    if (name == "CancelBuild") return g.CancelBuild != kFalse;
    const std::pair<const char*, const std::string*> kStrings[] = {
        {"Quake3Exe", &g.Quake3Exe},  {"Q3MapExe", &g.Q3MapExe},
        {"BspcExe", &g.BspcExe},      {"MapsFolder", &g.MapsFolder},
        {"MapName", &g.MapName},      {"LaunchCommand", &g.LaunchCommand},
        {"DataFolder", &g.DataFolder}};
    // The table holds pointers, so only the string that matches is copied.
    for (auto [n, value] : kStrings)
        if (name == n) return *value;
    // command is a pointer to a member of modGlobals, applied to g here, so a row added to kStages
    // becomes readable without a change in this function.
    for (const StageRow& row : kStages)
        if (name == row.commandName) return g.*row.command;
    throw StepError{"unknown name: " + name};
}

}  // namespace zarnith
