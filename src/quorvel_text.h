// SPDX-License-Identifier: Zlib
// Text for messages, put together without the C library's strlen, memset
// and memcmp (std::to_string, std::string from a C string, "..." + string,
// string_view's ==): each function a program asks of the C library is work
// for the loader at every start of a dynamically linked tool. The API and
// the tools beside the compiler share these (through quorvel_api.h).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// A C string from elsewhere, measured here.
// (g++ would otherwise turn the loop back into a call to strlen.)
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-tree-loop-distribute-patterns")]]
#endif
inline std::string_view quorvel_text_of(const char *s)
{
  size_t n = 0;
  while (s[n] != '\0')
    n++;
  return {s, n};
}

// Whether two C strings are equal, compared here rather than by memcmp.
inline bool quorvel_same(const char *a, const char *b)
{
  for (; *a == *b; a++, b++)
    if (*a == '\0')
      return true;
  return false;
}

// One text from its parts, in one buffer sized once; literals are measured
// where they are written, a C string from elsewhere goes through
// quorvel_text_of.
inline std::string quorvel_cat(std::initializer_list<std::string_view> parts)
{
  size_t n = 0;
  for (std::string_view p : parts)
    n += p.size();
  std::string s;
  s.reserve(n);
  for (std::string_view p : parts)
    s.append(p.data(), p.size());
  return s;
}

// The decimal digits of an integer (std::to_string fills its string before
// it writes them: memset).
template <class T>
std::string quorvel_decimal(T v)
{
  char digits[24];
  char *end = digits + sizeof digits, *p = end;
  unsigned long long u = static_cast<unsigned long long>(v);
  bool negative = false;
  if constexpr (std::is_signed_v<T>) {
    negative = v < 0;
    if (negative)
      u = 0ull - u;
  }
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative)
    *--p = '-';
  return std::string(p, end);
}
