// Text strings: storage in the pool's classes, comparison, substrings and number formatting.
#include "base/cMemoryPool.h"
#include "base/cString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{
// Reads the block size from the pool header of the string's text. The string must hold text kept
// in a size class, because neither the data pointer nor sizeClass is checked here.
int BlockSizeOf(cString& s)
{
    return cMemoryPool::GetHeader(s.GetData())->sizeClass->blockSize;
}
} // namespace

TEST(String, EmptyAssignmentReleasesStorage)
{
    cString s("abc");
    ASSERT_NE(s.GetData(), nullptr);
    // Emptying a string gives its block back instead of keeping a one-byte text: the data pointer
    // becomes null while CStr still yields a readable empty text.
    s = "";
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_STREQ(s.CStr(), "");
    s = "abc";
    s = cString();
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.GetLengthField(), 0);
}

TEST(String, Equality)
{
    cString empty;
    cString once("x");
    once = "";
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(empty == "a");
    EXPECT_TRUE(empty != "a");
    EXPECT_TRUE(empty == once);
    EXPECT_TRUE(cString("abc") == cString("abc"));
    EXPECT_FALSE(cString("abc") == cString("abd"));
    EXPECT_FALSE(cString("ab") == cString("abc"));
}

TEST(String, AppendKeepsBlockUntilItOutgrowsIt)
{
    cString s("abc");
    char* before = s.GetData();
    s += "def";
    EXPECT_STREQ(s.CStr(), "abcdef");
    EXPECT_EQ(s.GetLength(), 6);
    EXPECT_EQ(s.GetData(), before);
    EXPECT_EQ(BlockSizeOf(s), 64);
    EXPECT_EQ(cMemoryPool::GetHeader(s.GetData())->size, 41);

    std::string expected = "abcdef";
    // 63 characters and the terminator fill the 64-byte block exactly. The next character needs 65
    // bytes, so the text moves to a 128-byte block.
    while (s.GetLength() < 63)
    {
        s += 'x';
        expected += 'x';
    }
    EXPECT_EQ(BlockSizeOf(s), 64);
    s += 'y';
    expected += 'y';
    EXPECT_EQ(s.GetLength(), 64);
    EXPECT_EQ(BlockSizeOf(s), 128);
    EXPECT_EQ(expected, s.CStr());
}

TEST(String, StorageIsTaggedWithItsOwnSource)
{
    cString s("tagged");
    const cMemoryPool::cBlockHeader* h = cMemoryPool::GetHeader(s.GetData());
    // The tag names the string's source instead of this caller, so text made here is tagged
    // base/cString. The line is checked as a literal number: moving the allocation there means
    // changing it here.
    EXPECT_STREQ(cMemoryPool::Get().GetFileName(h->fileIndex), "base/cString");
    EXPECT_EQ(h->line, 100);
}

TEST(String, Concatenation)
{
    cString a("abc");
    EXPECT_STREQ((a + cString("def")).CStr(), "abcdef");
    EXPECT_STREQ((a + cString()).CStr(), "abc");
    EXPECT_STREQ((a + "!").CStr(), "abc!");
    EXPECT_STREQ(("<" + a).CStr(), "<abc");
    EXPECT_STREQ(a.CStr(), "abc");
}

TEST(String, AppendingItsOwnText)
{
    // 61 characters doubled need 123 bytes with the terminator, more than the 64-byte block holds.
    // The append therefore changes blocks while its source still points into the old one, which
    // must stay readable until the copy is done.
    cString s("0123456789012345678901234567890123456789012345678901234567890");
    s += s.CStr();
    EXPECT_EQ(s.GetLength(), 122);
    EXPECT_STREQ(s.CStr() + 61, "0123456789012345678901234567890123456789012345678901234567890");
}

