#include "wine_machine.h"

#include <aclapi.h>
#include <tlhelp32.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/win32_platform.h"
#include "settings/registry_access.h"

namespace zarnith::replay {
namespace {

// What the player asks of a key to read its values and keys: less than the program's
// reading (KEY_READ), so that a key denied to the program is still read by the player.
constexpr REGSAM kPlayerRead = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

const wchar_t kWorkFolder[] = L"C:\\zarnith-replay";
// Each .cfg names this file after log=, so the lines of different programs are read from one
// place.
const char kLogPath[] = "C:\\zarnith-replay\\standins.log";
// Reset deletes from this key down and Registry walks from it; values elsewhere in
// HKEY_CURRENT_USER are left alone.
const char kKeyRoot[] = "Software\\Zarnith";
// The command interpreter zarnith.exe is given (its ComSpec): a stand-in that only logs how
// the run-time service started a batch file, which the in-memory machine runs none of.
const char kCommandInterpreter[] = "C:\\zarnith-replay\\cmd.exe";

// The paths of a key's subkeys.
std::vector<std::string> SubKeys(HKEY key, const std::string& path) {
    std::vector<std::string> children;
    // A key name has at most 255 characters, so with a single-byte code page this holds it and its
    // null.
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call overwrites size with the length it returned, so each turn gives it the full
        // buffer again.
        DWORD size = sizeof name;
        // Any result but success ends the list, ERROR_NO_MORE_ITEMS after the last subkey among
        // them.
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(path + "\\" + name);
    }
    return children;
}

// A DACL that is present but null grants everyone full access, whereas an empty one would grant
// nothing. The key must have been opened with WRITE_DAC.
bool SetNullDacl(HKEY key) {
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
    if (!SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE)) return false;
    return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
}

// Lifts what an earlier `regdeny` left, so that the key can go. The owner keeps WRITE_DAC.
void Unlock(const std::string& path) {
    // WRITE_DAC alone is asked for, because a restricted key would refuse a wider request even to
    // its owner.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
        SetNullDacl(key);
        RegCloseKey(key);
    }
    // Access is settled when a key is opened, so reading takes a second open after the DACL is
    // lifted. A missing key ends here.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, kPlayerRead, &key) != ERROR_SUCCESS)
        return;
    std::vector<std::string> children = SubKeys(key, path);
    RegCloseKey(key);
    // Parents go before children: a key's subkeys can be listed only once it can be read.
    for (const std::string& child : children) Unlock(child);
}

// Makes each folder along the path, skipping the drive's three characters: for C:\a\b it makes
// C:\a at i = 4 and C:\a\b at i = 6. A folder already there just makes the call fail, and a path
// under three characters makes none.
void MakeFolders(const std::wstring& folder) {
    for (std::size_t i = 3; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == L'\\')
            CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
}

// A path without a backslash gives an empty string, and C:\a.txt gives C:, for both of which
// MakeFolders does nothing.
std::wstring ParentOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Two tabs in a row give an empty field between them, but a tab at the end adds none: "a\t\tb" has
// three fields, "a\t" one.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

}  // namespace

// Gives the keys of programs_ and locks_ their one spelling. The cast matters: tolower is
// undefined for the negative values that bytes above 127 have in a signed char.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The ANSI code page, converted as the program itself converts it.
std::string WineMachine::ToAnsi(const std::string& utf8) {
    // Made at the first call and kept for the later ones.
    static Win32Platform platform;
    return platform.ToAnsi(utf8);
}

std::string WineMachine::FromAnsi(const std::string& ansi) {
    static Win32Platform platform;
    return platform.FromAnsi(ansi);
}

WineMachine::~WineMachine() {
    for (DWORD id : StandIns()) {
        // SYNCHRONIZE is needed for the wait below. A process that ended since the snapshot gives
        // no handle and is passed over.
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 1);
            // TerminateProcess may return before the process is gone, so its end is waited for, at
            // most kPatience.
            WaitForSingleObject(process, kPatience);
            CloseHandle(process);
        }
    }
    for (const auto& [path, file] : locks_) CloseHandle(file);
}

