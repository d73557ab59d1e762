// Start-ups over random stored settings: the window always comes up consistent, and a close
// followed by a start gives the same window.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/memory/memory_machine.h"
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

// Puts a form up against an in-memory machine and checks it after loading. Seed draws random
// values for the names NamesOf collects and stores them in the machine's registry. The form is
// then loaded, Inconsistency compares its controls with the rules that tie them together, and
// Snapshot turns it into text before Unload. The machine outlives the forms built on it, so its
// registry is what carries settings from one start to the next. A second test uses the same
// snapshot to compare a store lacking one value with a store that has it.
const char* const kKeys[] = {"Bsp", "Bspc", "Light", "Vis", "Settings", "Launch", "Bots"};

// Every value name the window asks for, with a few it does not.
std::vector<std::string> NamesOf(const std::string& key) {
    MemoryMachine machine;
    // This form is never loaded: it is built for its captions and tags alone, on a machine of its
    // own, so the machine being seeded is not touched.
    frmMain form(machine);
    std::vector<std::string> names = {"", "Other", "-v"};
    auto add = [&](const auto& array, bool byTag) {
        // Text boxes are stored under their Tag, check boxes and options under their Caption.
        for (auto [i, c] : array.Members()) names.push_back(byTag ? c->Tag() : c->Caption());
    };
    if (key == "Bsp") add(form.chkBsp, false), add(form.txtBsp, true), add(form.optBsp, false);
    // The one switch stored under another name than its caption.
    if (key == "Bspc") names.push_back("-breathfirst");
    if (key == "Bspc")
        add(form.chkBspc, false), add(form.txtBspc, true), add(form.optBspcFlag, false),
            add(form.optBspc, false);
    if (key == "Light")
        add(form.chkLight, false), add(form.txtLight, true), add(form.optLight, false);
    if (key == "Vis") add(form.chkVis, false), add(form.txtVis, true), add(form.optVis, false);
    // q3map2's switches beside the 1999 ones.
    if (key == "Bsp" || key == "Vis" || key == "Light")
        for (std::size_t i = 0, n = names.size(); i < n; ++i) names.push_back("q3map2 " + names[i]);
    if (key == "Settings")
        add(form.optBatch, false), add(form.optWindow, false), add(form.chkSettings, false);
    if (key == "Launch")
        add(form.optLaunch, false), add(form.optBotSkill, false), add(form.optGame, false),
            add(form.chkLaunch, false);
    if (key == "Bots")
        for (const char* bot : {"Sarge", "Xaero", "Anarki", "Crash", "Nobody", "sarge"})
            names.push_back(bot);
    return names;
}

// Only a DWORD gets binary data. Any other type, even a numeric or unknown one, gets text bytes,
// so type and content often disagree on purpose.
std::vector<std::uint8_t> RandomData(std::mt19937& random, std::uint32_t type) {
    static const char* const kTexts[] = {"True", "False",   "true",    "FALSE",   "0",        "1",
                                         "2",    "3",       "-1",      " 1",      "1.5",      "&h1",
                                         "&hFF", "Include", "include", "Exclude", "",         " ",
                                         "yes",  "2.5",     "1e3",     "%PATH%",  "\xe9t\xe9"};
    std::vector<std::uint8_t> data;
    if (type == kRegDword) {
        // One draw in four may be any 32-bit number; the rest are 0, 1 or 2, close to what a check
        // box or option holds.
        std::uint32_t n = random() % 4 == 0 ? static_cast<std::uint32_t>(random()) : random() % 3;
        // Lowest byte first, as the registry keeps a DWORD: 258 becomes 2, 1, 0, 0.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        return data;
    }
    std::string text = kTexts[random() % std::size(kTexts)];
    // About one text in twenty is replaced by 1000 to 1099 characters, far longer than the others.
    if (random() % 20 == 0) text = std::string(1000 + random() % 100, 'x');
    data.assign(text.begin(), text.end());
    // A zero byte may land anywhere, including after the last character. The + 1 allows that and
    // also keeps the divisor from being zero when the text is empty.
    if (random() % 10 == 0) data.insert(data.begin() + (random() % (data.size() + 1)), 0);
    // One value in eight is left without its closing zero, which a reader of registry strings
    // cannot count on.
    if (random() % 8 != 0) data.push_back(0);
    return data;
}

// The game and its tools where the stored locations say; either map compiler, each showing
// its own switches.
void SeedLocations(MemoryMachine& machine, bool q3map2 = false) {
    const std::string locations = "Software\\Zarnith\\Program Locations";
    for (std::string exe : {"quake3", "q3map", "bspc"}) {
        // The loop variable is a copy, so renaming it here changes both the file made and the path
        // stored below.
        if (exe == "q3map" && q3map2) exe = "q3map2";
        std::string path = std::string("C:\\Games\\Quake3\\") + exe + ".exe";
        machine.MakeFile(path);
        std::vector<std::uint8_t> data(path.begin(), path.end());
        data.push_back(0);
        // Either compiler is stored under the name "q3map"; only the path in the data tells which
        // one it is.
        machine.SetRegistryValue(locations, exe == "q3map2" ? "q3map" : exe, kRegSz, data);
    }
    machine.MakeFile("C:\\Games\\Quake3\\baseq3\\maps\\m.map");
    machine.MakeFile("C:\\Games\\Quake3\\baseq3\\maps\\m.bsp");
}

