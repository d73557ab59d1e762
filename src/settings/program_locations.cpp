// The three programs' locations: asked for when missing, stored as soon as chosen.
#include <algorithm>
#include <cctype>

#include "platform/controls/controls.h"
#include "settings/registry_access.h"

namespace zarnith::modRegistryAccess {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The name must already be in small letters, or be meant to match case by case. The size test
// comes first because the subtraction is unsigned: a name shorter than the ending would wrap round
// to a huge position and make compare throw.
bool EndsWith(const std::string& lowerName, const std::string& end) {
    return lowerName.size() >= end.size() &&
           lowerName.compare(lowerName.size() - end.size(), end.size(), end) == 0;
}

// The base path first; the home path where it is another folder.
std::vector<std::string> EachPath(const GamePaths& game) {
    // Leaving out empty and repeated paths lets callers loop without checks of their own: base and
    // home both "/g" give one entry, and no game at all gives none. Paths are compared as exact
    // text.
    std::vector<std::string> paths;
    for (const std::string* path : {&game.base, &game.home})
        if (!path->empty() && std::find(paths.begin(), paths.end(), *path) == paths.end())
            paths.push_back(*path);
    return paths;
}

// The test is whether the folder can be listed, not what is in it, so an empty baseq3 counts too.
bool HoldsGameData(Platform& platform, const std::string& folder) {
    for (const char* data : {"baseq3", "baseoa"})
        if (platform.FolderFiles(ChildPath(folder, data, platform.Paths()))) return true;
    return false;
}

// A program run by an interpreter: its first bytes "#!".
bool IsScript(Platform& platform, const std::string& program) {
    long error = 0;
    const Handle file = platform.OpenFileForReading(program, error);
    if (!file) return false;
    OwnedHandle owner(platform, file);
    std::uint8_t start[2] = {};
    std::uint32_t read = 0;
    // A file shorter than two bytes reads fewer and is no script, hence the check on the count
    // before the bytes.
    return platform.ReadFileAt(file, 0, start, read) && read == 2 && start[0] == '#' &&
           start[1] == '!';
}

}  // namespace

// The folder name is the outer loop, so baseq3 below the home path wins over baseoa below the base
// path.
std::string GameDataFolder(Platform& platform, const GamePaths& game) {
    // Without a game folder the names would be looked for in the current folder.
    for (const char* folder : {"baseq3", "baseoa"})
        for (const std::string& path : EachPath(game))
            if (platform.FolderFiles(ChildPath(path, folder, platform.Paths()))) return folder;
    return "baseq3";
}

std::vector<std::string> DataFolderChoices(Platform& platform, const GamePaths& game) {
    std::vector<std::string> choices;
    for (const std::string& path : EachPath(game)) {
        // A path that cannot be listed counts as one without subfolders, so a missing home folder
        // does not hide what the base path offers.
        for (const std::string& name :
             platform.FolderSubfolders(path).value_or(std::vector<std::string>{})) {
            // Only names already accepted are compared. With "Mymod" taken from the base path,
            // "mymod" below the home path is skipped; had the base path's folder held neither maps
            // nor an archive, the home path's would still get its chance.
            if (std::any_of(choices.begin(), choices.end(),
                            [&](const std::string& c) { return Lower(c) == Lower(name); }))
                continue;
            const std::string folder = ChildPath(path, name, platform.Paths());
            const auto inner =
                platform.FolderSubfolders(folder).value_or(std::vector<std::string>{});
            const auto files = platform.FolderFiles(folder).value_or(std::vector<std::string>{});
            const bool maps = std::any_of(inner.begin(), inner.end(),
                                          [](const std::string& n) { return Lower(n) == "maps"; });
            const bool archive = std::any_of(files.begin(), files.end(), [](const std::string& n) {
                return EndsWith(Lower(n), ".pk3");
            });
            if (maps || archive) choices.push_back(name);
        }
    }
    return choices;
}

std::string DataFolderInUse(Platform& platform, const GamePaths& game, const std::string& choice) {
    if (!choice.empty())
        for (const std::string& offered : DataFolderChoices(platform, game))
            if (Lower(offered) == Lower(choice)) return offered;
    return GameDataFolder(platform, game);
}

