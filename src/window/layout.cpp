// Every control of the window as laid out, before any setting is loaded.
#include <stdexcept>

#include "window/frm_main.h"

namespace zarnith {
namespace {

// Pixels from twips, for the figures given in twips.
constexpr int T(int twips) {
    return twips / 15;
}

enum class Look { Normal, StageTitle, PageTitle, AboutTitle, AboutShadow, Credit };

enum Flags : unsigned {
    kNone = 0,
    kHidden = 1,
    kDisabled = 2,
    kChecked = 4,
    kWrap = 8,
    kCentre = 16,
    kAutoSize = 32,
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

// The window outside the pages, the pages, the Launch Options, Settings and About pages.
const Row kLayout[] = {
    {K::Label, "lblMisc", 0, "", -1, 6, 5, 26, 13, "Map", Look::StageTitle, kAutoSize},
    {K::ListBox, "lstMap", -1, "", -1, 5, 20, 115, 82, ""},
    {K::Panel, "picZarnith", 0, "", -1, 130, 5, 60, 60, ""},
    {K::Label, "lblMisc", 1, "picZarnith", 0, 18, 0, 42, 13, "Bsp", Look::StageTitle},
    {K::OptionButton, "optBsp", 0, "picZarnith", 0, 0, 15, 60, 13, "None"},
    {K::OptionButton, "optBsp", 1, "picZarnith", 0, 0, 30, 60, 13, "Normal"},
    {K::OptionButton, "optBsp", 2, "picZarnith", 0, 0, 45, 60, 13, "Custom"},
    {K::Panel, "picZarnith", 1, "", -1, 195, 5, 60, 60, ""},
    {K::Label, "lblMisc", 2, "picZarnith", 1, 18, 0, 42, 13, "Vis", Look::StageTitle},
    {K::OptionButton, "optVis", 0, "picZarnith", 1, 0, 15, 60, 13, "None"},
    {K::OptionButton, "optVis", 1, "picZarnith", 1, 0, 30, 60, 13, "Normal"},
    {K::OptionButton, "optVis", 2, "picZarnith", 1, 0, 45, 60, 13, "Custom"},
    {K::Panel, "picZarnith", 4, "", -1, 260, 5, 60, 60, ""},
    {K::Label, "lblMisc", 3, "picZarnith", 4, 18, 0, 42, 13, "Light", Look::StageTitle},
    {K::OptionButton, "optLight", 0, "picZarnith", 4, 0, 15, 60, 13, "None"},
    {K::OptionButton, "optLight", 1, "picZarnith", 4, 0, 30, 60, 13, "Normal"},
    {K::OptionButton, "optLight", 2, "picZarnith", 4, 0, 45, 60, 13, "Custom"},
    {K::Panel, "picZarnith", 3, "", -1, 325, 5, 60, 60, ""},
    {K::Label, "lblMisc", 4, "picZarnith", 3, 18, 0, 42, 13, "Bspc", Look::StageTitle},
    {K::OptionButton, "optBspc", 0, "picZarnith", 3, 0, 15, 60, 13, "None"},
    {K::OptionButton, "optBspc", 1, "picZarnith", 3, 0, 30, 60, 13, "Normal"},
    {K::OptionButton, "optBspc", 2, "picZarnith", 3, 0, 45, 60, 13, "Custom"},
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
    {K::Label, "lblCompile", 0, "", -1, 5, 323, 95, 15, "Bsp"},
    {K::Label, "lblCompile", 1, "", -1, 100, 323, 95, 15, "Vis"},
    {K::Label, "lblCompile", 2, "", -1, 195, 323, 95, 15, "Light"},
    {K::Label, "lblCompile", 3, "", -1, 285, 323, 95, 15, "Bspc"},

    // Page titles of the four switch pages (their switches follow in kSwitches).
    {K::Label, "lblMisc", 13, "picTab", 1, T(75), 0, T(2400), T(420), "Bsp", Look::PageTitle},
    {K::Label, "lblMisc", 5, "picTab", 2, T(75), 0, T(2400), T(420), "Vis", Look::PageTitle},
    {K::Label, "lblMisc", 17, "picTab", 3, T(75), 0, T(2400), T(420), "Light", Look::PageTitle},
    {K::Label, "lblMisc", 18, "picTab", 4, T(75), 0, T(2400), T(420), "Bspc", Look::PageTitle},

    // Launch Options page, in twips.
    {K::Label, "lblMisc", 21, "picTab", 5, T(75), T(0), T(2400), T(420), "Launch Options",
     Look::PageTitle},
    {K::CheckBox, "chkLaunch", 0, "picTab", 5, T(75), T(525), T(1950), T(195),
     "Run Quake after build", Look::Normal, kChecked},
    {K::CheckBox, "chkLaunch", 1, "picTab", 5, T(2400), T(525), T(1950), T(195),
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
    {K::Label, "lblMisc", 12, "picTab", 5, T(2400), T(825), T(750), T(195), "Skill level"},
    {K::OptionButton, "optBotSkill", 0, "picTab", 5, T(3180), T(825), T(450), T(195), "1"},
    {K::OptionButton, "optBotSkill", 1, "picTab", 5, T(3660), T(825), T(450), T(195), "2"},
    {K::OptionButton, "optBotSkill", 2, "picTab", 5, T(4140), T(825), T(450), T(195), "3"},
    {K::OptionButton, "optBotSkill", 3, "picTab", 5, T(4620), T(825), T(450), T(195), "4"},
    {K::OptionButton, "optBotSkill", 4, "picTab", 5, T(5100), T(825), T(450), T(195), "5"},
    {K::ListBox, "lstBots", 0, "picTab", 5, T(2400), T(1200), T(1275), T(1425), ""},
    {K::CommandButton, "cmdBots", 0, "picTab", 5, T(3750), T(1215), T(375), T(285), "<",
     Look::Normal, kDisabled},
    {K::CommandButton, "cmdBots", 1, "picTab", 5, T(3750), T(1515), T(375), T(285), ">",
     Look::Normal, kDisabled},
    {K::ListBox, "lstBots", 1, "picTab", 5, T(4200), T(1200), T(1275), T(1425), ""},

    // Settings page, in pixels.
    {K::Label, "lblMisc", 22, "picTab", 6, T(75), 0, T(2400), T(420), "Settings", Look::PageTitle},
    {K::Label, "lblMisc", 24, "picTab", 6, 5, 35, 62, 13, "Quake3 path"},
    {K::TextBox, "txtPath", 0, "picTab", 6, 75, 35, 260, 19, "", Look::Normal, kDisabled},
    {K::CommandButton, "cmdChangePath", 0, "picTab", 6, 340, 35, 25, 19, "..."},
    {K::Label, "lblMisc", 25, "picTab", 6, 5, 55, 59, 13, "Q3map path"},
    {K::TextBox, "txtPath", 1, "picTab", 6, 75, 55, 260, 19, "", Look::Normal, kDisabled},
    {K::CommandButton, "cmdChangePath", 1, "picTab", 6, 340, 55, 25, 19, "..."},
    {K::Label, "lblMisc", 26, "picTab", 6, 5, 75, 47, 13, "Bspc path"},
    {K::TextBox, "txtPath", 2, "picTab", 6, 75, 75, 260, 19, "", Look::Normal, kDisabled},
    {K::CommandButton, "cmdChangePath", 2, "picTab", 6, 340, 75, 25, 19, "..."},
    {K::Panel, "picSettings", 0, "picTab", 6, 5, 105, 120, 30, ""},
    {K::OptionButton, "optBatch", 0, "picSettings", 0, 0, 0, 120, 13, "Use batch file"},
    {K::OptionButton, "optBatch", 1, "picSettings", 0, 0, 15, 120, 13, "Don't use batch file"},
    {K::Panel, "picSettings", 1, "picTab", 6, 5, 145, 130, 30, ""},
    {K::OptionButton, "optWindow", 0, "picSettings", 1, 0, 0, 130, 13, "Show compile window"},
    {K::OptionButton, "optWindow", 1, "picSettings", 1, 0, 15, 130, 13, "Hide compile window"},

    // About page, in pixels.
    {K::Image, "imgLogo", -1, "picTab", 7, 5, 5, 125, 170, ""},
    {K::Label, "lblMisc", 6, "picTab", 7, 142, 15, 220, 54, "Zarnith", Look::AboutShadow, kCentre},
    {K::Label, "lblMisc", 7, "picTab", 7, 140, 13, 220, 54, "Zarnith", Look::AboutTitle, kCentre},
    {K::Label, "lblMisc", 8, "picTab", 7, 233, 52, 127, 27, "by its team", Look::Credit, kAutoSize},
    {K::Label, "lblVersion", -1, "picTab", 7, 140, 90, 220, 13, "Version"},
    {K::Label, "lblMisc", 9, "picTab", 7, 140, 110, 220, 26,
     "Send your comments and suggestions to zarnith@example.org", Look::Normal, kWrap},
    {K::Label, "lblMisc", 10, "picTab", 7, 140, 143, 220, 13,
     "Zarnith (c) 2026 the Zarnith developers", Look::Normal, kAutoSize},
    {K::Label, "lblMisc", 11, "picTab", 7, 140, 160, 220, 13,
     "Quake III Arena (c) id Software, Inc.", Look::Normal, kAutoSize},
    {K::CommonDialog, "dlgFind", -1, "picTab", 7, 0, 0, 0, 0, ""},
};

// The switch pages' check boxes, argument boxes and the Bspc operation buttons, placed on
// the grid of columns at 75, 2025, 3975 twips and rows from 525 twips, 300 apart.
struct Switch {
    ControlKind kind;  // CheckBox, or OptionButton for the Bspc operations
    const char* name;
    int index;
    int page;
    const char* caption;
    int col, row;
    const char* tag = nullptr;  // an argument box of the same Index when set
    const char* text = "";
};

const Switch kSwitches[] = {
    {K::CheckBox, "chkBsp", 0, 1, "-draw", 1, 1},
    {K::CheckBox, "chkBsp", 1, 1, "-expand", 1, 2},
    {K::CheckBox, "chkBsp", 2, 1, "-fakemap", 1, 3},
    {K::CheckBox, "chkBsp", 3, 1, "-fulldetail", 1, 4},
    {K::CheckBox, "chkBsp", 4, 1, "-glview", 1, 5},
    {K::CheckBox, "chkBsp", 5, 1, "-leaktest", 1, 6},
    {K::CheckBox, "chkBsp", 6, 1, "-micro", 1, 7},
    {K::CheckBox, "chkBsp", 7, 1, "-nocurves", 2, 1},
    {K::CheckBox, "chkBsp", 8, 1, "-nodetail", 2, 2},
    {K::CheckBox, "chkBsp", 9, 1, "-nofill", 2, 3},
    {K::CheckBox, "chkBsp", 10, 1, "-nofog", 2, 4},
    {K::CheckBox, "chkBsp", 11, 1, "-noopt", 2, 5},
    {K::CheckBox, "chkBsp", 12, 1, "-nosubdivide", 2, 6},
    {K::CheckBox, "chkBsp", 13, 1, "-notjunc", 2, 7},
    {K::CheckBox, "chkBsp", 14, 1, "-nowater", 3, 1},
    {K::CheckBox, "chkBsp", 15, 1, "-onlyents", 3, 2},
    {K::CheckBox, "chkBsp", 16, 1, "-v (verbose)", 3, 3},
    {K::CheckBox, "chkBsp", 17, 1, "-verboseentities", 3, 4},
    {K::CheckBox, "chkBsp", 18, 1, "-threads", 3, 5, "#threads", "2"},

    {K::CheckBox, "chkVis", 0, 2, "-fast", 1, 1},
    {K::CheckBox, "chkVis", 1, 2, "-nosort", 1, 2},
    {K::CheckBox, "chkVis", 2, 2, "-saveprt", 1, 3},
    {K::CheckBox, "chkVis", 3, 2, "-threads", 1, 4, "#threads", "2"},
    {K::CheckBox, "chkVis", 4, 2, "-v (verbose)", 1, 5},

    {K::CheckBox, "chkLight", 0, 3, "-area", 1, 1, "#area", ""},
    {K::CheckBox, "chkLight", 1, 3, "-border", 1, 2},
    {K::CheckBox, "chkLight", 2, 3, "-dump", 1, 3},
    {K::CheckBox, "chkLight", 3, 3, "-extra", 1, 4},
    {K::CheckBox, "chkLight", 4, 3, "-extrawide", 1, 5},
    {K::CheckBox, "chkLight", 5, 3, "-nosurf", 1, 6},
    {K::CheckBox, "chkLight", 6, 3, "-notrace", 1, 7},
    {K::CheckBox, "chkLight", 7, 3, "-point", 2, 1, "#point", ""},
    {K::CheckBox, "chkLight", 8, 3, "-threads", 2, 2, "#threads", "2"},

    {K::OptionButton, "optBspcFlag", 0, 4, "-bsp2aas", 1, 1},
    {K::OptionButton, "optBspcFlag", 1, 4, "-reach", 1, 2},
    {K::OptionButton, "optBspcFlag", 2, 4, "-cluster", 1, 3},
    {K::CheckBox, "chkBspc", 0, 4, "-breathfirst", 2, 1},
    {K::CheckBox, "chkBspc", 1, 4, "-freetree", 2, 2},
    {K::CheckBox, "chkBspc", 2, 4, "-nobrushmerge", 2, 3},
    {K::CheckBox, "chkBspc", 3, 4, "-nocsg", 2, 4},
    {K::CheckBox, "chkBspc", 4, 4, "-noliquids", 2, 5},
    {K::CheckBox, "chkBspc", 5, 4, "-noverbose", 2, 6},
    {K::CheckBox, "chkBspc", 6, 4, "-optimize", 2, 7},
    {K::CheckBox, "chkBspc", 7, 4, "-threads", 3, 1, "#threads", "2"},
};

constexpr int kColumnTwips[] = {75, 2025, 3975};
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
void Bind(const frmMain& form, ControlArray<T>& array, const std::string& name) {
    for (Control* c : form.AllControls())
        if (c->Name() == name) array.Add(c->Index(), static_cast<T*>(c));
}

template <class T>
T* BindOne(const frmMain& form, const std::string& name) {
    return static_cast<T*>(form.Find(name, -1));
}

}  // namespace

void frmMain::CreateControls() {
    window.SetCaption("Zarnith");
    window.Move(0, 0, 396, 350);
    window.SetWidthTwips(5940);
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

    for (const Row& row : kLayout) {
        Control& c = add(Make(row.kind, row.name, row.index), row.container, row.containerIndex,
                         row.left, row.top, row.width, row.height);
        c.SetCaption(row.caption);
        c.SetFont(FontOf(row.look));
        if (row.look != Look::Normal) c.SetForeColor(kDarkRed);
        if (row.look == Look::AboutShadow) c.SetForeColor(Color::Rgb(128, 128, 128));
        if (row.flags & kHidden) c.SetVisible(false);
        if (row.flags & kDisabled) c.SetEnabled(false);
        if (row.flags & kWrap) c.SetWordWrap(true);
        if (row.flags & kCentre) c.SetAlignment(Alignment::Center);
        if (row.flags & kAutoSize) c.SetAutoSize(true);
        if (row.flags & kChecked) static_cast<CheckBox&>(c).SetValue(1);
        if (row.kind == K::OptionButton) c.SetForeColor(kBlack);
        if (row.kind == K::TextBox && (row.flags & kDisabled)) c.SetBackColor(kButtonFace);
        if (row.kind == K::Image) static_cast<Image&>(c).pictureResource = 1;
    }

    for (const Switch& s : kSwitches) {
        int left = T(kColumnTwips[s.col - 1]);
        int top = T(RowTwips(s.row));
        int width = s.tag ? T(1050) : T(1500);
        Control& c = add(Make(s.kind, s.name, s.index), "picTab", s.page, left, top, width, T(195));
        c.SetCaption(s.caption);
        if (s.kind == K::OptionButton) c.SetForeColor(kBlack);
        if (s.tag) {
            // "txtBsp" beside "chkBsp"; the box is a little higher than the check box.
            std::string boxName = std::string("txt") + (s.name + 3);
            Control& box = add(std::make_unique<TextBox>(boxName, s.index), "picTab", s.page,
                               left + width, top - 3, T(450), T(285));
            box.SetTag(s.tag);
            static_cast<TextBox&>(box).SetText(s.text);
            // Argument boxes come up dead: their switches start clear.
            box.SetEnabled(false);
            box.SetBackColor(kButtonFace);
        }
    }

    auto& tabs = *static_cast<TabStrip*>(Find("tabZarnith", -1));
    tabs.AddTab("&Bsp", "Bsp");
    tabs.AddTab("&Vis", "Vis");
    tabs.AddTab("&Light", "Light");
    tabs.AddTab("Bsp&c", "Bspc");
    tabs.AddTab("Launch &Options", "Launch Options");
    tabs.AddTab("&Settings", "Settings");
    tabs.AddTab("&About", "About");

    Bind(*this, lblMisc, "lblMisc");
    lstMap = BindOne<ListBox>(*this, "lstMap");
    Bind(*this, picZarnith, "picZarnith");
    Bind(*this, optBsp, "optBsp");
    Bind(*this, optVis, "optVis");
    Bind(*this, optLight, "optLight");
    Bind(*this, optBspc, "optBspc");
    Bind(*this, cmdZarnith, "cmdZarnith");
    cmdCancel = BindOne<CommandButton>(*this, "cmdCancel");
    cmdCancel->isCancel = true;
    tabZarnith = &tabs;
    Bind(*this, picTab, "picTab");
    Bind(*this, lblCompile, "lblCompile");
    Bind(*this, chkBsp, "chkBsp");
    Bind(*this, chkVis, "chkVis");
    Bind(*this, chkLight, "chkLight");
    Bind(*this, chkBspc, "chkBspc");
    Bind(*this, txtBsp, "txtBsp");
    Bind(*this, txtVis, "txtVis");
    Bind(*this, txtLight, "txtLight");
    Bind(*this, txtBspc, "txtBspc");
    Bind(*this, optBspcFlag, "optBspcFlag");
    Bind(*this, chkLaunch, "chkLaunch");
    Bind(*this, picLaunch, "picLaunch");
    Bind(*this, optLaunch, "optLaunch");
    Bind(*this, optGame, "optGame");
    Bind(*this, optBotSkill, "optBotSkill");
    Bind(*this, lstBots, "lstBots");
    Bind(*this, cmdBots, "cmdBots");
    Bind(*this, picSettings, "picSettings");
    Bind(*this, optBatch, "optBatch");
    Bind(*this, optWindow, "optWindow");
    Bind(*this, txtPath, "txtPath");
    Bind(*this, cmdChangePath, "cmdChangePath");
    imgLogo = BindOne<Image>(*this, "imgLogo");
    lblVersion = BindOne<Label>(*this, "lblVersion");
    dlgFind = BindOne<CommonDialog>(*this, "dlgFind");

    stages_ = {
        {"Bsp", &chkBsp, &txtBsp, &optBsp},
        {"Vis", &chkVis, &txtVis, &optVis},
        {"Light", &chkLight, &txtLight, &optLight},
        {"Bspc", &chkBspc, &txtBspc, &optBspc},
    };
}

}  // namespace zarnith
