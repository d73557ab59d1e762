// What the Linux machine asks of the window toolkit, answered by Qt: the event loop, message
// boxes, and the open-file and folder dialogs, each over the window that is active.
#pragma once

#include <QString>

#include "platform/posix/posix_platform.h"

namespace zarnith {

class QtDesktopHost : public DesktopHost {
  public:
    void DoEvents() override;
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                        const std::string& title) override;
    OpenFileResult ShowOpen(const OpenFileRequest& request) override;
    OpenFileResult ShowFolder(const FolderRequest& request) override;
    bool ShowText(const std::string& title, const std::string& text) override;

    // The "description|pattern|..." filter as the file dialog's name filters, each
    // "description (pattern pattern)"; the dialog shows only the description.
    static QStringList NameFilters(const std::string& filter);
};

}  // namespace zarnith
