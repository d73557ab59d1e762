/*
 * Plays a Windows machine in memory: files, folders, registry, processes, pipes, jobs and dialogs
 * live in containers, and calls with Win32 names answer from them. Setup methods script what
 * programs do; Start copies a script into a Process, whose life is measured against clock_. No
 * real time passes: waits, message timeouts, flood reads and Pass move clock_, then call
 * WriteProgramFiles to catch up, while pipe output is caught up when a pipe is peeked. Paths go
 * through Absolute and then Lower to become lookup keys. What the program does is recorded in
 * lists such as started_ and msgboxes_.
 */
#include "platform/memory/memory_machine.h"

#include "platform/windows_stage.h"
#include "shared/code_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace zarnith {
namespace {

// A pipe's buffer, as the program asks for: what a flooding program keeps waiting.
constexpr std::uint32_t kPipeCapacity = 1 << 20;
// How fast a flood is read, in the clock's time.
constexpr std::uint32_t kFloodBytesPerMs = 1 << 16;

// Win32 codes the registry calls return as their result, where 0 is success.
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorMoreData = 234;

// Makes the lookup key for paths, registry names and titles, so whatever reads or writes those
// containers has to go through it. The cast to unsigned char is needed: tolower is undefined for
// the negative values that bytes above 127 may have as char.
std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool SameText(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

// Empty parts are dropped, so leading, trailing and doubled separators vanish: "\a\\b\" gives "a"
// and "b". Absolute and KeyPath rely on this to normalise paths.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Joins the first count parts only; count must not exceed the number of parts. A count of 0 gives
// the empty string, which is the path of the registry's root key.
std::string Join(const std::vector<std::string>& parts, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) joined += '\\';
        joined += parts[i];
    }
    return joined;
}

// Brings a registry path to the one form used in registry_, without stray separators:
// "\Software\\App\" becomes "Software\App".
std::string KeyPath(const std::string& path) {
    auto parts = Split(path, '\\');
    return Join(parts, parts.size());
}

// "C:\" or "\\server\share\": the part of an absolute path that names its root.
std::size_t RootLength(const std::string& absolute) {
    // For "\\srv\share\dir" the backslash after the server is at 5 and the one after the share at
    // 11, so the root is 12 characters long. With no backslash after the share the whole text is
    // root.
    if (absolute.rfind("\\\\", 0) == 0) {
        std::size_t server = absolute.find('\\', 2);
        if (server == std::string::npos) return absolute.size();
        std::size_t share = absolute.find('\\', server + 1);
        return share == std::string::npos ? absolute.size() : share + 1;
    }
    // A drive's root is the three characters of "C:\"; the minimum keeps a shorter text from
    // giving a length beyond its end.
    return std::min<std::size_t>(3, absolute.size());
}

bool IsNetworkPath(const std::string& path) {
    return path.rfind("\\\\", 0) == 0;
}

// The parent of "C:\A\B" is "C:\A", that of "C:\A" is "C:\" with its backslash kept, and a root is
// its own parent. A loop that climbs with this must therefore stop by comparing with RootLength,
// or it never ends.
std::string Parent(const std::string& absolute) {
    std::size_t slash = absolute.find_last_of('\\');
    if (slash == std::string::npos) return absolute;
    const std::size_t root = RootLength(absolute);
    if (slash + 1 <= root) return absolute.substr(0, root);
    return absolute.substr(0, slash);
}

// The name as it is spelled in the path; a root, which ends in a backslash, gives an empty name.
std::string LastPart(const std::string& absolute) {
    std::size_t slash = absolute.find_last_of('\\');
    return slash == std::string::npos ? absolute : absolute.substr(slash + 1);
}

// The program a command line names: its first word, quotes removed.
std::string ProgramOf(const std::string& commandLine) {
    // A missing closing quote takes the rest of the line as the program. Otherwise the length is
    // close - 1, since the name starts at position 1.
    if (!commandLine.empty() && commandLine[0] == '"') {
        std::size_t close = commandLine.find('"', 1);
        return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // Without quotes the first space ends the name, so a path with spaces has to be quoted to be
    // found.
    return commandLine.substr(0, commandLine.find(' '));
}

// Windows makes no folder current beyond its limit. The folder is in ANSI bytes: one byte a
// character in the machine's code page.
bool TooLongToBeCurrent(const std::string& absolute) {
    // Trailing backslashes do not count towards the limit, except the one that belongs to the
    // root.
    std::size_t length = absolute.size();
    while (length > RootLength(absolute) && absolute[length - 1] == '\\') --length;
    return length > kMaxCurrentFolder;
}

}  // namespace

// The Windows folder exists from the start, because Start looks there for programs named without a
// path.
MemoryMachine::MemoryMachine() {
    MakeFolder("C:\\WINDOWS");
    registry_.emplace("", RegistryKey{});  // HKEY_CURRENT_USER itself
}

