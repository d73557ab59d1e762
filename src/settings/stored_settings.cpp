// Every choice of the window, read at start-up and written when the window closes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <variant>

#include "launch/bot_roster.h"
#include "launch/platform_game_data.h"
#include "settings/registry_access.h"
#include "settings/registry_layout.h"
#include "settings/settings_form.h"
#include "shared/decimal.h"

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

// Every value SaveSettings stores, in its order, with the text it stores.
template <typename Store>
void EachStoredText(SettingsForm& form, Store&& store) {
    for (const StoredGroup& group : form.StoredLayout()) {
        std::visit(
            [&](auto* array) {
                for (auto [i, control] : array->Members())
                    store(group.key, group.ValueName(i, *control), StoredText(*control));
            },
            group.controls);
    }
    if (const std::optional<std::string>& lastMap = form.LastMap())
        store(kSettingsKey, kLastMapName, *lastMap);
    if (const std::optional<std::string>& lastPage = form.LastPage())
        store(kSettingsKey, kLastPageName, *lastPage);
    for (bool inGame : {true, false}) {
        const ListBox& bots = form.BotList(inGame);
        for (int i = 0; i < bots.ListCount(); ++i)
            store(kBotsKey, bots.List(i), inGame ? "Include" : "Exclude");
    }
}

class Loader {
  public:
    explicit Loader(SettingsForm& form) : form_(form) {}

    void Group(const StoredGroup& group) {
        std::visit([&](auto* array) { Load(group, *array); }, group.controls);
    }

    void Failed() { form_.ResetSettings(); }

    std::string Read(const std::string& key, const std::string& name) {
        return Value(key, name, ReadSize::Fixed).text;
    }

    // Nothing when the value is missing or cannot be read.
    std::optional<std::string> ReadWhole(const std::string& key, const std::string& name) {
        StoredRead read = Value(key, name, ReadSize::Reported);
        if (read.outcome != ReadOutcome::Read) return std::nullopt;
        return read.text;
    }

    // The values this loader could not read, once every control has its state; those
    // remembered before stay unless read again.
    void RememberUnread() {
        auto& remembered = form_.UnreadSettings();
        EachStoredText(form_, [&](const std::string& key, const std::string& name,
                                  const std::string& text) {
            if (std::find(unread_.begin(), unread_.end(), std::pair(key, name)) == unread_.end())
                return;
            std::erase_if(remembered,
                          [&](const UnreadSetting& u) { return u.key == key && u.name == name; });
            remembered.push_back({key, name, text});
        });
    }

  private:
    StoredRead Value(const std::string& key, const std::string& name, ReadSize size) {
        StoredRead read = RegReadValue(form_.Machine(), kHkeyCurrentUser, key, name, size);
        if (read.outcome == ReadOutcome::Unreadable) unread_.emplace_back(key, name);
        return read;
    }

    void Load(const StoredGroup& group, ControlArray<CheckBox>& array) {
        for (auto [i, chk] : array.Members()) {
            StoredRead read = Value(group.key, group.ValueName(i, *chk), ReadSize::Fixed);
            if (read.outcome == ReadOutcome::Missing && group.missingKeepsState) continue;
            const SwitchRow* row = group.Row(i);
            // Settings stored before the switch was there.
            if (read.outcome == ReadOutcome::Missing && row && row->missingLoadsInitial) {
                chk->SetValue(row->factoryChecked ? 1 : 0);
                continue;
            }
            std::optional<long> value = ToNumber(read.text);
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
            const std::string name = group.ValueName(i, *box);
            StoredRead read =
                Value(group.key, name, i == group.readWhole ? ReadSize::Reported : ReadSize::Fixed);
            // Longer than the box takes, it would be cut and stored cut: it counts as unread.
            if (read.outcome == ReadOutcome::Read && !box->Holds(read.text)) {
                unread_.emplace_back(group.key, name);
                read = {ReadOutcome::Unreadable, {}};
            }
            const SwitchRow* row = group.Row(i);
            if (read.outcome == ReadOutcome::Missing && row && row->missingLoadsInitial)
                box->SetText(row->initialText);
            else
                box->SetText(read.text);
        }
    }

    SettingsForm& form_;
    std::vector<std::pair<std::string, std::string>> unread_;  // key, name
};

