/*
 * Turns a file name into a folder and a name inside it, gives out a new cFS_File for each open and
 * keeps the pointer in a list until it is closed. Opening and closing change that list under the
 * lock, but read and flush outside it, so a slow disk does not hold up another thread.
 */
#include "core/cFileSystem.h"

#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "platform/files.h"

namespace
{
cFileSystem* theFileSystem = nullptr;
}

cFileSystem::cFileSystem() : initialised(false), shutDown(false)
{
    type = "FILESYSTEM";
    name = "FileSystem";
    InitializeCriticalSection(&lock);
    theFileSystem = this;
}

cFileSystem::~cFileSystem()
{
    openFiles.Clear();
    DeleteCriticalSection(&lock);
    if (theFileSystem == this) theFileSystem = nullptr;
}

cFileSystem* cFileSystem::GetFileSystem()
{
    return theFileSystem;
}

void cFileSystem::Init()
{
    if (initialised) return;
    Log("Initialized.", 0);
    initialised = true;
}

cString cFileSystem::GetUserFolder()
{
    // the narrow calls keep a UTF-8 path whole, where narrowing wide units to bytes would not
    char folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, FALSE)) return cString();
    char shortForm[256] = {};
    // On success the call returns the length without the terminator, and for a buffer that is too
    // small the size it needs, so 0 and 256 or more both fall back to the long path.
    DWORD length = GetShortPathNameA(folder, shortForm, sizeof(shortForm));
    if (length == 0 || length >= sizeof(shortForm)) return cString(folder);
    return cString(shortForm);
}

void cFileSystem::SplitName(const cString& fullName, cString* folder, cString* inFolder)
{
    const char* text = fullName.CStr();
    if (text[0] == '@')
    {
        *folder = GetUserFolder();
        *inFolder = text + 1;
    }
    else if (text[0] == '#')
    {
        *folder = "User";
        *inFolder = text + 1;
    }
    else
    {
        *folder = "Data";
        *inFolder = fullName;
    }
}

cFS_File* cFileSystem::Open(const cString& fileName)
{
    cString folder, inFolder;
    SplitName(fileName, &folder, &inFolder);
    cFS_File* file = NEW cFS_File();
    file->Open(inFolder, folder);
    EnterCriticalSection(&lock);
    openFiles.Add(file);
    LeaveCriticalSection(&lock);
    return file;
}

void cFileSystem::Close(cFS_File* file)
{
    EnterCriticalSection(&lock);
    // Being in the list is the licence to delete: a null, foreign or already closed pointer
    // removes nothing and is left untouched.
    int removed = openFiles.RemoveValue(file);
    LeaveCriticalSection(&lock);
    if (removed == 0) return;
    file->Flush();
    delete file;
}

void cFileSystem::Shutdown()
{
    initialised = false;
    shutDown = true;
}
