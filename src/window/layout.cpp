// Every control of the window as laid out, before any setting is loaded.
#include <iterator>
#include <stdexcept>
#include <tuple>

#include "window/frm_main.h"

namespace zarnith {
namespace {

// Pixels from twips, for the figures given in twips.
constexpr int T(int twips) {
    return twips / 15;
}

enum class Look { Normal, StageTitle, PageTitle, AboutTitle, AboutShadow, Credit, Output };

enum Flags : unsigned {
    kNone = 0,
    kHidden = 1,
    kDisabled = 2,
    kChecked = 4,
    kWrap = 8,
    kCentre = 16,
    kAutoSize = 32,
    kEllipsis = 64,
    kLines = 128,  // a multi-line box the user only reads
};

struct Row {
    ControlKind kind;
    const char* name;
    int index;
    const char* container;  // "" for the window itself
    int containerIndex;
    int left, top, width, height;  // pixels in the container
    const char* caption;
    Look look = Look::Normal;
    unsigned flags = kNone;
    const char* tag = "";
    const char* text = "";
};

using K = ControlKind;

// A page's title, as wide as the longest ("Launch Options") needs in its font at every DPI,
// short of the roster's note beside it.
constexpr int kPageTitleWidth = 172;

// The window outside the pages and the pages themselves; the stages' own controls come
// from the stage table, at the places marked.
const Row kTop[] = {
    {K::Label, "lblMisc", 0, "", -1, 6, 5, 26, 13, "&Map", Look::StageTitle, kAutoSize},
    {K::ListBox, "lstMap", -1, "", -1, 5, 20, 115, 71, ""},
    // Beside the list's title, over its right end: the log of the map selected below.
    {K::CommandButton, "cmdOpenLog", -1, "", -1, 80, 2, 40, 17, "Lo&g", Look::Normal, kDisabled},
    // Under the list, its bottom on Build's: the folder the list shows, in the file manager.
    {K::CommandButton, "cmdOpenMaps", -1, "", -1, 5, 92, 115, 17, "Open maps &folder"},
};
// Then each stage's mode group.
const Row kMiddle[] = {
    {K::CommandButton, "cmdZarnith", 0, "", -1, 130, 73, 180, 30, "B&uild"},
    {K::CommandButton, "cmdCancel", -1, "", -1, 130, 73, 180, 30, "Cancel", Look::Normal, kHidden},
    {K::CommandButton, "cmdZarnith", 1, "", -1, 315, 73, 70, 30, "E&xit"},
    {K::TabStrip, "tabZarnith", -1, "", -1, 5, 110, 380, 210, ""},
    // The pages; start-up hides them and places them at 10, 135; 370 x 180.
    {K::Panel, "picTab", 1, "", -1, 10, 135, 370, 180, ""},
    {K::Panel, "picTab", 2, "", -1, 10, 135, 370, 180, ""},
    {K::Panel, "picTab", 3, "", -1, 10, 135, 370, 180, ""},
    {K::Panel, "picTab", 4, "", -1, 10, 135, 370, 180, ""},
    {K::Panel, "picTab", 5, "", -1, 10, 135, 370, 180, ""},
    {K::Panel, "picTab", 6, "", -1, 10, 135, 370, 180, ""},
    {K::Panel, "picTab", 7, "", -1, 10, 135, 370, 180, ""},
};
// Then each stage's time label, then each switch page's title.
const Row kPages[] = {
    // Launch Options page, in twips.
    {K::Label, "lblMisc", 21, "picTab", 5, T(75), T(0), kPageTitleWidth, T(420), "Launch Options",
     Look::PageTitle},
    {K::CheckBox, "chkLaunch", 0, "picTab", 5, T(75), T(525), T(2250), T(195),
     "Run Quake after build", Look::Normal, kChecked},
    {K::CheckBox, "chkLaunch", 1, "picTab", 5, T(2400), T(525), T(2250), T(195),
     "Include bots at launch", Look::Normal, kChecked},
    {K::Panel, "picLaunch", 0, "picTab", 5, T(75), T(1050), T(2025), T(450), ""},
    {K::OptionButton, "optLaunch", 0, "picLaunch", 0, T(0), T(0), T(1950), T(195), "DevMap"},
    {K::OptionButton, "optLaunch", 1, "picLaunch", 0, T(0), T(225), T(1950), T(195), "SPDevMap"},
    {K::Panel, "picLaunch", 1, "picTab", 5, T(75), T(1725), T(2025), T(900), ""},
    {K::OptionButton, "optGame", 0, "picLaunch", 1, T(0), T(0), T(1950), T(195), "Free for all"},
    {K::OptionButton, "optGame", 1, "picLaunch", 1, T(0), T(225), T(1950), T(195), "1 on 1"},
    {K::OptionButton, "optGame", 2, "picLaunch", 1, T(0), T(450), T(1950), T(195),
     "Team Deathmatch"},
    {K::OptionButton, "optGame", 3, "picLaunch", 1, T(0), T(675), T(1950), T(195),
     "Capture the flag"},
    {K::Label, "lblMisc", 12, "picTab", 5, T(2400), T(825), T(930), T(195), "Skill level"},
    {K::OptionButton, "optBotSkill", 0, "picTab", 5, T(3330), T(825), T(390), T(195), "1"},
    {K::OptionButton, "optBotSkill", 1, "picTab", 5, T(3765), T(825), T(390), T(195), "2"},
    {K::OptionButton, "optBotSkill", 2, "picTab", 5, T(4200), T(825), T(390), T(195), "3"},
    {K::OptionButton, "optBotSkill", 3, "picTab", 5, T(4635), T(825), T(390), T(195), "4"},
    {K::OptionButton, "optBotSkill", 4, "picTab", 5, T(5070), T(825), T(390), T(195), "5"},
    // The bot lists, each under its heading, in pixels: they give up the top of their
    // height to the headings and keep their width. Each heading is made just before its
    // list, so that its access key takes the keyboard into the list.
    {K::Label, "lblMisc", kInGameHeading, "picTab", 5, T(2400), 72, T(1275), 13, "&In the game"},
    {K::ListBox, "lstBots", 0, "picTab", 5, T(2400), 87, T(1275), 88, ""},
    {K::CommandButton, "cmdBots", 0, "picTab", 5, T(3750), 88, T(375), T(285), "<", Look::Normal,
     kDisabled},
    {K::CommandButton, "cmdBots", 1, "picTab", 5, T(3750), 108, T(375), T(285), ">", Look::Normal,
     kDisabled},
    {K::Label, "lblMisc", kNotInGameHeading, "picTab", 5, 278, 72, 92, 13, "&Not in the game"},
    {K::ListBox, "lstBots", 1, "picTab", 5, 278, 87, 92, 88, ""},
    // Beside the page's title, over the right column: what of the bots files could not be
    // read, in two lines at most (the tip lists each); shown only when there is something.
    {K::Label, "lblRoster", -1, "picTab", 5, 180, 2, 185, 27, "", Look::Normal, kHidden | kWrap},

    // Settings page, in pixels.
    {K::Label, "lblMisc", 22, "picTab", 6, T(75), 0, kPageTitleWidth, T(420), "Settings",
     Look::PageTitle},
    // Each program's label on its box's line: as far down as the box's border and margin put
    // the box's text, and as wide as the gap before the box.
    {K::Label, "lblMisc", 24, "picTab", 6, 5, 38, 74, 13, "Quake3 path"},
    {K::TextBox, "txtPath", 0, "picTab", 6, 81, 35, 254, 19, ""},
    {K::CommandButton, "cmdChangePath", 0, "picTab", 6, 340, 35, 25, 19, "..."},
    {K::Label, "lblMisc", 25, "picTab", 6, 5, 58, 74, 13, "Q3map path"},
    {K::TextBox, "txtPath", 1, "picTab", 6, 81, 55, 254, 19, ""},
    {K::CommandButton, "cmdChangePath", 1, "picTab", 6, 340, 55, 25, 19, "..."},
    {K::Label, "lblMisc", 26, "picTab", 6, 5, 78, 74, 13, "Bspc path"},
    {K::TextBox, "txtPath", 2, "picTab", 6, 81, 75, 254, 19, ""},
    {K::CommandButton, "cmdChangePath", 2, "picTab", 6, 340, 75, 25, 19, "..."},
    {K::Panel, "picSettings", 0, "picTab", 6, 5, 100, 140, 30, ""},
    {K::OptionButton, "optBatch", 0, "picSettings", 0, 0, 0, 140, 13, "Use batch file"},
    {K::OptionButton, "optBatch", 1, "picSettings", 0, 0, 15, 140, 13, "Don't use batch file"},
    {K::Panel, "picSettings", 1, "picTab", 6, 5, 132, 142, 30, ""},
    {K::OptionButton, "optWindow", 0, "picSettings", 1, 0, 0, 142, 13, "Show compile window"},
    {K::OptionButton, "optWindow", 1, "picSettings", 1, 0, 15, 142, 13, "Hide compile window"},
    // The game data folder, beside the option groups, as wide as the path rows reach.
    {K::Label, "lblMisc", 23, "picTab", 6, 150, 100, 215, 13, "Game &data folder"},
    {K::ListBox, "lstDataFolder", -1, "picTab", 6, 150, 115, 215, 45, ""},
    // Under both, as wide as the path rows.
    {K::CheckBox, "chkSettings", kStopAtFailure, "picTab", 6, 5, 164, 360, 13,
     "Stop the build at a failed stage or a leak"},

    // About page, in pixels.
    {K::Image, "imgLogo", -1, "picTab", 7, 5, 5, 125, 170, ""},
    {K::Label, "lblMisc", 6, "picTab", 7, 140, 13, 220, 54, "Zarnith", Look::AboutShadow, kCentre},
    {K::Label, "lblMisc", 7, "picTab", 7, 140, 13, 220, 54, "Zarnith", Look::AboutTitle, kCentre},
    {K::Label, "lblMisc", 8, "picTab", 7, 233, 52, 127, 27, "by its team", Look::Credit, kAutoSize},
    {K::Label, "lblVersion", -1, "picTab", 7, 140, 90, 220, 13, "Version"},
    {K::Label, "lblMisc", 9, "picTab", 7, 140, 110, 220, 32,
     "Send your comments and suggestions to zarnith@example.org", Look::Normal, kWrap},
    {K::Label, "lblMisc", 10, "picTab", 7, 140, 143, 220, 13,
     "Zarnith (c) 2026 the Zarnith developers", Look::Normal, kAutoSize},
    {K::Label, "lblMisc", 11, "picTab", 7, 140, 160, 220, 13,
     "Quake III Arena (c) id Software, Inc.", Look::Normal, kAutoSize},
    {K::CommonDialog, "dlgFind", -1, "picTab", 7, 0, 0, 0, 0, ""},
};

// The presets, in a column of their own right of the rest, from the top to the tab strip's
// foot; made after every other control, so that those keep their places and order.
constexpr int kPresetLeft = 392, kPresetWidth = 105;
const Row kPresets[] = {
    {K::Label, "lblMisc", 42, "", -1, kPresetLeft, 5, kPresetWidth, 13, "&Preset",
     Look::StageTitle},
    {K::ListBox, "lstPreset", -1, "", -1, kPresetLeft, 20, kPresetWidth, 160, ""},
    {K::Label, "lblPresetState", -1, "", -1, kPresetLeft, 183, kPresetWidth, 30, "", Look::Normal,
     kWrap},
    {K::Label, "lblMisc", 43, "", -1, kPresetLeft, 214, kPresetWidth, 13, "Na&me"},
    {K::TextBox, "txtPresetName", -1, "", -1, kPresetLeft, 229, kPresetWidth, 19, ""},
    {K::CommandButton, "cmdPresetSave", -1, "", -1, kPresetLeft, 256, kPresetWidth, 25, "Save as"},
    {K::CommandButton, "cmdPresetDelete", -1, "", -1, kPresetLeft, 288, kPresetWidth, 25, "Dele&te",
     Look::Normal, kDisabled},
};

// Where each stage's mode group and time label sit, in the stage table's order.
struct StagePlace {
    int modePanelLeft, timeLabelLeft;
};
constexpr int kTimeLabelHeight = 28;
constexpr StagePlace kStagePlaces[] = {{130, 5}, {195, 100}, {260, 195}, {325, 285}};
static_assert(std::size(kStagePlaces) == std::tuple_size_v<decltype(kStages)>);

// The switch pages' check boxes, argument boxes and operation buttons sit on a grid of
// columns at 75, 2025, 3885 twips and rows from 525 twips, 300 apart; the third column
// starts early enough for "-verboseentities" to fit before the page's edge.
constexpr int kColumnTwips[] = {75, 2025, 3885};
constexpr int RowTwips(int row) {
    return 525 + 300 * (row - 1);
}

Font FontOf(Look look) {
    switch (look) {
        case Look::StageTitle:
            return {"Tahoma", 8.25, true, false};
        case Look::PageTitle:
            return {"Times New Roman", 18, true, true};
        case Look::AboutTitle:
        case Look::AboutShadow:
            return {"Times New Roman", 36, true, true};
        case Look::Credit:
            return {"Times New Roman", 18, false, false};
        case Look::Output:
            // Tools line up their output in columns.
            return {"Courier New", 8.25, false, false};
        case Look::Normal:
            break;
    }
    return {};
}

std::unique_ptr<Control> Make(ControlKind kind, const std::string& name, int index) {
    switch (kind) {
        case K::Label:
            return std::make_unique<Label>(name, index);
        case K::CommandButton:
            return std::make_unique<CommandButton>(name, index);
        case K::CheckBox:
            return std::make_unique<CheckBox>(name, index);
        case K::OptionButton:
            return std::make_unique<OptionButton>(name, index);
        case K::TextBox:
            return std::make_unique<TextBox>(name, index);
        case K::ListBox:
            return std::make_unique<ListBox>(name, index);
        case K::Panel:
            return std::make_unique<Panel>(name, index);
        case K::Image:
            return std::make_unique<Image>(name, index);
        case K::TabStrip:
            return std::make_unique<TabStrip>(name, index);
        case K::CommonDialog:
            return std::make_unique<CommonDialog>(name, index);
        case K::Form:
            break;
    }
    throw std::logic_error("no such control kind");
}

template <class T>
T* BindOne(const frmMain& form, const std::string& name) {
    return static_cast<T*>(form.Find(name, -1));
}

}  // namespace

void frmMain::CreateControls() {
    window.SetCaption("Zarnith");
    window.Move(0, 0, kWindowWidthPixels, 350);
    window.SetWidthTwips(kWindowWidthTwips);
    window.SetHeightTwips(5250);
    all_.push_back(&window);

    auto add = [this](std::unique_ptr<Control> control, const char* container, int containerIndex,
                      int left, int top, int width, int height) -> Control& {
        Control& c = *control;
        c.SetContainer(*container ? Find(container, containerIndex) : &window);
        c.Move(left, top, width, height);
        all_.push_back(&c);
        owned_.push_back(std::move(control));
        return c;
    };

    auto place = [&](const Row& row) {
        Control& c = add(Make(row.kind, row.name, row.index), row.container, row.containerIndex,
                         row.left, row.top, row.width, row.height);
        c.SetCaption(row.caption);
        c.SetFont(FontOf(row.look));
        if (row.look != Look::Normal && row.look != Look::Output) c.SetForeColor(kDarkRed);
        if (row.look == Look::AboutShadow) c.SetForeColor(Color::Rgb(128, 128, 128));
        if (row.flags & kHidden) c.SetVisible(false);
        if (row.flags & kDisabled) c.SetEnabled(false);
        if (row.flags & kWrap) c.SetWordWrap(true);
        if (row.flags & kCentre) c.SetAlignment(Alignment::Center);
        if (row.flags & kAutoSize) c.SetAutoSize(true);
        if (row.flags & kEllipsis) c.SetEndEllipsis(true);
        if (row.flags & kChecked) static_cast<CheckBox&>(c).SetValue(1);
        if (row.flags & kLines) {
            static_cast<TextBox&>(c).SetMultiLine(true);
            static_cast<TextBox&>(c).SetLocked(true);
        }
        if (row.kind == K::OptionButton) c.SetForeColor(kBlack);
        if (row.kind == K::TextBox && (row.flags & kDisabled)) c.SetBackColor(kButtonFace);
        if (row.kind == K::Image) static_cast<Image&>(c).pictureResource = 1;
    };
    static const char* const kModeCaptions[] = {"None", "Normal", "Custom"};

    for (const Row& row : kTop) place(row);
    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const StageRow& stage = kStages[i];
        place({K::Panel, "picZarnith", stage.modePanel, "", -1, kStagePlaces[i].modePanelLeft, 5,
               60, 60, ""});
        place({K::Label, "lblMisc", stage.modeTitle, "picZarnith", stage.modePanel, 18, 0, 42, 13,
               stage.name, Look::StageTitle});
        for (int mode = kModeNone; mode <= kModeCustom; ++mode)
            place({K::OptionButton, stage.modeArray, mode, "picZarnith", stage.modePanel, 0,
                   15 + 15 * mode, 60, 13, kModeCaptions[mode]});
    }
    for (const Row& row : kMiddle) place(row);
    // Two lines each, so that a running stage's estimate and a cancelled one's word go
    // under its time: narrow enough that the line breaks before "(last" at every DPI
    // ("Vis 00:00:01 (last" is 84 pixels at 96 DPI), wide enough for "(last 100:00:00)".
    for (std::size_t i = 0; i < kStages.size(); ++i)
        place({K::Label, "lblCompile", kStages[i].timeLabel, "", -1, kStagePlaces[i].timeLabelLeft,
               323, 80, kTimeLabelHeight, kStages[i].name, Look::Normal, kWrap});
    for (const StageRow& stage : kStages)
        place({K::Label, "lblMisc", stage.pageTitle, "picTab", stage.page, T(75), 0,
               kPageTitleWidth, T(420), stage.name, Look::PageTitle});
    for (const Row& row : kPages) place(row);

