/*
 * Reads a zip archive from its tail: Open finds the end record, checks its counts and offsets,
 * then walks the central directory through a sliding buffer and keeps the entries the filter lets
 * by. ReadEntry takes such an entry, follows it to its local header and its data, and copies or
 * inflates the bytes. It hands them back only once their size and checksum match the directory's.
 * A failure returns null or nullopt with the reason in error, and a ZipArchive owns the file it
 * was opened on.
 */
#include "shared/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace zarnith {

namespace {

// The signatures as little-endian numbers: 0x06054b50 is the bytes 'P', 'K', 5, 6 in the file.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kDirectoryHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint32_t kLocatorSignature = 0x07064b50;
constexpr std::size_t kLocatorSize = 20;
// A directory header whose name, extra field and comment are each as long as 16 bits can say: 46 +
// 3 * 65,535 = 196,651 bytes.
constexpr std::size_t kLargestHeader = kDirectoryHeaderSize + 3 * 0xFFFF;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kInputPiece = 64 * 1024;

// Zip numbers are little-endian; putting them together byte by byte works at any alignment and on
// any host.
std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t U32(const unsigned char* p) {
    // Widened before the shifts: as an int, a top byte of 0x80 or more would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The end record's offset: the last one whose comment ends the file; failing that (bytes
// appended after the archive), the last one whose comment fits in the file. A signature
// inside a comment is no end record.
std::optional<std::uint64_t> FindEndRecord(RandomAccessFile& file, std::uint64_t size) {
    if (size < kEndSize) return std::nullopt;
    // The comment's length is 16 bits, so the record starts within the last 22 + 65,535 = 65,557
    // bytes or nowhere.
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, kEndSize + kMaxComment);
    const std::uint64_t tailStart = size - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (!file.ReadAt(tailStart, tail.data(), tail.size())) return std::nullopt;
    std::optional<std::uint64_t> fitting;
    // Backwards from the last place a whole record fits, so the first match met is the last in the
    // file. For a file of 22 bytes the only i is 0.
    for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
        if (U32(&tail[i]) != kEndSignature) continue;
        // A record at 1,000 with a 10-byte comment ends at 1,032: in a file of 1,032 bytes it is
        // returned at once, in one of 1,040 it is kept as the fallback, in one of 1,025 it is
        // passed over.
        const std::uint64_t commentEnd = tailStart + i + kEndSize + U16(&tail[i + 20]);
        if (commentEnd == size) return tailStart + i;
        if (commentEnd < size && !fitting) fitting = tailStart + i;
    }
    return fitting;
}

// Ends the inflate state on each way out of ReadEntry, but only once inflateInit2 has succeeded,
// which is when open is set.
struct InflateStream {
    z_stream z{};
    bool open = false;
    ~InflateStream() {
        if (open) inflateEnd(&z);
    }
};

}  // namespace

