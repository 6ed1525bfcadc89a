/*
 * Pins down cString, a text of 16-bit units whose copies share one counted buffer until one of
 * them changes. The tests cover the empty state, hashing and the ordering built on it, buffer
 * growth and shrinking, searching, editing, conversion to and from narrow text, formatting, and
 * reference counts under threads. Capacities count the terminating zero, so a text of 4 characters
 * needs 5 units. Bad positions are expected to assert and still return a defined result, which is
 * why those tests install a cDebugOutputCapture first.
 */
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <thread>
#include <vector>

#include "foundation/Debug.h"

namespace {

// A reference hash written apart from the class. It mixes in each 16-bit unit whole and multiplies
// modulo 2^32, so it agrees with the byte-wise FNV-1a as long as every unit is below 256. It runs
// over the full length, whereas cString stops at the first zero unit.
uint32_t Fnv1a(std::u16string units) {
  uint32_t h = 0x811C9DC5u;
  for (char16_t u : units) {
    h = (h ^ u) * 0x01000193u;
  }
  return h;
}

// An empty text owns no buffer, hence the count of 0, and its hash is the FNV start value.
// GetString must still give a readable zero and not null; the ASSERT protects the access after it.
void ExpectEmpty(const cString& s) {
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetRefCount(), 0);
  EXPECT_EQ(s.GetHash(), 0x811C9DC5u);
  ASSERT_NE(s.GetString(), nullptr);
  EXPECT_EQ(s.GetString()[0], 0);
}

TEST(StringTest, EveryWayToAnEmptyTextHoldsNoBuffer) {
  ExpectEmpty(cString());
  // The end of a Substring range is exclusive, so 1 to 1 selects nothing.
  ExpectEmpty(cString(u"abc").Substring(1, 1));
  ExpectEmpty(cString().Substring(0, 0));
  cString assigned(u"x");
  assigned.Assign(u"", 0);
  ExpectEmpty(assigned);
  cString deleted(u"abc");
  deleted.Delete(0, 3);
  ExpectEmpty(deleted);
  ExpectEmpty(cString(static_cast<const char*>(nullptr), 5));
  // Narrow input ends at its first zero, even though the given length of 4 reaches beyond it. Wide
  // input with a length keeps such zeros, as the hash test shows.
  ExpectEmpty(cString("\0abc", 4));
  ExpectEmpty(cString(0, u'x'));
  cString emptied(u"abc");
  emptied.Empty();
  ExpectEmpty(emptied);
}

TEST(StringTest, HashIsFnv1aOverWholeUnits) {
  EXPECT_EQ(cString(u"a").GetHash(), 0xE40C292Cu);  // published FNV-1a of "a"
  EXPECT_EQ(cString(u"foobar").GetHash(), 0xBF9CF968u);
  // The whole 16-bit unit is mixed in, not its bytes.
  EXPECT_EQ(cString(u"\u20AC").GetHash(), Fnv1a(u"\u20AC"));
  // U+20AC has AC as its low byte, so a hash that dropped the high byte would give the value for
  // U+00AC.
  EXPECT_NE(cString(u"\u20AC").GetHash(), Fnv1a(u"\u00AC"));
  // The hash stops at the first zero unit.
  EXPECT_EQ(cString(u"ab\0cd", 5).GetHash(), cString(u"ab").GetHash());
  // The length does count what follows the zero, so texts of different length can share a hash.
  EXPECT_EQ(cString(u"ab\0cd", 5).GetLength(), 5);
}

TEST(StringTest, CopiesShareTheBufferUntilOneChanges) {
  cString a(u"shared");
  cString b(a);
  // Equal pointers prove that the copy took no buffer of its own.
  EXPECT_EQ(a.GetString(), b.GetString());
  EXPECT_EQ(a.GetRefCount(), 2);
  EXPECT_EQ(a.Compare(b), 0);
  // The append has to detach b from the shared buffer first. That leaves the text of a alone and
  // lowers its count to 1.
  b += u'!';
  EXPECT_EQ(a, cString(u"shared"));
  EXPECT_EQ(b, cString(u"shared!"));
  EXPECT_EQ(a.GetRefCount(), 1);
  EXPECT_EQ(b.GetRefCount(), 1);
  EXPECT_EQ(b.GetHash(), Fnv1a(u"shared!"));
}