    for (const StageRow& stage : kStages) {
        auto placeSwitch = [&](ControlKind kind, const char* array, const SwitchRow& s) {
            int left = T(kColumnTwips[s.column - 1]);
            int top = T(RowTwips(s.row));
            const bool boxed = s.number != NumberKind::None;
            // A switch of the first two columns, with its box, reaches to a pixel before the
            // next column: room for the longest captions ("-forcesidesvisible", "-lightmapsize"
            // before its box), each column's boxes in one line; the last column ends two
            // pixels before the page's edge ("-verboseentities" whole).
            const int reach = s.column < 3
                                  ? kColumnTwips[s.column] - kColumnTwips[s.column - 1] - 15
                                  : 5520 - kColumnTwips[2];
            int width = T(boxed ? reach - 450 : reach);
            Control& c =
                add(Make(kind, array, s.index), "picTab", stage.page, left, top, width, T(195));
            c.SetCaption(s.caption);
            c.SetToolTipText(s.toolTip);
            if (kind == K::OptionButton) c.SetForeColor(kBlack);
            if (boxed) {
                // The box is a little higher than its check box.
                Control& box = add(std::make_unique<TextBox>(stage.boxArray, s.index), "picTab",
                                   stage.page, left + width, top - 3, T(450), T(285));
                box.SetTag(s.tag);
                box.SetToolTipText(s.toolTip);
                static_cast<TextBox&>(box).SetText(s.initialText);
                // Argument boxes come up dead: their switches start clear.
                box.SetEnabled(false);
                box.SetBackColor(kButtonFace);
            }
        };
        for (const SwitchRow& s : stage.operations)
            placeSwitch(K::OptionButton, kOperationArray, s);
        for (const SwitchRow& s : stage.switches) placeSwitch(K::CheckBox, stage.switchArray, s);

        // "Other switches" takes the last two rows of the third column, free on every page,
        // and reaches the page's right edge as far as the page's margin.
        const int left = T(kColumnTwips[2]), width = 370 - T(75) - left;
        Control& caption = add(std::make_unique<Label>("lblMisc", stage.otherSwitchesLabel),
                               "picTab", stage.page, left, T(RowTwips(6)), width, T(195));
        caption.SetCaption(kOtherSwitches);
        Control& box = add(std::make_unique<TextBox>(stage.boxArray, stage.otherSwitchesBox),
                           "picTab", stage.page, left, T(RowTwips(7)) - 3, width, T(285));
        box.SetTag(kOtherSwitches);
        static_cast<TextBox&>(box).SetMaxLength(kOtherSwitchesMaxLength);
        // Dead until Custom, like the switches.
        box.SetEnabled(false);
        box.SetBackColor(kButtonFace);
    }