// Resolves a path in four forms: a network path, one with a drive letter, one from the current
// root ("\x") and one relative to the current folder. Dots and doubled backslashes are then
// removed. Nothing is checked for existence. Only a root comes out ending in a backslash, which
// the size test in FolderExists counts on.
std::string MemoryMachine::Absolute(const std::string& path) const {
    std::string full;
    if (IsNetworkPath(path)) {
        full = path;
    } else if (path.size() >= 2 && path[1] == ':') {
        // Upper case, since drive roots are compared with 'C' and the per-drive folders are looked
        // up by the capital letter.
        char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        if (path.size() >= 3 && path[2] == '\\') {
            full = path;
            full[0] = drive;
        } else {
            // "D:x" without a backslash is relative to the folder last made current on D: after
            // ChDir("D:\work") it is "D:\work\x", and with no such folder "D:\x".
            auto it = driveFolders_.find(drive);
            std::string base =
                it != driveFolders_.end() ? it->second : std::string(1, drive) + ":\\";
            full = base + "\\" + path.substr(2);
        }
    } else if (!path.empty() && path[0] == '\\') {
        // Only the root of the current folder is kept, be it a drive or a network share.
        const std::string current = CurrentFolder();
        full = current.substr(0, RootLength(current)) + path;
    } else {
        full = CurrentFolder() + "\\" + path;
    }
    // A share named without a final backslash gets one here, so that "\\srv\share" and
    // "\\srv\share\" resolve to the same text.
    std::string root = full.substr(0, RootLength(full));
    if (root.back() != '\\') root += '\\';
    std::vector<std::string> parts;
    // The root may now be one character longer than the full path, and substr throws for a start
    // beyond the end; hence the minimum.
    for (const std::string& part : Split(full.substr(std::min(full.size(), root.size())), '\\')) {
        if (part == ".") continue;
        // A ".." at the root is dropped rather than refused: "C:\..\A" is "C:\A".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return root + Join(parts, parts.size());
}

// Expects a path already resolved by Absolute.
bool MemoryMachine::FolderExists(const std::string& absolute) const {
    // Three characters can only be a drive's root. C is there from the start; another drive exists
    // as soon as one folder on it has been made.
    if (absolute.size() == 3) {
        if (absolute[0] == 'C') return true;
        const std::string drive = Lower(absolute.substr(0, 2));
        for (const auto& [lower, name] : folders_)
            if (lower.compare(0, 2, drive) == 0) return true;
        return false;
    }
    return folders_.count(Lower(absolute)) != 0;
}

// Records the folder and each one above it up to the root: "D:\A\B" adds "D:\A\B", "D:\A" and
// "D:\". A folder already known keeps its first spelling, because emplace does not overwrite.
void MemoryMachine::MakeFolder(const std::string& path) {
    std::string folder = Absolute(path);
    while (folder.size() > RootLength(folder)) {
        folders_.emplace(Lower(folder), folder);
        folder = Parent(folder);
    }
    // The loop stops short of the root, which needs its own entry: FolderExists finds a network
    // share only through it.
    folders_.emplace(Lower(folder), folder);
}

// Makes the folders above as well. A file that is already there keeps its bytes and its time, as
// only a new one is touched.
void MemoryMachine::MakeFile(const std::string& path) {
    std::string file = Absolute(path);
    MakeFolder(Parent(file));
    auto [it, added] = files_.try_emplace(Lower(file), File{file, ""});
    if (added) Touch(it->second);
}

// Replaces the bytes without calling Touch, so an existing file keeps the write time it had.
void MemoryMachine::MakeFileWith(const std::string& path, const std::string& bytes) {
    MakeFile(path);
    files_.at(Lower(Absolute(path))).bytes = bytes;
}

// Removes a file, or a folder with all below it; a drive's or share's root is left in place.
void MemoryMachine::DeleteFile(const std::string& path) {
    const std::string lower = Lower(Absolute(path));
    files_.erase(lower);
    // A folder goes with everything in it.
    if (!folders_.count(lower) || lower.size() <= RootLength(lower)) return;
    // The backslash at the end keeps "c:\ab" from being taken for something inside "c:\a".
    const std::string inside = lower + "\\";
    auto below = [&](const std::string& key) { return key == lower || key.rfind(inside, 0) == 0; };
    std::erase_if(folders_, [&](const auto& entry) { return below(entry.first); });
    std::erase_if(files_, [&](const auto& entry) { return below(entry.first); });
}

// Each call for the same path adds one more run: the first start plays the first run, the second
// start the next. An empty title means a program without a window.
void MemoryMachine::AddProgram(const std::string& path, std::uint32_t runMs,
                               const std::string& title) {
    MakeFile(path);
    programs_[Lower(Absolute(path))].push_back({runMs, title});
}

// A window whose process does not end by itself, its end lying at the largest time there is. The
// foreign mark keeps StillRunning from listing it.
void MemoryMachine::AddForeignWindow(const std::string& title) {
    processes_.push_back(std::make_unique<Process>(
        Process{std::numeric_limits<std::uint64_t>::max(), title, nextHandle_++, false, false,
                clock_, Run{}, nullptr, 0, "", nextId_, nextId_ + 4}));
    processes_.back()->foreign = true;
    // Each process uses up two numbers, nextId_ for itself and nextId_ + 4 for its thread;
    // stepping by 8 keeps both unique.
    nextId_ += 8;
}

// Makes the key with its parents if need be, whatever marks they bear. A value that exists takes
// the new type and data but keeps the spelling of its name.
void MemoryMachine::SetRegistryValue(const std::string& keyPath, const std::string& name,
                                     std::uint32_t type, const std::vector<std::uint8_t>& data) {
    RegistryKey& key = MadeKey(keyPath);
    auto [it, added] = key.values.try_emplace(Lower(name), KeptValue{name, type, data});
    if (!added) it->second = {it->second.name, type, data};
}

// Start copies this mark into the process it makes, so it holds for later starts and not for a
// program already running. The same goes for the two marks below.
void MemoryMachine::MakeHung(const std::string& path) {
    hung_.insert(Lower(Absolute(path)));
}

void MemoryMachine::MakeNeverIdle(const std::string& path) {
    neverIdle_.insert(Lower(Absolute(path)));
}

void MemoryMachine::MakeUnkillable(const std::string& path) {
    unkillable_.insert(Lower(Absolute(path)));
}

// Locking makes the file when there is none; unlocking leaves it there. While locked it can be
// neither written nor opened for reading.
void MemoryMachine::LockFile(const std::string& path, bool locked) {
    if (locked) {
        if (!FileExists(path)) MakeFile(path);
        locked_.insert(Lower(Absolute(path)));
    } else {
        locked_.erase(Lower(Absolute(path)));
    }
}

// A path that is no file is made a folder. The mark stops writes to the path itself and to what
// lies directly in it; MakeFolders alone looks further up.
void MemoryMachine::MakeReadOnly(const std::string& path) {
    if (!FileExists(path)) MakeFolder(path);
    readOnly_.insert(Lower(Absolute(path)));
}

// Gives the reason a file cannot be written, or an empty text when it can. WriteBinaryFile raises
// the reason as an error, while WriteProgramFiles just skips the file.
std::string MemoryMachine::WriteRefusal(const std::string& absolute) const {
    if (!FolderExists(Parent(absolute))) return "its folder does not exist";
    if (FolderExists(absolute)) return "access is denied";
    if (locked_.count(Lower(absolute))) return "another program has it open";
    if (readOnly_.count(Lower(absolute)) || readOnly_.count(Lower(Parent(absolute))))
        return "access is denied";
    return {};
}

namespace {

// KEY_SET_VALUE | KEY_CREATE_SUB_KEY: what a key that may only be read refuses.
constexpr std::uint32_t kKeyWriteRights = 0x0002 | 0x0004;

}  // namespace

// Starts at the root (n = 0) and makes each missing level: "Software\App" ensures "", "Software"
// and "Software\App". Unlike RegCreateKeyExA it heeds no marks, since it serves the setup and not
// the program.
MemoryMachine::RegistryKey& MemoryMachine::MadeKey(const std::string& keyPath) {
    auto parts = Split(keyPath, '\\');
    for (std::size_t n = 0; n <= parts.size(); ++n) {
        std::string prefix = Join(parts, n);
        registry_.try_emplace(Lower(prefix), RegistryKey{prefix, false, false, {}});
    }
    return registry_[Lower(KeyPath(keyPath))];
}

// The mark is on this one key: subkeys that exist can still be opened, but no new one can be made
// directly below. Handles opened earlier go on working, because the marks are read only when a key
// is opened or created.
void MemoryMachine::DenyKey(const std::string& keyPath) {
    MadeKey(keyPath).denied = true;
}

void MemoryMachine::MakeKeyReadOnly(const std::string& keyPath) {
    MadeKey(keyPath).readOnly = true;
}

// Lifts both marks at once; a path with no key is ignored and nothing is made for it.
void MemoryMachine::AllowKey(const std::string& keyPath) {
    auto it = registry_.find(Lower(KeyPath(keyPath)));
    if (it != registry_.end()) it->second.denied = it->second.readOnly = false;
}

// Dialog answers are queued, and each ShowOpen takes the oldest, whether a choice, a cancel or a
// failure.
void MemoryMachine::QueueDialogChoice(const std::string& path) {
    OpenFileResult result;
    result.kind = OpenFileResult::Kind::Chosen;
    result.fileName = path;
    dialogAnswers_.push_back(result);
}

void MemoryMachine::QueueDialogCancel() {
    dialogAnswers_.push_back({});
}

void MemoryMachine::QueueDialogFailure(int number, const std::string& description) {
    OpenFileResult result;
    result.kind = OpenFileResult::Kind::Failed;
    result.errorNumber = number;
    result.errorDescription = description;
    dialogAnswers_.push_back(result);
}

// Used by the next Yes/No box; a box with only OK takes no answer from the queue.
void MemoryMachine::QueueAnswer(bool yes) {
    answers_.push_back(yes);
}

// GetTickCount counts on from the given number. The clock itself does not move, so running
// programs are not affected.
void MemoryMachine::SetTicks(std::uint32_t ticks) {
    tickBase_ = ticks;
    tickSetAt_ = clock_;
}

// Forgets only what was recorded of the last run. Files, registry, running processes, the clock
// and answers still queued carry over into the next one.
void MemoryMachine::BeginRun() {
    started_.clear();
    closed_.clear();
    terminated_.clear();
    msgboxes_.clear();
    dialogs_.clear();
    shellOpened_.clear();
    ended_ = false;
}

// Text written by the wide call is kept as UTF-8 and converted when an ANSI reader asks for it.
// Text written by the ANSI call, and data of other types, comes back byte for byte.
std::vector<std::uint8_t> MemoryMachine::AnsiData(const KeptValue& value) {
    if (!value.wide || !IsRegText(value.type)) return value.data;
    const std::string ansi = ToAnsi(std::string(value.data.begin(), value.data.end()));
    return {ansi.begin(), ansi.end()};
}

// The reverse of AnsiData: only text that the ANSI call wrote needs converting here.
std::vector<std::uint8_t> MemoryMachine::WideData(const KeptValue& value) {
    if (value.wide || !IsRegText(value.type)) return value.data;
    const std::string utf8 = FromAnsi(std::string(value.data.begin(), value.data.end()));
    return {utf8.begin(), utf8.end()};
}

// Lists the values by key and then by name, ignoring case. The sort compares the names as
// returned, after their passage through the ANSI code page; values that compare equal stay in the
// order they were met.
std::vector<MemoryMachine::StoredValue> MemoryMachine::RegistryValues() {
    std::vector<StoredValue> values;
    for (const auto& [lower, key] : registry_)
        for (const auto& [name, value] : key.values)
            values.push_back(
                {ThroughAnsi(key.name), ThroughAnsi(value.name), value.type, AnsiData(value)});
    std::stable_sort(values.begin(), values.end(), [](const StoredValue& a, const StoredValue& b) {
        std::string ka = Lower(a.key), kb = Lower(b.key);
        if (ka != kb) return ka < kb;
        return Lower(a.name) < Lower(b.name);
    });
    return values;
}

// Looks straight into the registry without a handle, so a denied key can be read here too.
std::optional<MemoryMachine::StoredValue> MemoryMachine::FindValue(const std::string& keyPath,
                                                                   const std::string& name) {
    auto key = registry_.find(Lower(KeyPath(keyPath)));
    if (key == registry_.end()) return std::nullopt;
    auto value = key->second.values.find(Lower(name));
    if (value == key->second.values.end()) return std::nullopt;
    return StoredValue{ThroughAnsi(key->second.name), ThroughAnsi(value->second.name),
                       value->second.type, AnsiData(value->second)};
}

// The pointer leads into files_, so it must not be used after that file is deleted; null when
// there is no such file.
const std::string* MemoryMachine::FileBytes(const std::string& path) const {
    auto it = files_.find(Lower(Absolute(path)));
    return it == files_.end() ? nullptr : &it->second.bytes;
}

// A network folder made current goes before the drive and its folder, until ChDrive clears it.
std::string MemoryMachine::CurrentFolder() const {
    if (!uncFolder_.empty()) return uncFolder_;
    auto it = driveFolders_.find(drive_);
    return it != driveFolders_.end() ? it->second : std::string(1, drive_) + ":\\";
}

// Walks from the root to the key and makes the levels that are missing. A mark on an existing
// level along the way does not matter, only one on the key itself or on the parent of the first
// missing level. A refusal leaves nothing half made, since parents made during the walk bear no
// marks.
long MemoryMachine::RegCreateKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                                    Handle& key) {
    if (root != kHkeyCurrentUser) return kErrorInvalidHandle;
    auto parts = Split(FromAnsi(subKey), '\\');
    for (std::size_t n = 0; n <= parts.size(); ++n) {
        std::string prefix = Join(parts, n);
        auto it = registry_.find(Lower(prefix));
        if (it == registry_.end()) {
            // The parent is there, as the round before found or made it, and n is at least 1
            // because the root key exists from construction.
            const RegistryKey& parent = registry_.at(Lower(Join(parts, n - 1)));
            if (parent.denied || parent.readOnly) return kErrorAccessDenied;
            registry_.emplace(Lower(prefix), RegistryKey{prefix, false, false, {}});
        } else if (n == parts.size() &&
                   (it->second.denied || (it->second.readOnly && (access & kKeyWriteRights)))) {
            return kErrorAccessDenied;
        }
    }
    key = nextHandle_++;
    // The handle keeps the key's lookup path and not a pointer, so KeyValue and SetValue look the
    // key up afresh.
    keyHandles_[key] = Lower(Join(parts, parts.size()));
    // A handle opened without the right to set values is noted here, and SetValue refuses it later
    // whatever the key allows.
    if (!(access & 0x0002)) readOnlyHandles_.insert(key);
    return 0;
}

