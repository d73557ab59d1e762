// The program's one window: its controls, their handlers and the window's procedures.
// The procedures read the controls into plain values and hand them to their subsystem's
// rules (options/, launch/, runner/, settings/), which know nothing of the window.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "launch/launch_command.h"
#include "options/stage_command.h"
#include "platform/controls/controls.h"
#include "platform/platform.h"
#include "runner/build.h"
#include "runner/build_plan.h"
#include "runner/run_observer.h"
#include "settings/presets.h"
#include "settings/settings_form.h"
#include "shared/globals.h"
#include "shared/stage_table.h"

namespace zarnith {

// The fixed Indexes of the window's control arrays.
inline constexpr int kBuildButton = 0, kExitButton = 1;               // cmdZarnith
inline constexpr int kMapListTitle = 0;                               // lblMisc
inline constexpr int kAboutPage = 7;                                  // picTab
inline constexpr int kRunGame = 0, kIncludeBots = 1;                  // chkLaunch
inline constexpr int kDevMap = 0;                                     // optLaunch
inline constexpr int kIncludeList = 0, kExcludeList = 1;              // lstBots
inline constexpr int kInGameHeading = 40, kNotInGameHeading = 41;     // lblMisc, over lstBots
inline constexpr int kMoveIn = 0, kMoveOut = 1;                       // cmdBots "<", ">"
inline constexpr int kUseBatch = 0, kNoBatch = 1;                     // optBatch
inline constexpr int kShowCompileWindow = 0, kHideCompileWindow = 1;  // optWindow
inline constexpr int kStopAtFailure = 0;                              // chkSettings
inline constexpr int kQuake3Path = 0, kQ3MapPath = 1, kBspcPath = 2;  // txtPath, cmdChangePath
inline constexpr int kOperationBsp2Aas = 0;                           // optBspcFlag
// The window's width, the preset column in it.
inline constexpr int kWindowWidthPixels = 508, kWindowWidthTwips = kWindowWidthPixels * 15;
// The window's height at a build, the strip in view: two lines of time labels and the
// output line under them (a batch build's time there).
inline constexpr int kDirectBuildHeightTwips = 6000;
// And with the build's output shown under them, where no console window shows it.
inline constexpr int kLiveOutputHeightTwips = 7800;
// The map list's title, as the filter in force; its access key takes the keyboard into the
// list.
inline constexpr const char* kSourceMapsTitle = "&Map (*.map)";
inline constexpr const char* kCompiledMapsTitle = "&Map (*.bsp)";

// One stage's row and the controls made from it.
struct StagePage {
    const StageRow* row;
    ControlArray<CheckBox>* switches;
    ControlArray<TextBox>* boxes;
    ControlArray<OptionButton>* modes;
    ControlArray<OptionButton>* operations;  // null when the page has none
    Label* timeLabel;
};

class frmMain : public modRegistryAccess::SettingsForm, private RunObserver {
    // Every control array of the window by the name the program gives it, made as the
    // layout and the stage table name them; the named members below refer into it.
    template <class T>
    using Arrays = std::map<std::string, ControlArray<T>>;
    std::tuple<Arrays<Label>, Arrays<Panel>, Arrays<OptionButton>, Arrays<CheckBox>,
               Arrays<TextBox>, Arrays<CommandButton>, Arrays<ListBox>>
        arrays_;

  public:
    template <class T>
    ControlArray<T>& ArrayNamed(const std::string& name) {
        return std::get<Arrays<T>>(arrays_)[name];
    }

    explicit frmMain(Platform& platform);
    ~frmMain();
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    Platform& platform;
    modGlobals g;

