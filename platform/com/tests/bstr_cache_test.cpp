// The per-thread cache of freed BSTR blocks: reused blocks read as fresh
// strings (length, contents, terminator, embedded NULs, null versus empty;
// strings left unfilled for the caller get their length and terminator),
// live strings never share a block, blocks cross threads and outlive a
// thread's cache, and ORVANE_BSTR_CACHE=0 turns the cache off.
//
// This program counts the malloc and free calls of each thread by wrapping
// glibc's allocator (malloc and friends defined here take precedence over
// libc's), which is how the tests see whether a block went to malloc.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orvane/com/bstr_fill.h"
#include "orvane/com/com.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DRAV_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DRAV_COUNT_MALLOC 0
#endif
#endif
#ifndef DRAV_COUNT_MALLOC
#define DRAV_COUNT_MALLOC 1
#endif

namespace {
thread_local long t_mallocs = 0;
thread_local long t_frees = 0;
}  // namespace

#if DRAV_COUNT_MALLOC
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  ++t_mallocs;
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  ++t_mallocs;
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) { return __libc_realloc(p, n); }
void free(void* p) {
  if (p) ++t_frees;
  __libc_free(p);
}
}
#endif

namespace {

struct Counts {
  long mallocs, frees;
};
Counts counts() { return {t_mallocs, t_frees}; }

// False where the allocator is not ours to count (a memory checker that
// replaces malloc, or a sanitizer build).
bool counting() {
  long before = t_mallocs;
  void* volatile p = std::malloc(24);
  std::free(p);
  return t_mallocs != before;
}

bool cache_switched_off() { return std::getenv("ORVANE_BSTR_CACHE") != nullptr; }

// A text of `n` units that differs for each `seed`, with NULs inside.
std::u16string pattern(std::size_t n, unsigned seed) {
  std::u16string s(n, u'\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(i % 7 == 3 ? 0 : 'A' + (seed + i) % 26);
  return s;
}

void expect_holds(BSTR b, const std::u16string& text) {
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(SysStringLen(b), text.size());
  EXPECT_EQ(std::memcmp(b, text.data(), text.size() * 2), 0);
  EXPECT_EQ(b[text.size()], 0);
}

TEST(BstrCache, ReusedBlocksReadAsNewStrings) {
  if (cache_switched_off()) GTEST_SKIP() << "ORVANE_BSTR_CACHE is set";
  // A block of one class handed to shorter and longer strings of the class,
  // with and without contents: nothing of the earlier string shows.
  BSTR a = SysAllocStringLen(pattern(20, 1).c_str(), 20);
  SysFreeString(a);
  BSTR b = SysAllocStringLen(nullptr, 17);
  EXPECT_EQ(b, a);  // the same block, from the cache
  expect_holds(b, std::u16string(17, u'\0'));
  SysFreeString(b);
  const char bytes[] = "an odd count of 27 bytes...";  // 27 bytes and the NUL
  BSTR c = SysAllocStringByteLen(bytes, 27);
  EXPECT_EQ(c, a);
  EXPECT_EQ(SysStringByteLen(c), 27u);
  EXPECT_EQ(SysStringLen(c), 13u);
  EXPECT_EQ(std::memcmp(c, bytes, 27), 0);
  EXPECT_EQ(c[13], bytes[26]);  // the odd byte, then a whole U+0000
  EXPECT_EQ(c[14], 0);
  SysFreeString(c);
  // Empty is not null, from the cache or not.
  BSTR e = SysAllocString(u"");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(SysStringLen(e), 0u);
  EXPECT_EQ(e[0], 0);
  SysFreeString(e);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  // Reallocation: from a string into itself and across classes.
  BSTR r = SysAllocString(u"a text that reallocates");
  ASSERT_TRUE(SysReAllocStringLen(&r, r + 2, 4));
  expect_holds(r, u"text");
  ASSERT_TRUE(SysReAllocString(&r, pattern(300, 4).c_str()));
  expect_holds(r, pattern(300, 4).substr(0, 3));  // pattern(300) has a NUL at 3
  ASSERT_TRUE(SysReAllocStringLen(&r, nullptr, 0));
  expect_holds(r, u"");
  SysFreeString(r);
}

TEST(BstrCache, UnfilledStringsHaveTheirLengthAndTerminator) {
  // Over a block left full of text by a longer string of the class, and at
  // sizes around the classes and beyond the largest: the count and the
  // U+0000 after the units are set; what the caller writes is kept.
  for (UINT n : {0u, 1u, 5u, 6u, 7u, 13u, 14u, 29u, 30u, 253u, 254u, 255u, 1000u}) {
    SCOPED_TRACE(n);
    const std::u16string longer(n + 5, u'x');
    SysFreeString(SysAllocStringLen(longer.c_str(), n + 5));
    BSTR b = orvane::com::alloc_unfilled_bstr(n);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), n);
    EXPECT_EQ(SysStringByteLen(b), 2 * n);
    EXPECT_EQ(b[n], 0);
    const std::u16string text = pattern(n, n);
    std::memcpy(b, text.data(), 2 * n);
    expect_holds(b, text);
    SysFreeString(b);
  }
  EXPECT_EQ(orvane::com::alloc_unfilled_bstr(0x7FFFFFFF), nullptr);  // more units than a BSTR holds
}