// Makes nothing: a missing key is an error. A read-only key opens as long as no write right is
// asked for; a denied one does not open at all.
long MemoryMachine::RegOpenKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                                  Handle& key) {
    if (root != kHkeyCurrentUser) return kErrorInvalidHandle;
    auto it = registry_.find(Lower(KeyPath(FromAnsi(subKey))));
    if (it == registry_.end()) return kErrorFileNotFound;
    if (it->second.denied || (it->second.readOnly && (access & kKeyWriteRights)))
        return kErrorAccessDenied;
    key = nextHandle_++;
    keyHandles_[key] = it->first;
    if (!(access & 0x0002)) readOnlyHandles_.insert(key);
    return 0;
}

namespace {

// On entry size is the room the caller has, on return the size of the data. An empty buffer only
// asks for the size and succeeds. With 10 bytes of data and a buffer of 4 nothing is copied, size
// becomes 10 and the result is kErrorMoreData.
long CopyOut(const std::vector<std::uint8_t>& data, std::span<std::uint8_t> buffer,
             std::uint32_t& size) {
    const bool fits = data.size() <= size && data.size() <= buffer.size();
    if (!buffer.empty() && fits) std::copy(data.begin(), data.end(), buffer.begin());
    size = static_cast<std::uint32_t>(data.size());
    return buffer.empty() || fits ? 0 : kErrorMoreData;
}

}  // namespace

// The error is set ahead of each lookup to the code that fits if it fails. After a success it
// still holds kErrorFileNotFound, so callers must go by the pointer and not by the error.
MemoryMachine::KeptValue* MemoryMachine::KeyValue(Handle key, const std::string& name,
                                                  long& error) {
    auto handle = keyHandles_.find(key);
    error = kErrorInvalidHandle;
    if (handle == keyHandles_.end()) return nullptr;
    RegistryKey& k = registry_[handle->second];
    auto value = k.values.find(Lower(name));
    error = kErrorFileNotFound;
    return value == k.values.end() ? nullptr : &value->second;
}

// The name arrives in ANSI while names are kept in UTF-8, hence the conversion. The type is filled
// in even when the buffer turns out too small.
long MemoryMachine::RegQueryValueExA(Handle key, const std::string& valueName, std::uint32_t& type,
                                     std::span<std::uint8_t> buffer, std::uint32_t& size) {
    long error = 0;
    const KeptValue* value = KeyValue(key, FromAnsi(valueName), error);
    if (!value) return error;
    type = value->type;
    return CopyOut(AnsiData(*value), buffer, size);
}

