// Zip archives made in the test, a game's data folders on the real file system, and the
// real OpenArena data where Debian's packages put them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "launch/bot_roster.h"
#include "shared/zip_archive.h"

namespace zarnith::fixtures {

// Absent on a machine without those packages, so a test has to look before it relies on this
// folder.
inline const char* const kOpenArenaBase = "/usr/share/games/openarena/baseoa";

// Compresses in a single call. The negative window bits give a raw deflate stream without zlib's
// header and checksum, which is the form a zip entry holds.
inline std::string Deflate(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound leaves room for the worst case, so one Z_FINISH call must reach the end of the
    // stream; the surplus is cut off by total_out.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One file to put in an archive. With the defaults the entry is sound; each optional field
// replaces only what the headers say, not the payload.
struct FixtureEntry {
    std::string path;
    std::string data;
    bool deflated = true;
    // What the archive then says and holds, to make a damaged entry.
    std::function<void(std::string& payload)> mangle = nullptr;
    std::optional<std::uint32_t> declaredSize = std::nullopt;
    std::optional<std::uint32_t> declaredCrc = std::nullopt;
    std::uint16_t flags = 0;
    // Setting 0 while deflated stays true marks compressed bytes as stored.
    std::optional<std::uint16_t> method = std::nullopt;
};

// The offsets say where the directory and the end record start, so a test can damage a field
// afterwards with Poke16 or Poke32. The directory's offset, for one, is stored at endOffset + 16.
struct FixtureZip {
    std::string bytes;
    std::size_t directoryOffset = 0;
    std::size_t endOffset = 0;
};

// Low byte first, as zip wants it: 0x1234 becomes 34 12. Higher bits are dropped, so 70000 would
// be written as 4464.
inline void Put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Overwrites in place without growing the string; at and at + 1 must both lie inside it.
inline void Poke16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void Poke32(std::string& s, std::size_t at, std::uint32_t v) {
    Poke16(s, at, v & 0xFFFF);
    Poke16(s, at + 2, v >> 16);
}

// Writes the local headers and payloads in order while collecting the directory in a second
// string, then appends the directory, the end record and the comment.
inline FixtureZip MakeZip(const std::vector<FixtureEntry>& entries,
                          const std::string& comment = "") {
    FixtureZip zip;
    std::string directory;
    for (const FixtureEntry& e : entries) {
        std::string payload = e.deflated ? Deflate(e.data) : e.data;
        // Runs before the headers are made, so the compressed size follows the mangled payload,
        // while the checksum and the full size still come from the original data.
        if (e.mangle) e.mangle(payload);
        const std::uint32_t crc = e.declaredCrc.value_or(static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
        const std::uint32_t size =
            e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        const std::uint16_t method = e.method.value_or(e.deflated ? 8 : 0);
        // Taken before the header is appended, since the directory must point at the header's
        // first byte. After a first entry with a 5-byte path and a 10-byte payload it is 30 + 5 +
        // 10 = 45.
        const std::size_t local = zip.bytes.size();
        // The 26 bytes that both headers share in the same order, so the local and directory
        // copies agree even for a damaged entry.
        auto common = [&](std::string& s) {
            Put16(s, 20);
            Put16(s, e.flags);
            Put16(s, method);
            Put32(s, 0);  // time and date
            Put32(s, crc);
            Put32(s, static_cast<std::uint32_t>(payload.size()));
            Put32(s, size);
            Put16(s, static_cast<std::uint32_t>(e.path.size()));
            Put16(s, 0);
        };
        Put32(zip.bytes, 0x04034b50);
        common(zip.bytes);
        zip.bytes += e.path + payload;
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        common(directory);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, static_cast<std::uint32_t>(local));
        directory += e.path;
    }
    zip.directoryOffset = zip.bytes.size();
    zip.bytes += directory;
    zip.endOffset = zip.bytes.size();
    Put32(zip.bytes, 0x06054b50);
    // Two 16-bit disk numbers, both 0 for an archive in one piece.
    Put32(zip.bytes, 0);
    Put16(zip.bytes, static_cast<std::uint32_t>(entries.size()));
    Put16(zip.bytes, static_cast<std::uint32_t>(entries.size()));
    Put32(zip.bytes, static_cast<std::uint32_t>(directory.size()));
    Put32(zip.bytes, static_cast<std::uint32_t>(zip.directoryOffset));
    Put16(zip.bytes, static_cast<std::uint32_t>(comment.size()));
    zip.bytes += comment;
    return zip;
}

// The name goes in as it is, so a caller who wants it quoted passes the quotes too.
inline std::string Bot(const std::string& name) {
    return "{\n\tname\t\t" + name + "\n\tmodel\t\tsarge\n\taifile\t\tbots/sarge_c.c\n}\n";
}

// A file in memory, counting what is read of it.
class StringFile : public RandomAccessFile {
  public:
    // The counter is borrowed and may be null; otherwise it must outlive the file.
    explicit StringFile(std::string bytes, std::uint64_t* bytesRead = nullptr)
        : bytes_(std::move(bytes)), bytesRead_(bytesRead) {}
    std::uint64_t Size() override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        // Subtracting avoids the overflow that offset + size could have. Of 10 bytes, 3 at offset
        // 8 are refused, while 0 at offset 10 succeed. A refused read is not counted.
        if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
        bytes_.copy(static_cast<char*>(buffer), size, static_cast<std::size_t>(offset));
        if (bytesRead_) *bytesRead_ += size;
        return true;
    }

  private:
    std::string bytes_;
    std::uint64_t* bytesRead_;
};

class DiskFile : public RandomAccessFile {
  public:
    DiskFile(const std::filesystem::path& path, std::uint64_t* bytesRead)
        : in_(path, std::ios::binary), bytesRead_(bytesRead) {
        std::error_code ec;
        size_ = std::filesystem::file_size(path, ec);
        // A file whose size cannot be told counts as not opened, so good() is false and
        // DiskGameData::Open returns null.
        if (ec) in_.setstate(std::ios::failbit);
    }
    bool good() const { return in_.good(); }
    std::uint64_t Size() override { return size_; }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        // A read past the end leaves the stream in a failed state, and without this each later
        // read would fail too.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
        // Counts what was really read, so a short read adds its bytes although it returns false.
        if (bytesRead_) *bytesRead_ += static_cast<std::uint64_t>(in_.gcount());
        return static_cast<std::size_t>(in_.gcount()) == size;
    }

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
    std::uint64_t* bytesRead_;
};