TEST(StringTest, AppendingOneCharacterAtATimeGrowsByTheRule) {
  // Each entry is the capacity after one reallocation. The first x needs 2 units with its zero,
  // the second needs 3 and gets 4, and the fourth needs 5 and gets 6. The steps follow no single
  // factor (22 goes to 23, then to 36), so the list is compared whole.
  const std::vector<int> expected = {2, 4, 6, 9, 14, 22, 23, 36, 37, 38, 39, 40, 42, 44};
  std::vector<int> capacities;
  cString s;
  int last = 0;
  while (capacities.size() < expected.size()) {
    s += u'x';
    if (s.GetCapacity() != last) {
      last = s.GetCapacity();
      capacities.push_back(last);
    }
  }
  EXPECT_EQ(capacities, expected);
}

TEST(StringTest, ShrinkingAnOwnedBufferFollowsTheTwoThirdsRule) {
  struct Case {
    int capacityBefore;
    int newLength;
    int capacityAfter;
  };
  // Capacity 100 is reached by growing an exact buffer of 63 units to size 66.
  const Case cases[] = {{100, 64, 66}, {100, 65, 100}, {100, 98, 100}};
  // Two thirds of 100, rounded down, is 66. Length 64 needs 65 units with its zero, which is below
  // 66, so the buffer shrinks to 66. Length 65 needs exactly 66 and keeps the 100.
  for (const Case& c : cases) {
    cString s(62, u'a');
    s.Resize(65);
    ASSERT_EQ(s.GetCapacity(), c.capacityBefore);
    s.Resize(c.newLength);
    EXPECT_EQ(s.GetCapacity(), c.capacityAfter) << "length " << c.newLength;
    EXPECT_EQ(s.GetLength(), c.newLength);
    // Index 61 is the last of the 62 original letters, and index 62 is the first unit added by
    // Resize, which must be zero.
    EXPECT_EQ(s.GetString()[61], u'a');
    EXPECT_EQ(s.GetString()[62], 0);
  }
  // A buffer of 20 units or fewer never shrinks.
  cString small(19, u'a');
  ASSERT_EQ(small.GetCapacity(), 20);
  small.Resize(1);
  EXPECT_EQ(small.GetCapacity(), 20);
  EXPECT_EQ(small, cString(u"a"));
}

TEST(StringTest, ComparisonTable) {
  struct Case {
    const char16_t* left;
    const char16_t* right;
    bool ignoreCase;
    int sign;
  };
  // Only the sign of the result is promised. Order follows the unit values, so "abc" comes after
  // "ABC" (0x61 against 0x41), and a text comes after its own prefix. A null right side compares
  // like an empty text.
  const Case cases[] = {
      {u"abc", u"abc", false, 0}, {u"abc", u"abd", false, -1},
      {u"abd", u"abc", false, 1}, {u"abc", u"ABC", false, 1},
      {u"abc", u"ABC", true, 0},  {u"ab", u"abc", false, -1},
      {u"abc", u"ab", false, 1},  {u"\u00E9", u"\u00C9", true, 1},  // only A-Z fold
      {u"abc", u"", false, 1},    {u"", u"", true, 0},
      {u"", nullptr, false, 0},   {u"a", nullptr, true, 1},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    const cString left(c.left);
    EXPECT_EQ(sign(left.Compare(c.right, c.ignoreCase)), c.sign)
        << left << " vs " << cString(c.right);
    if (c.right) {
      EXPECT_EQ(sign(left.Compare(cString(c.right), c.ignoreCase)), c.sign);
    }
  }
  // The last argument caps the units compared: the first three match, and the difference from the
  // fourth on is not seen.
  EXPECT_EQ(cString(u"abcdef").Compare(u"abcxyz", false, 3), 0);
  EXPECT_EQ(cString(u"ABCdef").CompareNoCase(cString(u"abcxyz"), 3), 0);
  EXPECT_TRUE(cString(u"abc") == u"abc");
  EXPECT_FALSE(cString(u"abc") == u"abcd");
}

