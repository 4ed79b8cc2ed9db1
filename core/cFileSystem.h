// The single file system module: opens files by name in the data folder ("Data"), the folder "User" ("#")
// or the user's folder ("@"), each read whole into a cFS_File, and writes them back whole when closed.
// It does not read audio (the sound code opens those itself) and knows nothing of file formats.
#pragma once

#include "base/cArray.h"
#include "base/cString.h"
#include "core/cFS_File.h"
#include "core/cModule.h"
#include "platform/threads.h"

class cFileSystem : public cModule
{
public:
    cFileSystem();
    ~cFileSystem() override; // files still open are neither written nor deleted

    static cFileSystem* GetFileSystem();

    void Init();                         // logs "Initialized." once
    cFS_File* Open(const cString& name); // never null; test Exists
    void Close(cFS_File* file);          // flushes and deletes a file this system opened
    void Shutdown();
    bool IsInitialized() const { return initialised; }
    bool IsShutDown() const { return shutDown; }
    int GetOpenFileCount() const { return openFiles.GetCount(); }

    static void SplitName(const cString& name, cString* folder, cString* inFolder); // by the first character
    static cString GetUserFolder(); // the user's application-data folder, no trailing separator; "@" names

private:
    cArray<cFS_File*> openFiles; // in opening order; owned until closed
    bool initialised;
    bool shutDown;
    CRITICAL_SECTION lock; // the main thread and the job thread both open and close files
};