// Name and text are UTF-8 here, not UTF-16, so the sizes asked for and returned count UTF-8 bytes.
long MemoryMachine::RegQueryValueExW(Handle key, const std::string& valueName, std::uint32_t& type,
                                     std::span<std::uint8_t> buffer, std::uint32_t& size) {
    long error = 0;
    const KeptValue* value = KeyValue(key, valueName, error);
    if (!value) return error;
    type = value->type;
    return CopyOut(WideData(*value), buffer, size);
}

// Access was settled when the handle was opened, so only the handle is checked. The data is stored
// as it comes, with a note of which call wrote it, and converted on reading if the other call
// asks.
long MemoryMachine::SetValue(Handle key, const std::string& name, std::uint32_t type,
                             std::span<const std::uint8_t> data, bool wide) {
    auto handle = keyHandles_.find(key);
    if (handle == keyHandles_.end()) return kErrorInvalidHandle;
    if (readOnlyHandles_.count(key)) return kErrorAccessDenied;
    RegistryKey& k = registry_[handle->second];
    KeptValue& value = k.values[Lower(name)];
    // An entry just made has no name yet; an existing one keeps its first spelling.
    if (value.name.empty()) value.name = name;
    value.type = type;
    value.data.assign(data.begin(), data.end());
    value.wide = wide;
    return 0;
}

long MemoryMachine::RegSetValueExA(Handle key, const std::string& valueName, std::uint32_t type,
                                   std::span<const std::uint8_t> data) {
    return SetValue(key, FromAnsi(valueName), type, data, false);
}

long MemoryMachine::RegSetValueExW(Handle key, const std::string& valueName, std::uint32_t type,
                                   std::span<const std::uint8_t> data) {
    return SetValue(key, valueName, type, data, true);
}

// Closing a handle twice gives kErrorInvalidHandle the second time, as nothing is left to erase.
long MemoryMachine::RegCloseKey(Handle key) {
    readOnlyHandles_.erase(key);
    return keyHandles_.erase(key) ? 0 : kErrorInvalidHandle;
}

std::string MemoryMachine::ToAnsi(const std::string& utf8) {
    bool ignored = false;
    return Utf8ToCodePage(utf8, AnsiPage::Cp1252, ignored);
}

std::string MemoryMachine::FromAnsi(const std::string& ansi) {
    return Cp1252ToUtf8(ansi);
}

// Finds the program's file, picks the run to play and adds the process, which counts as running
// from the current clock. Null when no file is found; no run is used up then.
MemoryMachine::Process* MemoryMachine::Start(const std::string& commandLine) {
    std::string program = ProgramOf(commandLine);
    if (program.empty()) return nullptr;
    std::string lower = Lower(Absolute(program));
    // A bare name is looked for in the Windows folder too, as CreateProcess does.
    if (!files_.count(lower) && program.find_first_of("\\/:") == std::string::npos)
        lower = Lower("C:\\WINDOWS\\" + program);
    if (!files_.count(lower)) return nullptr;
    // A file without a scripted run makes a process of 0 ms, which has ended the moment it starts.
    Run run{0, ""};
    auto it = programs_.find(lower);
    if (it != programs_.end()) {
        // The starts of a program are counted, and the last run repeats: with two runs the third
        // start has start = 2, capped to index 1.
        int start = starts_[lower]++;
        run = it->second[std::min<std::size_t>(static_cast<std::size_t>(start),
                                               it->second.size() - 1)];
    }
    auto process = std::make_unique<Process>(Process{
        clock_ + run.ms, run.title, run.title.empty() ? 0 : nextHandle_++, hung_.count(lower) != 0,
        neverIdle_.count(lower) != 0, clock_, run, nullptr, 0, commandLine, nextId_, nextId_ + 4});
    nextId_ += 8;
    process->unkillable = unkillable_.count(lower) != 0;
    processes_.push_back(std::move(process));
    return processes_.back().get();
}

// The process behind a window, as long as it runs; an ended one has lost its window.
MemoryMachine::Process* MemoryMachine::Running(Handle window) {
    for (auto& p : processes_)
        if (p->window == window && p->endsAt > clock_) return p.get();
    return nullptr;
}

bool MemoryMachine::CreateProcessA(const std::string& commandLine, std::uint16_t showWindow,
                                   const std::string& currentDirectory, ProcessInformation& pi) {
    return CreateProcessInJob(commandLine, showWindow, currentDirectory, 0, 0, pi);
}

// Pipe, job and folder are all checked before Start is called, so a call refused for one of them
// starts nothing and uses up no run. An output or job of 0 means none.
bool MemoryMachine::CreateProcessInJob(const std::string& commandLine, std::uint16_t showWindow,
                                       const std::string& currentDirectory, Handle output,
                                       Handle job, ProcessInformation& pi) {
    Pipe* pipe = nullptr;
    if (output) {
        auto write = pipeWrites_.find(output);
        if (write == pipeWrites_.end()) return false;
        pipe = write->second;
    }
    if (job && !jobHandles_.count(job)) return false;
    // The program receives its command line through the ANSI code page, as on Windows.
    const std::string received = ThroughAnsi(commandLine);
    // An empty directory resolves to the current folder, so the caller need not name one.
    const std::string folder = Absolute(ThroughAnsi(currentDirectory));
    if (!FolderExists(folder) || TooLongToBeCurrent(folder)) return false;
    Process* process = Start(received);
    if (!process) return false;
    process->output = pipe;
    process->job = job;
    process->folder = folder;
    // Its children inherit its output and its job; made after it, so that it stays the
    // last program started until they are.
    const auto children = process->run.children;
    // A child needs no file on the machine: it has only a command line and a time to live, counted
    // from now. It has no window and writes nothing, but counts in the job until it ends.
    for (const auto& [ms, command] : children) {
        auto child =
            std::make_unique<Process>(Process{clock_ + ms, "", 0, false, false, clock_, Run{ms, ""},
                                              pipe, 0, command, nextId_, nextId_ + 4, job});
        nextId_ += 8;
        processes_.push_back(std::move(child));
    }
    pi.hProcess = nextHandle_++;
    pi.hThread = nextHandle_++;
    pi.dwProcessId = process->id;
    pi.dwThreadId = process->threadId;
    // Both handles lead to the same Process. The pointer stays good while processes_ grows,
    // because the vector holds each process by unique_ptr.
    processHandles_[pi.hProcess] = process;
    processHandles_[pi.hThread] = process;
    started_.push_back({std::nullopt, showWindow, currentDirectory, received});
    // A file due at 0 ms is there when the call returns.
    WriteProgramFiles();
    return true;
}

// An ordinary program is idle at once and takes no time. One that never gets idle uses up the
// wait: with 300 ms left to run, a wait of 100 times out, while a wait of 500 moves the clock by
// 300 and fails because the program has ended.
std::uint32_t MemoryMachine::WaitForInputIdle(Handle handle, std::uint32_t milliseconds) {
    auto it = processHandles_.find(handle);
    if (it == processHandles_.end()) return kWaitFailed;
    Process& p = *it->second;
    if (!p.neverIdle) return 0;
    if (clock_ < p.endsAt) clock_ += std::min<std::uint64_t>(milliseconds, p.endsAt - clock_);
    WriteProgramFiles();
    return clock_ >= p.endsAt ? kWaitFailed : kWaitTimeout;
}

