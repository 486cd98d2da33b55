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
#include <cstdio>
#include <vector>


namespace {

using namespace std::string_view_literals;

struct warning {
  size_t offset;
  quorvel_place place;
  std::string text;  // the message and the check's name
  bool noted;  // a note follows, at another place
  quorvel_place note_place;
  std::string note;
};

void warn(std::vector<warning> *w, const quorvel_place &at, const std::string &message, std::string_view check)
{
  w->push_back({at.offset, at, quorvel_cat({message, " [", check, "]"}), false, {}, {}});
}

std::string str(long v) { return quorvel_decimal(v); }

// "3 positions (0 to 2)", "1 position (0)"
std::string count_of(size_t n, std::string_view one, std::string_view many)
{
  if (n == 1)
    return quorvel_cat({"1 ", one, " (0)"});
  return quorvel_cat({str(static_cast<long>(n)), " ", many, " (0 to ", str(static_cast<long>(n) - 1), ")"});
}

const quorvel_statement_spec &entry(const quorvel_statement &s)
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
  const quorvel_statement_spec *t = quorvel_statement_table(&n);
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

// Set before main, so that no first call has to guard it against threads.
const keywords kw_indices = find_keywords();

const keywords &kw() { return kw_indices; }

// The Next pair that stops the player on the last frame: the one-shot idiom.
constexpr unsigned stop = 255;

void check_truncation(const quorvel_statement &s, std::vector<warning> *w)
{
  const quorvel_statement_spec &e = entry(s);
  for (size_t i = 0; i < s.n_args && i < static_cast<size_t>(e.n_args); i++) {
    const quorvel_arg_spec &a = e.args[i];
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

// What a C or C++ compiler makes of an echoed character, which lands ahead
// of the generated text: white space (form feed, vertical tab), a UTF-8
// byte-order mark at the very start, and a lone '#' as the last of them
// (an empty directive) are accepted; ';' only by C++ (C under -Wpedantic
// rejects an empty declaration); anything else breaks the text.
enum fate { fate_accepted, fate_cxx_only, fate_breaks };

std::vector<fate> fates_of(const std::vector<quorvel_echo> &echoes)
{
  std::vector<fate> f(echoes.size(), fate_breaks);
  bool at_start = true;  // only white space and a byte-order mark so far
  for (size_t i = 0; i < echoes.size(); i++) {
    unsigned char c = echoes[i].byte;
    if (c == '\f' || c == '\v') {
      // A form feed in a directive is an error under -Wpedantic.
      f[i] = i > 0 && echoes[i - 1].byte == '#' ? fate_breaks : fate_accepted;
    } else if (i == 0 && c == 0xef && echoes.size() >= 3 && echoes[1].byte == 0xbb && echoes[2].byte == 0xbf) {
      f[0] = f[1] = f[2] = fate_accepted;
      i += 2;
    } else if (c == '#' && at_start && i + 1 == echoes.size()) {
      f[i] = fate_accepted;
    } else if (c == ';') {
      f[i] = fate_cxx_only;
    }
    if (f[i] == fate_breaks || c == ';' || c == '#')
      at_start = false;
  }
  return f;
}

// Characters outside any token, one warning for each run of adjacent ones.
void check_echoes(const std::vector<quorvel_echo> &echoes, std::vector<warning> *w)
{
  std::vector<fate> fates = fates_of(echoes);
  for (size_t i = 0; i < echoes.size();) {
    size_t j = i + 1;
    while (j < echoes.size() && echoes[j].place.offset == echoes[j - 1].place.offset + 1)
      j++;
    std::string shown;
    for (size_t e = i; e < j && e < i + 16; e++)
      quorvel_show_byte(echoes[e].byte, '\'', &shown);
    if (j - i > 16)
      shown += std::string_view("...");
    fate worst = *std::max_element(fates.begin() + static_cast<long>(i), fates.begin() + static_cast<long>(j));
    bool one = j - i == 1;
    std::string_view it = one ? "it"sv : "them"sv;
    std::string what;
    if (worst == fate_breaks)
      what = "ahead of the generated C, which will not compile";
    else if (worst == fate_cxx_only)
      what = quorvel_cat({"ahead of the generated C, where C++ accepts ", it, " but C under -Wpedantic does not"});
    else if (i == 0 && j - i == 3 && echoes[0].byte == 0xef)
      what = "as the first bytes, a UTF-8 byte-order mark, which C and C++ compilers skip";
    else if (one && echoes[i].byte == '#')
      what = "ahead of the generated C, where it is an empty directive, which C and C++ compilers ignore";
    else
      what = quorvel_cat({"ahead of the generated C, where C and C++ compilers accept ", it});
    warn(w, echoes[i].place,
         quorvel_cat({one ? quorvel_cat({"character '"}) : quorvel_cat({str(static_cast<long>(j - i)), " characters '"}), shown,
              one ? "' belongs"sv : "' belong"sv, " to no token: the compiler copies ", it, " to its output ", what}),
         "stray-character");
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

std::vector<warning> check(const quorvel_result &r)
{
  std::vector<warning> w;
  std::vector<anim_place> places;
  const quorvel_statement *symbol = nullptr;
  size_t positions = 0, boxes = 0, frame = 0;
  for (const quorvel_statement &s : r.statements) {
    check_truncation(s, &w);
    const keywords &k = kw();
    if (s.keyword == k.position) {
      check_numbering(s, positions++, "position", "frames use", &w);
    } else if (s.keyword == k.box) {
      check_numbering(s, boxes++, "bounding box", "frames use", &w);
    } else if (s.keyword == k.animation) {
      check_numbering(s, places.size(), "animation", "Next uses", &w);
      places.push_back({&s, nullptr});
      frame = 0;
    } else if (s.keyword == k.frame) {
      if (!places.empty() && frame < r.anims[places.size() - 1].frames.size())
        check_frame(r, places.size() - 1, r.anims[places.size() - 1].frames[frame], s, &w);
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
  check_echoes(r.echoes, &w);
  // The animations' names, in the words quorvel-set refuses them in.
  for (const anim_names_problem &p : anim_names_problems(r.symbol, r.names)) {
    warn(&w, p.place, p.message, p.check);
    w.back().noted = p.noted;
    w.back().note_place = p.note_place;
    w.back().note = p.note;
  }
  std::stable_sort(w.begin(), w.end(), [](const warning &a, const warning &b) { return a.offset < b.offset; });
  return w;
}

void append_report(const char *name, const std::vector<warning> &w, std::string *report)
{
  for (const warning &x : w) {
    *report += quorvel_cat({quorvel_text_of(name), ":", quorvel_decimal(x.place.line), ":", quorvel_decimal(x.place.column), ": warning: ", x.text,
                    "\n"});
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

int quorvel_lint_result(const char *name, const quorvel_result &r, std::string *report, std::string *graph)
{
  if (r.status != 0) {
    *report += quorvel_error_lines(r, name);
    return -r.status;
  }
  std::vector<warning> w = check(r);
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
