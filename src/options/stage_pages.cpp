// The switch pages and the stage modes: which switches and argument boxes are usable.
#include "window/frm_main.h"

namespace zarnith {
namespace {

void SetLive(TextBox& box, bool live) {
    box.SetEnabled(live);
    box.SetBackColor(live ? kWindowBackground : kButtonFace);
}

}  // namespace

void frmMain::Switch_Click(const StagePage& page, int index) {
    // A switch and its argument box share one Index; many switches have no box and need nothing
    // done.
    if (!page.boxes->Has(index)) return;
    SetLive((*page.boxes)(index), (*page.switches)(index).Value() == 1);
}

void frmMain::optBspcFlag_Click(int index) {
    // Index 0 frees all the switches; another choice disables them except "-threads", which is
    // left as it is.
    for (auto [i, chk] : chkBspc.Members()) {
        if (index == 0)
            chk->SetEnabled(true);
        else if (chk->Caption() != "-threads")
            chk->SetEnabled(false);
    }
}

void frmMain::StageMode_Click(const StagePage& page, int index) {
    for (auto [i, opt] : page.modes->Members()) opt->SetForeColor(i == index ? kBlue : kBlack);
    ApplyStageMode(page.stage, index == 2);
    if (page.stage == "Bsp") {
        // The list is refreshed only when its title names the kind of file the new mode doesn't
        // use: with Bsp off the list needs .bsp files, with Bsp on .map files. Going from mode 1
        // to 2 therefore leaves it alone.
        const std::string& title = lblMisc(0).Caption();
        if ((index == 0 && title == "Map (*.map)") ||
            ((index == 1 || index == 2) && title == "Map (*.bsp)"))
            RefreshMapList();
    }
}

void frmMain::ApplyStageMode(const std::string& stage, bool custom) {
    const StagePage* page = Stage(stage);
    if (!page) return;
    const bool bspc = stage == "Bspc";
    if (bspc)
        for (auto [i, opt] : optBspcFlag.Members()) opt->SetEnabled(custom);
    // On the Bspc page "-reach" and "-cluster" own the switches' Enabled state.
    if (!bspc || optBspcFlag(0).Value()) {
        for (auto [i, chk] : page->switches->Members())
            if (chk->Caption() != "-threads") chk->SetEnabled(custom);
    }
    for (auto [i, box] : page->boxes->Members()) {
        // Relies on a switch existing at each box's Index.
        const bool checked = (*page->switches)(i).Value() == 1;
        // The thread count's box follows its tick in any mode, while the others also need Custom.
        SetLive(*box, box->Tag() == "#threads" ? checked : checked && custom);
    }
}

}  // namespace zarnith
