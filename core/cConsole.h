// The log and the console: one entry point (Log) for every part of the engine, the ring of the last
// 1024 lines for the console view, the copy of each line to the outside editor, and the input line.
// It writes no log file; the editor link and the job queue are reached through hooks set by the shell.
#pragma once

#include "base/cArray.h"
#include "base/cString.h"

#include <mutex>

class cConsole
{
public:
    // one logged line as it was passed
    class cEntry
    {
    public:
        cString message; // without level prefix
        cString name;    // module name or empty
        cString type;    // module type keyword or empty
        int level = 0;
    };

    typedef void (*EditorOutput)(const char* line, int length); // sends a "consoleoutput" record
    typedef bool (*BusyQuery)();                                // true while the job queue is not empty

    cConsole();
    ~cConsole();

    void Init();     // once: 1024 empty lines
    void Shutdown(); // every entry deleted
    void AddLine(const cString& message, int level, const cString& name, const cString& type);
    bool GetEntry(int n, cEntry& entry); // a copy of ring position head - n; n = 1 is the newest line
    void Resize(int n);
    void Clear();
    int GetSize();

    std::recursive_mutex& GetLock() { return lock; } // for a reader of several lines at once
    bool IsOpen() const { return open; }
    void SetOpen(bool value) { open = value; }
    cString GetInputLine() const { return inputLine; }
    void Close();
    void OnChar(int code);

    static cString FormatLine(const cString& message, int level, const cString& name, const cString& type);

    // the shell sets these: the editor link, and the job handler's busy state for console input
    void SetEditorOutput(EditorOutput output) { editorOutput = output; }
    void SetBusyQuery(BusyQuery query) { busyQuery = query; }

private:
    bool initialised;
    bool shutDown;
    bool open;
    int head;                    // written next; the oldest line once the ring has filled
    cArray<cEntry*> ring;        // owned entries
    cArray<cEntry*> resizeSpare; // used only while the ring is resized
    cString inputLine;
    std::recursive_mutex lock; // guards ring and head
    EditorOutput editorOutput;
    BusyQuery busyQuery;
};

// The log entry point. Lines logged while no sink is set are dropped.
void Log(const cString& message, int level, const cString& name, const cString& type);
void Log(const cString& message, int level = 0);
void SetLogSink(cConsole* console); // null detaches the sink
cConsole* GetConsole();