// The clock moves to the end of the wait or of the process, whichever comes first. With 250 ms
// left, a wait of 100 moves it by 100 and times out; a wait of 1000 moves it by 250 and succeeds.
// A wait of 0 only asks.
std::uint32_t MemoryMachine::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
    auto it = processHandles_.find(handle);
    if (it == processHandles_.end()) return 0xFFFFFFFF;
    Process& p = *it->second;
    if (clock_ >= p.endsAt) return kWaitObject0;
    clock_ += std::min<std::uint64_t>(milliseconds, p.endsAt - clock_);
    WriteProgramFiles();
    return clock_ >= p.endsAt ? kWaitObject0 : kWaitTimeout;
}

bool MemoryMachine::CloseHandle(Handle handle) {
    // A write end is more than a map entry: the pipe has to learn that it is closed, or
    // PeekNamedPipe would never report the pipe as broken.
    if (auto write = pipeWrites_.find(handle); write != pipeWrites_.end()) {
        write->second->writeEndOpen = false;
        pipeWrites_.erase(write);
        return true;
    }
    // Numbers come from one counter for all kinds of handle, so at most one map holds this one and
    // the search stops there. Closing a process or job handle ends no program; registry keys are
    // closed by RegCloseKey.
    return processHandles_.erase(handle) != 0 || pipeReads_.erase(handle) != 0 ||
           fileHandles_.erase(handle) != 0 || readHandles_.erase(handle) != 0 ||
           jobHandles_.erase(handle) != 0;
}

// Wraps at 32 bits as the real counter does: after SetTicks(0xFFFFFFF0) and 32 ms the answer is
// 0x10.
std::uint32_t MemoryMachine::GetTickCount() {
    return static_cast<std::uint32_t>(tickBase_ + (clock_ - tickSetAt_));
}

// Compares the whole title, ignoring case, and takes the earliest started process that still runs.
Handle MemoryMachine::FindWindowA(const std::string& windowTitle) {
    for (auto& p : processes_)
        if (p->window && p->endsAt > clock_ && SameText(p->title, windowTitle)) return p->window;
    return 0;
}

// Returns 0 when the window is gone or hung, else 1. A close request is recorded even when a hung
// program does not act on it.
std::intptr_t MemoryMachine::SendMessageTimeoutA(Handle window, std::uint32_t message,
                                                 std::uintptr_t, std::intptr_t, std::uint32_t flags,
                                                 std::uint32_t timeoutMs, std::uintptr_t& result) {
    result = 0;
    Process* p = Running(window);
    if (!p) return 0;
    if (message == kWmClose) closed_.push_back(p->title);
    if (p->hung) {
        // With the abort flag a hung window costs no time; without it the sender waits out the
        // timeout, or until the program ends if that is sooner.
        if (!(flags & kSmtoAbortIfHung))
            clock_ += std::min<std::uint64_t>(timeoutMs, p->endsAt - clock_);
        WriteProgramFiles();
        return 0;
    }
    // A program that answers closes at once: its end is moved to now.
    if (message == kWmClose) p->endsAt = clock_;
    return 1;
}

// Lets time go by without waiting on anything, so programs run on and end meanwhile.
void MemoryMachine::Pass(std::uint32_t ms) {
    clock_ += ms;
    WriteProgramFiles();
}

void MemoryMachine::DoEvents() {
    if (eventHook_) eventHook_();
}

void MemoryMachine::ChDrive(const std::string& drive) {
    // The run time's rule: no drive named, no drive changed.
    if (drive.empty()) return;
    // CurrentFolder puts the network folder first, so without this the new drive would have no
    // effect.
    uncFolder_.clear();
    // Only the first character counts, so "d", "D:" and "D:\x" all name drive D.
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    if (!std::isalpha(static_cast<unsigned char>(letter)) ||
        !FolderExists(std::string(1, letter) + ":\\"))
        throw RuntimeError(68, "Device unavailable");
    drive_ = letter;
}

// Does not change drive_: on drive C, ChDir("D:\work") leaves the current folder on C until
// ChDrive moves to D. A network folder is different and becomes current at once. A refused folder
// raises error 76 before anything is changed.
void MemoryMachine::ChDir(const std::string& folder) {
    if (folder.empty()) throw RuntimeError(76, "Path not found");
    // As the program named it, through the ANSI code page, without the trailing backslash.
    std::string named = ThroughAnsi(folder);
    std::string absolute = Absolute(named);
    if (!FolderExists(absolute) || TooLongToBeCurrent(absolute))
        throw RuntimeError(76, "Path not found");
    while (named.size() > RootLength(named) && named.back() == '\\') named.pop_back();
    if (IsNetworkPath(named)) {
        uncFolder_ = named;
        return;
    }
    if (named.size() >= 3 && named[1] == ':' && named[2] == '\\') absolute = named;
    driveFolders_[absolute[0]] = absolute;
}

// Unlike CreateProcessInJob it reports a missing program by raising an error, and it starts none
// of the run's children.
void MemoryMachine::Shell(const std::string& commandLine, ShellWindow state) {
    const std::string received = ThroughAnsi(commandLine);
    Process* process = Start(received);
    if (!process) throw RuntimeError(53, "File not found");
    // Taken now, so that a later ChDir does not move the files the program writes under relative
    // names.
    process->folder = CurrentFolder();
    started_.push_back({state, 0, CurrentFolder(), received});
    WriteProgramFiles();
}

void MemoryMachine::StartDetached(const CommandLine& command, ShellWindow state) {
    Shell(WindowsCommandLine(command), state);
    // The last record is the one Shell has just added; had the start failed, Shell would have
    // thrown before this line.
    started_.back().words = CommandWords(command);
}

bool MemoryMachine::StartProcess(const CommandLine& command, std::uint16_t showWindow,
                                 const std::string& currentDirectory, Handle output, Handle job,
                                 ProcessInformation& pi) {
    if (!CreateProcessInJob(WindowsCommandLine(command), showWindow, currentDirectory, output, job,
                            pi))
        return false;
    // Reached only after a successful start, which has added exactly one record.
    started_.back().words = CommandWords(command);
    return true;
}

// The memory machine models Windows: its stages play the Win32 machine's calls.
std::unique_ptr<StageProcess> MemoryMachine::StartStage(const StageStart& start) {
    return WindowsStage<MemoryMachine>::Start(*this, start);
}

// Replaces the whole file and makes it when missing, but not its folder: a missing one raises
// error 75, as any other refusal does.
void MemoryMachine::WriteBinaryFile(const std::string& path, const std::string& bytes) {
    const std::string absolute = Absolute(path);
    const std::string refusal = WriteRefusal(absolute);
    if (!refusal.empty()) throw RuntimeError(75, refusal);
    auto [it, added] = files_.try_emplace(Lower(absolute), File{absolute, ""});
    it->second.bytes = bytes;
    Touch(it->second);
}

std::string MemoryMachine::WideCharToMultiByte(CodePage page, const std::string& utf8,
                                               bool& usedDefaultChar) {
    return Utf8ToCodePage(utf8, page == CodePage::Oem ? AnsiPage::Cp437 : AnsiPage::Cp1252,
                          usedDefaultChar);
}

