// The settings store and the procedures built on it.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"
#include "shared/globals.h"

namespace zarnith {

class frmMain;

namespace modRegistryAccess {

constexpr std::size_t kReadBufferSize = 1024;
inline const std::string kProgramLocationsKey = "Software\\Zarnith\\Program Locations";

bool RegWriteString(Platform& platform, Handle root, const std::string& keyPath,
                    const std::string& valueName, const std::string& text);
// RegWriteString's work, giving the system's error (0 when written).
long RegWriteStringResult(Platform& platform, Handle root, const std::string& keyPath,
                          const std::string& valueName, const std::string& text);
// A registry error in the program's words ("access is denied").
std::string RegistryErrorText(long error);
std::string RegReadString(Platform& platform, Handle root, const std::string& keyPath,
                          const std::string& valueName);
// As RegReadString, but nullopt when the key or the value does not exist at all.
std::optional<std::string> RegReadStoredString(Platform& platform, Handle root,
                                               const std::string& keyPath,
                                               const std::string& valueName);

std::string GetProgramPath(frmMain& form, bool askAlways, const std::string& keyPath,
                           const std::string& valueName, const std::string& fileName,
                           const std::string& dialogTitle, const std::string& filter);

// One of the three programs the window locates; the Index of its row on the Settings page
// is its place in kPrograms.
struct ProgramRow {
    std::string modGlobals::*path;
    const char* valueName;
    const char* fileName;
    const char* dialogTitle;
    const char* filter;
};
extern const ProgramRow kPrograms[3];

// MapsFolder from the game's path; throws RuntimeError when the path is too short.
std::string DeriveMapsFolder(const std::string& quake3Exe);

void LoadSettings(frmMain& form);
void SaveSettings(frmMain& form);

}  // namespace modRegistryAccess
}  // namespace zarnith