// Unlock has to come before the delete, which a key refusing access would stop.
void WineMachine::Reset() {
    Unlock(kKeyRoot);
    RegDeleteTreeA(HKEY_CURRENT_USER, kKeyRoot);
    MakeFolders(kWorkFolder);
    DeleteFileA(kLogPath);
    // Registered as any other program is, so StandIns finds the interpreter and the destructor
    // ends it too.
    AddProgram(kCommandInterpreter, 0, "Zarnith replay command interpreter");
    // This changes the player's own environment, which a zarnith.exe started afterwards inherits
    // by default.
    SetEnvironmentVariableA("ComSpec", kCommandInterpreter);
}

void WineMachine::MakeFile(const std::string& path, const std::string& bytes) {
    std::wstring wide = Widen(path);
    MakeFolders(ParentOf(wide));
    // CREATE_ALWAYS empties a file that is already there, so no old bytes remain behind shorter
    // new ones.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw scenario::StepError{"cannot make " + path};
    DWORD written = 0;
    // No bytes need no write, as the file is already empty. Otherwise a short write counts as a
    // failure too.
    const bool whole =
        bytes.empty() ||
        (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size());
    // Closed before the throw, so that a failed write does not leave the file held open.
    CloseHandle(file);
    if (!whole) throw scenario::StepError{"cannot write " + path};
}

void WineMachine::MakeFolder(const std::string& path) {
    MakeFolders(Widen(path));
}

void WineMachine::Delete(const std::string& path) {
    const std::filesystem::path target(Widen(path));
    // The error_code overloads do not throw and the code is not read, so deleting what is missing
    // is no error.
    std::error_code error;
    // A folder goes with everything in it, as the sim's does.
    if (std::filesystem::is_directory(target, error))
        std::filesystem::remove_all(target, error);
    else
        DeleteFileW(target.c_str());
}

// Writes the whole .cfg from the entry, so a method that changes an entry must call this
// afterwards. The lists under ms and exit run in step, one item a start: two `program` lines of
// 1500 and 0 ms give ms=1500,0 and exit=0,0.
void WineMachine::WriteConfig(const Program& program) {
    std::string ms;
    for (std::uint32_t t : program.runTimes) {
        if (!ms.empty()) ms += ',';
        ms += std::to_string(t);
    }
    // The extension is replaced: C:\q3map.exe has its settings in C:\q3map.cfg.
    std::string base = program.path.substr(0, program.path.find_last_of('.'));
    std::ofstream cfg(std::filesystem::path(Widen(base + ".cfg")), std::ios::trunc);
    cfg << "log=" << kLogPath << "\nms=" << ms << "\ntitle=" << ToAnsi(program.title)
        << "\nstartup=1\n";
    std::string exits;
    for (std::uint32_t status : program.exits) {
        if (!exits.empty()) exits += ',';
        exits += std::to_string(status);
    }
    cfg << "exit=" << exits << "\n";
    if (!program.writes.empty()) cfg << "write=" << ToAnsi(program.writes) << "\nwrite-bytes=0\n";
}

// Called once for each `program` line. A further line for the same path, in whatever case, adds a
// start to the entry instead of a new program.
void WineMachine::AddProgram(const std::string& path, std::uint32_t ms, const std::string& title) {
    Program& program = programs_[Lower(path)];
    // The lookup above makes a missing entry, and its path is still empty only then.
    bool first = program.path.empty();
    // The write= setting has no place for a single start, so a start added after WritesFile is
    // refused.
    if (!program.writes.empty())
        throw scenario::NotFit{"the stand-in writes its file at every start of " + path};
    program.path = path;
    // Both lists grow together; the status stays 0 until Exit changes it.
    program.runTimes.push_back(ms);
    program.exits.push_back(0);
    // A program without a title must not be found by the titles the program looks for.
    if (!title.empty())
        program.title = title;
    else if (first)
        program.title = "Zarnith replay untitled " + std::to_string(++untitled_);
    std::wstring wide = Widen(path);
    // The copy is made for the first line only, so a later one does not overwrite an executable
    // that may be running.
    if (first) {
        MakeFolders(ParentOf(wide));
        if (!CopyFileW(Widen(standIn_).c_str(), wide.c_str(), FALSE))
            throw scenario::StepError{"cannot copy the stand-in to " + path};
        // A .count file left beside the program from before goes with the first line; later lines
        // keep it.
        std::wstring count = wide.substr(0, wide.find_last_of(L'.')) + L".count";
        DeleteFileW(count.c_str());
    }
    WriteConfig(program);
}

