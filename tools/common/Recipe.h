// Reads the small line-based input files of the asset tools: one command per line, words split by
// blanks, double quotes around a word with blanks, "#" to the end of the line is a comment.
// It only splits and reports; what a command means is up to the tool that reads it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tools
{

struct RecipeLine
{
    int number = 0;                 // 1-based line in the file
    std::vector<std::string> words; // the command first
};

class Recipe
{
public:
    bool Load(const std::string& path)
    {
        m_path = path;
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "%s: cannot open the file.\n", path.c_str());
            return false;
        }
        std::string text;
        int number = 0;
        bool ok = true;
        while (std::getline(in, text))
        {
            number++;
            RecipeLine line;
            line.number = number;
            if (!Split(text, line.words))
            {
                Fail(number, "unclosed quote");
                ok = false;
                continue;
            }
            if (!line.words.empty()) m_lines.push_back(line);
        }
        return ok;
    }

    const std::vector<RecipeLine>& Lines() const { return m_lines; }
    const std::string& Path() const { return m_path; }

    void Fail(int line, const std::string& message) const
    {
        std::fprintf(stderr, "%s:%d: %s\n", m_path.c_str(), line, message.c_str());
    }

    // false (and a message) when the line ends before the word at index
    bool HasWord(const RecipeLine& line, size_t index) const
    {
        if (index < line.words.size()) return true;
        Fail(line.number, "'" + line.words[0] + "' needs more arguments");
        return false;
    }

    // reads a number; false (and a message) when the word is not one
    bool Number(const RecipeLine& line, size_t index, double& value) const
    {
        if (!HasWord(line, index)) return false;
        const std::string& w = line.words[index];
        char* end = nullptr;
        value = std::strtod(w.c_str(), &end);
        // far beyond any size or time a recipe needs, and never NaN or infinite
        if (w.empty() || *end != 0 || !(std::fabs(value) <= 1e7))
        {
            Fail(line.number, "'" + w + "' is not a number of at most 1e7");
            return false;
        }
        return true;
    }

    // reads an ARGB colour written as eight hexadecimal digits
    bool Colour(const RecipeLine& line, size_t index, uint32_t& value) const
    {
        if (!HasWord(line, index)) return false;
        const std::string& w = line.words[index];
        char* end = nullptr;
        unsigned long v = std::strtoul(w.c_str(), &end, 16);
        if (w.size() != 8 || *end != 0)
        {
            Fail(line.number, "'" + w + "' is not an ARGB colour of eight hex digits");
            return false;
        }
        value = static_cast<uint32_t>(v);
        return true;
    }

    // splits the words after the command of the form key=value; false on a word without "="
    bool Keys(const RecipeLine& line, std::map<std::string, std::string>& keys) const
    {
        for (size_t i = 1; i < line.words.size(); i++)
        {
            size_t eq = line.words[i].find('=');
            if (eq == std::string::npos || eq == 0)
            {
                Fail(line.number, "'" + line.words[i] + "' is not of the form key=value");
                return false;
            }
            keys[line.words[i].substr(0, eq)] = line.words[i].substr(eq + 1);
        }
        return true;
    }

private:
    static bool Split(const std::string& text, std::vector<std::string>& words)
    {
        size_t i = 0;
        while (i < text.size())
        {
            char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r')
            {
                i++;
                continue;
            }
            if (c == '#') break;
            std::string word;
            if (c == '"')
            {
                size_t close = text.find('"', i + 1);
                if (close == std::string::npos) return false;
                word = text.substr(i + 1, close - i - 1);
                i = close + 1;
            }
            else
            {
                while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
                    word += text[i++];
            }
            words.push_back(word);
        }
        return true;
    }

    std::string m_path;
    std::vector<RecipeLine> m_lines;
};

} // namespace tools