    // The window and its controls, named as the program names them.
    Form window{"frmMain"};
    ControlArray<Label>& lblMisc = ArrayNamed<Label>("lblMisc");
    ListBox* lstMap = nullptr;
    ControlArray<Panel>& picZarnith = ArrayNamed<Panel>("picZarnith");
    ControlArray<CommandButton>& cmdZarnith = ArrayNamed<CommandButton>("cmdZarnith");
    CommandButton* cmdCancel = nullptr;
    CommandButton* cmdOpenLog = nullptr;   // the selected map's last build log
    CommandButton* cmdOpenMaps = nullptr;  // the maps folder, in the file manager
    TabStrip* tabZarnith = nullptr;
    ControlArray<Panel>& picTab = ArrayNamed<Panel>("picTab");
    ControlArray<Label>& lblCompile = ArrayNamed<Label>("lblCompile");
    // The stages' own arrays, as their rows of the stage table name them.
    ControlArray<OptionButton>& optBsp = ArrayNamed<OptionButton>("optBsp");
    ControlArray<OptionButton>& optVis = ArrayNamed<OptionButton>("optVis");
    ControlArray<OptionButton>& optLight = ArrayNamed<OptionButton>("optLight");
    ControlArray<OptionButton>& optBspc = ArrayNamed<OptionButton>("optBspc");
    ControlArray<CheckBox>& chkBsp = ArrayNamed<CheckBox>("chkBsp");
    ControlArray<CheckBox>& chkVis = ArrayNamed<CheckBox>("chkVis");
    ControlArray<CheckBox>& chkLight = ArrayNamed<CheckBox>("chkLight");
    ControlArray<CheckBox>& chkBspc = ArrayNamed<CheckBox>("chkBspc");
    ControlArray<TextBox>& txtBsp = ArrayNamed<TextBox>("txtBsp");
    ControlArray<TextBox>& txtVis = ArrayNamed<TextBox>("txtVis");
    ControlArray<TextBox>& txtLight = ArrayNamed<TextBox>("txtLight");
    ControlArray<TextBox>& txtBspc = ArrayNamed<TextBox>("txtBspc");
    ControlArray<OptionButton>& optBspcFlag = ArrayNamed<OptionButton>("optBspcFlag");
    ControlArray<CheckBox>& chkLaunch = ArrayNamed<CheckBox>("chkLaunch");
    ControlArray<Panel>& picLaunch = ArrayNamed<Panel>("picLaunch");
    ControlArray<OptionButton>& optLaunch = ArrayNamed<OptionButton>("optLaunch");
    ControlArray<OptionButton>& optGame = ArrayNamed<OptionButton>("optGame");
    ControlArray<OptionButton>& optBotSkill = ArrayNamed<OptionButton>("optBotSkill");
    ControlArray<ListBox>& lstBots = ArrayNamed<ListBox>("lstBots");
    ControlArray<CommandButton>& cmdBots = ArrayNamed<CommandButton>("cmdBots");
    ControlArray<Panel>& picSettings = ArrayNamed<Panel>("picSettings");
    ControlArray<CheckBox>& chkSettings = ArrayNamed<CheckBox>("chkSettings");
    ControlArray<OptionButton>& optBatch = ArrayNamed<OptionButton>("optBatch");
    ControlArray<OptionButton>& optWindow = ArrayNamed<OptionButton>("optWindow");
    ControlArray<TextBox>& txtPath = ArrayNamed<TextBox>("txtPath");
    ControlArray<CommandButton>& cmdChangePath = ArrayNamed<CommandButton>("cmdChangePath");
    ListBox* lstDataFolder = nullptr;
    Image* imgLogo = nullptr;
    Label* lblVersion = nullptr;
    Label* lblOutput = nullptr;  // the running stage's latest output line
    Label* lblRoster = nullptr;  // what of the game's bots files could not be read
    // Where the game's paths are settings of their own: each path and the button choosing it,
    // and the line that says where the maps go.
    Label* lblBasePath = nullptr;
    CommandButton* cmdBasePath = nullptr;
    Label* lblHomePath = nullptr;
    CommandButton* cmdHomePath = nullptr;
    Label* lblMapsPlace = nullptr;
    CommonDialog* dlgFind = nullptr;

