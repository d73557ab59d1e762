// Every choice of the window, read at start-up and written when the window closes.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith::modRegistryAccess {
namespace {

const char* const kRoster[] = {
    "Xaero",     "Orbb",   "Slash",  "Sorlag", "Daemia",  "Uriel",   "Wrack", "Keel",
    "Bitterman", "Gorre",  "Anarki", "TankJr", "Patriot", "Cadavre", "Angel", "Klesk",
    "Phobos",    "Mynx",   "Visor",  "Lucy",   "Hunter",  "Razor",   "Major", "Biker",
    "Sarge",     "Stripe", "Grunt",  "Ranger", "Doom",    "Hossman", "Bones", "Crash",
};

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// A stored number as the toolkit converts text: decimal (rounded half to even) or "&h" hex.
std::optional<long> ToNumber(const std::string& stored) {
    std::string text = Trim(stored);
    if (text.empty()) return std::nullopt;
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H')) {
        if (text.size() > 10) return std::nullopt;
        long value = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            value = value * 16 + std::stol(std::string(1, text[i]), nullptr, 16);
        }
        return value;
    }
    std::size_t i = 0, digits = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0 || i != text.size()) return std::nullopt;
    double value = std::nearbyint(std::strtod(text.c_str(), nullptr));
    if (std::fabs(value) > 2147483647.0) return std::nullopt;
    return static_cast<long>(value);
}

std::optional<bool> ToBoolean(const std::string& stored) {
    std::string lower;
    for (char c : Trim(stored))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") return true;
    if (lower == "false") return false;
    if (auto number = ToNumber(stored)) return *number != 0;
    return std::nullopt;
}

class Loader {
  public:
    explicit Loader(frmMain& form) : form_(form) {}

    void CheckBoxes(const std::string& key, const ControlArray<CheckBox>& array) {
        for (auto [i, chk] : array.Members()) {
            std::optional<long> value = ToNumber(Read(key, chk->Caption()));
            if (value && *value >= 0 && *value <= 2)
                chk->SetValue(static_cast<int>(*value));
            else
                Failed();
        }
    }

    void OptionButtons(const std::string& key, const ControlArray<OptionButton>& array) {
        for (auto [i, opt] : array.Members()) {
            if (std::optional<bool> value = ToBoolean(Read(key, opt->Caption())))
                opt->SetValue(*value);
            else
                Failed();
        }
        // Values that are each acceptable can still leave a group with nothing selected
        // ("False" for all); a stage without a mode cannot be built, so that fails too.
        bool selected = false;
        for (auto [i, opt] : array.Members()) selected = selected || opt->Value();
        if (!selected) Failed();
    }

    void ArgumentBoxes(const std::string& key, const ControlArray<TextBox>& array) {
        for (auto [i, box] : array.Members()) box->SetText(Read(key, box->Tag()));
    }

    void Failed() { form_.ResetSettings(); }

    std::string Read(const std::string& key, const std::string& name) {
        return RegReadString(form_.platform, kHkeyCurrentUser, key, name);
    }

  private:
    frmMain& form_;
};

class Saver {
  public:
    explicit Saver(frmMain& form) : form_(form) {}

    void Write(const std::string& key, const std::string& name, const std::string& text) {
        RegWriteString(form_.platform, kHkeyCurrentUser, key, name, text);
    }
    void CheckBoxes(const std::string& key, const ControlArray<CheckBox>& array) {
        for (auto [i, chk] : array.Members())
            Write(key, chk->Caption(), std::to_string(chk->Value()));
    }
    void OptionButtons(const std::string& key, const ControlArray<OptionButton>& array) {
        for (auto [i, opt] : array.Members())
            Write(key, opt->Caption(), opt->Value() ? "True" : "False");
    }
    void ArgumentBoxes(const std::string& key, const ControlArray<TextBox>& array) {
        for (auto [i, box] : array.Members()) Write(key, box->Tag(), box->Text());
    }

  private:
    frmMain& form_;
};