void Seed(MemoryMachine& machine, std::mt19937& random) {
    // The locations lie under a key that is not in kKeys, so the loop below neither randomises nor
    // denies it.
    SeedLocations(machine, random() % 2 == 1);
    // Repeated entries are weights: four draws in ten give a plain string.
    static const std::uint32_t kTypes[] = {kRegSz,       kRegSz,    kRegSz,     kRegSz,
                                           kRegExpandSz, kRegDword, kRegBinary, kRegMultiSz,
                                           kRegNone,     11};
    for (const char* key : kKeys) {
        const std::string path = std::string("Software\\Zarnith\\") + key;
        if (random() % 12 == 0) continue;  // the key is missing
        for (const std::string& name : NamesOf(key)) {
            if (random() % 6 == 0) continue;  // the value is missing
            std::uint32_t type = kTypes[random() % std::size(kTypes)];
            machine.SetRegistryValue(path, name, type, RandomData(random, type));
        }
        // The key is denied after its values are in, so it holds data that the form is refused.
        if (random() % 15 == 0) machine.DenyKey(path);
    }
}

// Counts them all instead of stopping at the first, so that none selected and two selected both
// differ from 1.
int Selected(const ControlArray<OptionButton>& group) {
    int count = 0;
    for (auto [i, opt] : group.Members()) count += opt->Value() ? 1 : 0;
    return count;
}

// Whether the controls' values and states obey every click rule; empty when they do.
std::string Inconsistency(const frmMain& f) {
    std::ostringstream problems;
    const ControlArray<OptionButton>* groups[] = {
        &f.optBsp,   &f.optVis,    &f.optLight,  &f.optBspc, &f.optBspcFlag,
        &f.optBatch, &f.optWindow, &f.optLaunch, &f.optGame, &f.optBotSkill};
    for (const auto* group : groups)
        if (Selected(*group) != 1) problems << group->Members().begin()->second->Name() << " ";
    for (const StagePage& page : f.Stages()) {
        const bool custom = (*page.modes)(2).Value();
        for (auto [i, opt] : page.modes->Members())
            if (opt->ForeColor() != (opt->Value() ? kBlue : kBlack)) problems << "highlight ";
        const bool bspc = page.operations != nullptr;
        // A map compiler's page shows its compiler's switches alone.
        const auto shown = [&](int index) {
            // A switch with no row in the table belongs to no one compiler and counts as shown.
            for (const SwitchRow& row : page.row->switches)
                if (row.index == index) return SwitchForProgram(*page.row, row, f.g.Q3MapExe);
            return true;
        };
        for (auto [i, chk] : page.switches->Members()) {
            // "-threads" is live in every mode while shown. The others need Custom, and on the
            // page with operations also the first operation: with Custom and optBspcFlag(1)
            // selected, "-threads" alone stays enabled there.
            bool expected = shown(i) && (chk->Caption() == "-threads" ||
                                         (custom && (!bspc || f.optBspcFlag(0).Value())));
            if (chk->Enabled() != expected) problems << page.row->name << " switch " << i << " ";
            if (chk->Visible() != shown(i)) problems << page.row->name << " shown " << i << " ";
        }
        for (auto [i, box] : page.boxes->Members()) {
            // The other switches' box has no check box: it lives in Custom.
            bool checked = !page.switches->Has(i) || (*page.switches)(i).Value() == 1;
            // The "#threads" box follows its check box in any mode; another box needs Custom as
            // well. A box that is not live must also be grey, so state and colour are tested
            // together.
            bool live = shown(i) && (box->Tag() == "#threads" ? checked : checked && custom);
            if (box->Enabled() != live ||
                box->BackColor() != (live ? kWindowBackground : kButtonFace))
                problems << page.row->name << " box " << i << " ";
        }
        if (bspc)
            for (auto [i, opt] : f.optBspcFlag.Members())
                if (opt->Enabled() != custom) problems << "operation ";
    }
    for (auto [i, opt] : f.optWindow.Members())
        if (opt->Enabled() != f.optBatch(1).Value()) problems << "compile window ";
    const bool run = f.chkLaunch(0).Value() == 1;
    // The bots depend on both check boxes: with chkLaunch(1) ticked but chkLaunch(0) clear, the
    // skills and lists must still be disabled.
    const bool bots = run && f.chkLaunch(1).Value() == 1;
    if (f.chkLaunch(1).Enabled() != run) problems << "include bots ";
    for (auto [i, opt] : f.optLaunch.Members())
        if (opt->Enabled() != run) problems << "launch mode ";
    for (auto [i, opt] : f.optGame.Members())
        if (opt->Enabled() != run) problems << "game type ";
    for (auto [i, opt] : f.optBotSkill.Members())
        if (opt->Enabled() != bots) problems << "skill ";
    for (auto [i, list] : f.lstBots.Members()) {
        if (list->Enabled() != bots ||
            list->BackColor() != (bots ? kWindowBackground : kButtonFace))
            problems << "bot list ";
        if (list->ListIndex() != -1) problems << "bot selection ";
    }
    // No bot is selected after a start, so neither arrow has anything to move.
    if (f.cmdBots(0).Enabled() || f.cmdBots(1).Enabled()) problems << "arrows ";
    std::vector<std::string> all = f.lstBots(0).Items();
    all.insert(all.end(), f.lstBots(1).Items().begin(), f.lstBots(1).Items().end());
    // adjacent_find sees only neighbours, hence the sort. 32 names without a repeat across both
    // lists means that no bot was lost or put in both.
    std::sort(all.begin(), all.end());
    if (all.size() != 32 || std::adjacent_find(all.begin(), all.end()) != all.end())
        problems << "roster ";
    if (f.picTab(7).Visible() == false) problems << "about page ";
    return problems.str();
}