TEST(StringTest, MapsOrderByHashThenText) {
  std::map<cString, int> map;
  const char16_t* words[] = {u"alpha", u"beta", u"gamma", u"delta", u"epsilon", u"zeta"};
  for (const char16_t* w : words) {
    map[cString(w)] = 1;
  }
  // Iterating such a map gives rising hashes and not alphabetical order, so code that shows the
  // entries must sort them itself.
  uint32_t previous = 0;
  for (const auto& entry : map) {
    EXPECT_GE(entry.first.GetHash(), previous);
    previous = entry.first.GetHash();
  }
  // Equal hashes fall back to the text: "a\0b" and "a" hash alike.
  const cString a(u"a");
  const cString ab(u"a\0b", 3);
  ASSERT_EQ(a.GetHash(), ab.GetHash());
  EXPECT_FALSE(a < a);
  // Texts that differ only after a zero unit compare equal in the zero-terminated order.
  EXPECT_FALSE(a < ab);
  // With neither less than the other, a std::map treats these two as the same key, although their
  // lengths are 1 and 3.
  EXPECT_FALSE(ab < a);
}

TEST(StringTest, SearchOnAbcb) {
  const cString s(u"abcb");
  EXPECT_EQ(s.Find(u'b'), 1);
  // The start position is included in a forward search, so a start of 3 still finds the b at 3.
  EXPECT_EQ(s.Find(u'b', 2), 3);
  EXPECT_EQ(s.Find(u'b', 3), 3);
  EXPECT_EQ(s.Find(u"cb"), 2);
  EXPECT_EQ(s.Find(u"zz"), cString::npos);
  EXPECT_EQ(s.ReverseFind(u'b'), 3);
  // The position given to ReverseFind is an exclusive end: with 3, the b at index 3 is left out
  // and the one at 1 is found. A searched text must lie wholly before that end, so "cb" at 2 to 3
  // does not count below.
  EXPECT_EQ(s.ReverseFind(u'b', 3), 1);
  EXPECT_EQ(s.ReverseFind(u"ab"), 0);
  EXPECT_EQ(s.ReverseFind(u"cb", 3), cString::npos);
  EXPECT_EQ(s.FindOneOf(u"xc"), 2);
  EXPECT_EQ(s.FindOneOf(u"xc", 3), cString::npos);
  EXPECT_EQ(s.FindOneOf(u""), cString::npos);
  EXPECT_EQ(s.Find(u'a', 4), cString::npos);
}

TEST(StringTest, SearchOutsideTheTextAssertsAndFindsNothing) {
  const cString s(u"abcb");
  cDebugOutputCapture capture;
  EXPECT_EQ(s.Find(u'a', 9), cString::npos);
  EXPECT_TRUE(capture.Contains(
      "ASSERT FAILED: INRANGE(begin, GetString(), end)\n\tstarting position invalid\n"));
  EXPECT_EQ(s.Find(u'a', -1), cString::npos);
  EXPECT_EQ(s.ReverseFind(u'a', 9), cString::npos);
  EXPECT_TRUE(capture.Contains("ending position invalid"));
  // An empty search text asserts, yet returns the start position instead of npos.
  EXPECT_EQ(s.Find(u"", 2), 2);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: numChars>0\n\tcant find empty string\n"));
  // The four are the starts 9 and -1, the end 9 and the empty search text.
  EXPECT_EQ(capture.CountAsserts(), 4);
}

TEST(StringTest, RangeFaultsAssertAndTouchNothingOutside) {
  cDebugOutputCapture capture;
  cString s(u"abc");
  // Index 3 is the place of the terminating zero. Reading it asserts but still yields that zero,
  // and so do a negative index and an empty text.
  EXPECT_EQ(*s.GetAt(3), 0);
  EXPECT_TRUE(capture.Contains("value < GetLength()\n\tYou totally just went out of bounds"));
  EXPECT_EQ(s[-1], 0);
  EXPECT_EQ(*cString().GetAt(0), 0);
  EXPECT_TRUE(capture.Contains("buffer_\n\tYou totally just accessed null shared data"));
  // Substring pulls its range into the text: the end 9 becomes 3, and further down the start -5
  // becomes 0.
  EXPECT_EQ(s.Substring(1, 9), cString(u"bc"));
  EXPECT_TRUE(capture.Contains("You totally just went out of your inclusive bounds"));
  EXPECT_TRUE(s.Substring(2, 1).IsEmpty());
  EXPECT_TRUE(capture.Contains("start <= end\n\tcString substring range error"));
  EXPECT_EQ(s.Substring(-5, 2), cString(u"ab"));
  // Edits with a bad position, count or size are refused whole and not trimmed to fit, so the text
  // is still "abc" after all four.
  s.Insert(4, u'x');
  s.Delete(2, 5);
  s.Delete(-1, 1);
  s.Resize(-1);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: size\n"));
  EXPECT_EQ(s, cString(u"abc"));
  EXPECT_EQ(s.Left(2), cString(u"ab"));
  EXPECT_EQ(s.Right(2), cString(u"bc"));
}

