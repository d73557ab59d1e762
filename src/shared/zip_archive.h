// A zip archive (a game's .pk3) read a piece at a time: its end record, its central
// directory and the entries asked for, never the rest of a file of hundreds of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnith {

// One open file, read at any offset.
class RandomAccessFile {
  public:
    virtual ~RandomAccessFile() = default;
    virtual std::uint64_t Size() = 0;
    // Exactly size bytes from offset into buffer, else false.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

struct ZipEntry {
    std::string path;  // as stored, '/' between folders
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
};

class ZipArchive {
  public:
    // The central directory's largest size this reader takes; a game's archive of a few
    // thousand files has one of a few hundred kilobytes. It is read in pieces of
    // kDirectoryPiece bytes, never whole, and holds at most 65,535 entries (the most the
    // end record counts outside the 64-bit format): the work of one Open is bounded by both.
    static constexpr std::uint64_t kMaxDirectorySize = 64u << 20;
    static constexpr std::size_t kDirectoryPiece = 1u << 20;

    // Which entries Open keeps, by their path; a null one keeps every entry.
    using EntryFilter = std::function<bool(std::string_view path)>;

    // Null, with why in error, when the file has no directory this reader can read:
    // not a zip archive, a damaged or truncated one, or one split over disks or in the
    // 64-bit format (which game archives never are).
    static std::unique_ptr<ZipArchive> Open(std::unique_ptr<RandomAccessFile> file,
                                            std::string& error, const EntryFilter& keep = {});

    // The entries kept, in the directory's order.
    const std::vector<ZipEntry>& Entries() const { return entries_; }

    // The entry's bytes; nullopt, with why in error, when it is over maxSize bytes, stored
    // in a way this reader does not know (encrypted, not stored nor deflated), or damaged
    // (a truncated or corrupt stream, a size or checksum that does not match).
    std::optional<std::string> Read(const ZipEntry& entry, std::uint64_t maxSize,
                                    std::string& error) {
        return ReadEntry(*file_, entry, maxSize, error);
    }

    // The same from the archive's file opened again, its directory not read twice.
    static std::optional<std::string> ReadEntry(RandomAccessFile& file, const ZipEntry& entry,
                                                std::uint64_t maxSize, std::string& error);

  private:
    ZipArchive(std::unique_ptr<RandomAccessFile> file, std::vector<ZipEntry> entries)
        : file_(std::move(file)), entries_(std::move(entries)) {}

    std::unique_ptr<RandomAccessFile> file_;
    std::vector<ZipEntry> entries_;
};

}  // namespace zarnith