// The file is taken over whatever the outcome. error is written only on failure, so the returned
// pointer tells success, not the text.
std::unique_ptr<ZipArchive> ZipArchive::Open(std::unique_ptr<RandomAccessFile> file,
                                             std::string& error, const EntryFilter& keep) {
    if (!file) {
        error = "cannot be opened";
        return nullptr;
    }
    const std::uint64_t size = file->Size();
    const std::optional<std::uint64_t> end = FindEndRecord(*file, size);
    if (!end) {
        error = "not a zip archive (no end of central directory record)";
        return nullptr;
    }
    unsigned char record[kEndSize];
    if (!file->ReadAt(*end, record, sizeof record)) {
        error = "cannot be read";
        return nullptr;
    }
    const std::uint16_t disk = U16(record + 4), directoryDisk = U16(record + 6);
    const std::uint16_t entriesHere = U16(record + 8), count = U16(record + 10);
    const std::uint32_t directorySize = U32(record + 12), directoryOffset = U32(record + 16);
    // A field at its largest only stands for a 64-bit one when the 64-bit locator is there,
    // just before the end record; else it is what it says (65,535 entries is a count).
    if (count == 0xFFFF || entriesHere == 0xFFFF || directorySize == 0xFFFFFFFF ||
        directoryOffset == 0xFFFFFFFF) {
        unsigned char locator[4];
        // The size test keeps the subtraction from wrapping below 0 in a short file.
        if (*end >= kLocatorSize && file->ReadAt(*end - kLocatorSize, locator, sizeof locator) &&
            U32(locator) == kLocatorSignature) {
            error = "in the 64-bit zip format, which this reader does not read";
            return nullptr;
        }
    }
    if (disk != 0 || directoryDisk != 0 || entriesHere != count) {
        error = "split over several disks";
        return nullptr;
    }
    // Added in 64 bits, as two 32-bit values can sum past 32. Past this check the directory lies
    // wholly before the end record.
    if (std::uint64_t{directoryOffset} + directorySize > *end) {
        error = "damaged: its central directory lies beyond its end record";
        return nullptr;
    }
    if (directorySize > kMaxDirectorySize) {
        error = "central directory over " + std::to_string(kMaxDirectorySize) + " bytes";
        return nullptr;
    }

    // The directory a piece at a time; a header cut by a piece's end is moved to the front.
    std::vector<unsigned char> piece(kDirectoryPiece + kLargestHeader);
    // The bytes from at to held are read but not yet parsed; next and left are the file offset and
    // the number of directory bytes still to read. The buffer has room for the largest header, so
    // that any header fits once moved to the front.
    std::size_t at = 0, held = 0;
    std::uint64_t next = directoryOffset, left = directorySize;
    bool unread = false;
    // Makes the wanted number of bytes available from at on. With 30 held and 46 wanted, the 30
    // move to the front and a read fills up the buffer or takes what is left. False means that the
    // directory ends too soon or that a read failed; unread tells the two apart.
    auto have = [&](std::size_t bytes) {
        if (held - at >= bytes) return true;
        if (held - at + left < bytes) return false;
        std::copy(piece.begin() + static_cast<std::ptrdiff_t>(at),
                  piece.begin() + static_cast<std::ptrdiff_t>(held), piece.begin());
        held -= at, at = 0;
        const std::size_t more =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size() - held));
        // The assignment yields true, so its negation returns false.
        if (!file->ReadAt(next, piece.data() + held, more)) return !(unread = true);
        held += more, next += more, left -= more;
        return true;
    };
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        auto damaged = [&]() -> std::string {
            if (unread) return "cannot be read";
            return "damaged central directory (entry " + std::to_string(i + 1) + " of " +
                   std::to_string(count) + ")";
        };
        if (!have(kDirectoryHeaderSize) || U32(piece.data() + at) != kDirectorySignature) {
            error = damaged();
            return nullptr;
        }
        const std::size_t nameLength = U16(piece.data() + at + 28);
        const std::size_t headerLength = kDirectoryHeaderSize + nameLength +
                                         U16(piece.data() + at + 30) + U16(piece.data() + at + 32);
        // Asked again for the whole header, since the fixed part alone may be in the buffer. This
        // can move the data, so h is taken only afterwards.
        if (!have(headerLength)) {
            error = damaged();
            return nullptr;
        }
        const unsigned char* h = piece.data() + at;
        at += headerLength;
        // A view into the buffer, good only until the next refill; the filter sees it before a
        // string is made, so entries left out cost no copy.
        const std::string_view path(reinterpret_cast<const char*>(h + kDirectoryHeaderSize),
                                    nameLength);
        // Tested before the filter: one 64-bit entry fails the whole Open, even one that keep
        // would leave out.
        if (U32(h + 20) == 0xFFFFFFFF || U32(h + 24) == 0xFFFFFFFF || U32(h + 42) == 0xFFFFFFFF) {
            error = "in the 64-bit zip format, which this reader does not read";
            return nullptr;
        }
        if (keep && !keep(path)) continue;
        ZipEntry entry;
        entry.path.assign(path);
        entry.flags = U16(h + 8);
        entry.method = U16(h + 10);
        entry.crc = U32(h + 16);
        entry.compressedSize = U32(h + 20);
        entry.size = U32(h + 24);
        entry.localHeaderOffset = U32(h + 42);
        entries.push_back(std::move(entry));
    }
    // std::make_unique could not reach the private constructor.
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(file), std::move(entries)));
}