bool WineMachine::WritesFile(const std::string& path, const std::string& file) {
    auto it = programs_.find(Lower(path));
    if (it == programs_.end()) return false;
    // The stand-in's settings hold for every start, the step for those of the last line.
    if (it->second.runTimes.size() > 1)
        throw scenario::NotFit{"the stand-in writes its file at every start of " + path};
    it->second.writes = file;
    WriteConfig(it->second);
    return true;
}

// Changes the newest start only: after two `program` lines, status 5 makes the list 0,5. The list
// is never empty, as AddProgram adds a status with each start.
bool WineMachine::Exit(const std::string& path, std::uint32_t status) {
    auto it = programs_.find(Lower(path));
    if (it == programs_.end()) return false;
    it->second.exits.back() = status;
    WriteConfig(it->second);
    return true;
}

// Locking what is held, or unlocking what is not, does nothing, so a path has one handle at most.
void WineMachine::Lock(const std::string& path, bool locked) {
    const std::string key = Lower(path);
    auto held = locks_.find(key);
    if (!locked) {
        if (held == locks_.end()) return;
        CloseHandle(held->second);
        locks_.erase(held);
        return;
    }
    if (held != locks_.end()) return;
    std::wstring wide = Widen(path);
    MakeFolders(ParentOf(wide));
    // A share mode of 0 makes other opens fail until the handle is closed. OPEN_ALWAYS keeps the
    // contents of a file that exists.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw scenario::StepError{"cannot hold " + path + " open"};
    locks_[key] = file;
}

// Makes the key if it is missing. The names are converted but the data is not: its bytes must
// already be ANSI for a string type, with their null.
void WineMachine::SetValue(const scenario::StoredValue& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ToAnsi(value.key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw scenario::StepError{"cannot open " + value.key +
                                  " (a key denied before is not written again)"};
    // The result is kept so that the key is closed before a failure is thrown.
    LONG set = RegSetValueExA(key, ToAnsi(value.name).c_str(), 0, value.type, value.data.data(),
                              static_cast<DWORD>(value.data.size()));
    RegCloseKey(key);
    if (set != ERROR_SUCCESS) throw scenario::StepError{"cannot write " + value.name};
}

namespace {

// The key's own DACL, protected from its parent's: everyone is granted `granted` and nothing
// else. The owner keeps WRITE_DAC, to lift it again.
void Restrict(const std::string& ansiPath, const std::string& keyPath, REGSAM granted) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ansiPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        throw scenario::StepError{"cannot make " + keyPath};
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    // The ACE structure already includes the first four bytes of the SID, so this is slightly more
    // than the one entry needs.
    std::vector<BYTE> buffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone));
    PACL acl = reinterpret_cast<PACL>(buffer.data());
    InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION);
    AddAccessAllowedAce(acl, ACL_REVISION, granted, everyone);
    // The entry holds its own copy of the SID, so this one can go.
    FreeSid(everyone);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    LONG applied = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
    RegCloseKey(key);
    // Opens the key anew for each question, since the handle above would keep the rights it was
    // opened with.
    auto opens = [&](REGSAM access) {
        HKEY probe = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, ansiPath.c_str(), 0, access, &probe) != ERROR_SUCCESS)
            return false;
        RegCloseKey(probe);
        return true;
    };
    // Proves the restriction: the program's full access must fail, and its reading must succeed
    // only where KEY_READ was granted. A registry that ignores DACLs opens for both and is
    // reported here.
    if (applied != ERROR_SUCCESS || opens(kKeyAccess) || opens(kKeyRead) != (granted == KEY_READ))
        throw scenario::StepError{"this registry does not enforce key security"};
}

}  // namespace

// kPlayerRead lacks part of KEY_READ, so a request for KEY_READ fails while Collect and RegValue
// still read the key.
void WineMachine::DenyKey(const std::string& keyPath) {
    Restrict(ToAnsi(keyPath), keyPath, kPlayerRead);
}