// The data folder has to be settled first, since both maps folders are built from it. Callers must
// be ready for the throw while either path is empty.
GameDataPlace DeriveGameData(Platform& platform, const GamePaths& game, const std::string& choice) {
    if (game.home.empty() || game.base.empty())
        throw RuntimeError(5, "Invalid procedure call or argument");
    const PathStyle style = platform.Paths();
    GameDataPlace place;
    place.dataFolder = DataFolderInUse(platform, game, choice);
    place.mapsFolder = MapsFolderIn(game.home, place.dataFolder, style);
    if (game.base != game.home) {
        // Only below a data folder the game has: one made for the automatic choice would
        // decide it from then on.
        for (const std::string* path : {&game.base, &game.home})
            if (platform.FolderSubfolders(ChildPath(*path, place.dataFolder, style))) {
                platform.MakeFolders(place.mapsFolder);
                break;
            }
        // This stays inside the test for separate paths: with one folder for both it would list
        // the main maps folder twice. Unlike the home path's, this maps folder is not made here,
        // only used when it can be written to.
        const std::string system = MapsFolderIn(game.base, place.dataFolder, style);
        if (platform.FolderWritable(system)) place.otherMapsFolders.push_back(system);
    }
    return place;
}

// Starts from the program's own folder and the engine's home folder, then returns at the first
// place that has better evidence: game data beside the program, a Flatpak's files, an installed
// game named like a launcher script. When none fits, the starting proposal stands.
GamePaths ProposedGamePaths(Platform& platform, const std::string& gameProgram) {
    const PathStyle style = platform.Paths();
    const std::string own = GameFolder(gameProgram, style);
    // The folder part keeps its last separator, so the rest is the bare file name:
    // "/usr/games/openarena" splits into "/usr/games/" and "openarena".
    const std::string name = gameProgram.substr(own.size());
    const std::string engineHome =
        Lower(name).find("openarena") != std::string::npos ? ".openarena" : ".q3a";
    GamePaths proposed{FolderWithoutEnd(own, style),
                       ChildPath(platform.HomeFolder(), engineHome, style)};
    // A program given without a folder leaves nothing to search from, so the proposal is returned
    // with an empty base path.
    if (own.empty() || HoldsGameData(platform, own)) return proposed;
    // A Flatpak's program is .../exports/bin/ID; its files are .../app/ID/current/active/files
    // and what it keeps in the home folder is below ~/.var/app/ID.
    const std::string exports =
        std::string(1, style.separator) + "exports" + style.separator + "bin" + style.separator;
    if (EndsWith(own, exports)) {
        // Cutting the 13 characters of "/exports/bin/" from "/var/lib/flatpak/exports/bin/" leaves
        // "/var/lib/flatpak", the folder that app is below.
        const std::string root = own.substr(0, own.size() - exports.size());
        // The inner parentheses matter: the separator is a char, and adding it straight to the
        // literal "app" would move a pointer instead of joining text.
        const std::string files =
            ChildPath(root,
                      "app" + (style.separator + name) + style.separator + "current" +
                          style.separator + "active" + style.separator + "files",
                      style);
        if (platform.FolderSubfolders(files)) {
            proposed.base = files;
            // The files folder remains the base path when neither place holds game data. There is
            // no break, so share/games wins over lib when both do.
            for (const char* inside : {"lib", "share/games"}) {
                std::string folder = ChildPath(ChildPath(files, inside, style), Lower(name), style);
                // "share/games" is written with a slash, which has to become the platform's
                // separator.
                std::replace(folder.begin(), folder.end(), '/', style.separator);
                if (HoldsGameData(platform, folder)) proposed.base = folder;
            }
            proposed.home = ChildPath(
                ChildPath(ChildPath(ChildPath(platform.HomeFolder(), ".var", style), "app", style),
                          name, style),
                engineHome, style);
            return proposed;
        }
    }
    // An engine takes its own folder for its base path; a launcher script (Debian's
    // /usr/games/openarena) names one, where the system installed the game by its name.
    if (!IsScript(platform, gameProgram)) return proposed;
    // The program's name as the system names its data folder: openarena.x86_64 as openarena.
    std::vector<std::string> names{name};
    // The name is cut at its first dot. A dot at the very start is not cut at, since the empty
    // name left would stand for the install folder itself.
    if (const std::size_t dot = name.find('.'); dot != std::string::npos && dot > 0)
        names.push_back(name.substr(0, dot));
    // An earlier install folder wins over a later one, and within a folder the full name is tried
    // before the shortened one. Only the base path changes; the home path stays as proposed.
    for (const std::string& folder : platform.GameInstallFolders())
        for (const std::string& each : names)
            if (const std::string installed = ChildPath(folder, each, style);
                HoldsGameData(platform, installed)) {
                proposed.base = installed;
                return proposed;
            }
    return proposed;
}