    // The presets beside the pages: the list, the line that tells which is in use, the name
    // a preset is saved as, and its buttons.
    ListBox* lstPreset = nullptr;
    Label* lblPresetState = nullptr;
    TextBox* txtPresetName = nullptr;
    CommandButton* cmdPresetSave = nullptr;
    CommandButton* cmdPresetDelete = nullptr;

    // On a POSIX machine only: the build's last lines of output, while it runs.
    TextBox* txtOutput = nullptr;

    // Filled by LoadSettings, read by SaveSettings.
    std::vector<UnreadSetting> unreadSettings;

    // Every control, the window first, in creation order (containers before contents).
    const std::vector<Control*>& AllControls() const { return all_; }
    Control* Find(const std::string& name, int index) const;

    // The four stages, in the order of the stage table.
    const std::vector<StagePage>& Stages() const { return stages_; }
    const StagePage* Stage(const std::string& name) const;
    // The modes, switches and operation a stage's page shows.
    StagePageValue ReadStagePage(const StagePage& page) const;
    LaunchValue ReadLaunchPage() const;
    ProgramLocations Locations() const;
    // Everything a build is made of, as the window shows it now.
    BuildRequest ReadBuildRequest() const;

    // The map named on the command line, selected at Load; none when none was.
    void SetStartMap(std::optional<std::string> path) { startMap_ = std::move(path); }

    // Window events.
    void Load();
    void Unload();  // the close box and Exit; runs SaveSettings once
    bool Unloaded() const { return unloaded_; }

    // Procedures.
    void ResetSettings() override;
    void RefreshMapList();
    // The bot lists read again from the game's data (a new game location or data folder),
    // each bot shown keeping its list.
    void RefreshBotRoster();
    // The game folder's data folders to choose from, the one in use selected.
    void RefreshDataFolders();
    void UpdateCaption();
    void ApplyStageMode(const std::string& stage, bool custom);
    // The map compiler's pages after its path changed: its own switches shown, the other's hidden.
    void ShowCompilerSwitches();
    // In Normal a page's greyed switches show what Normal passes; the user's own ticks are
    // held meanwhile and come back with Custom or None, and they are what is stored.
    void ShowWhatNormalPasses(const StagePage& page);
    void StagePageEdited(const StagePage& page);
    void ReleaseNormalDisplays();
    bool BspMakesMetaSurfaces() const;
    void BuildMap();
    // A map file given by its path (dropped on the window, named on the command line):
    // selected when it is one the list shows, else the user is told where maps must be.
    void OpenMapFile(const std::string& path);

    // Composition steps of BuildMap.
    void ComposeStageCommands();
    void ComposeLaunchCommand();

  private:
    void CreateControls();
    void BindHandlers();

    void Form_Activate();
    void tabZarnith_Click();
    void lstMap_Click();
    void lstMap_DblClick();
    void Switch_Click(const StagePage& page, int index);
    void Operation_Click(const StagePage& page, int index);
    void StageMode_Click(const StagePage& page, int index);
    void cmdZarnith_Click(int index);
    void cmdCancel_Click();
    void chkLaunch_Click(int index);
    void cmdBots_Click(int index);
    void lstBots_Click(int index);
    void lstBots_DblClick(int index);
    void optBatch_Click(int index);
    void cmdChangePath_Click(int index);
    // A location typed or pasted into its box, checked and stored as "..." does.
    void txtPath_LostFocus(int index);
    // The program's location in use: the game's data follow the game's, and the box shows it.
    void UseProgramPath(int index, const std::string& path);
    void cmdOpenLog_Click();
    void cmdOpenMaps_Click();
    void Form_DropFiles(const std::vector<std::string>& paths);
    void ArgumentBox_GotFocus(const StagePage& page, int index);
    void lstDataFolder_Click();
    void cmdGamePath_Click(bool home);
    // The game's paths on the Settings page, where they are settings.
    void ShowGamePaths();
    // DataFolder and the maps folders from the game's paths and the choice, the bots read
    // again; false when nothing was derived (no game folder).
    bool DeriveGameData();
    // The folder of the map selected, else the user's maps folder.
    std::string SelectedMapsFolder() const;
    // The maps selected in the list, in its order, when there are two or more; else none.
    std::vector<QueuedMap> SelectedQueue() const;
    // Each stage's time label as it is before its stage runs.
    void ShowStagesWaiting();

