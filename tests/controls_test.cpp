// The toolkit rules that every handler of the window relies on.
#include "platform/controls/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zarnith {
namespace {

struct Counted {
    int clicks = 0;
    void Attach(Control& c) {
        c.onClick = [this] { ++clicks; };
    }
};

TEST(CheckBox, ClickIsRaisedOnlyWhenTheValueChanges) {
    Panel page("picTab", 1);
    CheckBox box("chkBsp", 0);
    box.SetContainer(&page);
    Counted counter;
    counter.Attach(box);

    box.SetValue(0);
    EXPECT_EQ(counter.clicks, 0);
    box.SetValue(1);
    box.SetValue(1);
    EXPECT_EQ(counter.clicks, 1);
    box.SetValue(2);
    EXPECT_EQ(counter.clicks, 2);

    // A user's click on the greyed state or on clear gives 1; on 1 gives 0.
    EXPECT_TRUE(box.UserClick());
    EXPECT_EQ(box.Value(), 1);
    EXPECT_TRUE(box.UserClick());
    EXPECT_EQ(box.Value(), 0);
    EXPECT_EQ(counter.clicks, 4);
}

TEST(Control, DisabledOrHiddenControlsAndHiddenContainersTakeNoInput) {
    Panel page("picTab", 1);
    CheckBox box("chkBsp", 0);
    box.SetContainer(&page);

    box.SetEnabled(false);
    EXPECT_FALSE(box.UserClick());
    box.SetEnabled(true);
    page.SetVisible(false);
    EXPECT_FALSE(box.UserClick());
    page.SetVisible(true);
    page.SetEnabled(false);
    EXPECT_FALSE(box.UserClick());
    EXPECT_EQ(box.Value(), 0);
    page.SetEnabled(true);
    EXPECT_TRUE(box.UserClick());
    EXPECT_EQ(box.Value(), 1);
}

TEST(OptionButton, SelectingClearsOnlyItsOwnContainerAndAlwaysRaisesClick) {
    Panel groupA("picA", -1), groupB("picB", -1);
    OptionButton a0("optA", 0), a1("optA", 1), b0("optB", 0);
    a0.SetContainer(&groupA);
    a1.SetContainer(&groupA);
    b0.SetContainer(&groupB);
    Counted ca0, ca1, cb0;
    ca0.Attach(a0);
    ca1.Attach(a1);
    cb0.Attach(b0);

    b0.SetValue(true);
    a0.SetValue(true);
    a1.SetValue(true);
    EXPECT_FALSE(a0.Value());
    EXPECT_TRUE(a1.Value());
    EXPECT_TRUE(b0.Value());
    // The cleared button raised nothing; selecting again raises Click again.
    EXPECT_EQ(ca0.clicks, 1);
    a1.SetValue(true);
    EXPECT_EQ(ca1.clicks, 2);
    // False clears it silently.
    a1.SetValue(false);
    EXPECT_FALSE(a1.Value());
    EXPECT_EQ(ca1.clicks, 2);
    EXPECT_EQ(cb0.clicks, 1);
}

TEST(ListBox, KeepsItemsSortedIgnoringCaseAndTheSelectionOnItsItem) {
    ListBox list("lstBots", 1);
    Counted counter;
    counter.Attach(list);
    for (const char* bot : {"Sarge", "Keel", "anarki", "Xaero"}) list.AddItem(bot);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"anarki", "Keel", "Sarge", "Xaero"}));
    EXPECT_EQ(counter.clicks, 0);

    list.SetListIndex(1);  // Keel
    EXPECT_EQ(counter.clicks, 1);
    list.AddItem("Biker");
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_EQ(list.Text(), "Keel");
    list.AddItem("Zed");
    EXPECT_EQ(list.ListIndex(), 2);

    list.RemoveItem(0);
    EXPECT_EQ(list.Text(), "Keel");
    list.RemoveItem(list.ListIndex());
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.Text(), "");
    EXPECT_EQ(list.SelCount(), 0);

    // Setting ListIndex by code raises Click even to clear; out of range changes nothing.
    list.SetListIndex(-1);
    EXPECT_EQ(counter.clicks, 2);
    list.SetListIndex(99);
    EXPECT_EQ(counter.clicks, 2);

    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
}

TEST(ListBox, AddingManyAtOnceGivesWhatAddingOneByOneGives) {
    std::mt19937 random(7);
    const char* names[] = {"a", "A", "b", "B", "ab", "Ab", "c", "", "a b", "dm.test"};
    for (int round = 0; round < 200; ++round) {
        ListBox single("l", -1), bulk("l", -1);
        std::vector<std::string> first, second;
        for (int i = 0; i < 6; ++i) first.push_back(names[random() % 10]);
        for (int i = 0; i < 6; ++i) second.push_back(names[random() % 10]);
        for (const auto& n : first) single.AddItem(n), bulk.AddItem(n);
        int selected = static_cast<int>(random() % first.size());
        single.SetListIndex(selected);
        bulk.SetListIndex(selected);
        for (const auto& n : second) single.AddItem(n);
        bulk.AddItems(second);
        ASSERT_EQ(single.Items(), bulk.Items()) << "round " << round;
        ASSERT_EQ(single.ListIndex(), bulk.ListIndex()) << "round " << round;
    }
}

