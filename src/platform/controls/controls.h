// The window toolkit's controls as plain objects: state and events, nothing drawn.
// The native view mirrors them through ControlObserver and feeds user input back in
// through the user* methods; code sets properties through the setters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarnith {

enum class ControlKind {
    Form,
    Label,
    CommandButton,
    CheckBox,
    OptionButton,
    TextBox,
    ListBox,
    Panel,
    Image,
    TabStrip,
    CommonDialog,
};

// A colour is either a reference to a system colour (kept as such, so it follows the
// user's scheme) or an RGB value.
struct Color {
    bool isSystem = true;
    std::uint32_t value = 15;  // system colour index, or 0x00BBGGRR
    static constexpr Color System(int index) { return {true, static_cast<std::uint32_t>(index)}; }
    static constexpr Color Rgb(int r, int g, int b) {
        return {false, static_cast<std::uint32_t>(r | (g << 8) | (b << 16))};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

constexpr int kSysColorWindow = 5;
constexpr int kSysColorButtonFace = 15;
constexpr int kSysColorWindowText = 8;
constexpr int kSysColorButtonText = 18;
constexpr int kSysColorHighlight = 13;
constexpr int kSysColorHighlightText = 14;
constexpr Color kWindowBackground = Color::System(kSysColorWindow);
constexpr Color kButtonFace = Color::System(kSysColorButtonFace);
constexpr Color kButtonText = Color::System(kSysColorButtonText);
// The user's selection colours, as the system marks what is current.
constexpr Color kHighlight = Color::System(kSysColorHighlight);
constexpr Color kHighlightText = Color::System(kSysColorHighlightText);
constexpr Color kBlue = Color::Rgb(0, 0, 255);
constexpr Color kBlack = Color::Rgb(0, 0, 0);
constexpr Color kDarkRed = Color::Rgb(128, 0, 0);

struct Font {
    std::string face = "Tahoma";
    double points = 8.25;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class Alignment { Left, Center };
enum class MousePointer { Default, Hourglass };

enum class Property {
    Caption,
    Text,
    Value,
    Enabled,
    Visible,
    ForeColor,
    BackColor,
    Bounds,
    Items,
    ListIndex,
    SelectedTab,
    MousePointer,
    MaxLength,
    Selection,
    ToolTipText,
    Locked,
    Progress,
};

class Control;

class ControlObserver {
  public:
    virtual ~ControlObserver() = default;
    virtual void Changed(Control& control, Property property) = 0;
};

class Control {
  public:
    Control(ControlKind kind, std::string name, int index);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind Kind() const { return kind_; }
    const std::string& Name() const { return name_; }
    int Index() const { return index_; }  // -1 outside a control array
    std::string FullName() const;         // "chkBsp(18)", "lstMap"

    Control* Container() const { return container_; }
    const std::vector<Control*>& Children() const { return children_; }
    void SetContainer(Control* container);

    // Position and size in pixels, relative to the container's client area.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Move(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& Tag() const { return tag_; }
    void SetTag(const std::string& tag) { tag_ = tag; }
    Color ForeColor() const { return foreColor_; }
    void SetForeColor(Color color);
    Color BackColor() const { return backColor_; }
    void SetBackColor(Color color);
    const Font& GetFont() const { return font_; }
    void SetFont(const Font& font) { font_ = font; }
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a) { alignment_ = a; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool w) { wordWrap_ = w; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool a) { autoSize_ = a; }
    // A caption too long for one line ends in "..." where it is cut.
    bool EndEllipsis() const { return endEllipsis_; }
    void SetEndEllipsis(bool e) { endEllipsis_ = e; }
    // Shown while the pointer rests on the control; empty for none.
    const std::string& ToolTipText() const { return toolTipText_; }
    void SetToolTipText(const std::string& text);

    // Shown on screen: this control and every container up to the window visible.
    bool Showing() const;
    // Takes user input: showing, and it and every container enabled.
    bool TakesInput() const;

    // Events; a control array's handler is bound with its Index by the window.
    std::function<void()> onClick;
    std::function<void()> onDblClick;

    void RaiseClick() {
        if (onClick) onClick();
    }
    void RaiseDblClick() {
        if (onDblClick) onDblClick();
    }

    // The user clicks the control (a button press, a check box toggle, an option
    // selected). Ignored when the control takes no input. Returns whether it was taken.
    virtual bool UserClick();

    void SetObserver(ControlObserver* observer) { observer_ = observer; }

  protected:
    void Notify(Property property);

  private:
    ControlKind kind_;
    std::string name_;
    int index_;
    Control* container_ = nullptr;
    std::vector<Control*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    std::string tag_;
    std::string toolTipText_;
    Color foreColor_ = kButtonText;
    Color backColor_ = kButtonFace;
    Font font_;
    Alignment alignment_ = Alignment::Left;
    bool wordWrap_ = false;
    bool autoSize_ = false;
    bool endEllipsis_ = false;
    ControlObserver* observer_ = nullptr;
};

class Label : public Control {
  public:
    Label(std::string name, int index) : Control(ControlKind::Label, std::move(name), index) {}
    bool UserClick() override { return false; }
};

class CommandButton : public Control {
  public:
    CommandButton(std::string name, int index)
        : Control(ControlKind::CommandButton, std::move(name), index) {}
    bool isCancel = false;   // Esc presses it while it is shown
    bool isDefault = false;  // Enter presses it
};

class Panel : public Control {
  public:
    Panel(std::string name, int index) : Control(ControlKind::Panel, std::move(name), index) {}
    bool UserClick() override { return false; }
};

class Image : public Control {
  public:
    Image(std::string name, int index) : Control(ControlKind::Image, std::move(name), index) {}
    bool UserClick() override { return false; }
    int pictureResource = 0;  // resource id of the picture, stretched to fit
};

class CheckBox : public Control {
  public:
    CheckBox(std::string name, int index)
        : Control(ControlKind::CheckBox, std::move(name), index) {}
    int Value() const { return value_; }
    // A different value raises Click; the same value raises nothing.
    void SetValue(int value);
    bool UserClick() override;  // 0 or 2 gives 1, 1 gives 0

  private:
    int value_ = 0;
};

class OptionButton : public Control {
  public:
    OptionButton(std::string name, int index)
        : Control(ControlKind::OptionButton, std::move(name), index) {}
    bool Value() const { return value_; }
    // True clears the other option buttons of the container and raises Click, also when
    // already selected. False clears it and raises nothing.
    void SetValue(bool value);
    bool UserClick() override;

  private:
    bool value_ = false;
};

// The option buttons that exclude one another: those of one container, in its order.
std::vector<OptionButton*> OptionGroup(const OptionButton& option);
// Where an arrow key takes the choice from this option: the next (down) or the previous
// member of its group that takes input; null at the group's end.
OptionButton* OptionNeighbour(const OptionButton& option, bool down);
// The group's one Tab stop, where Tab enters it: its chosen member, else its first.
bool OptionTabStop(const OptionButton& option);

// The UTF-16 units of UTF-8 text, as a text box counts its positions.
int Utf16Units(const std::string& text);

class TextBox : public Control {
  public:
    TextBox(std::string name, int index) : Control(ControlKind::TextBox, std::move(name), index) {
        SetBackColor(kWindowBackground);
        SetForeColor(Color::System(kSysColorWindowText));
    }
    const std::string& Text() const { return text_; }
    // Text longer than MaxLength is cut to it, whether code sets it or the user types it.
    // A text set by code puts the caret before it, as the native box does.
    void SetText(const std::string& text);
    // A click into the box gives it the focus.
    bool UserClick() override { return UserFocus(); }
    // The user replaces the text; ignored when the box takes no input. The caret ends
    // after what was typed.
    bool UserType(const std::string& text);

    // The user moves the focus into the box (by Tab or a click): raises GotFocus. Ignored
    // when the box takes no input.
    bool UserFocus();
    std::function<void()> onGotFocus;
    // The text changed, by the user or by code.
    std::function<void()> onChange;
    // The user moves the focus from the box to another control of the window: raises
    // LostFocus. A switch to another program is no leaving: the box keeps the focus then.
    bool UserLeave();
    std::function<void()> onLostFocus;

    // The selection, in UTF-16 units as the native box counts: where it starts and how
    // long it is (0: the caret alone). Set by code; a start beyond the text is its end,
    // and a length reaches at most to the end.
    int SelStart() const { return selStart_; }
    int SelLength() const { return selLength_; }
    void SetSelection(int start, int length);
    // The selected text.
    std::string SelText() const;

    // In UTF-16 units, as the native edit control counts its limit; 0 for none.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    // Whether the text goes into the box whole.
    bool Holds(const std::string& text) const;

    // Lines, "\r\n" between them, each shown on its own, the box scrolling both ways. As
    // the native box's, it is fixed once the view has made the box: set it before.
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool multiLine) { multiLine_ = multiLine; }
    // The user may read, select and copy the text, but not change it.
    bool Locked() const { return locked_; }
    void SetLocked(bool locked);

  private:
    std::string text_;
    int maxLength_ = 0;
    bool multiLine_ = false;
    bool locked_ = false;
    int selStart_ = 0, selLength_ = 0;
};

// How a click on a list's item is made: alone, with Ctrl held, or with Shift held.
enum class SelectKey { None, Ctrl, Shift };

// Sorted (ascending, letter case ignored), single selection; or, with extended selection,
// as many items as the user selects with Ctrl and Shift, or all with Ctrl+A.
class ListBox : public Control {
  public:
    ListBox(std::string name, int index) : Control(ControlKind::ListBox, std::move(name), index) {
        SetBackColor(kWindowBackground);
        SetForeColor(Color::System(kSysColorWindowText));
    }
    int ListCount() const { return static_cast<int>(items_.size()); }
    const std::string& List(int i) const { return items_.at(static_cast<std::size_t>(i)); }
    const std::vector<std::string>& Items() const { return items_; }
    // With extended selection: the item clicked last while it is selected, else the first
    // selected; -1 for none.
    int ListIndex() const { return listIndex_; }
    // Raises Click, as a user's selection does; the item alone is selected. Out of range is
    // ignored.
    void SetListIndex(int index);
    std::string Text() const { return listIndex_ < 0 ? std::string() : List(listIndex_); }
    int SelCount() const;
    bool Selected(int index) const;
    // The selected items' indices, in the list's order.
    std::vector<int> SelectedIndices() const;
    // With extended selection, selects these items (caret the one that stands for them when
    // it is among them); raises Click. A single-selection list selects the first.
    void SetSelectedIndices(const std::vector<int>& indices, int caret);

