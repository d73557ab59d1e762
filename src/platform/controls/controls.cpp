/*
 * Keeps the state of a window's controls apart from the native view, which learns of changes
 * through an observer. Setters store the new value first and then notify, and most do nothing when
 * the value is already held. The User methods stand for input: they refuse it unless the control
 * and its containers are visible and enabled, then mostly go through the same setters as program
 * code, so both raise the same events. The containers' child lists also define option groups and
 * their order. A list box keeps its sorted items, marks, current index and anchor in step through
 * each insertion and removal.
 */
#include "platform/controls/controls.h"

#include <algorithm>
#include <cctype>

namespace zarnith {

Control::Control(ControlKind kind, std::string name, int index)
    : kind_(kind), name_(std::move(name)), index_(index) {}

// An index below 0 means the control is not in an array: "cmdBots" with index 1 gives
// "cmdBots(1)", with index -1 plain "cmdBots".
std::string Control::FullName() const {
    if (index_ < 0) return name_;
    return name_ + "(" + std::to_string(index_) + ")";
}

// Leaving the old container first keeps a control in at most one child list. Null detaches it;
// setting the same container again moves it to the end, which changes its place among the options
// there. Containers must not form a loop, since Showing and TakesInput follow them up to null.
void Control::SetContainer(Control* container) {
    if (container_) std::erase(container_->children_, this);
    container_ = container;
    if (container_) container_->children_.push_back(this);
}

void Control::Notify(Property property) {
    if (observer_) observer_->Changed(*this, property);
}

// Notifies even when the bounds are the same, unlike the setters below.
void Control::Move(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Notify(Property::Bounds);
}

// Only this control's own flag changes and is told; the controls inside it keep theirs, and
// Showing works out the combined result when asked.
void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Notify(Property::Visible);
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Notify(Property::Enabled);
}

void Control::SetCaption(const std::string& caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    Notify(Property::Caption);
}

void Control::SetForeColor(Color color) {
    if (foreColor_ == color) return;
    foreColor_ = color;
    Notify(Property::ForeColor);
}

void Control::SetBackColor(Color color) {
    if (backColor_ == color) return;
    backColor_ = color;
    Notify(Property::BackColor);
}

void Control::SetToolTipText(const std::string& text) {
    if (toolTipText_ == text) return;
    toolTipText_ = text;
    Notify(Property::ToolTipText);
}

bool Control::Showing() const {
    for (const Control* c = this; c; c = c->container_)
        if (!c->visible_) return false;
    return true;
}

// A control in a disabled container takes no input though its own flag still says enabled.
bool Control::TakesInput() const {
    if (!Showing()) return false;
    for (const Control* c = this; c; c = c->container_)
        if (!c->enabled_) return false;
    return true;
}

bool Control::UserClick() {
    if (!TakesInput()) return false;
    RaiseClick();
    return true;
}

// Click follows a change made by the program too, so handlers such as chkLaunch_Click also run
// when a value is loaded. Setting the value already held raises nothing, which also ends a handler
// that sets it again.
void CheckBox::SetValue(int value) {
    if (value_ == value) return;
    value_ = value;
    Notify(Property::Value);
    RaiseClick();
}

bool CheckBox::UserClick() {
    if (!TakesInput()) return false;
    // Any value other than 1 becomes 1. SetValue raises the Click, so it is not raised here a
    // second time.
    SetValue(value_ == 1 ? 0 : 1);
    return true;
}

// Clearing is quiet: it raises no Click and may leave the group with no option set. Setting raises
// Click even when the option was already set.
void OptionButton::SetValue(bool value) {
    if (!value) {
        if (value_) {
            value_ = false;
            Notify(Property::Value);
        }
        return;
    }
    // The group is the option buttons directly in the same container. They are cleared before this
    // one is set, so whoever is told of the new value finds no other still set; without a
    // container nothing else is cleared.
    if (Container()) {
        for (Control* sibling : Container()->Children()) {
            if (sibling == this || sibling->Kind() != ControlKind::OptionButton) continue;
            auto* other = static_cast<OptionButton*>(sibling);
            if (other->value_) {
                other->value_ = false;
                other->Notify(Property::Value);
            }
        }
    }
    if (!value_) {
        value_ = true;
        Notify(Property::Value);
    }
    RaiseClick();
}

