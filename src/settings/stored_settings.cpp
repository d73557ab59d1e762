// Every choice of the window, read at start-up and written when the window closes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <variant>

#include "settings/registry_access.h"
#include "settings/registry_layout.h"
#include "shared/decimal.h"
#include "window/frm_main.h"

namespace zarnith::modRegistryAccess {
namespace {

const char* const kRoster[] = {
    "Xaero",     "Orbb",   "Slash",  "Sorlag", "Daemia",  "Uriel",   "Wrack", "Keel",
    "Bitterman", "Gorre",  "Anarki", "TankJr", "Patriot", "Cadavre", "Angel", "Klesk",
    "Phobos",    "Mynx",   "Visor",  "Lucy",   "Hunter",  "Razor",   "Major", "Biker",
    "Sarge",     "Stripe", "Grunt",  "Ranger", "Doom",    "Hossman", "Bones", "Crash",
};

// A stored number as the toolkit converts text: decimal (rounded half to even) or "&h" hex.
std::optional<long> ToNumber(const std::string& stored) {
    std::string text = TrimBlanks(stored);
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
    std::optional<double> decimal = DecimalValue(text);
    if (!decimal) return std::nullopt;
    double value = std::nearbyint(*decimal);
    if (std::fabs(value) > 2147483647.0) return std::nullopt;
    return static_cast<long>(value);
}

// Any number but 0 is True, whatever its size or fraction: nothing is rounded first.
std::optional<bool> ToBoolean(const std::string& stored) {
    std::string text = TrimBlanks(stored);
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") return true;
    if (lower == "false") return false;
    if (std::optional<double> decimal = DecimalValue(text)) return *decimal != 0;
    if (auto number = ToNumber(stored)) return *number != 0;
    return std::nullopt;
}

class Loader {
  public:
    explicit Loader(frmMain& form) : form_(form) {}

    void Group(const StoredGroup& group) {
        std::visit([&](auto* array) { Load(group, *array); }, group.controls);
    }

    void Failed() { form_.ResetSettings(); }

    std::string Read(const std::string& key, const std::string& name) {
        return RegReadString(form_.platform, kHkeyCurrentUser, key, name);
    }

    std::optional<std::string> ReadStored(const std::string& key, const std::string& name) {
        return RegReadStoredString(form_.platform, kHkeyCurrentUser, key, name);
    }

  private:
    void Load(const StoredGroup& group, ControlArray<CheckBox>& array) {
        for (auto [i, chk] : array.Members()) {
            std::optional<long> value = ToNumber(Read(group.key, group.ValueName(i, *chk)));
            if (value && *value >= 0 && *value <= 2)
                chk->SetValue(static_cast<int>(*value));
            else
                Failed();
        }
    }

    void Load(const StoredGroup& group, ControlArray<OptionButton>& array) {
        for (auto [i, opt] : array.Members()) {
            if (std::optional<bool> value = ToBoolean(Read(group.key, group.ValueName(i, *opt))))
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

    void Load(const StoredGroup& group, ControlArray<TextBox>& array) {
        for (auto [i, box] : array.Members()) {
            std::optional<std::string> text = ReadStored(group.key, group.ValueName(i, *box));
            const SwitchRow* row = group.Row(i);
            if (!text && row && row->missingLoadsInitial)
                box->SetText(row->initialText);
            else
                box->SetText(text.value_or(std::string()));
        }
    }

    frmMain& form_;
};

class Saver {
  public:
    explicit Saver(frmMain& form) : form_(form) {}

    void Group(const StoredGroup& group) {
        std::visit([&](auto* array) { Save(group, *array); }, group.controls);
    }

    void Write(const std::string& key, const std::string& name, const std::string& text) {
        const long error = RegWriteStringResult(form_.platform, kHkeyCurrentUser, key, name, text);
        if (error == 0) return;
        if (failedKeys_.empty()) firstError_ = error;
        if (std::find(failedKeys_.begin(), failedKeys_.end(), key) == failedKeys_.end())
            failedKeys_.push_back(key);
    }

    // Once, after every value was tried: which key could not be written, and why.
    void ReportFailures() {
        if (failedKeys_.empty()) return;
        std::string others;
        if (failedKeys_.size() > 1)
            others = " and " + std::to_string(failedKeys_.size() - 1) + " other key" +
                     (failedKeys_.size() > 2 ? "s" : "");
        form_.platform.MsgBox(
            "Zarnith could not save all of its settings: HKEY_CURRENT_USER\\" + failedKeys_[0] +
                others + " could not be written (" + RegistryErrorText(firstError_) +
                "). The changes made in this session to those settings are lost.\r\nMake the key "
                "writable for your account, then set them again.",
            MsgBoxButtons::OK, "Zarnith");
    }

  private:
    void Save(const StoredGroup& group, ControlArray<CheckBox>& array) {
        for (auto [i, chk] : array.Members())
            Write(group.key, group.ValueName(i, *chk), std::to_string(chk->Value()));
    }
    void Save(const StoredGroup& group, ControlArray<OptionButton>& array) {
        for (auto [i, opt] : array.Members())
            Write(group.key, group.ValueName(i, *opt), opt->Value() ? "True" : "False");
    }
    void Save(const StoredGroup& group, ControlArray<TextBox>& array) {
        for (auto [i, box] : array.Members())
            Write(group.key, group.ValueName(i, *box), box->Text());
    }

    frmMain& form_;
    std::vector<std::string> failedKeys_;
    long firstError_ = 0;
};

}  // namespace

void LoadSettings(frmMain& form) {
    modGlobals& g = form.g;
    for (const ProgramRow& row : kPrograms) {
        g.*row.path = GetProgramPath(form, false, kProgramLocationsKey, row.valueName, row.fileName,
                                     row.dialogTitle, row.filter);
    }
    Loader load(form);
    try {
        g.MapsFolder = DeriveMapsFolder(g.Quake3Exe);
    } catch (const RuntimeError&) {
        load.Failed();
    }
    for (const StoredGroup& group : StoredLayout(form)) load.Group(group);
    for (const char* bot : kRoster)
        form.lstBots(load.Read(kBotsKey, bot) == "Include" ? kIncludeList : kExcludeList)
            .AddItem(bot);
}

// Each value is written on its own, so the order of the writes shows nowhere.
void SaveSettings(frmMain& form) {
    Saver save(form);
    for (const StoredGroup& group : StoredLayout(form)) save.Group(group);
    for (int list : {kIncludeList, kExcludeList}) {
        const ListBox& bots = form.lstBots(list);
        for (int i = 0; i < bots.ListCount(); ++i)
            save.Write(kBotsKey, bots.List(i), list == kIncludeList ? "Include" : "Exclude");
    }
    save.ReportFailures();
}

}  // namespace zarnith::modRegistryAccess