// Records the box, runs one queued step, then takes the answer. In this order a step can itself
// queue the answer of the box it runs in.
MsgBoxResult MemoryMachine::MsgBox(const std::string& text, MsgBoxButtons buttons,
                                   const std::string& title) {
    msgboxes_.push_back({title, buttons, text});
    // The box runs the window's events while it waits for its answer.
    if (!duringBox_.empty()) {
        // Taken off the queue before it runs: a step that shows another box would otherwise be
        // started again by it.
        std::function<void()> step = std::move(duringBox_.front());
        duringBox_.pop_front();
        // Lowers the count in its destructor, so that it is right even when the step throws, as
        // End does.
        struct Showing {
            int& count;
            ~Showing() { --count; }
        } showing{++boxesShowing_};
        step();
    }
    if (buttons == MsgBoxButtons::OK) return MsgBoxResult::OK;
    // Throws rather than choose for the user, so a box nobody reckoned with does not go unnoticed.
    if (answers_.empty()) throw MissingAnswer{"a Yes/No message box with no answer queued"};
    bool yes = answers_.front();
    answers_.pop_front();
    return yes ? MsgBoxResult::Yes : MsgBoxResult::No;
}

OpenFileResult MemoryMachine::ShowOpen(const OpenFileRequest& request) {
    // Recorded before the answer is looked for, so the request can be seen even when none was
    // queued.
    dialogs_.push_back(request);
    if (dialogAnswers_.empty()) throw MissingAnswer{"an open-file dialog with no answer queued"};
    OpenFileResult result = dialogAnswers_.front();
    dialogAnswers_.pop_front();
    return result;
}

std::intptr_t MemoryMachine::ShellExecuteA(const std::string& verb, const std::string& file) {
    // ShellExecute reports success by any number above 32, so 42 is a success while 2 and 31 are
    // failures.
    constexpr std::intptr_t kDone = 42, kFileNotFound = 2, kNoAssociation = 31;
    std::intptr_t answer = kDone;
    // A folder opens in the file manager, whatever opens text files.
    const bool folder = !FileExists(file) && FolderFiles(file).has_value();
    if (!FileExists(file) && !folder)
        answer = kFileNotFound;
    else if (noTextViewer_ && !folder)
        answer = kNoAssociation;
    // Failed attempts are recorded as well, with their number: opening a missing file adds "open
    // C:\x.txt failed 2".
    shellOpened_.push_back(verb + " " + file +
                           (answer > 32 ? std::string() : " failed " + std::to_string(answer)));
    return answer;
}

// False tells the caller that nothing was shown, either because the machine has no text view of
// its own or because the file is missing.
bool MemoryMachine::ShowTextFile(const std::string& path) {
    if (!ownTextView_ || !FileExists(path)) return false;
    shellOpened_.push_back("view " + path);
    return true;
}

std::optional<std::uint64_t> MemoryMachine::LastWriteTime(const std::string& path) {
    if (path.empty()) return std::nullopt;
    auto it = files_.find(Lower(Absolute(path)));
    if (it == files_.end()) return std::nullopt;
    return it->second.written;
}

bool MemoryMachine::FileExists(const std::string& path) {
    if (path.empty()) return false;
    return files_.count(Lower(Absolute(path))) != 0;
}

// Files directly in the folder, by name alone. No value means there is no such folder; an empty
// list means it has no files.
std::optional<std::vector<std::string>> MemoryMachine::FolderFiles(const std::string& folder) {
    // Absolute turns an empty path into the current folder, so an empty name has to be turned away
    // before it gets there.
    if (folder.empty()) return std::nullopt;
    std::string absolute = Lower(Absolute(folder));
    if (!FolderExists(Absolute(folder))) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& [lower, file] : files_)
        if (Lower(Parent(file.path)) == absolute) names.push_back(LastPart(file.path));
    return names;
}

std::optional<std::vector<std::string>> MemoryMachine::FolderSubfolders(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const std::string absolute = Absolute(folder);
    if (!FolderExists(absolute)) return std::nullopt;
    std::vector<std::string> names;
    // Roots are among the folders too, and a root is its own parent; without the length test "C:\"
    // would be listed as its own subfolder.
    for (const auto& [lower, made] : folders_)
        if (made.size() > RootLength(made) && Lower(Parent(made)) == Lower(absolute))
            names.push_back(LastPart(made));
    return names;
}

// True when the folder is there in the end, whether it was made now or before; false when a file
// has its name.
bool MemoryMachine::MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    const std::string absolute = Absolute(folder);
    if (files_.count(Lower(absolute))) return false;
    if (!FolderExists(absolute)) {
        // Not below a read-only folder, nor where a file is.
        for (std::string above = Parent(absolute); above.size() > RootLength(above);
             above = Parent(above))
            if (readOnly_.count(Lower(above)) || files_.count(Lower(above))) return false;
        MakeFolder(absolute);
    }
    return true;
}

bool MemoryMachine::FolderWritable(const std::string& folder) {
    if (folder.empty()) return false;
    const std::string absolute = Absolute(folder);
    return FolderExists(absolute) && !readOnly_.count(Lower(absolute));
}

// The scripting methods below change the run added last, so AddProgram has to come first; without
// it they return false. Start copies the run, so a change does not reach a program already
// started.
MemoryMachine::Run* MemoryMachine::LastRun(const std::string& path) {
    auto it = programs_.find(Lower(Absolute(path)));
    return it == programs_.end() ? nullptr : &it->second.back();
}

bool MemoryMachine::SetExitCode(const std::string& path, std::uint32_t exitCode) {
    Run* run = LastRun(path);
    if (run) run->exitCode = exitCode;
    return run != nullptr;
}

bool MemoryMachine::AddOutput(const std::string& path, std::uint32_t atMs,
                              const std::string& bytes) {
    Run* run = LastRun(path);
    if (!run) return false;
    // Kept in the order of their times, so that they come out that way.
    auto at = std::upper_bound(run->output.begin(), run->output.end(), atMs,
                               [](std::uint32_t ms, const Output& o) { return ms < o.atMs; });
    // Equal times keep the order in which they were added: with outputs at 10 and 30, another one
    // at 10 goes in between them.
    run->output.insert(at, {atMs, bytes});
    return true;
}

// Counted from the program's start. From then on it writes nothing and no longer keeps the pipe
// open, though it may run on.
bool MemoryMachine::SetOutputEnd(const std::string& path, std::uint32_t atMs) {
    Run* run = LastRun(path);
    if (run) run->outputEndMs = atMs;
    return run != nullptr;
}

// The output stays open after the program itself has ended, so the pipe does not break then; a
// time given to SetOutputEnd still closes it.
bool MemoryMachine::SetOutputHeld(const std::string& path) {
    Run* run = LastRun(path);
    if (run) run->outputHeld = true;
    return run != nullptr;
}

// The program writes this text line after line for as long as it runs and its output is open. The
// bytes are made in ReadFile while they are read, not stored.
bool MemoryMachine::SetFlood(const std::string& path, const std::string& text) {
    Run* run = LastRun(path);
    if (run) run->flood = text;
    return run != nullptr;
}

// The children are started together with the program by CreateProcessInJob, and ms is how long
// each lives from that moment.
bool MemoryMachine::AddChild(const std::string& path, std::uint32_t ms,
                             const std::string& commandLine) {
    Run* run = LastRun(path);
    if (run) run->children.emplace_back(ms, commandLine);
    return run != nullptr;
}

// Uses the same record as AddOutput, with the file's name in the place of the bytes.
bool MemoryMachine::AddFileWrite(const std::string& path, std::uint32_t atMs,
                                 const std::string& file) {
    Run* run = LastRun(path);
    if (!run) return false;
    auto at = std::upper_bound(run->files.begin(), run->files.end(), atMs,
                               [](std::uint32_t ms, const Output& o) { return ms < o.atMs; });
    run->files.insert(at, {atMs, file});
    return true;
}

