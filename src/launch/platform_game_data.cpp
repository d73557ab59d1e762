/*
 * Gives the bot roster its view of the game's folders and files through the platform's calls. Open
 * hands back a file that owns its handle and keeps the size taken at opening; a folder that can't
 * be listed counts as one with no files.
 */
#include "launch/platform_game_data.h"

#include <algorithm>

namespace zarnith {
namespace {

class PlatformFile : public RandomAccessFile {
  public:
    // Keeps only a reference to the platform, which must therefore outlive the file.
    PlatformFile(Platform& platform, Handle handle, std::uint64_t size)
        : handle_(platform, handle), platform_(platform), size_(size) {}
    std::uint64_t Size() override { return size_; }
    // True only once all the bytes asked for are in the buffer; after a failure its front may
    // already be filled.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        while (size > 0) {
            // One read at most 4 GiB less a byte, as the system's reads count.
            const std::size_t piece = std::min<std::size_t>(size, 0x7FFFFFFF);
            std::uint32_t read = 0;
            // A read may bring fewer bytes than asked, so the loop goes on behind them. Zero bytes
            // must count as failure, or the loop would never end.
            if (!platform_.ReadFileAt(handle_.get(), offset, {bytes, piece}, read) || read == 0)
                return false;
            bytes += read, offset += read, size -= read;
        }
        return true;
    }

  private:
    OwnedHandle handle_;
    Platform& platform_;
    std::uint64_t size_;
};

}  // namespace

std::vector<std::string> PlatformGameData::Files(const std::string& folder) {
    return platform_.FolderFiles(folder).value_or(std::vector<std::string>{});
}

std::string PlatformGameData::Child(const std::string& folder, const std::string& name) {
    return ChildPath(folder, name, platform_.Paths());
}

std::unique_ptr<RandomAccessFile> PlatformGameData::Open(const std::string& path) {
    long error = 0;
    const Handle handle = platform_.OpenFileForReading(path, error);
    if (!handle) return nullptr;
    const std::optional<std::uint64_t> size = platform_.GetFileSizeEx(handle);
    // No PlatformFile owns the handle yet, so it has to be closed here.
    if (!size) {
        platform_.CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<PlatformFile>(platform_, handle, *size);
}

}  // namespace zarnith