const std::string kBsp = "Software\\Zarnith\\Bsp";
const std::string kBspc = "Software\\Zarnith\\Bspc";
const std::string kLight = "Software\\Zarnith\\Light";
const std::string kVis = "Software\\Zarnith\\Vis";
const std::string kSettings = "Software\\Zarnith\\Settings";
const std::string kLaunch = "Software\\Zarnith\\Launch";
const std::string kBots = "Software\\Zarnith\\Bots";

}  // namespace

void LoadSettings(frmMain& form) {
    modGlobals& g = form.g;
    std::string* paths[] = {&g.Quake3Exe, &g.Q3MapExe, &g.BspcExe};
    for (int i = 0; i < 3; ++i) {
        const ProgramRow& row = kPrograms[i];
        *paths[i] = GetProgramPath(form, false, kProgramLocationsKey, row.valueName, row.fileName,
                                   row.dialogTitle, row.filter);
    }
    Loader load(form);
    try {
        g.MapsFolder = DeriveMapsFolder(g.Quake3Exe);
    } catch (const RuntimeError&) {
        load.Failed();
    }

    load.CheckBoxes(kBsp, form.chkBsp);
    load.ArgumentBoxes(kBsp, form.txtBsp);
    load.OptionButtons(kBsp, form.optBsp);
    load.CheckBoxes(kBspc, form.chkBspc);
    load.ArgumentBoxes(kBspc, form.txtBspc);
    load.OptionButtons(kBspc, form.optBspcFlag);
    load.OptionButtons(kBspc, form.optBspc);
    load.CheckBoxes(kLight, form.chkLight);
    load.ArgumentBoxes(kLight, form.txtLight);
    load.OptionButtons(kLight, form.optLight);
    load.CheckBoxes(kVis, form.chkVis);
    load.ArgumentBoxes(kVis, form.txtVis);
    load.OptionButtons(kVis, form.optVis);
    load.OptionButtons(kSettings, form.optBatch);
    load.OptionButtons(kSettings, form.optWindow);
    load.OptionButtons(kLaunch, form.optLaunch);
    load.OptionButtons(kLaunch, form.optBotSkill);
    load.OptionButtons(kLaunch, form.optGame);
    load.CheckBoxes(kLaunch, form.chkLaunch);

    for (const char* bot : kRoster)
        form.lstBots(load.Read(kBots, bot) == "Include" ? 0 : 1).AddItem(bot);
}

void SaveSettings(frmMain& form) {
    Saver save(form);
    save.CheckBoxes(kBsp, form.chkBsp);
    save.ArgumentBoxes(kBsp, form.txtBsp);
    save.OptionButtons(kBsp, form.optBsp);
    save.CheckBoxes(kBspc, form.chkBspc);
    save.ArgumentBoxes(kBspc, form.txtBspc);
    save.OptionButtons(kBspc, form.optBspcFlag);
    save.OptionButtons(kBspc, form.optBspc);
    save.CheckBoxes(kLight, form.chkLight);
    save.ArgumentBoxes(kLight, form.txtLight);
    save.OptionButtons(kLight, form.optLight);
    save.CheckBoxes(kVis, form.chkVis);
    save.ArgumentBoxes(kVis, form.txtVis);
    save.OptionButtons(kVis, form.optVis);
    save.OptionButtons(kSettings, form.optBatch);
    save.OptionButtons(kSettings, form.optWindow);
    save.CheckBoxes(kLaunch, form.chkLaunch);
    save.OptionButtons(kLaunch, form.optLaunch);
    save.OptionButtons(kLaunch, form.optBotSkill);
    save.OptionButtons(kLaunch, form.optGame);
    for (int list = 0; list < 2; ++list) {
        const ListBox& bots = form.lstBots(list);
        for (int i = 0; i < bots.ListCount(); ++i)
            save.Write(kBots, bots.List(i), list == 0 ? "Include" : "Exclude");
    }
}

}  // namespace zarnith::modRegistryAccess