// Both sides lose their last separator before they are compared, so "/home/u/.openarena/" matches
// a proposed "/home/u/.openarena" and is paired with the proposed base path. A folder such as
// "/games/q3" becomes both paths.
GamePaths FromGameFolder(const std::string& folder, const GamePaths& proposed, PathStyle style) {
    const std::string stored = FolderWithoutEnd(folder, style);
    if (stored == FolderWithoutEnd(proposed.home, style)) return {proposed.base, stored};
    return GamePaths::Both(stored);
}

std::string UnstoredLocationText(const std::string& location, const std::string& keyPath,
                                 long error) {
    // The root is fixed in the text, so this fits only writes made below HKEY_CURRENT_USER.
    return "The location " + location + " could not be stored: HKEY_CURRENT_USER\\" + keyPath +
           " could not be written (" + RegistryErrorText(error) +
           "). Zarnith uses it until it closes, but its next start will not know it.\r\nMake "
           "the key writable for your account, then choose it again.";
}

std::string GetProgramPath(Platform& platform, CommonDialog& dlg, bool askAlways,
                           const std::string& keyPath, const std::string& valueName,
                           const std::string& fileName, const std::string& dialogTitle,
                           const std::string& filter, const std::optional<std::string>& holding,
                           const std::string& startFolder) {
    const std::string held =
        holding ? *holding : RegReadString(platform, kHkeyCurrentUser, keyPath, valueName);
    // What the dialog gave last; taken only once it is there, so that a cancel keeps the
    // location held, which is the one stored.
    std::string chosen = held;
    try {
        // A stored location that still exists ends the call without a dialog and without being
        // written again.
        if (!askAlways && platform.FileExists(held)) return held;
        for (;;) {
            dlg.dialogTitle = dialogTitle;
            dlg.fileName = fileName;
            dlg.filter = filter;
            dlg.flags = 0x804;
            dlg.cancelError = true;
            // After a choice that does not exist, the dialog opens again at that choice rather
            // than at the location held.
            dlg.initDir = chosen.empty() ? startFolder : chosen;
            OpenFileResult result = platform.ShowOpen(
                {dlg.dialogTitle, dlg.fileName, dlg.filter, dlg.flags, dlg.initDir});
            // Thrown inside the try, so a failed dialog ends in the handler below, with its
            // message and the end of the program, and does not reach the caller.
            if (result.kind == OpenFileResult::Kind::Failed)
                throw RuntimeError(result.errorNumber, result.errorDescription);
            if (result.kind == OpenFileResult::Kind::Cancelled) {
                // Returns the location held, even if a missing file was chosen in an earlier
                // round, and stores nothing.
                if (askAlways) return held;
                MsgBoxResult answer =
                    platform.MsgBox(kCancelledQuestionText, MsgBoxButtons::YesNo, "Zarnith");
                if (answer == MsgBoxResult::No) platform.End();
                continue;
            }
            dlg.fileName = result.fileName;
            chosen = dlg.fileName;
            // A chosen file that does not exist brings the dialog back without a message.
            if (platform.FileExists(chosen)) break;
        }
    } catch (const RuntimeError& error) {
        platform.MsgBox(std::to_string(error.number()) + ": " + error.what() +
                            "\r\n\r\nThis program will now terminate...",
                        MsgBoxButtons::OK, "Zarnith");
        platform.End();
    }
    // Storing comes after the loop, so only a file that was found is written. A refused write does
    // not change what is returned.
    StoreProgramPath(platform, keyPath, valueName, chosen);
    return chosen;
}

void StoreProgramPath(Platform& platform, const std::string& keyPath, const std::string& valueName,
                      const std::string& path) {
    // Used all the same: it is the user's choice, and the box says that it is not kept.
    if (const long error =
            RegWriteStringResult(platform, kHkeyCurrentUser, keyPath, valueName, path))
        platform.MsgBox(UnstoredLocationText(path, keyPath, error), MsgBoxButtons::OK, "Zarnith");
}

// Folders come before names: the second name beside the game is taken before the first name in a
// system folder. A null entry in names is skipped, so a caller with one name can leave the other
// slot null.
std::optional<std::string> FoundProgram(Platform& platform, const std::string& gameProgram,
                                        const std::array<const char*, 2>& names) {
    const PathStyle style = platform.Paths();
    std::vector<std::string> folders;
    if (const std::string beside = GameFolder(gameProgram, style); !beside.empty())
        folders.push_back(FolderWithoutEnd(beside, style));
    for (const std::string& folder : platform.ProgramSearchFolders()) folders.push_back(folder);
    for (const std::string& folder : folders)
        for (const char* name : names)
            if (name)
                if (const std::string path = ChildPath(folder, name, style);
                    platform.FileExists(path))
                    return path;
    return std::nullopt;
}

}  // namespace zarnith::modRegistryAccess
