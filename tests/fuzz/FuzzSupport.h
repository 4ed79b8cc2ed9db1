// What every fuzz target shares: a scratch working folder of the process's own holding "Data", a private
// user and window folder, and a quiet console as the log sink, set up once before the first input in the
// order the engine's start-up makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cConsole;

namespace fuzz
{

// the scratch folder becomes the working folder; XDG_DATA_HOME and XDG_RUNTIME_DIR point inside it
const std::string& ScratchFolder();

// a whole file under the working folder, folders made as needed
void Put(const std::string& path, const uint8_t* data, size_t size);
void Put(const std::string& path, const std::string& text);
void Remove(const std::string& path);
// a copy of the file to where OSTRA_FUZZ_EXPORT names, when it is set (binary seeds from text ones)
void Export(const std::string& path);

// the console every target logs into (its ring keeps the newest lines, so it never grows)
cConsole* Console();

} // namespace fuzz