// Several selected items follow their items as the list changes, as the single one does; a
// list of one selection takes a Ctrl or Shift click as a plain one, and no Ctrl+A.
TEST(ListBox, ExtendedSelectionFollowsItsItemsAndASingleListIgnoresTheKeys) {
    ListBox list("lstMap", -1);
    list.SetExtendedSelection(true);
    for (const char* map : {"b", "d", "f"}) list.AddItem(map);
    int clicks = 0;
    list.onClick = [&] { ++clicks; };
    auto selected = [&] {
        std::vector<std::string> items;
        for (int i : list.SelectedIndices()) items.push_back(list.List(i));
        return items;
    };
    using Items = std::vector<std::string>;
    EXPECT_TRUE(list.UserSelect(0));
    EXPECT_TRUE(list.UserSelect(2, SelectKey::Shift));
    EXPECT_EQ(selected(), (Items{"b", "d", "f"}));
    EXPECT_TRUE(list.UserSelect(1, SelectKey::Ctrl));
    EXPECT_EQ(selected(), (Items{"b", "f"}));
    // The caret's item was taken away: the first selected stands for the selection.
    EXPECT_EQ(list.Text(), "b");
    EXPECT_EQ(clicks, 3);
    list.AddItem("a");
    list.AddItems({"c", "e", "g"});
    EXPECT_EQ(selected(), (Items{"b", "f"}));
    list.RemoveItem(1);  // b
    EXPECT_EQ(selected(), (Items{"f"}));
    EXPECT_EQ(list.Text(), "f");
    // Shift counts from the item clicked last without it: d, then up to f.
    EXPECT_TRUE(list.UserSelect(2, SelectKey::Ctrl));
    EXPECT_TRUE(list.UserSelect(5, SelectKey::Shift));
    EXPECT_EQ(selected(), (Items{"d", "e", "f", "g"}));
    EXPECT_TRUE(list.UserSelectAll());
    EXPECT_EQ(list.SelCount(), 6);
    list.SetListIndex(3);
    EXPECT_EQ(selected(), (Items{"e"}));
    list.SetEnabled(false);
    EXPECT_FALSE(list.UserSelectAll());
    EXPECT_EQ(list.SelCount(), 1);

    ListBox single("lstBots", 0);
    for (const char* bot : {"a", "b", "c"}) single.AddItem(bot);
    EXPECT_TRUE(single.UserSelect(0));
    EXPECT_TRUE(single.UserSelect(2, SelectKey::Shift));
    EXPECT_TRUE(single.UserSelect(1, SelectKey::Ctrl));
    EXPECT_EQ(single.SelectedIndices(), (std::vector<int>{1}));
    EXPECT_FALSE(single.UserSelectAll());
    EXPECT_EQ(single.SelCount(), 1);
}

TEST(ListBox, UserDoubleClickBesideTheItemsRaisesOnlyTheDoubleClick) {
    ListBox list("lstMap", -1);
    list.AddItem("a");
    int clicks = 0, doubles = 0;
    list.onClick = [&] { ++clicks; };
    list.onDblClick = [&] { ++doubles; };
    EXPECT_TRUE(list.UserDoubleClick(-1));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(doubles, 1);
    EXPECT_TRUE(list.UserDoubleClick(0));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubles, 2);
    EXPECT_EQ(list.ListIndex(), 0);
}

TEST(TabStrip, SelectingByCodeOrByTheUserRaisesClick) {
    TabStrip tabs("tabZarnith", -1);
    tabs.AddTab("&Bsp", "Bsp");
    tabs.AddTab("&About", "About");
    int clicks = 0;
    tabs.onClick = [&] { ++clicks; };
    EXPECT_TRUE(tabs.SelectKey("About"));
    EXPECT_EQ(tabs.SelectedKey(), "About");
    EXPECT_TRUE(tabs.UserSelect(1));
    EXPECT_EQ(tabs.SelectedKey(), "Bsp");
    EXPECT_FALSE(tabs.SelectKey("Nope"));
    EXPECT_EQ(clicks, 2);
}

