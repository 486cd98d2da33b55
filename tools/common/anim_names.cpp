// SPDX-License-Identifier: Zlib
// Animation names for the companions (anim_names.h).
#include "anim_names.h"

#include <algorithm>

namespace {

using namespace std::string_view_literals;

std::string number(size_t n) { return quorvel_decimal(n); }

// The length of the UTF-8 sequence at s[i], or 0 when none begins there:
// no overlong forms, no surrogates, nothing past U+10FFFF.
size_t utf8_length(std::string_view s, size_t i)
{
  // Past the end this gives 0, which lies in no tail range, so a sequence cut short by the end of
  // the name is refused without a bounds check of its own.
  auto byte = [&s](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned c = byte(i);
  auto tail = [&byte](size_t k, unsigned lo, unsigned hi) { return byte(k) >= lo && byte(k) <= hi; };
  if (c < 0x80)
    return 1;
  // Bytes 0x80 to 0xc1 match none of the branches and end at the last return: stray continuation
  // bytes, and 0xc0 and 0xc1, which could only begin overlong forms of ASCII.
  if (c >= 0xc2 && c <= 0xdf)
    return tail(i + 1, 0x80, 0xbf) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    // Only the second byte's range depends on the first. After 0xe0 a byte below 0xa0 would be
    // overlong; after 0xed one above 0x9f would make a surrogate: ED A0 80 has hi = 0x9f, so A0
    // fails and the result is 0.
    unsigned lo = c == 0xe0 ? 0xa0 : 0x80, hi = c == 0xed ? 0x9f : 0xbf;
    return tail(i + 1, lo, hi) && tail(i + 2, 0x80, 0xbf) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    // The same narrowing at both ends: F0 90 begins at U+10000, and F4 8F ends at U+10FFFF.
    unsigned lo = c == 0xf0 ? 0x90 : 0x80, hi = c == 0xf4 ? 0x8f : 0xbf;
    return tail(i + 1, lo, hi) && tail(i + 2, 0x80, 0xbf) && tail(i + 3, 0x80, 0xbf) ? 4 : 0;
  }
  return 0;
}

// A tab counts as showable, so a name holding one is not reported.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// Where the name stops being showable text, or npos.
size_t first_unshowable(std::string_view s, bool *control)
{
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_length(s, i);
    // A length of 0 is tested first, since adding it to i would never end the loop. *control is
    // set only when something is found.
    if (n == 0 || (n == 1 && is_control(static_cast<unsigned char>(s[i])))) {
      *control = n == 1;
      return i;
    }
    i += n;
  }
  return std::string_view::npos;
}

std::string whose(const quorvel_anim_name &n) { return quorvel_cat({"animation ", number(n.anim), "'s name"}); }

// Messages go through the same escaping as the header, so a control character or a broken byte in
// a name does not reach the terminal raw.
std::string quoted(std::string_view name) { return quorvel_cat({"'", anim_names_shown(name, '\'', false), "'"}); }

void add(std::vector<anim_names_problem> *p, const quorvel_anim_name &n, std::string message, const char *check,
         bool refused)
{
  p->push_back({n.place, std::move(message), check, refused, false, {}, {}});
}

}  // namespace

namespace {

// A byte shown as it is: printable ASCII but for the quote, a backslash
// and, in a comment, a star.
bool shown_as_is(unsigned char c, char quote, bool in_comment)
{
  return c >= 0x20 && c < 0x7f && c != '\\' && c != static_cast<unsigned char>(quote) && !(c == '*' && in_comment);
}

// anim_names_shown onto the end of *s: runs of bytes shown as they are
// go in at once.
void show_name(std::string *s, std::string_view name, char quote, bool in_comment)
{
  for (size_t i = 0; i < name.size();) {
    size_t run = i;
    while (run < name.size() && shown_as_is(static_cast<unsigned char>(name[run]), quote, in_comment))
      run++;
    if (run > i) {
      s->append(name.data() + i, run - i);
      i = run;
      continue;
    }
    // Here s[i] is not a plain byte: it begins a longer sequence, which is copied whole, or it is
    // a single byte to be escaped.
    size_t n = utf8_length(name, i);
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (n > 1) {
      s->append(name.data() + i, n);
      i += n;
      continue;
    }
    if (n == 1 && c == '*' && in_comment)
      *s += std::string_view("\\x2a");
    else
      quorvel_show_byte(c, quote, s);
    // One byte only, also when no sequence begins here, so that valid text right after a broken
    // byte is still recognised.
    i++;
  }
}

}  // namespace

