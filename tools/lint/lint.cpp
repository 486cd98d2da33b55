// SPDX-License-Identifier: Zlib
// The lint: compiles the description through the compiler's API, then
// reads the accepted set for what is almost surely a mistake. The result
// carries everything needed: the facts as stored, every statement with the
// place of its keyword and arguments as the parser took them, and the
// echoed characters with theirs. What each argument is stored in comes
// from the statement table.
#include "lint.h"

#include "anim_names.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <span>
#include <vector>


namespace {

using namespace std::string_view_literals;

using warning = quorvel_lint_warning;

void warn(std::vector<warning> *w, const quorvel_place &at, const std::string &message, const char *check)
{
  w->push_back({at, message, check, false, {}, {}});
}

std::string str(long v) { return quorvel_decimal(v); }

// "3 positions (0 to 2)", "1 position (0)"
std::string count_of(size_t n, std::string_view one, std::string_view many)
{
  if (n == 1)
    return quorvel_cat({"1 ", one, " (0)"});
  return quorvel_cat({str(static_cast<long>(n)), " ", many, " (0 to ", str(static_cast<long>(n) - 1), ")"});
}

const quorvel_statement_info &entry(const quorvel_statement &s)
{
  size_t n;
  return quorvel_statement_table(&n)[s.keyword];
}

// The statements the checks follow.
struct keywords {
  int position, box, animation, frame, next;
};

// Looked up in one pass over the table, by the first letter before the
// whole name.
keywords find_keywords()
{
  keywords k{-1, -1, -1, -1, -1};
  size_t n;
  const quorvel_statement_info *t = quorvel_statement_table(&n);
  for (size_t i = n; i-- > 0;) {  // backwards: the first of a name wins
    const char *w = t[i].keyword;
    int *index = nullptr;
    switch (w[0]) {
    case 'P':
      index = quorvel_same(w, "Position") ? &k.position : nullptr;
      break;
    case 'B':
      index = quorvel_same(w, "BoundingBox") ? &k.box : nullptr;
      break;
    case 'A':
      index = quorvel_same(w, "Animation") ? &k.animation : nullptr;
      break;
    case 'F':
      index = quorvel_same(w, "Frame") ? &k.frame : nullptr;
      break;
    case 'N':
      index = quorvel_same(w, "Next") ? &k.next : nullptr;
      break;
    }
    if (index != nullptr)
      *index = static_cast<int>(i);
  }
  return k;
}

// Tables worked out at the first check, not at every start of a program
// that links the checks (quorvel-set runs them only on request); a check
// takes them once, before its loop. The first caller fills the table,
// others at the same moment wait for it: no guard of the C++ runtime,
// which would bring its exceptions in.
template <class T>
struct lazy_table {
  std::atomic<int> state;  // 0 empty, 1 being filled, 2 filled
  T value;
};

template <class T>
const T &filled(lazy_table<T> *t, T (*fill)())
{
  if (t->state.load(std::memory_order_acquire) != 2) {
    int empty = 0;
    if (t->state.compare_exchange_strong(empty, 1, std::memory_order_acq_rel)) {
      t->value = fill();
      t->state.store(2, std::memory_order_release);
    } else {
      while (t->state.load(std::memory_order_acquire) != 2) {
      }
    }
  }
  return t->value;
}

lazy_table<keywords> keyword_table{};

const keywords &kw() { return filled(&keyword_table, find_keywords); }

// The Next pair that stops the player on the last frame: the one-shot idiom.
constexpr unsigned stop = 255;

// The values each argument keeps unchanged in its field, worked out once:
// a value v fits when v - lo, as an unsigned 32-bit number, is at most
// span (an argument kept whole has span 2^32 - 1, as has one beyond the
// statement's form). The arguments not written are zero, which every
// field keeps: a statement costs five comparisons and no loop.
struct fit_bounds {
  uint32_t lo[quorvel_max_args], span[quorvel_max_args];
};

struct fit_table {
  size_t count;
  fit_bounds of[32];
};

fit_table find_fits()
{
  fit_table f{};
  size_t n;
  const quorvel_statement_info *t = quorvel_statement_table(&n);
  f.count = std::min(n, sizeof f.of / sizeof f.of[0]);
  for (size_t k = 0; k < f.count; k++) {
    fit_bounds &b = f.of[k];
    size_t args = std::min(static_cast<size_t>(std::max(t[k].n_args, 0)), quorvel_max_args);
    for (size_t i = 0; i < quorvel_max_args; i++) {
      b.lo[i] = 0;
      b.span[i] = UINT32_MAX;
      if (i >= args)
        continue;
      const quorvel_arg_info &a = t[k].args[i];
      if ((a.width != quorvel_arg_u8 && a.width != quorvel_arg_s8 && a.width != quorvel_arg_u16) || a.bits >= 32)
        continue;
      uint32_t mask = (uint32_t{1} << a.bits) - 1;
      b.lo[i] = a.is_signed ? static_cast<uint32_t>(-static_cast<int64_t>((mask + uint64_t{1}) / 2)) : 0;
      b.span[i] = mask;
    }
  }
  return f;
}

lazy_table<fit_table> fit_tables{};

const fit_table &fit_bounds_of_statements() { return filled(&fit_tables, find_fits); }

inline bool all_fit(const fit_table &fits, const quorvel_statement &s)
{
  if (s.keyword < 0 || static_cast<size_t>(s.keyword) >= fits.count || s.n_args > quorvel_max_args)
    return false;
  const fit_bounds &b = fits.of[s.keyword];
  bool bad = false;
  for (size_t i = 0; i < quorvel_max_args; i++)
    bad |= static_cast<uint32_t>(s.args[i].value) - b.lo[i] > b.span[i];
  return !bad;
}

[[gnu::noinline]] void check_truncation(const quorvel_statement &s, std::vector<warning> *w)
{
  const quorvel_statement_info &e = entry(s);
  for (size_t i = 0; i < s.n_args && i < static_cast<size_t>(e.n_args); i++) {
    const quorvel_arg_info &a = e.args[i];
    if ((a.width != quorvel_arg_u8 && a.width != quorvel_arg_s8 && a.width != quorvel_arg_u16) || a.bits >= 32)
      continue;
    long v = s.args[i].value;
    long mask = (1l << a.bits) - 1;
    long stored = v & mask;
    if (a.is_signed && stored > mask / 2)
      stored -= mask + 1;
    if (stored == v)
      continue;
    std::string range = a.bits == 8 ? quorvel_cat({a.is_signed ? "a signed byte (-128 to 127)"sv : "a byte (0 to 255)"sv})
                                    : quorvel_cat({str(a.bits), " bits (0 to ", str(mask), ")"});
    std::string name = e.n_args > 1 ? quorvel_cat({" ", quorvel_text_of(a.name)}) : std::string();
    warn(w, s.args[i].place,
         quorvel_cat({quorvel_text_of(e.keyword), name, " ", str(v), " does not fit in ", range, ": it is stored as ", str(stored)}),
         "truncated-value");
  }
}

// The number of a Position, BoundingBox or Animation against its place.
void check_numbering(const quorvel_statement &s, size_t place, std::string_view what, std::string_view users,
                     std::vector<warning> *w)
{
  if (s.n_args == 0 || s.args[0].value == static_cast<long>(place))
    return;
  warn(w, s.args[0].place,
       quorvel_cat({quorvel_text_of(entry(s).keyword), " numbered ", str(s.args[0].value), " is ", what, " ",
            str(static_cast<long>(place)), " by its place in the file; ", users,
            " the place, the number is only a comment"}),
       "numbering");
}

// Where each animation was written, and its last Next statement.
struct anim_place {
  const quorvel_statement *animation;
  const quorvel_statement *next;  // null without one: the pair stays 0 0
};

void check_next(const quorvel_result &r, size_t k, const anim_place &at, std::vector<warning> *w)
{
  const quorvel_anim_fact &a = r.anims[k];
  if (a.next_anim == stop && a.next_frame == stop)
    return;  // plays once and stops on its last frame
  if (a.next_anim >= r.anims.size()) {  // an absent Next is 0 0, and animation 0 exists
    warn(w, at.next != nullptr ? at.next->args[0].place : at.animation->place,
         quorvel_cat({"Next animation ", str(a.next_anim), " does not exist: the set has ",
              count_of(r.anims.size(), "animation", "animations")}),
         "next-animation");
    return;
  }
  const quorvel_anim_fact &to = r.anims[a.next_anim];
  if (a.next_frame < to.frames.size())
    return;
  std::string has =
      to.frames.empty() ? quorvel_cat({"has no frames"}) : quorvel_cat({"has ", count_of(to.frames.size(), "frame", "frames")});
  if (at.next == nullptr) {
    warn(w, at.animation->place,
         quorvel_cat({"animation ", str(static_cast<long>(k)), " has no Next, so it goes on at frame 0 of animation 0, which ",
              has}),
         "next-frame");
    return;
  }
  warn(w, at.next->args[at.next->n_args > 1 ? 1 : 0].place,
       quorvel_cat({"Next frame ", str(a.next_frame), " does not exist: animation ", str(a.next_anim), " ", has}),
       "next-frame");
}

void check_frame(const quorvel_result &r, size_t k, const quorvel_frame_fact &fr, const quorvel_statement &s,
                 std::vector<warning> *w)
{
  if (s.n_args > 1 && fr.delay == 0)
    warn(w, s.args[1].place,
         quorvel_cat({"Frame delay 0: readers that stop at the 0 that ends the frames end animation ",
              str(static_cast<long>(k)), " here, and the player never shows the frame"}),
         "zero-delay");
  if (s.n_args > 2 && fr.position >= r.positions.size())
    warn(w, s.args[2].place,
         quorvel_cat({"Frame position ", str(fr.position), " does not exist: the set has ",
              count_of(r.positions.size(), "position", "positions")}),
         "frame-position");
  if (s.n_args > 3 && fr.box >= r.boxes.size())
    warn(w, s.args[3].place,
         quorvel_cat({"Frame bounding box ", str(fr.box), " does not exist: the set has ",
              count_of(r.boxes.size(), "bounding box", "bounding boxes")}),
         "frame-box");
}

// What C and C++ compilers make of the echoed characters, which land
// ahead of the generated text, on the line where its banner comment opens
// ("/*", a line break, lines of "**", "*/", a line break, the code). The
// characters are read as a C preprocessor reads that line, all of them
// together, since a comment or a directive one of them opens goes on past
// the others; the verdicts are those of gcc, g++, clang and clang++ under
// -Wall -Wpedantic -Werror, each case compiled for real by the lint's
// tests. Rejections: one bit per compiler.
enum : unsigned { by_gcc = 1, by_gxx = 2, by_clang = 4, by_clangxx = 8, by_all = 15 };
enum : unsigned { by_c = by_gcc | by_clang, by_gnu = by_gcc | by_gxx };

struct fate {
  unsigned errors;  // compilers that reject it whatever the flags
  unsigned warnings;  // compilers that warn of it, an error under -Werror
};

std::vector<fate> fates_of(const std::vector<quorvel_echo> &echoes)
{
  const size_t n = echoes.size();
  std::vector<fate> f(n, fate{0, 0});
  // The line as the compilers read it: the echoes, then the banner's start.
  std::string line;
  line.reserve(n + 8);
  for (const quorvel_echo &e : echoes)
    line += static_cast<char>(e.byte);
  line += "/*\n** ";
  auto at = [&](size_t i) { return i < line.size() ? line[i] : '\0'; };
  auto blame = [&](size_t i, unsigned errors, unsigned warnings) {
    if (i < n) {
      f[i].errors |= errors;
      f[i].warnings |= warnings;
    }
  };
  size_t i = 0;
  if (n >= 3 && line.compare(0, 3, "\xef\xbb\xbf") == 0)  // skipped, at the start only
    i = 3;
  bool first = true;  // nothing but white space and comments before, on the line
  size_t directive = std::string::npos;  // the '#' that began one
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '/' && at(i + 1) == '*') {
      // A comment, closed by the first "*/" after its opening; its first
      // character, also a '/', cannot close it. A "/*" inside (one that
      // does not close it at once) draws -Wcomment.
      size_t open = i, j = i + 2;
      if (at(j) == '/')
        j++;
      while (j + 1 < line.size() && !(line[j] == '*' && line[j + 1] == '/')) {
        if (line[j] == '/' && line[j + 1] == '*' && at(j + 2) != '/')
          blame(open, 0, by_all);
        j++;
      }
      if (j + 1 >= line.size())
        return f;  // open into the banner, whose "*/" closes it
      if (j + 1 >= n) {
        // Closed by the banner's '/' after a last echo '*': the rest of
        // the banner is read as code.
        blame(j, by_all, 0);
        return f;
      }
      i = j + 2;
      continue;
    }
    if (c == '/' && at(i + 1) == '/') {
      // A line comment: it takes the banner's "/*" with it.
      blame(i, by_all, 0);
      return f;
    }
    if (c == '\f' || c == '\v') {
      if (directive != std::string::npos) {  // GCC alone, under -Wpedantic
        blame(directive, 0, by_gnu);
        blame(i, 0, by_gnu);
      }
    } else if (c == '#' && first) {
      directive = i;
    } else if (directive != std::string::npos) {
      // Anything else in the line of a '#' makes it an invalid directive.
      blame(directive, by_all, 0);
      blame(i, by_all, 0);
    } else if (c == ';') {
      blame(i, 0, by_c);  // an empty declaration: C under -Wpedantic refuses it
    } else if (c == '\0') {
      blame(i, 0, by_all);  // ignored, with a warning
    } else {
      blame(i, by_all, 0);
    }
    if (c != '\f' && c != '\v')
      first = false;
    i++;
  }
  return f;
}

