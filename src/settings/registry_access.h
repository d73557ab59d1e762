// The settings store and the procedures built on it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/globals.h"

namespace zarnith {

class CommonDialog;

namespace modRegistryAccess {

constexpr std::size_t kReadBufferSize = 1024;
inline const std::string kProgramLocationsKey = "Software\\Zarnith\\Program Locations";

bool RegWriteString(Platform& platform, Handle root, const std::string& keyPath,
                    const std::string& valueName, const std::string& text);
// RegWriteString's work, giving the system's error (0 when written).
long RegWriteStringResult(Platform& platform, Handle root, const std::string& keyPath,
                          const std::string& valueName, const std::string& text);
// As RegWriteStringResult, but a value already stored is left as it is (0 then too).
long RegAddStringResult(Platform& platform, Handle root, const std::string& keyPath,
                        const std::string& valueName, const std::string& text);
// A registry error in the program's words ("access is denied").
std::string RegistryErrorText(long error);
std::string RegReadString(Platform& platform, Handle root, const std::string& keyPath,
                          const std::string& valueName);

// What a read found: the text, no such key or value, or one that is there but could not be
// read (a key that refuses the program's access, a value too long for the read).
enum class ReadOutcome { Read, Missing, Unreadable };
struct StoredRead {
    ReadOutcome outcome = ReadOutcome::Missing;
    std::string text;  // as RegReadString gives it: empty unless read
};
// How much of a value is read: the store's fixed buffer, or the size the registry reports.
enum class ReadSize { Fixed, Reported };
StoredRead RegReadValue(Platform& platform, Handle root, const std::string& keyPath,
                        const std::string& valueName, ReadSize size = ReadSize::Fixed);

// A location chosen that the store refused, and that Zarnith uses for this session only.
std::string UnstoredLocationText(const std::string& location, const std::string& keyPath,
                                 long error);

// `holding`: the location the program holds, when it holds one (the Settings page). It is
// what a cancel keeps, since the stored one may not read back. `startFolder`: where the
// dialog opens when no location is held.
std::string GetProgramPath(Platform& platform, CommonDialog& dlg, bool askAlways,
                           const std::string& keyPath, const std::string& valueName,
                           const std::string& fileName, const std::string& dialogTitle,
                           const std::string& filter,
                           const std::optional<std::string>& holding = std::nullopt,
                           const std::string& startFolder = {});

// The greeting of a start that knows none of the programs.
inline const std::string kFirstStartText =
    "Welcome to Zarnith.\r\n\r\n"
    "Zarnith needs the game and its two compilers: q3map, which builds your map, and bspc, "
    "which makes the areas the bots move in. Show it the game's program first; the compilers "
    "it finds beside the game it takes from there, and it asks for any it does not find.\r\n\r\n"
    "You can change each of them later on the Settings page.";

// Asked when the user cancels a start's dialog: Yes shows the dialog again, No ends Zarnith.
inline const std::string kCancelledQuestionText =
    "You must set the program paths before running Zarnith.\r\n"
    "Do you want to continue?\r\n\r\n"
    "Yes: choose the program now.\r\n"
    "No: close Zarnith; you can set it up next time you run it.";

// Stores a program's location chosen by the user, and says so when the store refuses it.
void StoreProgramPath(Platform& platform, const std::string& keyPath, const std::string& valueName,
                      const std::string& path);

// The first of `names` found beside the game's program, then in the system's program folders.
std::optional<std::string> FoundProgram(Platform& platform, const std::string& gameProgram,
                                        const std::array<const char*, 2>& names);

// The choice of data folder stored beside the programs' locations: a folder's name, or
// empty (or missing) for the automatic one.
inline const std::string kGameDataValue = "game data";

// The data folders a user can choose: the subfolders of the game's paths that hold a maps
// folder or a .pk3 archive, each name once, the base path's first, in the order the system
// lists them.
std::vector<std::string> DataFolderChoices(Platform& platform, const GamePaths& game);

// The data folder in use: the choice where the game's paths offer it (spelt as its folder
// is), else the automatic one. A choice not offered now stays stored, to be used again
// once its folder is back.
std::string DataFolderInUse(Platform& platform, const GamePaths& game, const std::string& choice);

struct GameDataPlace {
    std::string dataFolder;
    std::string mapsFolder;  // the home path, the data folder and "\maps\"
    // The folders of the user's maps after it: the base path's, where it is apart and
    // writable.
    std::vector<std::string> otherMapsFolders;
};
// From the game's paths and the choice; throws RuntimeError when there is no game folder.
// Where the home path is apart from the base path, its maps folder is made when missing
// and the data folder is one of the game's, as the game makes it at its first run.
GameDataPlace DeriveGameData(Platform& platform, const GamePaths& game, const std::string& choice);

// Where the game's paths are settings of their own (the platform's gameFolderIsASetting), stored
// beside the programs' locations.
inline const std::string kGameBasePathValue = "game base path";
inline const std::string kGameHomePathValue = "game home path";
// An older Zarnith's one game folder, read where the two are not stored.
inline const std::string kGameFolderValue = "game folder";

// The paths the engine has by default for a game program, each without its last separator,
// as a folder dialog gives a folder. The base path: the program's own folder when that holds
// baseq3 or baseoa; else a Flatpak's files; else the folder named as the program in one of
// the system's game install folders (/usr/lib/openarena for /usr/games/openarena) that holds
// one; else the program's own folder, as the engine takes it. The home path: below the
// user's home, ~/.openarena for a program named openarena..., ~/.q3a for any other (a
// Flatpak's below ~/.var/app).
GamePaths ProposedGamePaths(Platform& platform, const std::string& gameProgram);

// The game paths an older Zarnith's one game folder stands for: the home path where it is
// the one proposed (beside the base path proposed), else both.
GamePaths FromGameFolder(const std::string& folder, const GamePaths& proposed, PathStyle style);

// The folder of maps and game data: baseq3 where one of the game's paths has one, else
// baseoa (OpenArena's) where one has that, else baseq3.
std::string GameDataFolder(Platform& platform, const GamePaths& game);

// The folders whose bots the game defines, in the order the engine reads them, a later
// one's file over an earlier one's: the base data folder (baseq3, baseoa) below the base
// path, then below the home path, then a mod's folder (mymod) below each likewise.
std::vector<std::string> RosterFolders(Platform& platform, const GamePaths& game,
                                       const std::string& dataFolder);

class SettingsForm;
void LoadSettings(SettingsForm& form);
void SaveSettings(SettingsForm& form);
// Between these two a machine that writes its settings file whole writes it once, not once a
// value: a build's stage times. A write that fails at the release is retried by the save,
// which tells it.
void HoldStore(SettingsForm& form);
void ReleaseStore(SettingsForm& form);
// The bot lists read again from the game's data, for a new game location or data folder:
// a bot shown keeps its list, a bot new to the lists takes its stored side.
void RefreshBotLists(SettingsForm& form);

}  // namespace modRegistryAccess
}  // namespace zarnith