TEST(String, Substrings)
{
    cString s("abcdef");
    cString none = s.Mid(2, 0);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_STREQ(s.Right(3).CStr(), "def");
    EXPECT_STREQ(s.MidToEnd(2).CStr(), "cdef");
    EXPECT_STREQ(s.Left(2).CStr(), "ab");
    EXPECT_STREQ(s.Mid(1, 3).CStr(), "bcd");
    EXPECT_STREQ(cString().Mid(0, 3).CStr(), "");
    // out-of-range arguments are clipped to the text
    EXPECT_STREQ(s.Mid(4, 10).CStr(), "ef");
    EXPECT_STREQ(s.Right(10).CStr(), "abcdef");
    // The count is taken from the unclipped start: -2 with 4 covers -2 to 1, which leaves indices
    // 0 and 1.
    EXPECT_STREQ(s.Mid(-2, 4).CStr(), "ab");
    EXPECT_STREQ(s.MidToEnd(9).CStr(), "");
    // counts whose sum with the start passes the int range still mean "the rest"
    EXPECT_STREQ(s.Mid(1, INT_MAX).CStr(), "bcdef");
    EXPECT_STREQ(s.Mid(INT_MAX, INT_MAX).CStr(), "");
    EXPECT_STREQ(s.Mid(INT_MIN, INT_MAX).CStr(), "");
    EXPECT_STREQ(s.Right(INT_MAX).CStr(), "abcdef");
    EXPECT_STREQ(s.Right(INT_MIN).CStr(), "");
    EXPECT_STREQ(s.MidToEnd(INT_MIN).CStr(), "abcdef");
}

TEST(String, FindLineFeed)
{
    EXPECT_EQ(cString("no line feed").Find('\n'), -1);
    EXPECT_EQ(cString("ab\ncd\n").Find('\n'), 2);
    EXPECT_EQ(cString().Find('\n'), -1);
}

TEST(String, SetLengthFillsDirectly)
{
    cString s;
    s.SetLength(3);
    // memcpy writes three bytes and no terminator; CStr reads back correctly because SetLength has
    // already ended the text.
    std::memcpy(s.GetData(), "xyz", 3);
    EXPECT_STREQ(s.CStr(), "xyz");
    s.SetLength(0);
    EXPECT_EQ(s.GetData(), nullptr);
}

TEST(String, NumbersToText)
{
    struct
    {
        // A positive width pads with spaces, a negative one with zeros, and the sign counts
        // towards it: -5 at width -3 is -05. Longer numbers are not cut to the width, so 123 stays
        // whole at -2.
        int value, width;
        const char* text;
    } ints[] = {{7, 1, "7"},   {7, -2, "07"}, {123, -2, "123"}, {-5, -3, "-05"},
                {5, 3, "  5"}, {0, 0, "0"},   {-12, 0, "-12"}};
    for (const auto& c : ints)
        EXPECT_STREQ(cString::FromInt(c.value, c.width).CStr(), c.text) << c.value << " width " << c.width;

    struct
    {
        float value;
        int width, precision;
        const char* text;
    } floats[] = {{0.25f, 1, 2, "0.25"},
                  {2.0f, 0, 10, "2.0000000000"},
                  {1.5f, 0, 10, "1.5000000000"},
                  {-0.5f, 6, 1, "  -0.5"}};
    for (const auto& c : floats)
        EXPECT_STREQ(cString::FromFloat(c.value, c.width, c.precision).CStr(), c.text) << c.value;
}

TEST(String, OverlongNumbersAreCut)
{
    EXPECT_EQ(cString::FromInt(1, 100000).GetLength(), 255);
    EXPECT_EQ(cString::FromFloat(1e38f, 0, 300).GetLength(), 255);
    // A negative precision counts as 0 decimals; 2.5 lies halfway and goes to the even 2.
    EXPECT_STREQ(cString::FromFloat(2.5f, 0, -4).CStr(), "2");
}

TEST(String, DeleteStringReleasesTextAndObject)
{
    cString* s = NEW cString("on its own");
    // The classes and counts are read before the deletion, as the headers belong to blocks that
    // are then given back. When text and object share a class, its count drops by 2.
    const cMemoryPool::cSizeClass* textClass = cMemoryPool::GetHeader(s->GetData())->sizeClass;
    const cMemoryPool::cSizeClass* objectClass = cMemoryPool::GetHeader(s)->sizeClass;
    ASSERT_NE(textClass, nullptr);
    ASSERT_NE(objectClass, nullptr);
    const cMemoryPool& pool = cMemoryPool::Get();
    int textUsed = pool.GetUsedCount(textClass->index);
    int objectUsed = pool.GetUsedCount(objectClass->index);
    DeleteString(s);
    if (textClass == objectClass)
        EXPECT_EQ(pool.GetUsedCount(textClass->index), textUsed - 2);
    else
    {
        EXPECT_EQ(pool.GetUsedCount(textClass->index), textUsed - 1);
        EXPECT_EQ(pool.GetUsedCount(objectClass->index), objectUsed - 1);
    }
    DeleteString(nullptr);
}