    // The running stage's latest line of output, under the time labels across the strip;
    // made last, so that the controls before it keep their places in the window.
    place({K::Label, "lblOutput", -1, "", -1, 5, 323 + kTimeLabelHeight, 375, 15, "", Look::Normal,
           kEllipsis});

    // Where the game's paths are settings of their own: their rows in place of the Settings
    // page's title, lined up with the programs' rows under them, and under the data folders
    // the line that says where the maps go; made after every other control, so that a machine
    // without them lays the window out as before.
    if (platform.Traits().gameFolderIsASetting) {
        Find("lblMisc", 22)->SetVisible(false);
        place({K::Label, "lblGamePathTitle", 0, "picTab", 6, 5, 3, 74, 13, "Bas&e path"});
        place({K::Label, "lblBasePath", -1, "picTab", 6, 81, 3, 254, 13, "", Look::Normal,
               kEllipsis});
        place({K::CommandButton, "cmdBasePath", -1, "picTab", 6, 340, 0, 25, 17, "..."});
        place({K::Label, "lblGamePathTitle", 1, "picTab", 6, 5, 20, 74, 13, "&Home path"});
        place({K::Label, "lblHomePath", -1, "picTab", 6, 81, 20, 254, 13, "", Look::Normal,
               kEllipsis});
        place({K::CommandButton, "cmdHomePath", -1, "picTab", 6, 340, 17, 25, 17, "..."});
        // The data folders a row shorter, so that the maps' line and the stop setting under
        // it each have a line of their own.
        Find("lstDataFolder", -1)->Move(150, 115, 215, 35);
        place({K::Label, "lblMapsPlace", -1, "picTab", 6, 150, 151, 215, 13, "", Look::Normal,
               kEllipsis});
        Find("chkSettings", kStopAtFailure)->Move(5, 166, 360, 13);
    }

