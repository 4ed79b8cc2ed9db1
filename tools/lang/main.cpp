// langmake: builds the language file (.vln) and the character script (.vsc) from a UTF-8 table.
// The table has one text per line, "ID<tab>TEXT"; blank lines and lines beginning with "#" are
// skipped; in a text "\n" is a line feed and "\\" a backslash. Texts are stored in the game's code
// page, Windows-1252; a character outside it is an error, not a silent substitute.
//
//   langmake <table.txt> <out.vln> <out_chars.vsc>
//
// The .vln holds each id and its text as NUL-terminated strings, in the table's order. The
// character script maps every character of the code page to its glyph (byte), one "char" line each.

#include "common/CodePage.h"
#include "common/TextureFile.h"

#include <fstream>
#include <set>

namespace
{

struct Entry
{
    std::string id;
    std::vector<uint8_t> text;
};

bool Fail(const std::string& file, int line, const std::string& message)
{
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, message.c_str());
    return false;
}

bool ReadTable(const std::string& path, std::vector<Entry>& entries)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "%s: cannot open the file.\n", path.c_str());
        return false;
    }
    std::set<std::string> seen;
    std::string line;
    int number = 0;
    bool ok = true;
    while (std::getline(in, line))
    {
        number++;
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
        {
            ok = Fail(path, number, "no tab between the id and the text");
            continue;
        }
        Entry e;
        e.id = line.substr(0, tab);
        std::string raw = line.substr(tab + 1);
        bool idOk = !e.id.empty();
        for (unsigned char c : e.id)
            idOk = idOk && c > 0x20 && c < 0x7F;
        if (!idOk)
        {
            ok = Fail(path, number, "the id must be printable ASCII without blanks");
            continue;
        }
        if (!seen.insert(e.id).second)
        {
            // the game would keep only the first text of an id; a second one is a mistake here
            ok = Fail(path, number, "id '" + e.id + "' appears twice");
            continue;
        }
        std::vector<uint32_t> chars;
        if (!tools::DecodeUtf8(raw, chars))
        {
            ok = Fail(path, number, "the text is not valid UTF-8");
            continue;
        }
        bool textOk = true;
        for (size_t i = 0; i < chars.size() && textOk; i++)
        {
            uint32_t c = chars[i];
            if (c == '\\' && i + 1 < chars.size() && (chars[i + 1] == 'n' || chars[i + 1] == '\\'))
            {
                e.text.push_back(chars[i + 1] == 'n' ? 0x0A : '\\');
                i++;
                continue;
            }
            int b = tools::ByteOfChar(c);
            char where[64];
            std::snprintf(where, sizeof where, "U+%04X", unsigned(c));
            if (b < 0)
                textOk = Fail(path, number, std::string("character ") + where + " is not in Windows-1252");
            else if (b == 0xFF)
                // the text layout reads byte FF as the start of a three-byte glyph escape
                textOk =
                    Fail(path, number, "character U+00FF cannot be stored: its byte is the glyph escape");
            else
                e.text.push_back(uint8_t(b));
        }
        if (!textOk)
        {
            ok = false;
            continue;
        }
        if (e.text.empty())
        {
            // NUL runs count as one separator, so the file cannot hold an empty text
            ok = Fail(path, number, "id '" + e.id + "' has an empty text");
            continue;
        }
        entries.push_back(e);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: langmake <table.txt> <out.vln> <out_chars.vsc>\n");
        return 2;
    }
    std::vector<Entry> entries;
    if (!ReadTable(argv[1], entries)) return 1;

    std::vector<uint8_t> vln;
    for (const Entry& e : entries)
    {
        vln.insert(vln.end(), e.id.begin(), e.id.end());
        vln.push_back(0);
        vln.insert(vln.end(), e.text.begin(), e.text.end());
        vln.push_back(0);
    }

    std::vector<uint8_t> chars;
    for (int b = 0x20; b < 0x100; b++)
    {
        uint32_t c = tools::CharOfByte(b);
        if (!c) continue;
        char line[32];
        int n = std::snprintf(line, sizeof line, "char %04X %d\r\n", unsigned(c), b);
        chars.insert(chars.end(), line, line + n);
    }

    if (!tools::WriteWholeFile(argv[2], vln) || !tools::WriteWholeFile(argv[3], chars)) return 1;
    return 0;
}
