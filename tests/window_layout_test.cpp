// The window as laid out: what the pages hold fits them.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_machine.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

// A switch of the other map compiler, or its box.
bool OtherCompilers(const Control& c) {
    return !c.Visible() && (c.Kind() == ControlKind::CheckBox || c.Kind() == ControlKind::TextBox);
}

bool Overlap(const Control& a, const Control& b) {
    return a.Left() < b.Left() + b.Width() && b.Left() < a.Left() + a.Width() &&
           a.Top() < b.Top() + b.Height() && b.Top() < a.Top() + a.Height();
}

// On every page but About (whose title lies on its shadow), each control lies inside its
// page and clear of the others shown with it: a heading or a moved list lands on nothing,
// with either map compiler's switches.
TEST(WindowLayout, ThePagesControlsFitThePageAndLeaveEachOtherRoom) {
    MemoryMachine machine;
    frmMain form(machine);
    for (const char* compiler : {"C:\\q3map.exe", "C:\\q3map2.exe"}) {
        form.g.Q3MapExe = compiler;
        form.ShowCompilerSwitches();
        for (auto [index, page] : form.picTab.Members()) {
            if (index == 7) continue;
            const auto& children = page->Children();
            for (std::size_t i = 0; i < children.size(); ++i) {
                const Control& a = *children[i];
                if (OtherCompilers(a)) continue;
                EXPECT_TRUE(a.Left() >= 0 && a.Top() >= 0 &&
                            a.Left() + a.Width() <= page->Width() &&
                            a.Top() + a.Height() <= page->Height())
                    << a.FullName() << " leaves " << page->FullName();
                for (std::size_t j = i + 1; j < children.size(); ++j)
                    if (!OtherCompilers(*children[j]))
                        EXPECT_FALSE(Overlap(a, *children[j]))
                            << compiler << ": " << a.FullName() << " lies on "
                            << children[j]->FullName();
            }
        }
    }
}

// Every switch, the Bspc operations too, tells what it does in one line, and its argument
// box tells the same.
TEST(WindowLayout, EverySwitchHasAOneLineTip) {
    MemoryMachine machine;
    frmMain form(machine);
    for (const StagePage& page : form.Stages()) {
        auto check = [&](const Control& c) {
            const std::string& tip = c.ToolTipText();
            EXPECT_FALSE(tip.empty()) << c.FullName();
            EXPECT_EQ(tip.find_first_of("\r\n\t"), std::string::npos) << c.FullName();
            // Wider than this, a tip would not fit the window's width at 144 DPI.
            EXPECT_LE(tip.size(), 100u) << c.FullName();
        };
        for (auto [i, chk] : page.switches->Members()) {
            check(*chk);
            if (page.boxes->Has(i)) {
                EXPECT_EQ((*page.boxes)(i).ToolTipText(), chk->ToolTipText());
            }
        }
        if (page.operations)
            for (auto [i, opt] : page.operations->Members()) check(*opt);
    }
}

}  // namespace
}  // namespace zarnith