    // As the native list's style, it is fixed once the view has made the list: set it before.
    bool ExtendedSelection() const { return extended_; }
    void SetExtendedSelection(bool extended) { extended_ = extended; }

    // Puts the item in its sorted place; the selection stays on its item.
    void AddItem(const std::string& item);
    // Adds many at once, in n log n; the selection stays on its item.
    void AddItems(std::vector<std::string> items);
    void RemoveItem(int index);
    void Clear();

    bool UserClick() override { return false; }
    // The user clicks item i; ignored when the list takes no input. Ctrl adds the item to
    // the selection or takes it out, Shift selects the items from the one clicked last
    // without Shift to this one; a single-selection list takes either as a plain click.
    bool UserSelect(int index, SelectKey key = SelectKey::None);
    // Ctrl+A: every item, in a list with extended selection.
    bool UserSelectAll();
    // The view's system list took a selection of its own (the items, caret the one clicked
    // last, anchor the one a Shift-click counts from where the system tells it): the model
    // takes it as the user made it; false when it is the model's already.
    bool UserSetSelection(const std::vector<int>& indices, int caret, int anchor = -1);
    // The item the next Shift-click counts from; -1 for none.
    int Anchor() const { return anchor_; }
    // The user double-clicks: item i (a click, then the double-click) or, with -1, beside
    // the items (the double-click alone).
    bool UserDoubleClick(int index);