bool OptionButton::UserClick() {
    if (!TakesInput()) return false;
    SetValue(true);
    return true;
}

// The order is that of the container's children, which OptionNeighbour and OptionTabStop rely on.
// An option without a container is a group of its own.
std::vector<OptionButton*> OptionGroup(const OptionButton& option) {
    if (!option.Container()) return {const_cast<OptionButton*>(&option)};
    std::vector<OptionButton*> group;
    for (Control* sibling : option.Container()->Children())
        if (sibling->Kind() == ControlKind::OptionButton)
            group.push_back(static_cast<OptionButton*>(sibling));
    return group;
}

// Gives the next option that takes input in the given direction, passing over the others. It does
// not wrap: past either end the result is null.
OptionButton* OptionNeighbour(const OptionButton& option, bool down) {
    const std::vector<OptionButton*> group = OptionGroup(option);
    auto at = std::find(group.begin(), group.end(), &option);
    if (at == group.end()) return nullptr;
    if (down) {
        for (auto it = at + 1; it != group.end(); ++it)
            if ((*it)->TakesInput()) return *it;
    } else {
        // The iterator steps back before it is read, so the search starts with the option before
        // this one and ends after testing the first.
        for (auto it = at; it != group.begin();)
            if ((*--it)->TakesInput()) return *it;
    }
    return nullptr;
}

// One option of the group is the tab stop: the set one, or the first when none is set.
bool OptionTabStop(const OptionButton& option) {
    const std::vector<OptionButton*> group = OptionGroup(option);
    for (const OptionButton* member : group)
        if (member->Value()) return member == &option;
    return !group.empty() && group.front() == &option;
}

namespace {

// How many bytes of UTF-8 text make up at most `units` UTF-16 units, whole characters only.
std::size_t BytesWithin(const std::string& text, std::size_t units) {
    std::size_t i = 0, used = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = bytes == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
        if (used + width > units) break;
        used += width;
        // A character cut short at the end of the text must not carry the result past its size.
        i = std::min(text.size(), i + bytes);
    }
    return i;
}

}  // namespace

