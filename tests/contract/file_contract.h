// What writing files must do on any platform, for the build log and the batch file: a
// file that cannot be replaced is refused, never written over. Each platform's test program
// supplies a fixture and runs every check.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zarnith::contract {

struct FileFixture {
    virtual ~FileFixture();
    virtual zarnith::Platform& platform() = 0;
    // A folder of the test's own, as the platform names it, without a trailing backslash.
    virtual std::string Folder() = 0;
    virtual void MakeFolder(const std::string& path) = 0;
    // Another program holds the file open, sharing nothing, until the fixture ends.
    virtual void HoldOpen(const std::string& path) = 0;
    // The file looks as an earlier build left it: written long ago.
    virtual void AgeFile(const std::string& path) = 0;
};

// CreateFileA makes a file anew and WriteFile fills it; a folder of the file's name
// refuses with access denied (5), a file another program holds open with a sharing
// violation (32); WriteBinaryFile refuses both with the program's reason.
void CheckFilesThatCannotBeReplacedAreRefused(FileFixture& fixture);

// ChDir makes the folder current, so relative paths are found there; ChDrive of no drive
// changes nothing; ChDir of a missing folder raises 76 and keeps the current folder.
void CheckTheCurrentFolderChangesOnlyWhenAsked(FileFixture& fixture);

// LastWriteTime tells a file written since it was read from one that was not: none for a
// missing file or a folder, the same while nothing writes, another after any kind of write.
void CheckTheLastWriteTimeChangesOnlyWithAWrite(FileFixture& fixture);

}  // namespace zarnith::contract