    static bool SortsBefore(const std::string& a, const std::string& b);

  private:
    // The selection changed to `marked`, the caret on `caret`.
    void Select(std::vector<bool> marked, int caret);

    std::vector<std::string> items_;
    int listIndex_ = -1;
    bool extended_ = false;
    // With extended selection, one flag an item; the item the next Shift-click counts from.
    std::vector<bool> marked_;
    int anchor_ = -1;
};

struct Tab {
    std::string caption;
    std::string key;
};

class TabStrip : public Control {
  public:
    TabStrip(std::string name, int index)
        : Control(ControlKind::TabStrip, std::move(name), index) {}
    void AddTab(const std::string& caption, const std::string& key);
    const std::vector<Tab>& Tabs() const { return tabs_; }
    int SelectedIndex() const { return selected_; }  // 1-based, 0 for none
    const std::string& SelectedKey() const;
    // Selecting a tab, by code or by the user, raises Click.
    void Select(int index);
    bool SelectKey(const std::string& key);
    bool UserSelect(int index);
    bool UserClick() override { return false; }

  private:
    std::vector<Tab> tabs_;
    int selected_ = 0;
};

// The open-file dialog's properties; ShowOpen goes through the platform.
class CommonDialog : public Control {
  public:
    CommonDialog(std::string name, int index)
        : Control(ControlKind::CommonDialog, std::move(name), index) {
        SetVisible(false);
    }
    bool UserClick() override { return false; }
    std::string dialogTitle;
    std::string fileName;
    std::string filter;
    std::uint32_t flags = 0;
    bool cancelError = false;
    std::string initDir;
};

// The window itself. Its size is in twips, as the program sets it.
class Form : public Control {
  public:
    explicit Form(std::string name) : Control(ControlKind::Form, std::move(name), -1) {}
    int WidthTwips() const { return widthTwips_; }
    int HeightTwips() const { return heightTwips_; }
    void SetWidthTwips(int twips);
    void SetHeightTwips(int twips);
    MousePointer Pointer() const { return pointer_; }
    void SetPointer(MousePointer pointer);
    // The share done, 0 to 100, of the work the window waits for, as its taskbar button
    // shows it; none for no such work.
    std::optional<int> Progress() const { return progress_; }
    void SetProgress(std::optional<int> percent);
    bool UserClick() override { return false; }

    // The window becomes the active one again, coming back from another program.
    std::function<void()> onActivate;
    void UserActivate() {
        if (onActivate) onActivate();
    }
    // Files dropped on the window, by their full paths; ignored while it takes no input.
    std::function<void(const std::vector<std::string>&)> onDropFiles;
    void UserDropFiles(const std::vector<std::string>& paths) {
        if (onDropFiles && Enabled()) onDropFiles(paths);
    }

  private:
    int widthTwips_ = 0;
    int heightTwips_ = 0;
    MousePointer pointer_ = MousePointer::Default;
    std::optional<int> progress_;
};

// A control array: sparse, addressed by Index.
template <class T>
class ControlArray {
  public:
    T& operator()(int index) const { return *members_.at(index); }
    bool Has(int index) const { return members_.count(index) != 0; }
    void Add(int index, T* control) { members_[index] = control; }
    // Members in ascending Index.
    const std::map<int, T*>& Members() const { return members_; }

  private:
    std::map<int, T*> members_;
};

}  // namespace zarnith