// What the compilers make of a run of echoes, in words for its warning.
std::string fate_words(const fate &worst, bool one)
{
  std::string_view it = one ? "it"sv : "them"sv;
  unsigned all = worst.errors | worst.warnings;
  if (worst.errors == by_all)
    return "ahead of the generated C, which will not compile";
  if (all == by_all)
    return quorvel_cat({"ahead of the generated C, where C and C++ compilers warn of ", it,
                        ", which -Werror makes an error"});
  if (all == by_c)
    return quorvel_cat({"ahead of the generated C, where C++ accepts ", it, " but C under -Wpedantic does not"});
  if (all == by_gnu)
    return quorvel_cat({"ahead of the generated C, where Clang accepts ", it, " but GCC under -Wpedantic does not"});
  std::string who;
  const char *names[] = {"gcc", "g++", "clang", "clang++"};
  for (unsigned k = 0; k < 4; k++)
    if ((all & (1u << k)) != 0)
      who += quorvel_cat({who.empty() ? "" : ", ", names[k]});
  return quorvel_cat({"ahead of the generated C, where ", who, " under -Wall -Wpedantic -Werror reject ", it});
}

// Characters outside any token, one warning for each run of adjacent
// ones: every run, those that compile, or those that will not (the text
// of an error then, without the check's name).
enum echo_runs { runs_all, runs_compiling, runs_breaking };