// Brings the files of all programs up to the clock, so it has to run after each move of it.
// filesWritten remembers how far each program has got, which makes calling it again harmless. A
// file is made or emptied, with no content.
void MemoryMachine::WriteProgramFiles() {
    for (auto& p : processes_) {
        // Nothing is written after the end: started at 1000 and ended at 1150, a program with a
        // file due at 200 ms (1200) never writes it.
        const std::uint64_t until = std::min(clock_, p->endsAt);
        for (; p->filesWritten < p->run.files.size(); ++p->filesWritten) {
            const Output& o = p->run.files[p->filesWritten];
            if (p->startedAt + o.atMs > until) break;
            // Only a plain name is put into the program's own folder; a network path, a drive
            // letter or a leading backslash is left for Absolute to resolve.
            const bool relative = !IsNetworkPath(o.bytes) &&
                                  !(o.bytes.size() >= 2 && o.bytes[1] == ':') &&
                                  !o.bytes.starts_with('\\');
            std::string folder = p->folder;
            while (folder.size() > RootLength(folder) && folder.back() == '\\') folder.pop_back();
            if (folder.back() != '\\') folder += '\\';
            const std::string absolute = Absolute(relative ? folder + o.bytes : o.bytes);
            // Where the program could not write, as on Windows, it goes on without the file.
            if (!WriteRefusal(absolute).empty()) continue;
            auto [it, added] = files_.try_emplace(Lower(absolute), File{absolute, ""});
            it->second.bytes.clear();
            Touch(it->second);
        }
    }
}

// The running program that floods this pipe, or null. PeekNamedPipe asks whether there is one, and
// ReadFile takes its text.
MemoryMachine::Process* MemoryMachine::Flooding(const Pipe& pipe) {
    for (auto& p : processes_)
        if (p->output == &pipe && p->run.flood && Writing(*p) && Runs(*p)) return p.get();
    return nullptr;
}

// Still able to write: running, or ended with its output held by a child, and not closed.
bool MemoryMachine::Writing(const Process& p) const {
    // The scripted end of the output is tested first, so it closes even an output that is held.
    if (p.run.outputEndMs && clock_ >= p.startedAt + *p.run.outputEndMs) return false;
    return clock_ < p.endsAt || p.run.outputHeld;
}

// Moves the output that has come due into the pipes; written marks how far each program has got,
// so no piece goes in twice.
void MemoryMachine::WriteOutput() {
    for (auto& p : processes_) {
        if (!p->output) continue;
        // Capped at the program's end, so a program that was ended early does not go on writing
        // when the pipe is looked at later.
        std::uint64_t until = std::min(clock_, p->endsAt);
        if (p->run.outputEndMs) until = std::min(until, p->startedAt + *p->run.outputEndMs);
        for (; p->written < p->run.output.size(); ++p->written) {
            const Output& o = p->run.output[p->written];
            // Output due at the moment the output closes or the program ends is written.
            if (p->startedAt + o.atMs > until) break;
            p->output->bytes += o.bytes;
        }
    }
}

// Both handles lead to one Pipe, owned by pipes_, so what was written can still be read after the
// write end is closed.
bool MemoryMachine::CreatePipe(Handle& readPipe, Handle& writePipe) {
    pipes_.push_back(std::make_unique<Pipe>());
    readPipe = nextHandle_++;
    writePipe = nextHandle_++;
    pipeReads_[readPipe] = pipes_.back().get();
    pipeWrites_[writePipe] = pipes_.back().get();
    return true;
}

bool MemoryMachine::CreateProcessA(const std::string& commandLine, std::uint16_t showWindow,
                                   const std::string& currentDirectory, Handle output,
                                   ProcessInformation& pi) {
    return CreateProcessInJob(commandLine, showWindow, currentDirectory, output, 0, pi);
}

// True while bytes wait or somebody may still write. False means broken: the pipe is empty, the
// write end is closed and no process holds the output open. That is why GroupStage closes its copy
// of the write end after the start.
bool MemoryMachine::PeekNamedPipe(Handle pipe, std::uint32_t& available) {
    available = 0;
    auto it = pipeReads_.find(pipe);
    if (it == pipeReads_.end()) return false;
    WriteOutput();
    Pipe& p = *it->second;
    available = static_cast<std::uint32_t>(p.bytes.size());
    // A flood has no stored bytes, so at least a full buffer of 1,048,576 bytes is reported in
    // their place.
    if (Flooding(p)) available = std::max(available, kPipeCapacity);
    // Bytes still waiting count before the check for writers, so the last output of an ended
    // program can be read.
    if (available || p.writeEndOpen) return true;
    for (auto& process : processes_)
        if (process->output == &p && Writing(*process)) return true;
    return false;
}

// Stored bytes are handed out first, and the flood is read only when there are none. False with
// nothing read means the pipe is broken.
bool MemoryMachine::ReadFile(Handle file, std::span<std::uint8_t> buffer, std::uint32_t& read) {
    read = 0;
    std::uint32_t available = 0;
    bool open = PeekNamedPipe(file, available);
    if (!available) {
        // On a real pipe this read would wait for a writer that may never write.
        if (open) throw std::logic_error("ReadFile on a pipe with nothing waiting would block");
        return false;
    }
    Pipe& p = *pipeReads_.at(file);
    // Something is available but nothing is stored, which only a flood can cause, so Flooding
    // cannot give null here.
    if (p.bytes.empty()) {
        // What the flood writes while it is read: the read takes the clock's time.
        Process& flood = *Flooding(p);
        // The reference keeps the joined text alive to the end of the block. The line break also
        // makes it at least two bytes long, so the remainder below never divides by zero.
        const std::string& text = *flood.run.flood + "\r\n";
        read = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), available));
        for (std::uint32_t i = 0; i < read; ++i) {
            buffer[i] = static_cast<std::uint8_t>(text[flood.floodAt]);
            // The place is kept between reads, so a line may be split over two of them: with "ab"
            // a read of 6 bytes gives "ab", a line break and "ab" again, and the next starts at
            // position 2.
            flood.floodAt = (flood.floodAt + 1) % text.size();
        }
        // Rounded up: 1 to 65,536 bytes take 1 ms, 65,537 take 2. Without this a caller that reads
        // until a deadline would never reach it.
        clock_ += (read + kFloodBytesPerMs - 1) / kFloodBytesPerMs;
        WriteProgramFiles();
        return true;
    }
    read = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), p.bytes.size()));
    std::copy_n(p.bytes.begin(), read, buffer.begin());
    p.bytes.erase(0, read);
    return true;
}

// Until the program has ended the answer is kStillActive, after that the exit code its run was
// given.
bool MemoryMachine::GetExitCodeProcess(Handle process, std::uint32_t& exitCode) {
    auto it = processHandles_.find(process);
    if (it == processHandles_.end()) return false;
    exitCode = clock_ >= it->second->endsAt ? it->second->run.exitCode : kStillActive;
    return true;
}

// On the scale of GetTickCount, and the moment of the end rather than of the question: asked at
// 800 about a program that ended at 500, it gives the tick of 500.
std::optional<std::uint32_t> MemoryMachine::ProcessEndTick(Handle process) {
    auto it = processHandles_.find(process);
    if (it == processHandles_.end() || clock_ < it->second->endsAt) return std::nullopt;
    return static_cast<std::uint32_t>(tickBase_ + (it->second->endsAt - tickSetAt_));
}

