// The game's data folders as the platform holds them, for the bot roster.
#pragma once

#include "launch/bot_roster.h"
#include "platform/platform.h"

namespace zarnith {

class PlatformGameData : public GameData {
  public:
    explicit PlatformGameData(Platform& platform) : platform_(platform) {}
    std::vector<std::string> Files(const std::string& folder) override;
    std::string Child(const std::string& folder, const std::string& name) override;
    std::unique_ptr<RandomAccessFile> Open(const std::string& path) override;

  private:
    Platform& platform_;
};

}  // namespace zarnith
