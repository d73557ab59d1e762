// The window on screen: one native window per model control, kept in step with the
// model through ControlObserver, and the user's input handed back to the model.
// It keeps no state of its own beyond handles, fonts and brushes.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shobjidl.h>
#include <windows.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/controls/controls.h"
#include "view/mirror_rules.h"
#include "window/frm_main.h"

namespace zarnith {

class NativeView : public ControlObserver, private PropertyMirror {
  public:
    // Control IDs are this plus the control's position in frmMain::AllControls().
    static constexpr int kFirstControlId = 1000;

    NativeView(frmMain& form, HINSTANCE instance);
    ~NativeView() override;
    NativeView(const NativeView&) = delete;
    NativeView& operator=(const NativeView&) = delete;

    // Makes the native windows (the main window hidden) and observes every control; the
    // windows of hidden pages are made by Show(), once the main window is on screen.
    void Create();
    void Show();
    // Null once the window has been destroyed.
    HWND MainWindow() const { return main_; }

    void Changed(Control& control, Property property) override;
    // Takes the keys the dialog manager would not give the window: the tab captions'
    // letters with Alt, whichever control has the focus.
    bool PreTranslate(MSG& msg);

  private:
    static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleMain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    void RegisterClasses();
    void CreateNative(std::size_t position);
    void ApplyUnmade(Control& control);
    void ApplyBounds(Control& control);
    void ApplyCaption(Control& control) override;
    void ApplyMaxLength(TextBox& box) override;
    void ApplyLocked(TextBox& box) override;
    void ApplySelection(TextBox& box) override;
    void ApplyText(TextBox& box) override;
    void ApplyValue(Control& control) override;
    void ApplyEnabled(Control& control) override;
    void ApplyVisible(Control& control) override;
    void ApplyColors(Control& control) override;
    void ApplyMoved(Control& control) override;
    void ApplyPointer() override;
    void ApplyProgress() override;
    void ApplyItems(ListBox& list) override;
    void ApplyListIndex(ListBox& list) override;
    void ApplySelectedTab(TabStrip& tabs) override;
    void ApplyToolTip(Control& control) override;
    void ApplyFormSize();
    void RepaintUnder(Control& control);
    void UpdatePointer();

    void OnCommand(WPARAM wp, LPARAM lp);
    void OnNotify(const NMHDR& header);
    bool OnMnemonic(wchar_t key);
    LRESULT OnCtlColor(HDC dc, HWND child);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    bool OnSetCursor(HWND over, UINT hitTest);
    // Every user event ends here: a window that has unloaded goes away.
    template <class F>
    void Dispatch(F&& event);
    void AfterEvent();

    HWND Hwnd(const Control& control) const;
    Control* ControlOf(HWND hwnd) const;
    HFONT FontOf(const Font& font);
    HBRUSH BrushOf(Color color);
    static COLORREF ColorRef(Color color);

    frmMain& form_;
    HINSTANCE instance_;
    HWND main_ = nullptr;
    // The taskbar's interface, once the window first shows progress; null where the system
    // has none (a Wine without a taskbar).
    ITaskbarList3* taskbar_ = nullptr;
    bool comStarted_ = false;
    bool taskbarAsked_ = false;
    HWND toolTips_ = nullptr;  // owned by the main window, destroyed with it
    std::vector<HWND> hwnds_;  // parallel to AllControls()
    std::map<const Control*, std::size_t> positions_;
    std::map<std::tuple<std::wstring, int, bool, bool>, HFONT> fonts_;
    std::map<std::uint32_t, HBRUSH> brushes_;
    std::map<int, HBITMAP> pictures_;
    bool mirroring_ = false;  // set while the view writes a model value into a window
    bool quitPosted_ = false;
};

}  // namespace zarnith
