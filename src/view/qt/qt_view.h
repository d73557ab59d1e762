// The window on screen with Qt Widgets: one widget per model control, kept in step with
// the model through ControlObserver, and the user's input handed back to the model. Like
// the Win32 view it keeps no state of its own beyond the widgets.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

#include "platform/controls/controls.h"
#include "view/mirror_rules.h"
#include "window/frm_main.h"

class QColor;
class QFont;

namespace zarnith {

class QtView : public QObject, public ControlObserver, private PropertyMirror {
  public:
    explicit QtView(frmMain& form);
    ~QtView() override;
    QtView(const QtView&) = delete;
    QtView& operator=(const QtView&) = delete;

    // Makes the widgets (the window hidden) of all but the hidden pages, and observes every
    // control; the rest follow the first paint.
    void Create();
    void Show();
    // Null once the window has gone.
    QWidget* MainWindow() const { return main_; }
    // Makes what is not made yet when the control's widget is asked for.
    QWidget* WidgetOf(const Control& control);

    // The model lays out in pixels at 96 DPI; the screen may have more.
    static int ScreenDpi();
    static int Scaled(int pixels);

    void Changed(Control& control, Property property) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateWidget(std::size_t position);
    QWidget* Made(const Control& control) const;
    void MakeRest();
    bool AllMade() const;
    void ApplyStacking();
    void ApplyShortcuts();
    void ApplyBounds(Control& control);
    void ApplyFormSize();
    bool CutByEdge(const Control& control) const;
    void ApplyCaption(Control& control) override;
    void ApplyText(TextBox& box) override;
    void ApplySelection(TextBox& box) override;
    void ApplyValue(Control& control) override;
    void ApplyEnabled(Control& control) override;
    void ApplyVisible(Control& control) override;
    void ApplyMoved(Control& control) override;
    void ApplyToolTip(Control& control) override;
    void ApplyMaxLength(TextBox& box) override;
    void ApplyLocked(TextBox& box) override;
    void ApplyItems(ListBox& list) override;
    void ApplyListIndex(ListBox& list) override;
    void ApplySelectedTab(TabStrip& tabs) override;
    void ApplyColors(Control& control) override;
    void ApplyPointer() override;
    void ApplyProgress() override;
    void ApplyTabOrder();
    void ApplyBuddies();
    QFont FontOf(const Font& font) const;
    QColor ColorOf(Color color) const;
    // Every user event ends here: a window that has unloaded goes away.
    template <class F>
    void Dispatch(F&& event);
    Control* ControlOf(QObject* object) const;

    frmMain& form_;
    QPointer<QWidget> main_;
    std::vector<QPointer<QWidget>> widgets_;  // parallel to AllControls()
    std::map<const Control*, std::size_t> positions_;
    bool mirroring_ = false;  // set while the view writes a model value into a widget
};

}  // namespace zarnith