void check_echoes(const std::vector<quorvel_echo> &echoes, echo_runs which, std::vector<warning> *w)
{
  std::vector<fate> fates = fates_of(echoes);
  for (size_t i = 0; i < echoes.size();) {
    size_t j = i + 1;
    while (j < echoes.size() && echoes[j].place.offset == echoes[j - 1].place.offset + 1)
      j++;
    fate worst{0, 0};
    for (size_t e = i; e < j; e++) {
      worst.errors |= fates[e].errors;
      worst.warnings |= fates[e].warnings;
    }
    bool breaks = worst.errors == by_all;
    if (which == runs_all || breaks == (which == runs_breaking)) {
      std::string shown;
      for (size_t e = i; e < j && e < i + 16; e++)
        quorvel_show_byte(echoes[e].byte, '\'', &shown);
      if (j - i > 16)
        shown += std::string_view("...");
      bool one = j - i == 1;
      std::string_view it = one ? "it"sv : "them"sv;
      std::string what;
      if ((worst.errors | worst.warnings) != 0)
        what = fate_words(worst, one);
      else if (i == 0 && j - i == 3 && echoes[0].byte == 0xef)
        what = "as the first bytes, a UTF-8 byte-order mark, which C and C++ compilers skip";
      else if (one && echoes[i].byte == '#')
        what = "ahead of the generated C, where it is an empty directive, which C and C++ compilers ignore";
      else
        what = quorvel_cat({"ahead of the generated C, where C and C++ compilers accept ", it});
      // As errors (runs_breaking) they are reported without the check's name.
      w->push_back({echoes[i].place,
                    quorvel_cat({one ? quorvel_cat({"character '"}) : quorvel_cat({str(static_cast<long>(j - i)), " characters '"}),
                                 shown, one ? "' belongs"sv : "' belong"sv, " to no token: the compiler copies ", it,
                                 " to its output ", what}),
                    "stray-character", false, {}, {}});
    }
    i = j;
  }
}