class Saver {
  public:
    explicit Saver(SettingsForm& form) : form_(form) {}

    void Write(const std::string& key, const std::string& name, const std::string& text) {
        Failure(key, RegWriteStringResult(form_.Machine(), kHkeyCurrentUser, key, name, text));
        Wrote(key);
    }

    // Written only where nothing is stored, for a value whose stored one could not be read.
    void Add(const std::string& key, const std::string& name, const std::string& text) {
        Failure(key, RegAddStringResult(form_.Machine(), kHkeyCurrentUser, key, name, text));
        Wrote(key);
    }

    // The store let go: a file that could not be written loses every key written to it.
    void Release(Handle& hold) {
        if (!hold) return;
        const long error = form_.Machine().RegCloseKey(hold);
        hold = 0;
        if (error)
            for (const std::string& key : written_) Failure(key, error);
    }

    // Once, after every value was tried: which key could not be written, and why.
    void ReportFailures() {
        if (failedKeys_.empty()) return;
        std::string others;
        if (failedKeys_.size() > 1)
            others = " and " + std::to_string(failedKeys_.size() - 1) + " other key" +
                     (failedKeys_.size() > 2 ? "s" : "");
        form_.Machine().MsgBox(
            "Zarnith could not save all of its settings: HKEY_CURRENT_USER\\" + failedKeys_[0] +
                others + " could not be written (" + RegistryErrorText(firstError_) +
                "). The changes made in this session to those settings are lost.\r\nMake the key "
                "writable for your account, then set them again.",
            MsgBoxButtons::OK, "Zarnith");
    }

  private:
    void Failure(const std::string& key, long error) {
        if (error == 0) return;
        if (failedKeys_.empty()) firstError_ = error;
        if (std::find(failedKeys_.begin(), failedKeys_.end(), key) == failedKeys_.end())
            failedKeys_.push_back(key);
    }

    void Wrote(const std::string& key) {
        if (std::find(written_.begin(), written_.end(), key) == written_.end())
            written_.push_back(key);
    }

    SettingsForm& form_;
    std::vector<std::string> written_;
    std::vector<std::string> failedKeys_;
    long firstError_ = 0;
};

