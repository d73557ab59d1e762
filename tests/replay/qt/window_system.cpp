#include "window_system.h"

#include <dlfcn.h>

#include <Qt>

namespace zarnith::replay {

// Qt's platform interface, whose headers are not installed, is looked up by its name: the
// entry was renamed in later versions, and a missing one must not keep the player from
// building.
bool FocusMovesTo(QWindow* window) {
    using Entry = void (*)(QWindow*, Qt::FocusReason);
    static const Entry entry = [] {
        for (const char* name :
             {"_ZN22QWindowSystemInterface21handleWindowActivatedINS_19SynchronousDeliveryEEEvP7"
              "QWindowN2Qt11FocusReasonE",
              "_ZN22QWindowSystemInterface24handleFocusWindowChangedINS_19SynchronousDeliveryEEEv"
              "P7QWindowN2Qt11FocusReasonE"})
            if (void* found = dlsym(RTLD_DEFAULT, name)) return reinterpret_cast<Entry>(found);
        return Entry{};
    }();
    if (!entry) return false;
    entry(window, Qt::ActiveWindowFocusReason);
    return true;
}

}  // namespace zarnith::replay
