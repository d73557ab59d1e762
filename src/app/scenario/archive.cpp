/*
 * Builds a zip archive in memory as one byte string. Each entry is appended as a local header, its
 * path and its payload, while a matching directory record is gathered in a second string; that
 * directory follows the last entry, and the end record tells where it starts. Put16 and Put32
 * write the numbers byte by byte, so the result does not depend on the machine's byte order.
 */
#include "app/scenario/archive.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace zarnith::scenario {
namespace {

// Low byte first, as zip wants it: 0x1234 becomes 34 12. Bits above the low 16 are dropped.
void Put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A raw deflate stream, as zip archives hold it.
std::string Deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits make zlib leave out its own header and checksum; the zip headers carry
    // a CRC instead.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The bound is the worst case, so a single deflate call with Z_FINISH has room to end the
    // stream.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

}  // namespace

std::string MakeZipArchive(const std::vector<ArchiveEntry>& entries, bool deflated) {
    std::string archive, directory;
    for (const ArchiveEntry& e : entries) {
        const std::string payload = deflated ? Deflate(e.bytes) : e.bytes;
        // The CRC covers the uncompressed bytes, even when the payload is deflated.
        const auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size())));
        auto common = [&](std::string& s) {
            Put16(s, 20);  // the version needed
            Put16(s, 0);   // flags
            Put16(s, deflated ? 8 : 0);
            Put32(s, 0);  // time and date
            Put32(s, crc);
            Put32(s, static_cast<std::uint32_t>(payload.size()));
            Put32(s, static_cast<std::uint32_t>(e.bytes.size()));
            Put16(s, static_cast<std::uint32_t>(e.path.size()));
            Put16(s, 0);  // extra field
        };
        // Taken before the header is appended: the directory record must point at the header's
        // first byte.
        const auto local = static_cast<std::uint32_t>(archive.size());
        Put32(archive, 0x04034b50);
        common(archive);
        archive += e.path + payload;
        Put32(directory, 0x02014b50);
        Put16(directory, 20);  // made by
        common(directory);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, local);
        directory += e.path;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    Put32(archive, 0);  // this disk, the directory's disk
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);  // comment
    return archive;
}

}  // namespace zarnith::scenario