std::string anim_names_shown(std::string_view name, char quote, bool in_comment)
{
  std::string s;
  show_name(&s, name, quote, in_comment);
  return s;
}

std::vector<anim_names_problem> anim_names_problems(std::string_view symbol,
                                                    const std::vector<quorvel_anim_name> &names, bool refused_only)
{
  std::vector<anim_names_problem> p;
  for (const quorvel_anim_name &n : names) {
    if (n.id == quorvel_anim_count_id)
      add(&p, n,
          quorvel_cat({whose(n), " ", quoted(n.text), " gives ", quorvel_anim_constant(symbol, n.id),
                       ", which the set's header declares as the number of animations: rename the animation"}),
          "unusable-name", true);
    // Skips only the warnings; the clashes after this loop are refused too and are still
    // collected.
    if (refused_only)
      continue;
    bool control = false;
    size_t bad = first_unshowable(n.text, &control);
    // bad is a byte offset into the name, added to the column where the name begins: column 13 and
    // offset 2 give column 15.
    if (bad != std::string_view::npos)
      add(&p, n,
          quorvel_cat({whose(n), " ", quoted(n.text), " holds ",
                       control ? "a control character"sv : "a byte that is not UTF-8 text"sv, " at column ",
                       number(static_cast<size_t>(n.place.column) + bad),
                       ": tools that show the name (the preview, editors) cannot show it as written"}),
          "unusable-name", false);
    if (n.id.empty())
      add(&p, n,
          quorvel_cat({whose(n), " ", quoted(n.text),
                       " has no ASCII letter or digit, so the set's header declares no constant for it"}),
          "unusable-name", false);
  }
  for (const quorvel_anim_name_clash &c : quorvel_anim_name_clashes(names)) {
    const quorvel_anim_name &first = names[c.first], &later = names[c.later];
    std::string constant = quorvel_anim_constant(symbol, later.id);
    // Different texts can share one identifier, so the message quotes both names in that case and
    // the single name otherwise.
    std::string message =
        later.text == first.text
            ? quorvel_cat({"animation ", number(later.anim), " is named ", quoted(later.text), ", as animation ",
                           number(first.anim), " is: the set's header cannot declare ", constant,
                           " for both; rename one of them"})
            : quorvel_cat({whose(later), " ", quoted(later.text), " gives ", constant, ", as ", whose(first), " ",
                           quoted(first.text), " does: the set's header cannot declare it for both; rename one of them"});
    // Built here and not with add, which leaves the note empty.
    p.push_back({later.place, std::move(message), "duplicate-name", true, true, first.place,
                 quorvel_cat({"animation ", number(first.anim), " is named here"})});
  }
  // Clashes were appended after all the other problems; sorting by offset restores the order of
  // the text. Being stable, it keeps a name's own problems in the order they were found, its clash
  // last.
  std::stable_sort(p.begin(), p.end(), [](const anim_names_problem &a, const anim_names_problem &b) {
    return a.place.offset < b.place.offset;
  });
  return p;
}

std::string anim_names_declarations(std::string_view symbol, const std::vector<quorvel_anim_name> &names,
                                    size_t anims, std::string_view from)
{
  static constexpr std::string_view head = "   one for each named one (named by a comment after the number on its\n"
                                           "   Animation line), and how many there are. */\n"
                                           "enum {\n";
  // Written into one string, made about the right size once: a header per
  // set, in every build step.
  size_t size = 128 + from.size() + head.size() + symbol.size();
  // Only an estimate: escapes take four characters for one byte, and a name full of them merely
  // makes the string grow again.
  for (const quorvel_anim_name &n : names)
    size += 40 + symbol.size() + n.id.size() + n.text.size();
  std::string s;
  s.reserve(size);
  s += "/* The animations of ";
  s += from;
  s += ", by the numbers the reader plays them by:\n";
  s += head;
  // Writes no comma, because the last constant goes without one. The parameter hides the function
  // number, hence the direct call of quorvel_decimal.
  auto constant = [&s, symbol](std::string_view id, size_t number) {
    s += "  ";
    quorvel_anim_constant_to(&s, symbol, id);
    s += " = ";
    s += quorvel_decimal(number);
  };
  for (const quorvel_anim_name &n : names)
    if (!n.id.empty()) {
      constant(n.id, n.anim);
      s += ", /* \"";
      show_name(&s, n.text, '"', true);
      s += "\" */\n";
    }
  // Written even when no name has an identifier, so the enum is never empty, which C does not
  // allow.
  constant(quorvel_anim_count_id, anims);
  s += "\n};\n";
  return s;
}
