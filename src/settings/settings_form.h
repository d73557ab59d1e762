// What loading and saving the settings need of the window, which implements it: the
// settings know the store and its layout, never the window's class.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/platform.h"
#include "settings/registry_layout.h"
#include "shared/globals.h"

namespace zarnith {

// A stored value that is there but could not be read at start-up, and the text its control
// would have stored then: the close leaves the stored value as it is unless that changed.
struct UnreadSetting {
    std::string key, name, textAtLoad;
};

namespace modRegistryAccess {

class SettingsForm {
  public:
    virtual ~SettingsForm() = default;
    virtual Platform& Machine() = 0;
    virtual modGlobals& Globals() = 0;
    // The controls stored, group by group, in the order they are loaded: a group that fails
    // to load resets every setting, so a later group's values survive a failure of an
    // earlier one. The bot lists follow them, under kBotsKey.
    virtual std::vector<StoredGroup> StoredLayout() = 0;
    // The bots in the game, or those out of it.
    virtual ListBox& BotList(bool inGame) = 0;
    // The line beside them that tells what of the game's bots files could not be read.
    virtual Label& RosterProblems() = 0;
    // The dialog that locates a program.
    virtual CommonDialog& FileDialog() = 0;
    // The factory values, when a stored one cannot be taken.
    virtual void ResetSettings() = 0;
    virtual std::vector<UnreadSetting>& UnreadSettings() = 0;
    // The map of the last build, as stored or since built; nothing when none is known.
    virtual std::optional<std::string>& LastMap() = 0;
    // The page last shown (its tab's key), shown again at the next start.
    virtual std::optional<std::string>& LastPage() = 0;
    // The store's key held open through a build and through the save (0 when none is): a
    // store that writes its file when its last key closes then writes a build's stage times,
    // or the save's values, once. Between them each value reaches the file as it is set.
    virtual Handle& StoreHold() = 0;
};

}  // namespace modRegistryAccess
}  // namespace zarnith
