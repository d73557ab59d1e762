/*
 * Answers the view's questions about the control tree: where option groups begin, what is disabled
 * or hidden from above, the focus order, and the button a key stands for. Enabled and hidden are
 * found by walking up the containers, the focus order by walking down the children, and none of
 * these changes the tree. RunEvent turns an event's exception into text, and MirrorChange passes
 * one changed property on to the matching call of a PropertyMirror.
 */
#include "view/mirror_rules.h"

#include <algorithm>
#include <exception>

#include "platform/platform.h"
#include "window/frm_main.h"

namespace zarnith {

// Only an option button right after another one continues a group. With a label, option A and
// option B in a container, A opens the group and B does not; the first child has nothing before it
// and opens one.
bool OpensGroup(const Control& control) {
    if (control.Kind() != ControlKind::OptionButton || !control.Container()) return true;
    const auto& siblings = control.Container()->Children();
    for (std::size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i] == &control && siblings[i - 1]->Kind() == ControlKind::OptionButton)
            return false;
    return true;
}

// Starts at the control itself: one disabled container is enough to disable it, whatever its own
// Enabled says.
bool EnabledWithContainers(const Control& control) {
    for (const Control* c = &control; c; c = c->Container())
        if (!c->Enabled()) return false;
    return true;
}

// A panel's own Visible counts, but any other control is judged only by the containers above it.
// The walk stops at the form, so a form not yet shown hides no page.
bool OnHiddenPage(const Control& control) {
    if (control.Kind() == ControlKind::Panel && !control.Visible()) return true;
    for (const Control* c = control.Container(); c && c->Kind() != ControlKind::Form;
         c = c->Container())
        if (!c->Visible()) return true;
    return false;
}

const Control* StripUnder(const Control& page) {
    if (page.Kind() != ControlKind::Panel || !page.Container()) return nullptr;
    for (const Control* sibling : page.Container()->Children()) {
        if (sibling->Kind() != ControlKind::TabStrip) continue;
        // Strict comparisons: a page that ends at 100 does not overlap a strip that starts there.
        // The size tests are needed because an empty rectangle inside the other would pass the
        // four comparisons.
        bool overlaps = page.Left() < sibling->Left() + sibling->Width() &&
                        sibling->Left() < page.Left() + page.Width() &&
                        page.Top() < sibling->Top() + sibling->Height() &&
                        sibling->Top() < page.Top() + page.Height() && page.Width() > 0 &&
                        page.Height() > 0 && sibling->Width() > 0 && sibling->Height() > 0;
        if (overlaps) return sibling;
    }
    return nullptr;
}

namespace {

// Depth first: a control, then all it contains, then its next sibling. The children are copied, so
// that the reordering leaves the container's own list alone.
void AddInOrder(const Control& container, std::vector<Control*>& order) {
    std::vector<Control*> children = container.Children();
    // A page moves to just before its strip, as its place in Z-order says.
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Control* strip = StripUnder(*children[i]);
        if (!strip) continue;
        auto at = std::find(children.begin(), children.end(), strip);
        auto page = children.begin() + static_cast<std::ptrdiff_t>(i);
        // Only a page after its strip moves: strip, A, B becomes A, strip, B and then A, B, strip,
        // so pages keep their order. Nothing beyond i shifts, so no child is skipped.
        if (at < page) std::rotate(at, page, page + 1);
    }
    for (Control* c : children) {
        order.push_back(c);
        AddInOrder(*c, order);
    }
}

}  // namespace

std::vector<Control*> FocusOrder(const frmMain& form) {
    std::vector<Control*> order;
    AddInOrder(form.window, order);
    return order;
}

// The first showing button with the wanted flag wins. Enabled is not looked at, so a disabled
// button can be returned.
CommandButton* KeyButton(const frmMain& form, bool cancel) {
    for (Control* c : form.AllControls()) {
        if (c->Kind() != ControlKind::CommandButton || !c->Showing()) continue;
        auto* button = static_cast<CommandButton*>(c);
        if (cancel ? button->isCancel : button->isDefault) return button;
    }
    return nullptr;
}

// With ListIndex 2, a double click on item 3 gives 3; one on item 2, or off the items, gives -1.
int DoubleClickIndex(const ListBox& list, int current, bool onItem) {
    return onItem && current >= 0 && current != list.ListIndex() ? current : -1;
}

// An event that ends normally gives an empty text. RuntimeError is caught first so that its number
// gets into the message.
std::string RunEvent(const std::function<void()>& event) {
    try {
        event();
    } catch (const RuntimeError& e) {
        return "Run-time error '" + std::to_string(e.number()) + "':\n\n" + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The kind tests guard the static_casts: a Text change of a control that is no text box is
// dropped, not cast to one.
void MirrorChange(PropertyMirror& view, Control& control, Property property) {
    const ControlKind kind = control.Kind();
    switch (property) {
        case Property::Caption:
            view.ApplyCaption(control);
            break;
        case Property::Text:
            if (kind == ControlKind::TextBox) view.ApplyText(static_cast<TextBox&>(control));
            break;
        case Property::Value:
            view.ApplyValue(control);
            break;
        case Property::Selection:
            if (kind == ControlKind::TextBox) view.ApplySelection(static_cast<TextBox&>(control));
            break;
        case Property::Enabled:
            view.ApplyEnabled(control);
            break;
        case Property::Visible:
            if (kind != ControlKind::Form) view.ApplyVisible(control);
            break;
        case Property::ForeColor:
        case Property::BackColor:
            view.ApplyColors(control);
            break;
        case Property::Bounds:
            view.ApplyMoved(control);
            break;
        case Property::ToolTipText:
            view.ApplyToolTip(control);
            break;
        case Property::Items:
            if (kind == ControlKind::ListBox) view.ApplyItems(static_cast<ListBox&>(control));
            break;
        case Property::ListIndex:
            if (kind == ControlKind::ListBox) view.ApplyListIndex(static_cast<ListBox&>(control));
            break;
        case Property::SelectedTab:
            if (kind == ControlKind::TabStrip)
                view.ApplySelectedTab(static_cast<TabStrip&>(control));
            break;
        case Property::MousePointer:
            view.ApplyPointer();
            break;
        case Property::Progress:
            view.ApplyProgress();
            break;
        case Property::MaxLength:
            if (kind == ControlKind::TextBox) view.ApplyMaxLength(static_cast<TextBox&>(control));
            break;
        case Property::Locked:
            if (kind == ControlKind::TextBox) view.ApplyLocked(static_cast<TextBox&>(control));
            break;
    }
}

}  // namespace zarnith
