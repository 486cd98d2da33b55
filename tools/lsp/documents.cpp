// SPDX-License-Identifier: Zlib
#include "documents.h"

#include <algorithm>

namespace {

// Turns the text of a description into what an editor's requests need: statements with their
// roles, tokens, and byte offsets of the compiled result. lsp_analyse does the main work: it
// compiles the document, has index_statements sort the statements by role, then works out where
// each animation starts and collects the warnings. The lookups after it read that stored analysis,
// so they need a fresh lsp_analyse whenever the text changes. lsp_scan is independent of it and
// reads raw text. The two-way table between keywords and roles is built once at start-up and
// shared by all documents.
struct keyword_roles {
  int of_role[lsp_role_other + 1];
  lsp_role of_keyword[quorvel_max_args * 4];
  size_t count;
};

keyword_roles find_roles()
{
  keyword_roles k{};
  size_t n;
  const quorvel_statement_info *t = quorvel_statement_table(&n);
  struct named {
    const char *keyword;
    lsp_role role;
  };
  const named names[] = {{"Symbol", lsp_role_symbol},         {"PictureSizePixels", lsp_role_pixels},
                         {"PictureSizeBytes", lsp_role_bytes}, {"PictureBPP", lsp_role_bpp},
                         {"Position", lsp_role_position},      {"BoundingBox", lsp_role_box},
                         {"Animation", lsp_role_animation},    {"Frame", lsp_role_frame},
                         {"Next", lsp_role_next},              {"End", lsp_role_end}};
  // A role whose keyword is not in the compiler's table keeps -1, and so does lsp_role_other,
  // which has no keyword of its own.
  for (int &r : k.of_role)
    r = -1;
  // Bounded by the array: a keyword past its end is later answered as lsp_role_other.
  k.count = std::min(n, sizeof k.of_keyword / sizeof k.of_keyword[0]);
  for (size_t i = 0; i < k.count; i++) {
    k.of_keyword[i] = lsp_role_other;
    for (const named &x : names)
      if (quorvel_same(t[i].keyword, x.keyword)) {
        k.of_keyword[i] = x.role;
        k.of_role[x.role] = static_cast<int>(i);
      }
  }
  return k;
}

const keyword_roles roles = find_roles();

bool word_char(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Appends to the lists of `d->a`, so they must be empty on entry; lsp_analyse sees to that.
// Positions, boxes and animations are numbered from 0 by their order in the text, not by the
// numbers written there, and frames restart at 0 in each animation.
void index_statements(lsp_document *d)
{
  lsp_analysis &a = d->a;
  const std::vector<quorvel_statement> &st = a.r.statements;
  // Written over the last analysis's entries: no growing and no clearing
  // when the statements are about as many again.
  a.info.resize(st.size());
  lsp_statement_info *info = a.info.data();
  std::vector<size_t> *frames = nullptr;  // of the last animation
  unsigned anim = 0;
  for (size_t i = 0; i < st.size(); i++) {
    lsp_statement_info in{lsp_role_of_keyword(st[i].keyword), 0, 0};
    switch (in.role) {
    case lsp_role_symbol:
      // When a statement of this kind is repeated, the last one is kept; the same holds for the
      // three below.
      a.symbol = i;
      break;
    case lsp_role_pixels:
      a.pixels = i;
      break;
    case lsp_role_bytes:
      a.bytes = i;
      break;
    case lsp_role_bpp:
      a.bpp = i;
      break;
    case lsp_role_position:
      in.index = static_cast<unsigned>(a.positions.size());
      a.positions.push_back(i);
      break;
    case lsp_role_box:
      in.index = static_cast<unsigned>(a.boxes.size());
      a.boxes.push_back(i);
      break;
    case lsp_role_animation:
      in.index = anim = static_cast<unsigned>(a.anims.size());
      a.anims.push_back(i);
      // Taken anew for each animation, since growing a.frames may move its elements and leave an
      // older pointer dangling.
      frames = &a.frames.emplace_back();
      // An accepted set gives the number of its frames: no growing.
      if (in.index < a.r.anims.size())
        frames->reserve(a.r.anims[in.index].frames.size());
      // Keeps nexts parallel to anims: an animation without a Next holds lsp_none.
      a.nexts.push_back(lsp_none);
      break;
    case lsp_role_frame:
      // Frame or Next before any Animation (the compiler's mistake): it
      // belongs to nothing.
      if (frames == nullptr) {
        in.role = lsp_role_other;
        break;
      }
      in.anim = anim;
      in.index = static_cast<unsigned>(frames->size());
      frames->push_back(i);
      break;
    case lsp_role_next:
      if (frames == nullptr) {
        in.role = lsp_role_other;
        break;
      }
      in.anim = anim;
      a.nexts.back() = i;
      break;
    default:
      break;
    }
    info[i] = in;
  }
  a.names.reserve(a.anims.size());
  for (size_t k = 0; k < a.anims.size(); k++)
    a.names.push_back(lsp_animation_name(*d, k));
}

}  // namespace

lsp_role lsp_role_of_keyword(int keyword)
{
  if (keyword < 0 || static_cast<size_t>(keyword) >= roles.count)
    return lsp_role_other;
  return roles.of_keyword[keyword];
}

int lsp_keyword_of_role(lsp_role role) { return roles.of_role[role]; }

// Pass `lines_current` as true only when d->lines already matches d->text; otherwise the line
// table is rebuilt here.
void lsp_analyse(lsp_document *d, bool lines_current)
{
  if (!lines_current)
    lsp_lines_into(d->text, &d->lines);
  // The memory of the last analysis is kept for this one: after an edit
  // the statements and their index are about as many again. The API
  // writes over the statements it has.
  std::vector<quorvel_statement> statements = std::move(d->a.r.statements);
  std::vector<lsp_statement_info> info = std::move(d->a.info);
  // Empties every list and index; only the two vectors moved out above come back, for their
  // storage.
  d->a = lsp_analysis{};
  lsp_analysis &a = d->a;
  a.r.statements = std::move(statements);
  a.info = std::move(info);
  if (d->text.size() > lsp_full_analysis_limit) {
    // A rejected compile takes every statement for its error lines, so
    // even a check would take gigabytes: such a document is kept, and not
    // compiled.
    a.reduced = true;
    a.r = quorvel_result{};
    return;
  }
  quorvel_compile_text_with("description", d->text, quorvel_lint_wants, &a.r);
  index_statements(d);
  // The box offset one past the last box is where the animations begin. With 2 animations, 3
  // positions and 1 box that is 10 + 4 + 6 + 8 = 28; a first animation of 2 frames takes 2 + 8 + 1
  // = 11 bytes, so the second starts at 39.
  size_t at = lsp_box_offset(a, a.r.boxes.size());
  a.anim_offsets.reserve(a.r.anims.size());
  for (const quorvel_anim_fact &f : a.r.anims) {
    a.anim_offsets.push_back(at);
    at += 2 + 4 * f.frames.size() + 1;
  }
  a.warnings = quorvel_lint_warnings(a.r);
}

// Binary search, relying on the names being in ascending order of `anim`. An animation without an
// entry gives an empty string.
std::string lsp_animation_name(const lsp_document &d, size_t anim)
{
  // The compiler's API reads the names (in the order of the text).
  const std::vector<quorvel_anim_name> &n = d.a.r.names;
  auto it = std::lower_bound(n.begin(), n.end(), anim, [](const quorvel_anim_name &x, size_t k) { return x.anim < k; });
  return it != n.end() && it->anim == anim ? it->text : std::string();
}

size_t lsp_statement_at(const lsp_analysis &a, size_t offset)
{
  const std::vector<quorvel_statement> &s = a.r.statements;
  // Finds the first statement that starts after `offset`; the one before it is the only candidate.
  auto it = std::upper_bound(s.begin(), s.end(), offset,
                             [](size_t o, const quorvel_statement &x) { return o < x.place.offset; });
  if (it == s.begin())
    return lsp_none;
  size_t i = static_cast<size_t>(it - s.begin()) - 1;
  // The end counts as inside, so a cursor just behind a statement still finds it; one in the gap
  // before the next gets lsp_none.
  return offset <= s[i].end.offset ? i : lsp_none;
}

// Length of the word or number at `offset`: "-12" gives 3, a lone "-" or other punctuation gives
// 1, and the end of the text gives 0.
size_t lsp_token_length(std::string_view text, size_t offset)
{
  if (offset >= text.size())
    return 0;
  size_t end = offset;
  if (text[end] == '-' && end + 1 < text.size() && digit(text[end + 1]))
    end++;
  while (end < text.size() && word_char(text[end]))
    end++;
  return end > offset ? end - offset : 1;
}

// Returns the argument's index, -1 on the keyword, -2 on the name and -3 elsewhere. Token ends are
// inclusive, so where two tokens touch, as in "12-3", the offset between them goes to the first
// argument. `s` must be a valid statement index.
int lsp_argument_at(const lsp_document &d, size_t s, size_t offset)
{
  const quorvel_statement &st = d.a.r.statements[s];
  if (offset >= st.place.offset && offset <= st.place.offset + lsp_token_length(d.text, st.place.offset))
    return -1;
  for (size_t i = 0; i < st.n_args; i++) {
    size_t at = st.args[i].place.offset;
    if (offset >= at && offset <= at + lsp_token_length(d.text, at))
      return static_cast<int>(i);
  }
  if (st.name_place.line != 0 && offset >= st.name_place.offset &&
      offset <= st.name_place.offset + lsp_token_length(d.text, st.name_place.offset))
    return -2;
  return -3;
}

// Whitespace and a backslash before a newline give no token. No state is carried in, so `from`
// should lie outside strings and comments; a token that crosses `to` is cut there.
std::vector<lsp_token> lsp_scan(std::string_view text, size_t from, size_t to)
{
  std::vector<lsp_token> out;
  size_t n = std::min(to, text.size());
  size_t keywords;
  const quorvel_statement_info *table = quorvel_statement_table(&keywords);
  for (size_t i = from; i < n;) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      i++;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      size_t j = i + 1;
      while (j < n && word_char(text[j]))
        j++;
      std::string_view w = text.substr(i, j - i);
      int keyword = -1;
      for (size_t k = 0; k < keywords && keyword < 0; k++)
        if (w == quorvel_text_of(table[k].keyword))
          keyword = static_cast<int>(k);
      out.push_back({keyword >= 0 ? lsp_token_keyword : lsp_token_identifier, i, j - i, keyword});
      i = j;
    } else if (digit(c) || (c == '-' && i + 1 < n && digit(text[i + 1]))) {
      // Digits only: "12ab" becomes a number and an identifier, while lsp_token_length takes it as
      // one word of 4.
      size_t j = i + 1;
      while (j < n && digit(text[j]))
        j++;
      out.push_back({lsp_token_number, i, j - i, -1});
      i = j;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      size_t j = i + 2;
      while (j < n && text[j] != '\n')
        j++;
      out.push_back({lsp_token_comment, i, j - i, -1});
      i = j;
    } else if (c == '\\' && i + 1 < n && text[i + 1] == '\n') {
      i += 2;
    } else if (c == '"') {
      // The string state: a quote, or a character other than a backslash
      // and a quote, closes it; other characters run up to a quote.
      size_t j = i + 1;
      // For "ab" in quotes, the inner loop runs from index 1 to the quote at 3, and the next pass
      // closes the string at 4. Without a closing quote it extends to the end of the range, across
      // newlines.
      while (j < n) {
        if (j + 1 < n && text[j] != '\\' && text[j + 1] == '"') {
          j += 2;
          break;
        }
        if (text[j] == '"') {
          j++;
          break;
        }
        while (j < n && text[j] != '"')
          j++;
      }
      out.push_back({lsp_token_string, i, j - i, -1});
      i = j;
    } else {
      // One token per byte, so a multibyte character yields several.
      out.push_back({lsp_token_stray, i, 1, -1});
      i++;
    }
  }
  return out;
}

