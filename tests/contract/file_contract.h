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
    // A folder of the test's own, as the platform names it, without a trailing separator.
    virtual std::string Folder() = 0;
    // What parts of the platform's paths are joined with.
    virtual std::string Separator() { return "\\"; }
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

// A file is read at any offset: its size, the bytes asked for, fewer at its end and none
// past it; opening a missing file gives 2, a file in a missing folder 3, a folder 5, a file
// another program holds open sharing nothing 32; a file the program writes can be read.
void CheckFilesAreReadAtAnyOffset(FileFixture& fixture);

// The shell's "open" of a file that is not there answers 2 (no such file) and starts
// nothing; a file that is there would start the system's viewer, which a test must not.
void CheckTheShellRefusesAMissingFile(FileFixture& fixture);

// LastWriteTime tells a file written since it was read from one that was not: none for a
// missing file or a folder, the same while nothing writes, another after any kind of write.
void CheckTheLastWriteTimeChangesOnlyWithAWrite(FileFixture& fixture);

// FolderFiles lists the files directly inside a folder and FolderSubfolders the folders,
// neither the other kind nor "." and ".." nor what lies deeper; a folder given with its
// last separator lists the same; a missing folder, or a file, cannot be listed.
void CheckAFoldersEntriesAreListedByKind(FileFixture& fixture);

// Paths() names the file system's own separator: a maps folder and a file the path rules
// make are where the file system puts them, and a file's folder lists it.
void CheckThePathRulesReachTheFiles(FileFixture& fixture);

}  // namespace zarnith::contract
