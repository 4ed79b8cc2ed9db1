// One file of the file system held whole in memory: read whole when opened, written back whole on flush.
// Reads and writes work on the buffer; loaders may read size, position and buffer directly. A write-back
// goes to a new file that replaces the old one only once it is complete, so a failed flush loses nothing.
#pragma once

#include "base/cString.h"

#include <cstdint>

class cFS_File
{
public:
    cFS_File();
    ~cFS_File(); // releases the buffer; writes nothing

    void Open(const cString& name, const cString& folder);
    bool Exists() const { return onDisk; }
    bool IsWritable() const { return writable; }
    bool IsModified() const { return modified; }
    bool HasData() const { return hasData; }
    uint32_t GetSize() const { return size; }
    uint32_t GetPosition() const { return position; }
    bool IsEOF() const { return position >= size; }
    void SetPosition(uint32_t value) { position = value; }
    const uint8_t* GetBuffer() const { return buffer; }
    cString GetPath() const; // folder + "/" + name
    const cString& GetName() const { return name; }
    const cString& GetFolder() const { return folder; }

    bool Read(uint32_t count, void* destination); // copies what is left, advances by count
    bool ReadAt(uint32_t offset, uint32_t count, void* destination);
    bool ReadInt(int32_t* destination); // 32-bit little-endian
    cString ReadLine();                 // without its line end
    bool Write(uint32_t count, const void* source);
    void WriteLine(const cString& text);   // the text and CR LF
    void WriteInt(int32_t value);          // 32-bit little-endian
    void WriteFrom(const cFS_File* other); // the other file's whole content
    void FreeBuffer();                     // empty content; the position stays
    bool Flush();                          // false when a modified buffer could not be written

    // loaders read these directly and move the position themselves
    uint32_t size;     // content bytes
    uint32_t position; // read and write position
    uint8_t* buffer;   // the content, a pool block; null without data

private:
    void Grow(uint32_t needed);

    bool writable;     // writes are allowed
    bool onDisk;       // the file existed when it was opened
    bool hasData;      // the buffer holds content
    bool modified;     // written since opened or flushed
    uint32_t capacity; // bytes the buffer block holds; at least size
    cString name;      // within the folder; "<NULL>" until opened
    cString folder;
};