TEST(StringTest, InsertDeleteAndAppendKeepHashAndNeighboursRight) {
  cString s(u"ace");
  // Shares the buffer of s, so the first insert below must copy before it writes.
  const cString other(s);
  s.Insert(1, u'b');
  s.Insert(3, cString(u"d"));
  s.Insert(5, cString(u"fg"));
  EXPECT_EQ(s, cString(u"abcdefg"));
  EXPECT_EQ(other, cString(u"ace"));
  // Source and target are the same text here, so the insert must not read units it has already
  // moved or freed.
  s.Insert(0, s);
  EXPECT_EQ(s, cString(u"abcdefgabcdefg"));
  const int capacity = s.GetCapacity();
  // Delete takes a start and a count, unlike the start and end of Substring: of the 14 units, 0 to
  // 2 and 12 to 13 remain.
  s.Delete(3, 9);
  EXPECT_EQ(s, cString(u"abcfg"));
  // Deleting keeps the buffer at its size, even with most of the text gone.
  EXPECT_EQ(s.GetCapacity(), capacity);
  EXPECT_EQ(s.GetHash(), Fnv1a(u"abcfg"));
  // The appended text lies in the very buffer that may be replaced to make room for it.
  s += s;
  EXPECT_EQ(s, cString(u"abcfgabcfg"));
  cString empty;
  empty.Insert(0, cString(u"xy"));
  EXPECT_EQ(empty, cString(u"xy"));
  EXPECT_EQ(cString(u"ab") + cString(u"cd"), cString(u"abcd"));
  const cString right(u"cd");
  const cString joined = cString() + right;
  EXPECT_EQ(joined.GetString(), right.GetString());  // shares the other's buffer
}

TEST(StringTest, NarrowInputDecodesUtf8OrSingleBytes) {
  struct Case {
    const char* bytes;
    std::u16string units;
  };
  // The input is taken as UTF-8 only if all of it is valid. One bad sequence makes every byte
  // count as a single character, so C0 80 gives two characters and not a zero.
  const Case cases[] = {
      {"Caf\xE9", u"Caf\u00E9"},                // cp-1252: not valid UTF-8
      {"Caf\xC3\xA9", u"Caf\u00E9"},            // the same word in UTF-8
      {"\x80", u"\u20AC"},                      // byte 0x80 is the euro sign
      {"\x81", u" "},                           // other control bytes become blanks
      {"a\tb", u"a\tb"},                        // pure ASCII keeps its tab
      {"\xE9\t", u"\u00E9 "},                   // a tab in single-byte text becomes a blank
      {"\xC0\x80", u"\u00C0\u20AC"},            // overlong form: single bytes
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},  // encoded surrogate: single bytes
      {"\xEF\xBF\xBF", u"\u00EF\u00BF\u00BF"},  // U+FFFF is refused
      {"\xF0\x9F\x98\x80", u"\U0001F600"},      // above U+FFFF: two units
  };
  for (const Case& c : cases) {
    const cString s(c.bytes);
    EXPECT_EQ(s.ToWide(), c.units) << c.bytes;
    // The length counts 16-bit units, so a character above U+FFFF adds 2.
    EXPECT_EQ(s.GetLength(), static_cast<int>(c.units.size()));
  }
  EXPECT_EQ(cString("abcdef", 3), cString(u"abc"));
  EXPECT_EQ(cString(L"w\U0001F600"), cString(u"w\U0001F600"));
}