// Names the C and C++ standards keep for the implementation: a leading
// underscore at file scope (C), and in C++ any name with two underscores
// in a row. The set declares SYMBOL_set and SYMBOL_set_size.
void check_symbol(const quorvel_result &r, const quorvel_statement *symbol, std::vector<warning> *w)
{
  if (symbol == nullptr || r.symbol.empty())
    return;
  std::string array = quorvel_cat({r.symbol, "_set"});
  std::string_view why;
  bool two_in_a_row = false;
  for (size_t i = 1; i < array.size(); i++)
    two_in_a_row = two_in_a_row || (array[i - 1] == '_' && array[i] == '_');
  if (array[0] == '_' && array[1] == '_')
    why = "it begins with two underscores";
  else if (array[0] == '_' && array[1] >= 'A' && array[1] <= 'Z')
    why = "it begins with an underscore and a capital letter";
  else if (array[0] == '_')
    why = "it begins with an underscore, which C reserves at file scope";
  else if (two_in_a_row)
    why = "it holds two underscores in a row, which C++ reserves";
  if (why.empty())
    return;
  warn(w, symbol->name_place.line != 0 ? symbol->name_place : symbol->place,
       quorvel_cat({"Symbol ", r.symbol, " names the array ", array, ", a name reserved in C or C++ (", why,
            "): it may collide with the compiler's or the library's own names"}),
       "reserved-symbol");
}

