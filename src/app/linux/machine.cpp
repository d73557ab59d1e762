#include "app/linux/machine.h"

#include "platform/posix/posix_platform.h"
#include "view/qt/qt_desktop_host.h"

namespace zarnith {
namespace {

// The system's own processes, files and settings, with Qt's boxes and dialogs.
class LinuxMachine : public PosixPlatform {
  public:
    LinuxMachine() { SetDesktopHost(&host_); }

  private:
    QtDesktopHost host_;
};

}  // namespace

std::unique_ptr<Platform> MakeLinuxMachine() {
    return std::make_unique<LinuxMachine>();
}

}  // namespace zarnith