// The limit counts as the native edit control does, in UTF-16 units, and never splits a
// character; typed or set by code, a box holds at most that much.
TEST(TextBox, MaxLengthCutsTypedAndSetTextAtWholeCharacters) {
    struct Case {
        int maxLength;
        std::string text, held;
    };
    const std::string e = "\xC3\xA9";             // one unit, two bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // two units (a surrogate pair), four bytes
    const Case cases[] = {
        {0, std::string(40000, 'x'), std::string(40000, 'x')},
        {4, "abcd", "abcd"},
        {4, "abcde", "abcd"},
        {3, e + e + e + e, e + e + e},
        {3, "ab" + clef, "ab"},
        {4, "ab" + clef + "c", "ab" + clef},
        {1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.maxLength << " " << c.text.substr(0, 12));
        TextBox box("txtBsp", 19);
        box.SetMaxLength(c.maxLength);
        EXPECT_EQ(box.Holds(c.text), c.text == c.held);
        box.SetText(c.text);
        EXPECT_EQ(box.Text(), c.held);
        box.SetText("");
        EXPECT_TRUE(box.UserType(c.text));
        EXPECT_EQ(box.Text(), c.held);
    }
}

TEST(TextBox, ALimitSetLaterCutsTheTextAndTellsTheView) {
    struct Seen : ControlObserver {
        std::vector<Property> changes;
        void Changed(Control&, Property property) override { changes.push_back(property); }
    } seen;
    TextBox box("txtVis", 5);
    box.SetText("-saveprt -fast");
    box.SetObserver(&seen);
    box.SetMaxLength(8);
    EXPECT_EQ(box.Text(), "-saveprt");
    EXPECT_EQ(seen.changes, (std::vector<Property>{Property::MaxLength, Property::Text}));
}

// The selection counts UTF-16 units, as the native box does, and the view hears of every
// selection code sets, also one it had: the user may have moved the native caret since.
TEST(TextBox, TheSelectionCountsUnitsStaysInTheTextAndIsToldEachTime) {
    struct Seen : ControlObserver {
        int selections = 0;
        void Changed(Control&, Property property) override {
            selections += property == Property::Selection;
        }
    } seen;
    const std::string e = "\xC3\xA9", clef = "\xF0\x9D\x84\x9E";
    TextBox box("txtBsp", 6);
    box.SetText("a" + e + clef + "b");  // five units
    box.SetObserver(&seen);
    struct Case {
        int start, length;
        int selStart, selLength;
        std::string selText;
    } cases[] = {{0, 99, 0, 5, "a" + e + clef + "b"},
                 {1, 1, 1, 1, e},
                 {2, 2, 2, 2, clef},
                 {4, 9, 4, 1, "b"},
                 {9, 9, 5, 0, ""},
                 {-3, 2, 0, 2, "a" + e}};
    for (const Case& c : cases) {
        box.SetSelection(c.start, c.length);
        EXPECT_EQ(box.SelStart(), c.selStart) << c.start << " " << c.length;
        EXPECT_EQ(box.SelLength(), c.selLength) << c.start << " " << c.length;
        EXPECT_EQ(box.SelText(), c.selText) << c.start << " " << c.length;
    }
    box.SetSelection(0, 2);
    box.SetSelection(0, 2);
    EXPECT_EQ(seen.selections, static_cast<int>(std::size(cases)) + 2);

    // Code's text puts the caret before it; typing leaves it after, without telling the
    // view, whose box has it there already.
    box.SetText("12");
    EXPECT_EQ(box.SelStart(), 0);
    EXPECT_EQ(box.SelLength(), 0);
    EXPECT_TRUE(box.UserType(e + "3"));
    EXPECT_EQ(box.SelStart(), 2);
    EXPECT_EQ(box.SelLength(), 0);
    EXPECT_EQ(seen.selections, static_cast<int>(std::size(cases)) + 2);
}

TEST(TextBox, TheFocusRaisesGotFocusOnlyWhereTheBoxTakesInput) {
    TextBox box("txtBsp", 6);
    int got = 0;
    box.onGotFocus = [&] { ++got; };
    EXPECT_TRUE(box.UserFocus());
    EXPECT_TRUE(box.UserClick());
    box.SetEnabled(false);
    EXPECT_FALSE(box.UserFocus());
    EXPECT_FALSE(box.UserClick());
    EXPECT_EQ(got, 2);
}

// A locked box is the user's to read only: typing changes nothing, code's text still goes in,
// and the view hears when the lock changes, not when it is set again.
TEST(TextBox, ALockedBoxTakesNoTypingButCodesText) {
    struct Seen : ControlObserver {
        std::vector<Property> changes;
        void Changed(Control&, Property property) override { changes.push_back(property); }
    } seen;
    TextBox box("txtOutput", -1);
    box.SetObserver(&seen);
    box.SetLocked(true);
    box.SetLocked(true);
    EXPECT_FALSE(box.UserType("typed"));
    box.SetText("Bsp: exit status 0\r\nVis: ");
    EXPECT_EQ(box.Text(), "Bsp: exit status 0\r\nVis: ");
    EXPECT_TRUE(box.UserFocus());
    box.SetLocked(false);
    EXPECT_TRUE(box.UserType("typed"));
    EXPECT_EQ(seen.changes, (std::vector<Property>{Property::Locked, Property::Text,
                                                   Property::Locked, Property::Text}));
}

}  // namespace
}  // namespace zarnith