std::vector<warning> check(const quorvel_result &r, echo_runs echoes)
{
  std::vector<warning> w;
  std::vector<anim_place> places;
  const quorvel_statement *symbol = nullptr;
  size_t positions = 0, boxes = 0, frame = 0;
  std::span<const quorvel_frame_fact> frames;  // of the animation the statements are in
  const fit_table &fits = fit_bounds_of_statements();
  const keywords &k = kw();
  for (const quorvel_statement &s : r.statements) {
    if (!all_fit(fits, s))
      check_truncation(s, &w);
    if (s.keyword == k.position) {
      check_numbering(s, positions++, "position", "frames use", &w);
    } else if (s.keyword == k.box) {
      check_numbering(s, boxes++, "bounding box", "frames use", &w);
    } else if (s.keyword == k.animation) {
      check_numbering(s, places.size(), "animation", "Next uses", &w);
      places.push_back({&s, nullptr});
      frames = places.size() <= r.anims.size() ? std::span(r.anims[places.size() - 1].frames) : std::span<const quorvel_frame_fact>();
      frame = 0;
    } else if (s.keyword == k.frame) {
      if (frame < frames.size()) {
        // The warnings' words are made only for a frame that has one.
        const quorvel_frame_fact &fr = frames[frame];
        if ((s.n_args > 1 && fr.delay == 0) || (s.n_args > 2 && fr.position >= r.positions.size()) ||
            (s.n_args > 3 && fr.box >= r.boxes.size()))
          check_frame(r, places.size() - 1, fr, s, &w);
      }
      frame++;
    } else if (s.keyword == k.next) {
      if (!places.empty())
        places.back().next = &s;
    } else if (s.name_place.line != 0) {
      symbol = &s;
    }
  }
  check_symbol(r, symbol, &w);
  for (size_t k = 0; k < places.size() && k < r.anims.size(); k++) {
    if (r.anims[k].frames.empty())
      warn(&w, places[k].animation->place,
           quorvel_cat({"animation ", str(static_cast<long>(k)),
                " has no frames: it has nothing to show, and the player stops at it"}),
           "empty-animation");
    check_next(r, k, places[k], &w);
  }
  check_echoes(r.echoes, echoes, &w);
  // The animations' names, in the words quorvel-set refuses them in.
  for (const anim_names_problem &p : anim_names_problems(r.symbol, r.names)) {
    warn(&w, p.place, p.message, p.check);
    w.back().noted = p.noted;
    w.back().note_place = p.note_place;
    w.back().note = p.note;
  }
  std::stable_sort(w.begin(), w.end(), [](const warning &a, const warning &b) { return a.place.offset < b.place.offset; });
  return w;
}

