#include "window_system.h"

#include <Qt>

// The entry by which a platform plugin hands Qt a window's activation (Qt's platform
// interface, whose headers are not installed): declared here as Qt declares it, so that the
// focus leaves the program as it does on a desktop when another program is chosen.
class QWindowSystemInterface {
  public:
    struct SynchronousDelivery {};
    template <typename Delivery>
    static void handleWindowActivated(QWindow* window, Qt::FocusReason reason);
};

namespace zarnith::replay {

void FocusLeavesTheProgram() {
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
        nullptr, Qt::ActiveWindowFocusReason);
}

void FocusReturnsTo(QWindow* window) {
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
        window, Qt::ActiveWindowFocusReason);
}

}  // namespace zarnith::replay