    auto& tabs = *static_cast<TabStrip*>(Find("tabZarnith", -1));
    for (const StageRow& stage : kStages) tabs.AddTab(stage.tabCaption, stage.name);
    tabs.AddTab("Launch &Options", "Launch Options");
    tabs.AddTab("&Settings", "Settings");
    tabs.AddTab("&About", "About");

    // No console window shows a stage's output on a POSIX machine: its last lines show here,
    // in the output line's place, while the build runs; long lines wrap, as in a console.
    // Made after every other control, so that a machine without it lays the window out as
    // before.
    if (!platform.Traits().stageConsoles) {
        place({K::TextBox, "txtOutput", -1, "", -1, 5, 323 + kTimeLabelHeight + 3, 375, 125, "",
               Look::Output, kHidden | kLines | kWrap});
        txtOutput = BindOne<TextBox>(*this, "txtOutput");
    }

    for (const Row& row : kPresets) place(row);
    lstPreset = BindOne<ListBox>(*this, "lstPreset");
    lblPresetState = BindOne<Label>(*this, "lblPresetState");
    txtPresetName = BindOne<TextBox>(*this, "txtPresetName");
    cmdPresetSave = BindOne<CommandButton>(*this, "cmdPresetSave");
    cmdPresetDelete = BindOne<CommandButton>(*this, "cmdPresetDelete");