TEST(BstrCache, LiveStringsNeverShareABlock) {
  // Strings of every size up to past the largest class, freed and allocated
  // in a random order: each live string keeps its own contents.
  std::mt19937 rng(7);
  std::vector<std::pair<BSTR, std::u16string>> live;
  for (int round = 0; round < 4000; ++round) {
    if (!live.empty() && rng() % 2) {
      std::size_t k = rng() % live.size();
      expect_holds(live[k].first, live[k].second);
      SysFreeString(live[k].first);
      live.erase(live.begin() + static_cast<long>(k));
    } else {
      std::size_t n = rng() % 300;
      std::u16string text = pattern(n, static_cast<unsigned>(round));
      BSTR b = rng() % 3 ? SysAllocStringLen(text.data(), static_cast<UINT>(n))
                         : SysAllocStringByteLen(reinterpret_cast<const char*>(text.data()), static_cast<UINT>(2 * n));
      live.emplace_back(b, text);
    }
  }
  for (auto& [b, text] : live) {
    expect_holds(b, text);
    SysFreeString(b);
  }
}

TEST(BstrCache, FreedBlocksStayWithTheThreadUntilItEnds) {
  if (cache_switched_off()) GTEST_SKIP() << "ORVANE_BSTR_CACHE is set";
  if (!counting()) GTEST_SKIP() << "malloc is not counted here";
  // The first free starts the thread's cache (and its exit handler); after
  // that, a string of a size freed before costs no malloc and no free.
  SysFreeString(SysAllocStringLen(u"twenty units of text", 20));
  Counts before = counts();
  for (int i = 0; i < 1000; ++i) SysFreeString(SysAllocStringLen(u"twenty units of text", 20));
  Counts after = counts();
  // Strings too large for the cache go to malloc and back each time.
  for (int i = 0; i < 10; ++i) SysFreeString(SysAllocStringLen(nullptr, 1000));
  Counts large = counts();
  EXPECT_EQ(after.mallocs - before.mallocs, 0);
  EXPECT_EQ(after.frees - before.frees, 0);
  EXPECT_EQ(large.mallocs - after.mallocs, 10);
  EXPECT_EQ(large.frees - after.frees, 10);
}

// Frees its string when its thread ends; made before the thread's cache, so
// destroyed after the cache was given back. Notes how many blocks went to
// free() then: the string's own, not kept by a cache nobody gives back.
std::atomic<long> late_frees{-1};
struct LateFree {
  BSTR b = nullptr;
  ~LateFree() {
    const long before = t_frees;
    SysFreeString(b);
    late_frees = t_frees - before;
  }
};

TEST(BstrCache, BlocksCrossThreadsAndOutliveTheirCache) {
  std::vector<BSTR> made;
  for (int i = 0; i < 64; ++i)
    made.push_back(SysAllocStringLen(pattern(static_cast<std::size_t>(i), 2).c_str(), static_cast<UINT>(i)));
  long thread_frees = 0;
  std::thread worker([&] {
    static thread_local LateFree late;
    late.b = SysAllocString(u"freed by a thread-exit destructor");
    for (BSTR b : made) SysFreeString(b);  // into this thread's cache, at most 8 a class
    for (int i = 0; i < 64; ++i) SysFreeString(SysAllocStringLen(nullptr, static_cast<UINT>(i)));
    thread_frees = t_frees;
  });
  worker.join();
  // The worker's cache went back to malloc when it ended (a memory checker
  // run with the cache on shows no leak), and this thread's strings are
  // unaffected.
  BSTR b = SysAllocString(u"after the worker");
  expect_holds(b, u"after the worker");
  SysFreeString(b);
  if (counting() && !cache_switched_off()) {
    EXPECT_LT(thread_frees, 64);  // most were kept, not freed
    EXPECT_EQ(late_frees.load(), 1);
  }
}

TEST(BstrCacheDeathTest, SwitchedOffEveryBlockGoesToMalloc) {
  if (!counting()) GTEST_SKIP() << "malloc is not counted here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process reads the variable anew
  const char* was = std::getenv("ORVANE_BSTR_CACHE");
  std::string saved = was ? was : "";
  ::setenv("ORVANE_BSTR_CACHE", "0", 1);
  EXPECT_EXIT(
      {
        Counts before = counts();
        for (int i = 0; i < 100; ++i) SysFreeString(SysAllocStringLen(u"twenty units of text", 20));
        Counts after = counts();
        std::exit(after.mallocs - before.mallocs == 100 && after.frees - before.frees == 100 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (was)
    ::setenv("ORVANE_BSTR_CACHE", saved.c_str(), 1);
  else
    ::unsetenv("ORVANE_BSTR_CACHE");
}

}  // namespace