// The data folders on the real file system, counting the bytes read.
class DiskGameData : public GameData {
  public:
    // Names only, without subfolders, in whatever order the file system gives. A folder that
    // cannot be opened gives an empty list instead of an exception.
    std::vector<std::string> Files(const std::string& folder) override {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(folder, ec))
            if (item.is_regular_file(ec)) names.push_back(item.path().filename().string());
        return names;
    }
    std::string Child(const std::string& folder, const std::string& name) override {
        return (std::filesystem::path(folder) / name).string();
    }
    // The file keeps a pointer to bytesRead, so this object must outlive every file it opens.
    std::unique_ptr<RandomAccessFile> Open(const std::string& path) override {
        auto file = std::make_unique<DiskFile>(path, &bytesRead);
        if (!file->good()) return nullptr;
        return file;
    }

    // The sum over all files opened here; nothing in the class sets it back to 0.
    std::uint64_t bytesRead = 0;
};

// A folder of its own under the system's temporary folder, removed with its contents.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zarnith-roster-XXXXXX").string();
        // mkdtemp makes the folder and writes its real name over the X's, so it needs a buffer of
        // its own to change.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempFolder() {
        // The error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Writes bytes to the file at relative path, making its folders.
    void Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes can be read back
        // at once. An existing file is replaced.
        std::ofstream(file, std::ios::binary) << bytes;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace zarnith::fixtures