void WineMachine::ReadOnlyKey(const std::string& keyPath) {
    Restrict(ToAnsi(keyPath), keyPath, KEY_READ);
}

// A null DACL grants everyone everything; the owner keeps WRITE_DAC to set it.
void WineMachine::AllowKey(const std::string& keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ToAnsi(keyPath).c_str(), 0, WRITE_DAC, &key) !=
            ERROR_SUCCESS ||
        !SetNullDacl(key)) {
        // Tells a failed open, which leaves key null, from a failed SetNullDacl, which leaves it
        // open.
        if (key) RegCloseKey(key);
        throw scenario::StepError{"cannot give " + keyPath + " its access back"};
    }
    RegCloseKey(key);
    HKEY probe = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ToAnsi(keyPath).c_str(), 0, kKeyAccess, &probe) !=
        ERROR_SUCCESS)
        throw scenario::StepError{keyPath + " still refuses the program's access"};
    RegCloseKey(probe);
}

void WineMachine::CheckVersion(const std::string& exe, int major, int minor, int revision) {
    std::wstring wide = Widen(exe);
    DWORD ignored = 0;
    // A file without version data gives size 0 and an empty buffer, which the first test below
    // catches.
    std::vector<BYTE> info(GetFileVersionInfoSizeW(wide.c_str(), &ignored));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (info.empty() ||
        !GetFileVersionInfoW(wide.c_str(), 0, static_cast<DWORD>(info.size()), info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size))
        throw scenario::StepError{"zarnith.exe has no version"};
    // Each number is 16 bits: 1 2 3 matches 0x00010002 in the first field and 3 in the high half
    // of the second. The fourth number of the version is not compared.
    if (major != HIWORD(fixed->dwFileVersionMS) || minor != LOWORD(fixed->dwFileVersionMS) ||
        revision != HIWORD(fixed->dwFileVersionLS))
        throw scenario::NotFit{"zarnith.exe has another version"};
}

// The stand-ins' processes, by id.
std::vector<DWORD> WineMachine::StandIns() {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        // The limited right is enough to ask for the image path. Processes that refuse even this
        // are passed over.
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            programs_.count(Lower(Narrow(image))))
            found.push_back(entry.th32ProcessID);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

void WineMachine::SettleStandIns() {
    for (DWORD id : StandIns()) {
        if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id)) {
            WaitForInputIdle(process, kPatience);
            CloseHandle(process);
        }
    }
}

// Settles first, so that start lines of earlier programs fall before the offset. With 120 bytes in
// the log, LogLines later begins at byte 120; with no log yet, at 0.
void WineMachine::BeginRun() {
    SettleStandIns();
    std::ifstream log(kLogPath, std::ios::binary | std::ios::ate);
    logFrom_ = log ? static_cast<std::streamoff>(log.tellg()) : 0;
}

std::vector<std::string> WineMachine::LogLines() {
    SettleStandIns();
    std::vector<std::string> lines;
    std::ifstream log(kLogPath, std::ios::binary);
    if (!log) return lines;
    log.seekg(logFrom_);
    std::string line;
    while (std::getline(log, line)) lines.push_back(FromAnsi(line));
    return lines;
}

