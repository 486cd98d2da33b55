// SPDX-License-Identifier: Zlib
// The check of one target's Symbols: the list as quorvel_add_set writes
// it, the array read from a header or a stamp, the clashes among them and
// the place the error line points at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "set_symbols.h"

namespace {

TEST(SetSymbols, ListPairsEachMarkerWithItsDescription)
{
  std::vector<set_symbols_entry> e = set_symbols_list("a/hero_set.h\n/src/a/hero.a\nb/hero_set.stamp\n/src/b/hero.a\n");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].marker, "a/hero_set.h");
  EXPECT_EQ(e[0].description, "/src/a/hero.a");
  EXPECT_EQ(e[1].marker, "b/hero_set.stamp");
  EXPECT_EQ(e[1].description, "/src/b/hero.a");
  // A list cut short keeps its whole pairs only; an empty one has none.
  EXPECT_EQ(set_symbols_list("x_set.h\n/d/x.a\ny_set.h").size(), 1u);
  EXPECT_TRUE(set_symbols_list("").empty());
}

TEST(SetSymbols, ArrayFromHeaderGuardOrStampLine)
{
  const std::string header =
      "/* Written by quorvel-set from hero.a: the array of hero_set.c and its\n"
      "   size in bytes, for C and C++. It needs no type from the program. */\n"
      "#ifndef QUORVEL_SET_H_hero_set\n#define QUORVEL_SET_H_hero_set\n#endif\n";
  struct row {
    const char *marker;
    std::string text;
    const char *array;
  } rows[] = {
      {"out/hero_set.h", header, "hero_set"},
      {"out/hero_set.h", "#ifndef QUORVEL_SET_H_x\r\n#define QUORVEL_SET_H_x\r\n", "x"},
      // The #ifndef line alone names nothing: the guard's #define does.
      {"out/hero_set.h", "#ifndef QUORVEL_SET_H_x\n", ""},
      {"out/hero_set.stamp", "walker_set\n", "walker_set"},
      {"out/hero_set.stamp", "walker_set", "walker_set"},
      // A stamp is read by its first line, whatever it holds.
      {"out/hero_set.stamp", "#define QUORVEL_SET_H_x\n", "#define QUORVEL_SET_H_x"},
      {"out/hero_set.stamp", "", ""},
  };
  for (const row &r : rows)
    EXPECT_EQ(set_symbols_array(r.marker, r.text), r.array) << r.marker << ": " << r.text;
}

TEST(SetSymbols, EachLaterSetOfAnArrayClashesWithTheFirst)
{
  struct row {
    std::vector<std::string> arrays;
    std::vector<std::pair<size_t, size_t>> clashes;  // set, first
  } rows[] = {
      {{}, {}},
      {{"a_set", "b_set", "c_set"}, {}},
      {{"a_set", "b_set", "a_set"}, {{2, 0}}},
      {{"a_set", "a_set", "a_set"}, {{1, 0}, {2, 0}}},
      {{"a_set", "b_set", "b_set", "a_set"}, {{2, 1}, {3, 0}}},
      // Names are compared whole.
      {{"a_set", "a_set2", "A_set"}, {}},
  };
  for (const row &r : rows) {
    std::vector<set_symbols_clash> got = set_symbols_clashes(r.arrays);
    ASSERT_EQ(got.size(), r.clashes.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].set, r.clashes[i].first);
      EXPECT_EQ(got[i].first, r.clashes[i].second);
    }
  }
  // Many sets, one clash at the end: found, once.
  std::vector<std::string> many;
  for (int i = 0; i < 5000; i++)
    many.push_back("w" + std::to_string(i) + "_set");
  many.push_back("w17_set");
  std::vector<set_symbols_clash> got = set_symbols_clashes(many);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].set, 5000u);
  EXPECT_EQ(got[0].first, 17u);
}

TEST(SetSymbols, PlaceOfTheSymbolLine)
{
  struct row {
    const char *text;
    size_t line;
    const char *symbol;
  } rows[] = {
      {"Symbol hero\nFrame 1 2\n", 1, "hero"},
      {"// a hero\n\n  \tSymbol\thero // the player\n", 3, "hero"},
      {"Symbol hero\r\n", 1, "hero"},
      // Not the keyword: a longer word, a comment, no name after it.
      {"Symbols x\n// Symbol y\nSymbol\nSymbol z\n", 4, "z"},
      {"{\"frames\": {}}\n", 1, ""},
      {"", 1, ""},
  };
  for (const row &r : rows) {
    set_symbols_place p = set_symbols_find(r.text);
    EXPECT_EQ(p.line, r.line) << r.text;
    EXPECT_EQ(p.symbol, r.symbol) << r.text;
  }
}

TEST(SetSymbols, MessageNamesBothDescriptionsAtTheSymbolLine)
{
  EXPECT_EQ(set_symbols_message("/s/b/hero.a", {3, "hero_a"}, "/s/a/hero.a", "hero_a_set"),
            "/s/b/hero.a:3:1: error: Symbol hero_a is also the Symbol of /s/a/hero.a: both sets would define "
            "hero_a_set; give one of them another Symbol\n");
  // A sheet's JSON has no Symbol line: the array tells the Symbol.
  EXPECT_EQ(set_symbols_message("/s/moth.json", {1, ""}, "/s/moth.a", "moth_set"),
            "/s/moth.json:1:1: error: Symbol moth is also the Symbol of /s/moth.a: both sets would define "
            "moth_set; give one of them another Symbol\n");
}

TEST(SetSymbols, NamesOneALine)
{
  EXPECT_EQ(set_symbols_names({"a_set", "b_set"}), "a_set\nb_set\n");
  EXPECT_EQ(set_symbols_names({}), "");
}

}  // namespace