// Everything a user can see of the window's state.
std::string Snapshot(const frmMain& f) {
    std::ostringstream s;
    // One line for each control, so a failed comparison of two snapshots points to the control
    // that differs.
    for (const Control* c : f.AllControls()) {
        s << c->FullName() << ':' << c->Enabled() << c->Visible() << c->Caption() << '/'
          << c->ForeColor().value << '/' << c->BackColor().value;
        // static_cast checks nothing at run time, so the kind has to be tested before each cast.
        if (c->Kind() == ControlKind::CheckBox)
            s << '=' << static_cast<const CheckBox*>(c)->Value();
        if (c->Kind() == ControlKind::OptionButton)
            s << '=' << static_cast<const OptionButton*>(c)->Value();
        if (c->Kind() == ControlKind::TextBox) s << '=' << static_cast<const TextBox*>(c)->Text();
        if (c->Kind() == ControlKind::ListBox)
            for (const auto& item : static_cast<const ListBox*>(c)->Items()) s << '|' << item;
        s << '\n';
    }
    return s.str();
}

TEST(RandomSettings, EveryStartUpIsConsistentAndACloseAndStartKeepsTheWindow) {
    // One generator with a fixed seed serves all rounds, so a failure repeats at the same round.
    // Adding a name or a draw anywhere shifts everything drawn after it.
    std::mt19937 random(20261218);
    for (int round = 0; round < 3000; ++round) {
        MemoryMachine machine;
        Seed(machine, random);
        std::string snapshots[3];
        for (int start = 0; start < 3; ++start) {
            // A new form each time on the same machine: the first start meets the random values,
            // the later two what the close before them left.
            frmMain form(machine);
            form.Load();
            std::string problems = Inconsistency(form);
            ASSERT_EQ(problems, "") << "round " << round << ", start " << start;
            snapshots[start] = Snapshot(form);
            form.Unload();
        }
        // An empty argument box comes back as one space once; from then on nothing changes.
        ASSERT_EQ(snapshots[1], snapshots[2]) << "round " << round;
    }
}

// Settings stored before "Stop the build at a failed stage or a leak" existed load as they
// were, the new setting off; once stored, it loads as stored.
TEST(StoredSettings, SettingsStoredBeforeTheStopSettingLoadAsTheyWere) {
    const std::string stop = "Stop the build at a failed stage or a leak";
    // -1 stands for a store without the value, 0 for stored off and 1 for stored on.
    for (const int stored : {-1, 0, 1}) {
        SCOPED_TRACE(stored);
        MemoryMachine before;
        SeedLocations(before);
        std::string expected;
        {
            frmMain form(before);
            form.Load();
            form.optWindow(kHideCompileWindow).SetValue(true);
            form.optBsp(kModeCustom).SetValue(true);
            // For -1 the box is cleared just as for 0, so the expected window is the one with the
            // setting off.
            form.chkSettings(kStopAtFailure).SetValue(stored == 1 ? 1 : 0);
            form.Unload();
        }
        {
            frmMain form(before);
            form.Load();
            // Taken from a second start, so that both sides of the comparison come from stored
            // values.
            expected = Snapshot(form);
            form.Unload();
        }
        MemoryMachine after;
        SeedLocations(after);
        bool found = false;
        for (const auto& v : before.RegistryValues()) {
            const bool isStop = v.key == "Software\\Zarnith\\Settings" && v.name == stop;
            found = found || isStop;
            // Copies the whole store and drops the one value only in the -1 case.
            if (!isStop || stored != -1) after.SetRegistryValue(v.key, v.name, v.type, v.data);
        }
        // Without this, a changed key or caption would leave nothing to drop, and the -1 case
        // would pass without testing anything.
        ASSERT_TRUE(found);
        frmMain form(after);
        form.Load();
        EXPECT_EQ(Snapshot(form), expected);
        // Equal snapshots would not show a setting that both starts lost, so the values are
        // checked directly too.
        EXPECT_EQ(form.chkSettings(kStopAtFailure).Value(), stored == 1 ? 1 : 0);
        EXPECT_TRUE(form.optWindow(kHideCompileWindow).Value());
    }
}

}  // namespace
}  // namespace zarnith