// Turns each start line into how the program was started. Its fields are start, command, folder,
// flags and show value.
std::vector<scenario::Started> WineMachine::Started() {
    using Via = scenario::Started::Via;
    std::vector<scenario::Started> started;
    for (const std::string& line : LogLines()) {
        std::vector<std::string> f = Fields(line);
        if (f.size() < 5 || f[0] != "start") continue;
        // Read from the end, because the command may contain tabs. Of six fields, 3, 4 and 5 are
        // folder, flags and show, and the loop below joins 1 and 2 again.
        std::string show = f[f.size() - 1], flags = f[f.size() - 2], dir = f[f.size() - 3];
        std::string command = f[1];
        for (std::size_t i = 2; i + 3 < f.size(); ++i) command += "\t" + f[i];
        // The show value counts only with this flag. Among the values tested below, 2 is
        // SW_SHOWMINIMIZED and 1 is SW_SHOWNORMAL.
        bool shown = (std::stoul(flags) & STARTF_USESHOWWINDOW) != 0;
        // The run-time service starts the game minimized or normal in the current folder,
        // the game folder, which is the game program's own; the stages start through
        // CreateProcessA in the maps folder, which Zarnith names with its backslash and the
        // program reads without it.
        const std::string first = command.substr(0, command.find(command[0] == '"' ? '"' : ' ', 1));
        // A quoted name was cut before its closing quote, so dropping the opening one is enough:
        // "C:\q3map.exe" -vis gives C:\q3map.exe.
        const std::string program = first[0] == '"' ? first.substr(1) : first;
        // Compared with their last backslash, so that a drive's root is a folder too.
        const std::string programFolder = program.substr(0, program.find_last_of('\\') + 1);
        const std::string folder = dir.ends_with('\\') ? dir : dir + '\\';
        // A batch file, which Zarnith starts through CreateProcessA to watch it, run by the
        // interpreter: `"ComSpec" /d /v:off /c "COMMAND"`.
        if (Lower(program) == Lower(kCommandInterpreter)) {
            // The five characters of the pattern and the closing quote are cut away, so /c "a.bat
            // x" leaves a.bat x. An interpreter command of another form is left out.
            const std::size_t from = command.find(" /c \"");
            if (from == std::string::npos || command.back() != '"') continue;
            started.push_back({Via::Process, shown ? std::stoi(show) : 0, folder,
                               command.substr(from + 5, command.size() - from - 6)});
        } else if (shown && show == "2")
            started.push_back({Via::ShellMinimized, 0, dir, command});
        else if (shown && show == "1" && Lower(folder) == Lower(programFolder))
            started.push_back({Via::ShellNormal, 0, dir, command});
        else
            started.push_back({Via::Process, shown ? std::stoi(show) : 0, folder, command});
    }
    return started;
}

std::vector<std::string> WineMachine::Closed() {
    std::vector<std::string> closed;
    for (const std::string& line : LogLines()) {
        std::vector<std::string> f = Fields(line);
        if (f.size() == 2 && f[0] == "closed") closed.push_back(f[1]);
    }
    return closed;
}

namespace {
// Adds a key's values before those of its subkeys. A key that cannot be opened adds nothing, so a
// missing root gives an empty list.
void Collect(WineMachine& machine, const std::string& path,
             std::vector<scenario::StoredValue>& values) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, kPlayerRead, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameSize = sizeof name, type = 0, dataSize = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, &dataSize) !=
            ERROR_SUCCESS)
            break;
        // The first call asks only for the size; the second fetches the data.
        std::vector<std::uint8_t> data(dataSize);
        // The first call left the name's length here, without its null, which would be too small
        // for the second.
        nameSize = sizeof name;
        RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data.data(), &dataSize);
        data.resize(dataSize);
        values.push_back({machine.FromAnsi(path), machine.FromAnsi(name), type, data});
    }
    std::vector<std::string> children = SubKeys(key, path);
    RegCloseKey(key);
    for (const std::string& child : children) Collect(machine, child, values);
}
}  // namespace

std::vector<scenario::StoredValue> WineMachine::Registry() {
    std::vector<scenario::StoredValue> values;
    Collect(*this, kKeyRoot, values);
    return values;
}

// A missing key and a missing value both give nullopt; a value without data gives an entry with no
// bytes.
std::optional<scenario::StoredValue> WineMachine::RegValue(const std::string& keyPath,
                                                           const std::string& valueName) {
    HKEY key = nullptr;
    std::optional<scenario::StoredValue> found;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ToAnsi(keyPath).c_str(), 0, kPlayerRead, &key) ==
        ERROR_SUCCESS) {
        DWORD type = 0, size = 0;
        std::string name = ToAnsi(valueName);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::vector<std::uint8_t> data(size);
            RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size);
            data.resize(size);
            found = scenario::StoredValue{keyPath, valueName, type, data};
        }
        RegCloseKey(key);
    }
    return found;
}

// Read in binary, so CR LF and the byte count stay as they are on disk. An empty file gives an
// empty string, one that cannot be opened nullopt.
std::optional<std::string> WineMachine::FileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace zarnith::replay