// Opens for writing and empties a file that exists. A failure returns 0 with the Win32 code in
// error and leaves the file as it was.
Handle MemoryMachine::CreateFileA(const std::string& path, long& error) {
    const std::string absolute = Absolute(path);
    const std::string lower = Lower(absolute);
    error = 0;
    if (!FolderExists(Parent(absolute)))
        error = 3;  // ERROR_PATH_NOT_FOUND
    else if (FolderExists(absolute) || readOnly_.count(lower) ||
             readOnly_.count(Lower(Parent(absolute))))
        error = 5;  // ERROR_ACCESS_DENIED: a folder of that name is not replaced either
    else if (locked_.count(lower))
        error = 32;  // ERROR_SHARING_VIOLATION
    if (error) return 0;
    auto [it, added] = files_.try_emplace(lower, File{absolute, ""});
    it->second.bytes.clear();
    Touch(it->second);
    Handle handle = nextHandle_++;
    fileHandles_[handle] = lower;
    return handle;
}

// Appends what the disk still has room for. With 100 bytes free and 150 to write, 100 are added,
// none stay free and the result is 112. Without a limit set everything fits.
long MemoryMachine::WriteFile(Handle file, std::span<const std::uint8_t> data) {
    auto it = fileHandles_.find(file);
    if (it == fileHandles_.end()) return 6;  // ERROR_INVALID_HANDLE
    std::size_t fits = data.size();
    if (diskFree_) fits = static_cast<std::size_t>(std::min<std::uint64_t>(fits, *diskFree_));
    File& written = files_.at(it->second);
    written.bytes.append(data.begin(), data.begin() + fits);
    if (fits) Touch(written);
    if (diskFree_) *diskFree_ -= fits;
    return fits == data.size() ? 0 : 112;  // ERROR_DISK_FULL
}

// A read-only mark does not matter for reading. For a missing file the code tells whether its
// folder is there (2) or not (3).
Handle MemoryMachine::OpenFileForReading(const std::string& path, long& error) {
    const std::string absolute = Absolute(path);
    const std::string lower = Lower(absolute);
    error = 0;
    if (FolderExists(absolute))
        error = 5;  // ERROR_ACCESS_DENIED
    else if (!files_.count(lower))
        error = FolderExists(Parent(absolute)) ? 2 : 3;  // ERROR_FILE_NOT_FOUND, _PATH_NOT_FOUND
    else if (locked_.count(lower))
        error = 32;  // ERROR_SHARING_VIOLATION
    if (error) return 0;
    Handle handle = nextHandle_++;
    readHandles_[handle] = lower;
    return handle;
}

// Looks the file up at each call, so the size follows what is written after the opening.
std::optional<std::uint64_t> MemoryMachine::GetFileSizeEx(Handle file) {
    auto it = readHandles_.find(file);
    if (it == readHandles_.end()) return std::nullopt;
    auto found = files_.find(it->second);
    if (found == files_.end()) return std::nullopt;
    return found->second.bytes.size();
}

// The handle keeps no position; the caller names the offset each time. At or past the end the
// result is true with 0 bytes read, while false means a bad handle or a deleted file. From offset
// 8 of a 10-byte file a buffer of 4 gets 2 bytes.
bool MemoryMachine::ReadFileAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                               std::uint32_t& read) {
    read = 0;
    auto it = readHandles_.find(file);
    if (it == readHandles_.end()) return false;
    // A file deleted while open is gone for its reader too.
    auto found = files_.find(it->second);
    if (found == files_.end()) return false;
    const std::string& bytes = found->second.bytes;
    if (offset >= bytes.size()) return true;
    read =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(buffer.size(), bytes.size() - offset));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), read, buffer.begin());
    return true;
}

std::string MemoryMachine::FormatMessageA(long error) {
    switch (error) {
        case 2:
            return "The system cannot find the file specified.";
        case 3:
            return "The system cannot find the path specified.";
        case 5:
            return "Access is denied.";
        case 32:
            return "The process cannot access the file because it is being used by another "
                   "process.";
        case 112:
            return "There is not enough space on the disk.";
    }
    return "Error " + std::to_string(error) + ".";
}

// Goes through windows of the same title one by one: given the last one found, it continues behind
// it, and with 0 it starts at the first. If that last window has closed meanwhile the starting
// point is not found and the answer is 0.
Handle MemoryMachine::FindWindowExA(Handle parent, Handle childAfter,
                                    const std::string& windowTitle) {
    if (parent) return 0;  // the machine has top-level windows only
    bool after = childAfter == 0;
    for (auto& p : processes_) {
        if (!p->window || p->endsAt <= clock_) continue;
        if (!after) {
            after = p->window == childAfter;
            continue;
        }
        if (SameText(p->title, windowTitle)) return p->window;
    }
    return 0;
}

std::uint32_t MemoryMachine::GetWindowThreadProcessId(Handle window, std::uint32_t* processId) {
    // Zero is tested first because processes without a window carry 0 as well, and Running would
    // match one of them.
    Process* p = window ? Running(window) : nullptr;
    if (processId) *processId = p ? p->id : 0;
    return p ? p->threadId : 0;
}

// Moving the end to now is all it takes, since running is judged by comparing endsAt with the
// clock. Callers have to check that the program still runs and can be ended.
void MemoryMachine::Terminate(Process& p) {
    p.endsAt = clock_;
    terminated_.push_back(p.commandLine);
}

// False for an unknown handle, a program that has already ended and one marked unkillable.
bool MemoryMachine::TerminateProcess(Handle process, std::uint32_t) {
    auto it = processHandles_.find(process);
    if (it == processHandles_.end() || !Runs(*it->second) || it->second->unkillable) return false;
    Terminate(*it->second);
    return true;
}

// A job is only a number here; its members are the processes that carry it in their job field.
Handle MemoryMachine::CreateJobObjectA() {
    const Handle job = nextHandle_++;
    jobHandles_.insert(job);
    return job;
}

// True even when an unkillable member runs on, so success does not mean the job is empty;
// GroupStage::EndGroup asks JobActiveProcesses for that.
bool MemoryMachine::TerminateJobObject(Handle job, std::uint32_t) {
    if (!jobHandles_.count(job)) return false;
    for (auto& p : processes_)
        if (p->job == job && Runs(*p) && !p->unkillable) Terminate(*p);
    return true;
}

// No value for an unknown job, which differs from 0, a job whose programs have all ended. Each
// match adds 1, the condition being a bool.
std::optional<std::uint32_t> MemoryMachine::JobActiveProcesses(Handle job) {
    if (!jobHandles_.count(job)) return std::nullopt;
    std::uint32_t running = 0;
    for (auto& p : processes_) running += p->job == job && Runs(*p);
    return running;
}

// Foreign windows are left out, as they belong to no program that was started here. Children are
// listed by the command line they were given.
std::vector<std::string> MemoryMachine::StillRunning() const {
    std::vector<std::string> running;
    for (const auto& p : processes_)
        if (Runs(*p) && !p->foreign) running.push_back(p->commandLine);
    return running;
}

// Leaves by exception, so that the whole call stack unwinds and guards such as the one in MsgBox
// still run; ended_ is set first because nothing after the throw is reached.
void MemoryMachine::End() {
    ended_ = true;
    throw ProgramEnded{};
}

}  // namespace zarnith