int Utf16Units(const std::string& text) {
    int units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes (binary 10xxxxxx) add nothing; a lead byte counts for its whole
        // character. "é" and a four-byte character, 6 bytes together, give 1 + 2 = 3.
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// A maximum of 0 or less means no limit, so a negative one never reaches the unsigned cast.
bool TextBox::Holds(const std::string& text) const {
    return maxLength_ <= 0 ||
           BytesWithin(text, static_cast<std::size_t>(maxLength_)) == text.size();
}

void TextBox::SetText(const std::string& text) {
    const std::string held =
        Holds(text) ? text
                    : text.substr(0, BytesWithin(text, static_cast<std::size_t>(maxLength_)));
    if (text_ == held) return;
    text_ = held;
    // The old positions may lie beyond the new text. The view is told before onChange runs, so a
    // handler that sets the text again starts from a finished change.
    selStart_ = selLength_ = 0;
    Notify(Property::Text);
    if (onChange) onChange();
}

void TextBox::SetMaxLength(int length) {
    if (maxLength_ == length) return;
    maxLength_ = length;
    Notify(Property::MaxLength);
    // Cuts the held text to a lowered limit; when it still fits, SetText returns without an event.
    SetText(text_);
}

void TextBox::SetLocked(bool locked) {
    if (locked_ == locked) return;
    locked_ = locked;
    Notify(Property::Locked);
}

// Takes the box's whole new content, not the keys typed. Locked stops only the user; SetText still
// works for the program. True means accepted, even if the text was cut to the maximum.
bool TextBox::UserType(const std::string& text) {
    if (!TakesInput() || locked_) return false;
    SetText(text);
    // The native box has its caret there already: nothing to tell the view.
    selStart_ = Utf16Units(text_);
    selLength_ = 0;
    return true;
}

bool TextBox::UserFocus() {
    if (!TakesInput()) return false;
    if (onGotFocus) onGotFocus();
    return true;
}

// A box disabled or hidden while it has the focus raises no onLostFocus.
bool TextBox::UserLeave() {
    if (!TakesInput()) return false;
    if (onLostFocus) onLostFocus();
    return true;
}

void TextBox::SetSelection(int start, int length) {
    const int units = Utf16Units(text_);
    start = std::clamp(start, 0, units);
    // Limited by what is left after the clamped start: in "abc", start 2 and length 5 select 1
    // unit.
    length = std::clamp(length, 0, units - start);
    // Told also when unchanged: the user may have moved the native caret since.
    selStart_ = start;
    selLength_ = length;
    Notify(Property::Selection);
}

// Positions are UTF-16 units and must become byte offsets. In "aéb", start 1 and length 1 give
// bytes 1 to 3, which is "é".
std::string TextBox::SelText() const {
    const std::size_t from = BytesWithin(text_, static_cast<std::size_t>(selStart_));
    const std::size_t to = BytesWithin(text_, static_cast<std::size_t>(selStart_ + selLength_));
    return text_.substr(from, to - from);
}

// Names that differ only in letter case count as equal. AddItem and AddItems must share this
// order, because AddItem's binary search needs a sorted list. The casts are needed because tolower
// is undefined for negative char values.
bool ListBox::SortsBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// -1 clears the selection; other indices outside the list are ignored. Click is raised even when
// nothing changes, and in extended mode all other marks are dropped.
void ListBox::SetListIndex(int index) {
    if (index < -1 || index >= ListCount()) return;
    if (extended_) {
        std::vector<bool> marked(items_.size());
        if (index >= 0) marked[static_cast<std::size_t>(index)] = true;
        anchor_ = index;
        Select(std::move(marked), index);
    } else if (listIndex_ != index) {
        listIndex_ = index;
        Notify(Property::ListIndex);
    }
    RaiseClick();
}

// The marks must have one entry per item, and the caret must be an item's index or -1. An unmarked
// caret gives way to the first marked item: caret 4 with marks on 1 and 3 makes the index 1.
// Raising Click is left to the caller.
void ListBox::Select(std::vector<bool> marked, int caret) {
    int index = caret >= 0 && marked[static_cast<std::size_t>(caret)] ? caret : -1;
    for (std::size_t i = 0; index < 0 && i < marked.size(); ++i)
        if (marked[i]) index = static_cast<int>(i);
    if (marked == marked_ && index == listIndex_) return;
    marked_ = std::move(marked);
    listIndex_ = index;
    Notify(Property::ListIndex);
}

int ListBox::SelCount() const {
    if (!extended_) return listIndex_ < 0 ? 0 : 1;
    return static_cast<int>(std::count(marked_.begin(), marked_.end(), true));
}

bool ListBox::Selected(int index) const {
    // Without the check for 0 or more, -1 would count as selected whenever nothing is.
    if (!extended_) return index >= 0 && index == listIndex_;
    return index >= 0 && index < ListCount() && marked_[static_cast<std::size_t>(index)];
}

std::vector<int> ListBox::SelectedIndices() const {
    std::vector<int> indices;
    for (int i = 0; i < ListCount(); ++i)
        if (Selected(i)) indices.push_back(i);
    return indices;
}

void ListBox::AddItem(const std::string& item) {
    // After any equal items, so that adding keeps the order of arrival among equals.
    auto pos = std::upper_bound(items_.begin(), items_.end(), item, SortsBefore);
    // Taken before the insertion, which invalidates the iterator.
    int at = static_cast<int>(pos - items_.begin());
    items_.insert(pos, item);
    if (extended_) marked_.insert(marked_.begin() + at, false);
    // The selection stays with its item: with index 2 selected, an insertion at 1 makes it 3. No
    // selection, -1, is never shifted.
    if (listIndex_ >= at) ++listIndex_;
    if (anchor_ >= at) ++anchor_;
    Notify(Property::Items);
}

// Notifies once for the whole batch, where AddItem would do so for each item.
void ListBox::AddItems(std::vector<std::string> items) {
    if (items.empty()) return;
    std::stable_sort(items.begin(), items.end(), SortsBefore);
    // A stable merge: old items go before new equal ones, as AddItem would put them, and the
    // selected old items are followed to their new places.
    std::vector<std::string> merged;
    merged.reserve(items_.size() + items.size());
    std::vector<bool> marked;
    int newSelection = -1, newAnchor = -1;
    std::size_t i = 0, j = 0;
    while (i < items_.size() || j < items.size()) {
        // Old "b", "d" and new "a", "b" merge to "a", old "b", new "b", "d"; a selected old "b"
        // moves from 0 to 1.
        if (j == items.size() || (i < items_.size() && !SortsBefore(items[j], items_[i]))) {
            if (static_cast<int>(i) == listIndex_) newSelection = static_cast<int>(merged.size());
            if (static_cast<int>(i) == anchor_) newAnchor = static_cast<int>(merged.size());
            if (extended_) marked.push_back(marked_[i]);
            merged.push_back(std::move(items_[i++]));
        } else {
            if (extended_) marked.push_back(false);
            merged.push_back(std::move(items[j++]));
        }
    }
    items_ = std::move(merged);
    marked_ = std::move(marked);
    listIndex_ = newSelection;
    anchor_ = newAnchor;
    Notify(Property::Items);
}

// Raises no Click even when the selected item goes, so callers update what depends on the
// selection themselves, as MoveBot does with its arrow button.
void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= ListCount()) return;
    items_.erase(items_.begin() + index);
    if (extended_) marked_.erase(marked_.begin() + index);
    if (listIndex_ == index)
        listIndex_ = -1;
    else if (listIndex_ > index)
        --listIndex_;
    // Once its anchor is gone, the next Shift click acts as a plain one.
    if (anchor_ == index)
        anchor_ = -1;
    else if (anchor_ > index)
        --anchor_;
    // Another selected item stands for the selection.
    if (extended_ && listIndex_ < 0) Select(marked_, -1);
    Notify(Property::Items);
}