// Opens the hold where the store is there to hold; nothing is made for it.
void Hold(SettingsForm& form) {
    Handle& hold = form.StoreHold();
    if (hold) return;
    Platform& machine = form.Machine();
    if (machine.RegOpenKeyExA(kHkeyCurrentUser, machine.ToAnsi(kStoreKey), kKeyAccess, hold) != 0)
        hold = 0;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The bots of the game at the game's location: its own, or the defaults when its data name
// none (or there is no game folder).
BotRosterResult GameRoster(SettingsForm& form, const GamePaths& game) {
    std::vector<std::string> defaults(std::begin(kRoster), std::end(kRoster));
    if (game.base.empty() && game.home.empty()) return {defaults, false, {}};
    Platform& machine = form.Machine();
    PlatformGameData data(machine);
    // The data folder in use, as the maps folder and the command lines have it.
    std::string dataFolder = form.Globals().DataFolder;
    if (dataFolder.empty()) dataFolder = GameDataFolder(machine, game);
    return BotRoster(data, RosterFolders(machine, game, dataFolder), defaults);
}

// The most problems the line's tip lists; the rest are counted.
constexpr std::size_t kProblemsListed = 12;

// The roster's problems on the Launch Options page, their paths from the game's folders on:
// the first one's file on the line, and each in the line's tip; no line when there are none.
void ShowRosterProblems(Label& line, const std::vector<std::string>& problems,
                        const GamePaths& game) {
    line.SetVisible(!problems.empty());
    if (problems.empty()) {
        line.SetCaption("");
        line.SetToolTipText("");
        return;
    }
    auto shortened = [&](const std::string& problem) {
        for (const std::string* folder : {&game.home, &game.base})
            if (!folder->empty() && problem.size() > folder->size() &&
                LowerAscii(problem.substr(0, folder->size())) == LowerAscii(*folder))
                return problem.substr(folder->size());
        return problem;
    };
    // Two lines hold the file; why is in the tip.
    const std::size_t count = problems.size();
    const std::string first = shortened(problems[0]);
    line.SetCaption("Bots left out: " + first.substr(0, first.find(": ")) +
                    (count > 1 ? " and " + std::to_string(count - 1) + " more" : "") +
                    "; the tip tells why");
    std::string tip;
    for (std::size_t i = 0; i < count && i < kProblemsListed; ++i)
        tip += (i ? "\n" : "") + shortened(problems[i]);
    if (count > kProblemsListed)
        tip += "\nand " + std::to_string(count - kProblemsListed) + " more";
    line.SetToolTipText(tip);
}

// The lists hold the game's bots: one shown now keeps its side (the engine matches names
// ignoring case), any other takes its stored side.
void FillBotLists(SettingsForm& form, Loader& load) {
    std::map<std::string, bool> shown;
    for (bool inGame : {true, false}) {
        const ListBox& list = form.BotList(inGame);
        for (int i = 0; i < list.ListCount(); ++i) shown.emplace(LowerAscii(list.List(i)), inGame);
    }
    std::vector<std::string> sides[2];
    const GamePaths game = GamePathsInUse(form.Globals(), form.Machine().Paths(),
                                          form.Machine().Traits().gameFolderIsASetting);
    BotRosterResult roster = GameRoster(form, game);
    ShowRosterProblems(form.RosterProblems(), roster.problems, game);
    for (std::string& bot : roster.names) {
        auto kept = shown.find(LowerAscii(bot));
        const bool inGame =
            kept != shown.end() ? kept->second : load.Read(kBotsKey, bot) == "Include";
        sides[inGame].push_back(std::move(bot));
    }
    for (bool inGame : {true, false}) {
        form.BotList(inGame).Clear();
        form.BotList(inGame).AddItems(std::move(sides[inGame]));
    }
}

// The game's paths as stored; where one is not, what an older Zarnith's game folder stood
// for, else the proposal for the game program. Stored at once, as a program's location
// found at the first run is.
void LoadGamePaths(Platform& machine, modGlobals& g) {
    auto read = [&](const std::string& name) {
        std::string text = RegReadString(machine, kHkeyCurrentUser, kProgramLocationsKey, name);
        // The store keeps empty text as a blank.
        return TrimBlanks(text).empty() ? std::string() : text;
    };
    g.BasePathSetting = read(kGameBasePathValue);
    g.HomePathSetting = read(kGameHomePathValue);
    if (!g.BasePathSetting.empty() && !g.HomePathSetting.empty()) return;
    GamePaths proposed = ProposedGamePaths(machine, g.Quake3Exe);
    if (const std::string older = read(kGameFolderValue); !older.empty())
        proposed = FromGameFolder(older, proposed, machine.Paths());
    for (auto [setting, name, value] :
         {std::tuple{&g.BasePathSetting, &kGameBasePathValue, &proposed.base},
          std::tuple{&g.HomePathSetting, &kGameHomePathValue, &proposed.home}}) {
        if (!setting->empty()) continue;
        *setting = *value;
        RegWriteString(machine, kHkeyCurrentUser, kProgramLocationsKey, *name, *setting);
    }
}

}  // namespace

std::vector<std::string> RosterFolders(Platform& platform, const GamePaths& game,
                                       const std::string& dataFolder) {
    if ((game.base.empty() && game.home.empty()) || dataFolder.empty()) return {};
    const PathStyle style = platform.Paths();
    std::vector<std::string> data{dataFolder};
    if (IsModFolder(dataFolder)) data.insert(data.begin(), GameDataFolder(platform, game));
    std::vector<std::string> folders;
    for (const std::string& each : data)
        for (const std::string* path : {&game.base, &game.home})
            if (!path->empty()) {
                std::string folder = ChildPath(*path, each, style);
                if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                    folders.push_back(std::move(folder));
            }
    return folders;
}

void RefreshBotLists(SettingsForm& form) {
    Loader load(form);
    FillBotLists(form, load);
    load.RememberUnread();
}