    // What the settings need of the window.
    Platform& Machine() override;
    modGlobals& Globals() override;
    std::vector<modRegistryAccess::StoredGroup> StoredLayout() override;
    ListBox& BotList(bool inGame) override;
    Label& RosterProblems() override;
    CommonDialog& FileDialog() override;
    std::vector<UnreadSetting>& UnreadSettings() override;
    std::optional<std::string>& LastMap() override;
    std::optional<std::string>& LastPage() override;
    Handle& StoreHold() override;

    // What the runners tell and ask the window.
    void ShowStageTime(const StageRow& stage, const std::string& caption) override;
    void ShowStageProgress(const StageRow& stage, std::optional<int> percent) override;
    void MarkStage(const StageRow& stage, bool running) override;
    void ShowOutputLine(const std::string& line) override;
    void ShowQueuePlace(const std::string& mapName, int place, int count) override;
    bool CancelEndsQueue() override;
    bool Closing() override;
    void ShowOutput(const std::string& text) override;
    void ShowRunning(bool running) override;
    void Tell(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    bool CancelPressed() override;
    void ClearCancel() override;
    bool Closed() override;
    bool GameWanted() override;

    // What a build locks until it ends: one list, for every control that could change the
    // map or the options under it.
    std::vector<Control*> LockedWhileBuilding();
    // The log button usable exactly when the selected map has a log.
    void UpdateLogButton();
    std::string SelectedLogPath() const;
    // A refusal in its box; true when the user chose to build anyway.
    bool Accepted(const Refusal& refusal);
    // The press's plan run, its commands shown where the program has always kept them.
    void RunPressed();

    // The presets (presets_page.cpp).
    void RefreshPresets();
    modRegistryAccess::PresetValues ReadPresetValues() const;
    void ApplyPresetValues(const modRegistryAccess::PresetValues& values);
    const modRegistryAccess::Preset* PresetNamed(const std::string& name) const;
    void ShowPresetState();
    // A stage page changed: the preset in use may no longer be what the pages show.
    void StagePagesChanged();
    // Nothing is applied or saved while a build runs, as the pages stay as built.
    void SetPresetsLocked(bool locked);
    void lstPreset_Click();
    void cmdPresetSave_Click();
    void cmdPresetDelete_Click();

    void MoveBot(int source, int target);
    void SetBotControlsEnabled(bool enabled);

    std::vector<std::unique_ptr<Control>> owned_;
    std::vector<Control*> all_;
    std::vector<StagePage> stages_;
    bool unloaded_ = false;
    Build build_;
    std::optional<std::string> lastMap_;
    // While a queue builds: the map being built, what the output line says of it, and how
    // many maps follow it.
    std::string queueMap_, queuePlace_;
    int queueLeft_ = 0;
    std::optional<std::string> lastPage_;
    std::optional<std::string> startMap_;
    // From the end of Load to Unload; by stage name, each held tick by its switch's Index.
    bool showNormal_ = false;
    std::map<std::string, std::map<int, int>> heldInNormal_;
    Handle storeHold_ = 0;
    // The data folder list's item that stands for the automatic choice.
    std::string automaticItem_;
    // Each listed map's folder, by its name in the list.
    std::map<std::string, std::string> mapFolders_;
    bool fillingDataFolders_ = false;
    std::vector<modRegistryAccess::Preset> presets_;
    std::string presetInUse_;  // empty for none
    bool applyingPreset_ = false;
    bool presetsLocked_ = false;
};

}  // namespace zarnith