void ListBox::Clear() {
    if (items_.empty() && listIndex_ < 0) return;
    items_.clear();
    marked_.clear();
    listIndex_ = -1;
    anchor_ = -1;
    Notify(Property::Items);
}

bool ListBox::UserSelect(int index, SelectKey key) {
    if (!TakesInput() || index < 0 || index >= ListCount()) return false;
    if (!extended_ || key == SelectKey::None || (key == SelectKey::Shift && anchor_ < 0)) {
        SetListIndex(index);
        return true;
    }
    std::vector<bool> marked = marked_;
    const auto at = static_cast<std::size_t>(index);
    // Ctrl toggles one item and moves the anchor there. Shift leaves the anchor and replaces all
    // marks with the range: anchor 4 and a click on 2 mark 2 to 4.
    if (key == SelectKey::Ctrl) {
        marked[at] = !marked[at];
        anchor_ = index;
    } else {
        marked.assign(items_.size(), false);
        for (int i = std::min(anchor_, index); i <= std::max(anchor_, index); ++i)
            marked[static_cast<std::size_t>(i)] = true;
    }
    Select(std::move(marked), index);
    RaiseClick();
    return true;
}

bool ListBox::UserSelectAll() {
    if (!TakesInput() || !extended_ || items_.empty()) return false;
    // The current index stays; without one the first item takes it, which exists because an empty
    // list was refused above.
    Select(std::vector<bool>(items_.size(), true), listIndex_ >= 0 ? listIndex_ : 0);
    RaiseClick();
    return true;
}