void append_report(const char *name, const std::vector<warning> &w, std::string *report)
{
  for (const warning &x : w) {
    *report += quorvel_cat({quorvel_text_of(name), ":", quorvel_decimal(x.place.line), ":", quorvel_decimal(x.place.column), ": warning: ", x.message,
                    " [", quorvel_text_of(x.check), "]\n"});
    if (x.noted)
      *report += quorvel_cat({quorvel_text_of(name), ":", quorvel_decimal(x.note_place.line), ":",
                              quorvel_decimal(x.note_place.column), ": note: ", x.note, "\n"});
  }
}

// ---------------------------------------------------------------------------
// The graph

std::string frame_port(size_t n) { return quorvel_cat({"f", quorvel_decimal(n)}); }

// Each link is labelled at its tail, the last frame of the animation it
// leaves: every animation has one link, so no two labels share a place,
// also when several links enter one frame.
void append_graph(const quorvel_result &r, std::string *g)
{
  *g += quorvel_cat({"digraph \"", r.symbol, "_set\" {\n"});
  *g += std::string_view("  rankdir=LR;\n");
  *g += std::string_view("  node [shape=plaintext, fontname=\"Helvetica\", fontsize=11];\n");
  *g += std::string_view("  edge [fontname=\"Helvetica\", fontsize=10, labeldistance=2.5];\n");
  for (size_t k = 0; k < r.anims.size(); k++) {
    const quorvel_anim_fact &a = r.anims[k];
    *g += quorvel_cat({"  a", quorvel_decimal(k),
               " [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
               "<tr><td port=\"title\" bgcolor=\"lightgrey\"><b>animation ",
               quorvel_decimal(k), "</b></td></tr>"});
    for (size_t n = 0; n < a.frames.size(); n++) {
      std::string delay = quorvel_cat({"delay ", quorvel_decimal(a.frames[n].delay)});
      if (a.frames[n].delay == 0)
        delay = quorvel_cat({"<font color=\"red\">", delay, "</font>"});
      *g += quorvel_cat({"<tr><td port=\"", frame_port(n), "\" align=\"left\">", quorvel_decimal(n), ": picture ",
                 quorvel_decimal(a.frames[n].picture), ", ", delay, "</td></tr>"});
    }
    if (a.frames.empty())
      *g += std::string_view("<tr><td><font color=\"red\">no frames</font></td></tr>");
    *g += std::string_view("</table>>];\n");
  }
  std::vector<unsigned> missing;
  bool stop_node = false;
  for (size_t k = 0; k < r.anims.size(); k++) {
    const quorvel_anim_fact &a = r.anims[k];
    std::string last = a.frames.empty() ? quorvel_cat({"title"}) : frame_port(a.frames.size() - 1);
    std::string from = quorvel_cat({"a", quorvel_decimal(k), ":", last});
    std::string frame = quorvel_cat({"frame ", quorvel_decimal(a.next_frame)});
    std::string_view broken = ", style=dashed, color=red, fontcolor=red";
    if (a.next_anim == stop && a.next_frame == stop) {
      if (!stop_node) {
        stop_node = true;
        *g += std::string_view("  stop [shape=box, style=rounded, label=\"stop\"];\n");
      }
      *g += quorvel_cat({"  ", from, " -> stop;\n"});
    } else if (a.next_anim >= r.anims.size()) {
      std::string node = quorvel_cat({"missing", quorvel_decimal(a.next_anim)});
      if (std::find(missing.begin(), missing.end(), a.next_anim) == missing.end()) {
        missing.push_back(a.next_anim);
        *g += quorvel_cat({"  ", node, " [shape=box, style=dashed, color=red, fontcolor=red, label=\"animation ",
                   quorvel_decimal(a.next_anim), "\\nmissing\"];\n"});
      }
      *g += quorvel_cat({"  ", from, " -> ", node, " [taillabel=\"", frame, "\"", broken, "];\n"});
    } else if (a.next_frame >= r.anims[a.next_anim].frames.size()) {
      *g += quorvel_cat({"  ", from, " -> a", quorvel_decimal(a.next_anim), ":title [taillabel=\"", frame, " (missing)\"", broken,
                 "];\n"});
    } else {
      *g += quorvel_cat({"  ", from, " -> a", quorvel_decimal(a.next_anim), ":", frame_port(a.next_frame), " [taillabel=\"", frame,
                 "\"];\n"});
    }
  }
  *g += std::string_view("}\n");
}

}  // namespace

