// The engine's text type: a NUL-terminated byte text in one pool block, null data meaning the empty
// string. Every length change asks the pool again for max(length, 40) + 1 bytes; there is no capacity
// field and no encoding. One string is used by one thread at a time.
#pragma once

#include <cstring>

class cString
{
public:
    cString();
    cString(const char* text);
    cString(const cString& other);
    ~cString();

    cString& operator=(const char* text);
    cString& operator=(const cString& other);

    void operator+=(const char* text);
    void operator+=(char c);

    bool operator==(const char* text) const; // strcmp order; no data equals exactly ""
    bool operator!=(const char* text) const;

    const char* CStr() const { return data ? data : empty; } // the text, or a shared empty text
    int GetLength() const;                                   // counts up to the first NUL
    void SetLength(int n);           // resizes keeping the bytes; the new ones are the caller's to write
    char* GetData() { return data; } // the storage behind SetLength; null while empty
    int GetLengthField() const { return length; }

    cString Mid(int start, int count) const; // clipped to the text
    cString Left(int count) const;
    cString Right(int count) const;
    cString MidToEnd(int start) const;
    int Find(char c) const; // first index of c, or -1

    static cString FromInt(int value, int width);                    // width < 0 pads with zeros to -width
    static cString FromFloat(float value, int width, int precision); // fixed notation

    friend bool operator==(const cString& a, const cString& b);

private:
    void Resize(int n); // storage for n characters keeping the text, length n, NUL at n
    void Assign(const char* text, int n);

    inline static char empty[1] = {0};
    char* data;
    int length;
};

inline bool operator==(const cString& a, const cString& b)
{
    if (a.length != b.length) return false;
    // most unequal names of one length differ in their first byte
    const char* x = a.CStr();
    const char* y = b.CStr();
    return *x == *y && std::strcmp(x, y) == 0;
}
cString operator+(const cString& a, const cString& b);
cString operator+(const cString& a, const char* b);
cString operator+(const char* a, const cString& b);

void DeleteString(cString* s); // for a cString made with new on its own: the text, then the object