void LoadSettings(SettingsForm& form) {
    modGlobals& g = form.Globals();
    Platform& machine = form.Machine();
    // Windows' dialog opens where a dialog last chose (the folder the choice made current, or
    // the one the system remembers); Qt's opens wherever Zarnith was started. There each
    // opens where the program before it was found, the game's where such programs are.
    const bool own = !machine.Traits().dialogsRememberTheirFolder;
    // A first start, with no program known, says in one box what comes; a compiler never
    // stored that it finds it takes without asking, and says which (one stored that is no
    // good is the user's to mend, and is asked for).
    auto unknown = [&](const ProgramRow& row) {
        return RegReadValue(machine, kHkeyCurrentUser, kProgramLocationsKey, row.valueName)
                   .outcome == ReadOutcome::Missing;
    };
    const bool first = std::all_of(kPrograms.begin(), kPrograms.end(), unknown);
    if (first) machine.MsgBox(kFirstStartText, MsgBoxButtons::OK, "Zarnith");
    std::string found, taken;
    // Told before the next dialog, so that a No there does not leave it unsaid.
    auto tellTaken = [&] {
        if (taken.empty()) return;
        machine.MsgBox("Zarnith uses the compilers it found:" + taken +
                           "\r\n\r\nYou can change them on the Settings page.",
                       MsgBoxButtons::OK, "Zarnith");
        taken.clear();
    };
    for (const ProgramRow& row : kPrograms) {
        const ProgramDialog& dialog = row.Dialog(machine.Paths());
        if (row.id != Program::Game && unknown(row))
            if (const auto program = FoundProgram(machine, g.Quake3Exe, dialog.foundAs)) {
                StoreProgramPath(machine, kProgramLocationsKey, row.valueName, *program);
                g.*row.path = *program;
                found = *program;
                taken += "\r\n" + *program;
                continue;
            }
        if (row.id != Program::Game) tellTaken();
        std::string start;
        if (own && !found.empty()) {
            start = found;
        } else if (own) {
            start = machine.FolderSubfolders(dialog.startFolder) ? dialog.startFolder
                                                                 : machine.HomeFolder();
        }
        g.*row.path =
            GetProgramPath(machine, form.FileDialog(), false, kProgramLocationsKey, row.valueName,
                           dialog.fileName, dialog.dialogTitle, dialog.filter, std::nullopt, start);
        found = g.*row.path;
    }
    tellTaken();
    g.DataFolderChoice =
        RegReadString(form.Machine(), kHkeyCurrentUser, kProgramLocationsKey, kGameDataValue);
    // The store keeps empty text as a blank.
    if (TrimBlanks(g.DataFolderChoice).empty()) g.DataFolderChoice.clear();
    if (machine.Traits().gameFolderIsASetting) LoadGamePaths(machine, g);
    Loader load(form);
    try {
        const GameDataPlace place = DeriveGameData(
            form.Machine(),
            GamePathsInUse(g, machine.Paths(), machine.Traits().gameFolderIsASetting),
            g.DataFolderChoice);
        g.DataFolder = place.dataFolder;
        g.MapsFolder = place.mapsFolder;
        g.OtherMapsFolders = place.otherMapsFolders;
    } catch (const RuntimeError&) {
        load.Failed();
    }
    for (const StoredGroup& group : form.StoredLayout()) load.Group(group);
    form.LastMap() = load.ReadWhole(kSettingsKey, kLastMapName);
    form.LastPage() = load.ReadWhole(kSettingsKey, kLastPageName);
    form.UnreadSettings().clear();
    // A start shows the stored sides alone, whatever a load before it left in the lists.
    form.BotList(true).Clear();
    form.BotList(false).Clear();
    FillBotLists(form, load);
    load.RememberUnread();
}

void HoldStore(SettingsForm& form) {
    Hold(form);
}

void ReleaseStore(SettingsForm& form) {
    Handle& hold = form.StoreHold();
    if (!hold) return;
    form.Machine().RegCloseKey(hold);
    hold = 0;
}

// Each value is written on its own, so the order of the writes shows nowhere.
void SaveSettings(SettingsForm& form) {
    Saver save(form);
    Hold(form);
    EachStoredText(form,
                   [&](const std::string& key, const std::string& name, const std::string& text) {
                       const auto& unread = form.UnreadSettings();
                       // Unchanged since a load that could not read it: what is stored stays.
                       const bool asLoaded =
                           std::any_of(unread.begin(), unread.end(), [&](const UnreadSetting& u) {
                               return u.key == key && u.name == name && u.textAtLoad == text;
                           });
                       if (asLoaded)
                           save.Add(key, name, text);
                       else
                           save.Write(key, name, text);
                   });
    save.Release(form.StoreHold());
    save.ReportFailures();
}

}  // namespace zarnith::modRegistryAccess