std::vector<quorvel_lint_warning> quorvel_lint_warnings(const quorvel_result &r)
{
  if (r.status != 0)
    return {};
  return check(r, runs_all);
}

int quorvel_lint_result(const char *name, const quorvel_result &r, std::string *report, std::string *graph,
                        bool leave_breaking_echoes)
{
  if (r.status != 0) {
    *report += quorvel_error_lines(r, name);
    return -r.status;
  }
  std::vector<warning> w = check(r, leave_breaking_echoes ? runs_compiling : runs_all);
  append_report(name, w, report);
  if (graph != nullptr)
    append_graph(r, graph);
  return static_cast<int>(w.size());
}

int quorvel_lint_file(const char *path, std::string *report, std::string *graph)
{
  quorvel_result r;
  quorvel_compile_file_with(path, quorvel_lint_wants, &r);
  return quorvel_lint_result(path, r, report, graph);
}

int quorvel_lint_string(const char *name, std::string_view text, std::string *report, std::string *graph)
{
  quorvel_result r;
  quorvel_compile_text_with(name, text, quorvel_lint_wants, &r);
  return quorvel_lint_result(name, r, report, graph);
}

std::string quorvel_lint_echo_errors(const char *name, const quorvel_result &r)
{
  std::vector<warning> w;
  check_echoes(r.echoes, runs_breaking, &w);
  std::string lines;
  for (const warning &x : w)
    lines += quorvel_cat({quorvel_text_of(name), ":", quorvel_decimal(x.place.line), ":",
                          quorvel_decimal(x.place.column), ": error: ", x.message, "\n"});
  return lines;
}