std::optional<std::string> ZipArchive::ReadEntry(RandomAccessFile& file, const ZipEntry& entry,
                                                 std::uint64_t maxSize, std::string& error) {
    // Bit 0 of the flags marks an encrypted entry.
    if (entry.flags & 1) {
        error = "encrypted";
        return std::nullopt;
    }
    if (entry.method != 0 && entry.method != Z_DEFLATED) {
        error = "compressed by method " + std::to_string(entry.method) +
                ", neither stored nor deflated";
        return std::nullopt;
    }
    // Refused before anything is allocated, because the output buffer takes its size from
    // entry.size.
    if (entry.size > maxSize) {
        error = std::to_string(entry.size) + " bytes, over " + std::to_string(maxSize);
        return std::nullopt;
    }
    unsigned char local[kLocalHeaderSize];
    if (!file.ReadAt(entry.localHeaderOffset, local, sizeof local) ||
        U32(local) != kLocalSignature) {
        error = "damaged: no local header where the directory says";
        return std::nullopt;
    }
    // The lengths come from the local header, whose extra field may differ from the directory's. A
    // header at 100 with a 9-byte name and 4 extra bytes puts the data at 100 + 30 + 9 + 4 = 143.
    const std::uint64_t dataOffset =
        entry.localHeaderOffset + kLocalHeaderSize + U16(local + 26) + U16(local + 28);
    if (dataOffset + entry.compressedSize > file.Size()) {
        error = "truncated: its data run past the end of the archive";
        return std::nullopt;
    }

    std::string data;
    if (entry.method == 0) {
        // The bounds check above used compressedSize, while the read below takes size bytes, so
        // the two must agree.
        if (entry.compressedSize != entry.size) {
            error = "damaged: a stored entry whose two sizes differ";
            return std::nullopt;
        }
        data.resize(entry.size);
        if (!file.ReadAt(dataOffset, data.data(), data.size())) {
            error = "cannot be read";
            return std::nullopt;
        }
    } else {
        // zlib counts in uInt and the buffer is one byte longer than the entry, hence >= and not
        // >.
        if (entry.size >= std::numeric_limits<uInt>::max()) {
            error = std::to_string(entry.size) + " bytes, too large";
            return std::nullopt;
        }
        InflateStream stream;
        // Negative window bits mean raw deflate: a zip entry has no zlib header or trailer.
        if (inflateInit2(&stream.z, -MAX_WBITS) != Z_OK) {
            error = "cannot be inflated (out of memory)";
            return std::nullopt;
        }
        stream.open = true;
        // One byte more than the directory says shows an entry that inflates to more.
        data.resize(entry.size + 1);
        stream.z.next_out = reinterpret_cast<Bytef*>(data.data());
        stream.z.avail_out = static_cast<uInt>(data.size());
        std::vector<unsigned char> input(
            static_cast<std::size_t>(std::min<std::uint64_t>(kInputPiece, entry.compressedSize)));
        std::uint64_t left = entry.compressedSize;
        std::uint64_t offset = dataOffset;
        for (;;) {
            // A new piece is read only when inflate has used up the last one. An entry of no
            // compressed bytes reads nothing and ends as truncated.
            if (stream.z.avail_in == 0 && left > 0) {
                const std::size_t piece =
                    static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), left));
                if (!file.ReadAt(offset, input.data(), piece)) {
                    error = "cannot be read";
                    return std::nullopt;
                }
                offset += piece;
                left -= piece;
                stream.z.next_in = input.data();
                stream.z.avail_in = static_cast<uInt>(piece);
            }
            const int status = inflate(&stream.z, Z_NO_FLUSH);
            if (status == Z_STREAM_END) break;
            // Z_OK means progress, so the loop ends: when nothing can move, inflate returns
            // Z_BUF_ERROR.
            if (status == Z_OK) continue;
            // For a 100-byte entry avail_out reaches 0 only with the 101st byte, so a full buffer
            // means too much data; with room left, it is the input that ran out.
            if (status == Z_BUF_ERROR && stream.z.avail_out == 0) {
                error = "damaged: it inflates to more than the " + std::to_string(entry.size) +
                        " bytes its directory says";
            } else if (status == Z_BUF_ERROR) {
                error = "truncated: its deflate stream ends early";
            } else if (status == Z_MEM_ERROR) {
                error = "cannot be inflated (out of memory)";
            } else {
                error = "damaged: corrupt deflate stream";
            }
            return std::nullopt;
        }
        // Catches a stream that ends short, and one that ends exactly on the spare byte.
        if (stream.z.total_out != entry.size) {
            error = "damaged: it inflates to " + std::to_string(stream.z.total_out) +
                    " bytes, its directory says " + std::to_string(entry.size);
            return std::nullopt;
        }
        // Drops the spare byte, which belongs neither in the checksum nor in the result.
        data.resize(entry.size);
    }
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    if (crc != entry.crc) {
        error = "damaged: its checksum does not match";
        return std::nullopt;
    }
    return data;
}

}  // namespace zarnith