    // Each member of an array into the array of its name.
    for (Control* c : all_) {
        if (c->Index() < 0) continue;
        switch (c->Kind()) {
            case K::Label:
                ArrayNamed<Label>(c->Name()).Add(c->Index(), static_cast<Label*>(c));
                break;
            case K::Panel:
                ArrayNamed<Panel>(c->Name()).Add(c->Index(), static_cast<Panel*>(c));
                break;
            case K::OptionButton:
                ArrayNamed<OptionButton>(c->Name()).Add(c->Index(), static_cast<OptionButton*>(c));
                break;
            case K::CheckBox:
                ArrayNamed<CheckBox>(c->Name()).Add(c->Index(), static_cast<CheckBox*>(c));
                break;
            case K::TextBox:
                ArrayNamed<TextBox>(c->Name()).Add(c->Index(), static_cast<TextBox*>(c));
                break;
            case K::CommandButton:
                ArrayNamed<CommandButton>(c->Name()).Add(c->Index(),
                                                         static_cast<CommandButton*>(c));
                break;
            case K::ListBox:
                ArrayNamed<ListBox>(c->Name()).Add(c->Index(), static_cast<ListBox*>(c));
                break;
            default:
                throw std::logic_error("a control array of no array kind: " + c->Name());
        }
    }
    lstMap = BindOne<ListBox>(*this, "lstMap");
    // Several maps build one after another.
    lstMap->SetExtendedSelection(true);
    lstDataFolder = BindOne<ListBox>(*this, "lstDataFolder");
    cmdCancel = BindOne<CommandButton>(*this, "cmdCancel");
    cmdCancel->isCancel = true;
    cmdOpenLog = BindOne<CommandButton>(*this, "cmdOpenLog");
    cmdOpenMaps = BindOne<CommandButton>(*this, "cmdOpenMaps");
    cmdBots(kMoveIn).SetToolTipText("Add the selected bots to the game");
    cmdBots(kMoveOut).SetToolTipText("Take the selected bot out of the game");
    tabZarnith = &tabs;
    imgLogo = BindOne<Image>(*this, "imgLogo");
    lblVersion = BindOne<Label>(*this, "lblVersion");
    lblOutput = BindOne<Label>(*this, "lblOutput");
    lblRoster = BindOne<Label>(*this, "lblRoster");
    dlgFind = BindOne<CommonDialog>(*this, "dlgFind");
    lblBasePath = BindOne<Label>(*this, "lblBasePath");
    cmdBasePath = BindOne<CommandButton>(*this, "cmdBasePath");
    lblHomePath = BindOne<Label>(*this, "lblHomePath");
    cmdHomePath = BindOne<CommandButton>(*this, "cmdHomePath");
    lblMapsPlace = BindOne<Label>(*this, "lblMapsPlace");

    for (const StageRow& stage : kStages)
        stages_.push_back(
            {&stage, &ArrayNamed<CheckBox>(stage.switchArray), &ArrayNamed<TextBox>(stage.boxArray),
             &ArrayNamed<OptionButton>(stage.modeArray),
             stage.operations.empty() ? nullptr : &ArrayNamed<OptionButton>(kOperationArray),
             &lblCompile(stage.timeLabel)});
}

}  // namespace zarnith
