/*
 * Loads the id-to-text table of one fixed language and answers lookups in it. LoadLanguage empties
 * the interpreter's texts and characters, runs the language's character script, then cuts the text
 * file's bytes into pairs of id and text, each kept by the interpreter as a cTextData. GetText
 * passes an id on to that interpreter, so it gives the empty text while none exists.
 */
#include "core/cTextData.h"

#include "base/cMemoryPool.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"

#include <cstring>

namespace
{
const int kLanguage = 7;

cString LanguageName(const char* tail)
{
    return "Scripts/lang" + cString::FromInt(kLanguage, 0) + tail;
}
} // namespace

cTextData::cTextData(const cString& id, const cString& value) : text(value)
{
    SetName(id);
}

cString GetText(const cString& id)
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || id.GetLength() == 0) return cString();
    return interpreter->FindText(id);
}

void cInterpreter::LoadLanguage()
{
    cFileSystem* fileSystem = cFileSystem::GetFileSystem();
    if (!fileSystem)
    {
        Log("Cannot load the language texts. No file system.", 4);
        return;
    }
    cString fileName = LanguageName(".vln");
    cFS_File* file = fileSystem->Open(fileName);
    // The old texts go before the new file is known to exist, so with a missing file the table
    // stays empty rather than keeping the language before.
    texts.DeleteAll();
    chars.DeleteAll();
    RunFile(LanguageName("_chars"), this);

    if (file->Exists())
    {
        // ids and texts alternate, each ended by a NUL; the scan never passes the end of the buffer, so a
        // file cut short loads every pair that is whole
        const char* bytes = reinterpret_cast<const char*>(file->buffer);
        uint32_t size = file->size;
        uint32_t i = 0;
        cString pendingId;
        bool hasId = false;
        bool truncated = false;
        while (i < size)
        {
            // A run of NULs counts as one separator, so no id or text can be empty. The bytes A 0
            // Hi 0 0 B 0 give the id A, the text Hi and then the id B, which adds nothing without
            // a text.
            if (bytes[i] == 0)
            {
                i++;
                continue;
            }
            const void* nul = memchr(bytes + i, 0, size - i);
            if (!nul)
            {
                truncated = true;
                break;
            }
            uint32_t end = uint32_t(static_cast<const char*>(nul) - bytes);
            cString word(bytes + i);
            if (!hasId)
            {
                pendingId = word;
                hasId = true;
            }
            else
            {
                // numbering a repeat would file it under another id, which a later text may have
                if (texts.Find(pendingId))
                    Log("Text id '" + pendingId + "' is given again. The repeat is dropped.", 2);
                else
                    texts.AddUnique(NEW cTextData(pendingId, word));
                hasId = false;
            }
            i = end + 1;
        }
        if (truncated)
            Log("File '" + fileName + "' ends without a closing NUL. The last string is dropped.", 2);
    }
    else
        Log("File '" + fileName + "' not found.", 2);
    fileSystem->Close(file);
}