std::string lsp_milliseconds(uint64_t ticks)
{
  // One decimal, rounded: 4 ticks at 60 Hz are 66.7 ms.
  uint64_t tenths = (ticks * 10000 + lsp_tick_rate / 2) / lsp_tick_rate;
  std::string s = quorvel_decimal(tenths / 10);
  // A whole number is shown without a decimal: 3 ticks at 60 Hz give "50".
  if (tenths % 10 != 0)
    s += quorvel_cat({".", quorvel_decimal(tenths % 10)});
  return s;
}

size_t lsp_position_offset(const lsp_analysis &a, size_t position) { return 10 + 2 * a.r.anims.size() + 2 * position; }

size_t lsp_box_offset(const lsp_analysis &a, size_t box)
{
  return 10 + 2 * a.r.anims.size() + 2 * a.r.positions.size() + 8 * box;
}

// An unknown animation gives 0, which is no real offset, as animations start at 10 or later.
size_t lsp_anim_offset(const lsp_analysis &a, size_t anim)
{
  return anim < a.anim_offsets.size() ? a.anim_offsets[anim] : 0;
}

// Frames take 4 bytes each, after the animation's first 2.
size_t lsp_frame_offset(const lsp_analysis &a, size_t anim, size_t frame)
{
  return lsp_anim_offset(a, anim) + 2 + 4 * frame;
}