TEST(StringTest, NarrowOutputFiltersOrEncodes) {
  EXPECT_EQ(cString(u"\u0100A").ToAnsi(), " A");
  EXPECT_EQ(cString(u"\u00E9\t").ToAnsi(), "\xE9 ");
  // Units above 0xFF become blanks. That includes the euro sign, so a byte 0x80 read in as U+20AC
  // does not come back out as 0x80.
  EXPECT_EQ(cString(u"\u20AC").ToAnsi(), " ");
  EXPECT_EQ(cString(u"Caf\u00E9").ToUTF8(), "Caf\xC3\xA9");
  EXPECT_EQ(cString(u"\U0001F600").ToUTF8(), "\xF0\x9F\x98\x80");
  // Unpaired surrogates and the two non-characters come out as U+FFFD.
  const std::string replacement = "\xEF\xBF\xBD";
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(cString(u"a\xD800"
                    u"b")
                .ToUTF8(),
            "a" + replacement + "b");
  EXPECT_EQ(cString(u"\xDC00").ToUTF8(), replacement);
  EXPECT_EQ(cString(u"x\xD83D").ToUTF8(), "x" + replacement);
  EXPECT_EQ(cString(u"\xFFFE\xFFFF").ToUTF8(), replacement + replacement);
}

TEST(StringTest, CopyToFillsAndCuts) {
  const cString s(u"abcdef");
  char16_t small[3] = {u'#', u'#', u'#'};
  // The result is the number of characters copied. When the target is too small it is filled to
  // its last unit and gets no terminating zero, so callers must go by the count.
  EXPECT_EQ(s.CopyTo(small, 3), 3);
  EXPECT_EQ(std::u16string(small, 3), u"abc");
  char16_t large[8];
  // The filler makes it visible that CopyTo clears the rest of a larger target with zeros.
  std::fill(large, large + 8, u'#');
  EXPECT_EQ(s.CopyTo(large, 8), 6);
  EXPECT_EQ(std::u16string(large, 8), std::u16string(u"abcdef\0\0", 8));
  char bytes[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(cString(u"\u0100b").CopyToAnsi(bytes, 4), 2);
  EXPECT_EQ(std::string(bytes, 4), std::string(" b\0\0", 4));
}

TEST(StringTest, FormatReplacesTheTextAndReturnsACopy) {
  cString s(u"old");
  const cString result = s.Format(u"%d", 7);
  EXPECT_EQ(s, cString(u"7"));
  EXPECT_EQ(result, s);
  // %s takes 16-bit text and %hs narrow text, which is decoded as UTF-8 here. 2.25 lies exactly
  // between two results and is rounded to the even digit, 2.2.
  s.Format(u"%s=%hs %c|%5.1f|%-4d|%x", u"key", "caf\xC3\xA9", u'\u00E9', 2.25, 42, 255u);
  EXPECT_EQ(s, cString(u"key=caf\u00E9 \u00E9|  2.2|42  |ff"));
  // Engine and standard wide strings may be passed as they are.
  const cString name(u"name");
  s.Format(u"[%s|%-6s|%.2s]", name, std::u16string(u"std"), name);
  EXPECT_EQ(s, cString(u"[name|std   |na]"));
  const std::u16string longText(5000, u'z');
  s.Format(u"%s", longText.c_str());
  // Formatted output ends at 4095 units, and a longer text is cut without an exception.
  EXPECT_EQ(s.GetLength(), 4095);
}

TEST(StringTest, SizesBeyondThirtyTwoBitByteCountsAreOutOfMemory) {
  cString s(u"keep");
  EXPECT_THROW(s.Resize(0x7FFFFFFF), std::bad_alloc);
  // At two bytes a unit, 0x40000000 units are 0x80000000 bytes, one more than a signed 32-bit
  // count can hold.
  EXPECT_THROW(s.Resize(0x40000000), std::bad_alloc);
  // The size check must come before any change, so the text and its 5 units are still intact after
  // the throw.
  EXPECT_EQ(s, cString(u"keep"));
  EXPECT_EQ(s.GetCapacity(), 5);
}

TEST(StringTest, CopiesOnManyThreadsKeepCountsExact) {
  const cString shared(u"shared between threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        cString copy(shared);
        cString other;
        other = copy;
        // Every hundredth pass formats into a text that shares its buffer with the argument being
        // read, so detaching is tested alongside plain copying.
        if (i % 100 == 0) {
          other.Format(u"%s %d", copy.GetString(), i);
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // All threads are joined and their copies gone, so a single lost increment or decrement would
  // show here as a count other than 1.
  EXPECT_EQ(shared.GetRefCount(), 1);
}

}  // namespace