// Without extended selection only the first index counts. In extended mode indices outside the
// list are skipped, and the anchor moves only to a marked caret.
void ListBox::SetSelectedIndices(const std::vector<int>& indices, int caret) {
    if (!extended_) return SetListIndex(indices.empty() ? -1 : indices.front());
    std::vector<bool> marked(items_.size());
    for (int i : indices)
        if (i >= 0 && i < ListCount()) marked[static_cast<std::size_t>(i)] = true;
    if (caret >= 0 && caret < ListCount() && marked[static_cast<std::size_t>(caret)])
        anchor_ = caret;
    Select(std::move(marked), caret);
    RaiseClick();
}

bool ListBox::UserSetSelection(const std::vector<int>& indices, int caret, int anchor) {
    if (!TakesInput()) return false;
    if (!extended_) {
        if (indices.empty() || indices.front() == listIndex_) return false;
        SetListIndex(indices.front());
        return true;
    }
    std::vector<bool> marked(items_.size());
    for (int i : indices)
        if (i >= 0 && i < ListCount()) marked[static_cast<std::size_t>(i)] = true;
    // A report of what is already held ends here, without a second Click. A caret on an unmarked
    // item does not count as a difference.
    if (marked == marked_ && (caret == listIndex_ || !Selected(caret))) return false;
    SetSelectedIndices(indices, caret);
    // Set last, because SetSelectedIndices has just moved the anchor to the caret.
    if (anchor >= 0 && anchor < ListCount()) anchor_ = anchor;
    return true;
}

bool ListBox::UserDoubleClick(int index) {
    if (!TakesInput()) return false;
    if (index >= ListCount()) return false;
    // Selecting first raises Click before DblClick, so a double-click handler finds the item
    // selected. A negative index leaves the selection as it is.
    if (index >= 0) SetListIndex(index);
    RaiseDblClick();
    return true;
}

void TabStrip::AddTab(const std::string& caption, const std::string& key) {
    tabs_.push_back({caption, key});
    // Tabs are numbered from 1, and 0 means there is none. The first tab added becomes the
    // selected one without an event.
    if (selected_ == 0) selected_ = 1;
}

const std::string& TabStrip::SelectedKey() const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return selected_ == 0 ? none : tabs_[static_cast<std::size_t>(selected_ - 1)].key;
}

// Choosing the current tab again raises Click but notifies no change.
void TabStrip::Select(int index) {
    if (index < 1 || index > static_cast<int>(tabs_.size())) return;
    if (selected_ != index) {
        selected_ = index;
        Notify(Property::SelectedTab);
    }
    RaiseClick();
}

// If two tabs share a key, the first is chosen.
bool TabStrip::SelectKey(const std::string& key) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].key == key) {
            Select(static_cast<int>(i) + 1);
            return true;
        }
    }
    return false;
}

bool TabStrip::UserSelect(int index) {
    if (!TakesInput() || index < 1 || index > static_cast<int>(tabs_.size())) return false;
    Select(index);
    return true;
}

void Form::SetWidthTwips(int twips) {
    if (widthTwips_ == twips) return;
    widthTwips_ = twips;
    Notify(Property::Bounds);
}

void Form::SetHeightTwips(int twips) {
    if (heightTwips_ == twips) return;
    heightTwips_ = twips;
    Notify(Property::Bounds);
}

void Form::SetPointer(MousePointer pointer) {
    if (pointer_ == pointer) return;
    pointer_ = pointer;
    Notify(Property::MousePointer);
}

// No value and 0 percent are different states, so going from one to the other is told.
void Form::SetProgress(std::optional<int> percent) {
    if (progress_ == percent) return;
    progress_ = percent;
    Notify(Property::Progress);
}

}  // namespace zarnith
