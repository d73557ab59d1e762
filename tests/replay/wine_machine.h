// The machine of a scenario made for real, under Wine: files on drive C:, values in
// HKEY_CURRENT_USER\Software\Zarnith, and each `program` a copy of the stand-in with a .cfg
// beside it, all logging to one file; and what is read back of them.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/driver.h"

namespace zarnith::replay {

// Only a bound against a hung program; nothing is asserted about time.
constexpr DWORD kPatience = 30000;

std::string Lower(std::string s);

class WineMachine {
  public:
    explicit WineMachine(std::string standIn) : standIn_(std::move(standIn)) {}
    // Ends the stand-ins the scenario left running, so that the next one's log hears
    // nothing of them, and lets the locked files go.
    ~WineMachine();
    // Empties Software\Zarnith and the log.
    void Reset();

    // The file holds these bytes (none: an empty file), its folders made too.
    void MakeFile(const std::string& path, const std::string& bytes = "");
    void MakeFolder(const std::string& path);
    void Delete(const std::string& path);
    void AddProgram(const std::string& path, std::uint32_t ms, const std::string& title);
    // The stand-in makes the file as it starts; false when the program has no start given.
    bool WritesFile(const std::string& path, const std::string& file);
    // The start of the program's last `program` line ends with this status (the stand-in's
    // list of statuses, one a start); false when the program has no start given.
    bool Exit(const std::string& path, std::uint32_t status);
    // The player holds the file open, sharing nothing, as another program would (made if
    // missing), until it lets it go.
    void Lock(const std::string& path, bool locked);
    void SetValue(const scenario::StoredValue& value);
    // The key refuses every access (`regdeny`), or grants reading only (`regreadonly`).
    void DenyKey(const std::string& key);
    void ReadOnlyKey(const std::string& key);
    // A key denied or made read-only before takes the program's access again.
    void AllowKey(const std::string& key);
    // Refuses (not fit) a version the program was not built with.
    void CheckVersion(const std::string& exe, int major, int minor, int revision);

    // A new start of the program: the log is read from here on.
    void BeginRun();
    std::vector<scenario::StoredValue> Registry();
    std::optional<scenario::StoredValue> RegValue(const std::string& key, const std::string& name);
    std::optional<std::string> FileBytes(const std::string& path);
    std::vector<scenario::Started> Started();
    std::vector<std::string> Closed();

    std::string ToAnsi(const std::string& utf8);
    std::string FromAnsi(const std::string& ansi);

  private:
    struct Program {
        std::string path;
        std::vector<std::uint32_t> runTimes;
        std::vector<std::uint32_t> exits;  // one a start, as runTimes
        std::string title;
        std::string writes;  // a file it makes as it starts
    };

    void WriteConfig(const Program& program);
    std::vector<DWORD> StandIns();
    // Every stand-in that has started has written its start line once it waits for input.
    void SettleStandIns();
    std::vector<std::string> LogLines();

    std::string standIn_;
    std::map<std::string, Program> programs_;  // by lower-case path
    std::map<std::string, HANDLE> locks_;      // by lower-case path
    std::streamoff logFrom_ = 0;
    int untitled_ = 0;
};

}  // namespace zarnith::replay
