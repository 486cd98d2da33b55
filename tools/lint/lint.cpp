// The lint: runs the compiler on the description, then reads the accepted
// set for what is almost surely a mistake.
//
// Two passes over the text. The compiler's own run decides whether the
// description is accepted, gives its messages when it is not, and leaves
// the parsed set, from which the facts are taken (counts, Next pairs,
// frames as stored). A second scan of the same text gives every token with
// its place and raw value; an accepted description is a plain sequence of
// keywords each followed by its arguments, so splitting the tokens at the
// keywords gives the statements, which say where each fact was written.
#include "lint.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quorvel.h"
#include "quorvel.yac.h"

namespace {

// ---------------------------------------------------------------------------
// The compiler's runs

struct compile_run {
  int status;
  std::string out, err;
  std::vector<size_t> echoes;
};

// The compiler's state and the caller's settings, put back after a run.
struct saved_settings {
  std::string *out, *err;
  jmp_buf *trap;
  std::vector<size_t> *echoes;
};

void capture(compile_run *r, saved_settings *saved)
{
  *saved = {quorvel_capture_out, quorvel_capture_err, quorvel_exit_trap, yylex_echoes};
  quorvel_capture_out = &r->out;
  quorvel_capture_err = &r->err;
  yylex_echoes = &r->echoes;
}

void restore(const saved_settings *saved)
{
  quorvel_capture_out = saved->out;
  quorvel_capture_err = saved->err;
  quorvel_exit_trap = saved->trap;
  yylex_echoes = saved->echoes;
}

// Reads the file as the driver does (mode "rt", to its end) and says what
// it says when that fails, with its status. Not through quorvel_main: its
// scanner would lose its input buffer on a read failure in process.
int read_description(const char *path, std::string *text, std::string *err)
{
  FILE *f = fopen(path, "rt");
  if (f == nullptr) {  // the form of perror(path)
    *err = (path[0] != '\0' ? std::string(path) + ": " : std::string()) + strerror(errno) + "\n";
    return 1;
  }
  char chunk[1 << 16];
  for (;;) {
    size_t n = fread(chunk, 1, sizeof chunk, f);
    text->append(chunk, n);
    if (n == 0)
      break;
  }
  bool failed = ferror(f) != 0;
  int failure = errno;
  fclose(f);
  if (failed) {
    *err = std::string(path) + ": " + strerror(failure) + "\n";
    return 2;
  }
  return 0;
}

// The tokens of an accepted text, as the compiler's scanner finds them.
struct token {
  int kind;
  size_t offset;  // of its first byte in the text
  s32 value;  // TOK_INT only
};

void scan(std::string_view text, std::vector<token> *tokens)
{
  std::string ignored;
  std::string *out = quorvel_capture_out, *err = quorvel_capture_err;
  std::vector<size_t> *echoes = yylex_echoes;
  jmp_buf *outer = quorvel_exit_trap;
  quorvel_reset();
  yylex_set_input(text);
  quorvel_capture_out = &ignored;  // the echoes, once more
  quorvel_capture_err = &ignored;
  yylex_echoes = nullptr;
  jmp_buf trap;
  quorvel_exit_trap = &trap;
  if (setjmp(trap) == 0) {  // the compiler accepted the text: no exit on the way
    const char *start = yylex_input().data();
    for (int kind = yylex(); kind != TOK_EOF; kind = yylex())
      tokens->push_back({kind, static_cast<size_t>(yytext.data() - start), kind == TOK_INT ? yylval.v_int : 0});
  }
  quorvel_exit_trap = outer;
  quorvel_capture_out = out;
  quorvel_capture_err = err;
  yylex_echoes = echoes;
}

// ---------------------------------------------------------------------------
// The facts of the parsed set

struct lint_frame {
  unsigned delay, picture, position, box;
};

struct lint_anim {
  unsigned next_anim, next_frame;
  std::vector<lint_frame> frames;
};

struct set_facts {
  std::string symbol;
  size_t positions = 0, boxes = 0;
  std::vector<lint_anim> anims;
};

set_facts facts_of(const t_anim_set *a)
{
  set_facts f;
  f.symbol = a->symbol_name != nullptr ? a->symbol_name : "";
  for (const t_list *n = a->positions_data; n != nullptr; n = n->next)
    f.positions++;
  for (const t_list *n = a->boundingboxes_data; n != nullptr; n = n->next)
    f.boxes++;
  for (const t_list *n = a->anims_data; n != nullptr; n = n->next) {
    const t_anim *anim = static_cast<const t_anim *>(n->elem);
    lint_anim la{anim->next_anim, anim->next_frame, {}};
    for (const t_list *m = anim->frames; m != nullptr; m = m->next) {
      const t_anim_frame *fr = static_cast<const t_anim_frame *>(m->elem);
      la.frames.push_back({fr->delay, fr->i_picture, fr->i_offset, fr->i_boundingbox});
    }
    f.anims.push_back(la);
  }
  return f;
}

// ---------------------------------------------------------------------------
// Statements and the checks

struct statement {
  token keyword;
  std::vector<token> args;
};

std::vector<statement> statements_of(const std::vector<token> &tokens)
{
  std::vector<statement> s;
  for (const token &t : tokens) {
    if (t.kind >= TOK_GR_SYMBOL && t.kind <= TOK_GR_END)
      s.push_back({t, {}});
    else if (!s.empty())
      s.back().args.push_back(t);
  }
  return s;
}

struct warning {
  size_t offset;
  std::string text;  // the message and the check's name
};

void warn(std::vector<warning> *w, size_t offset, const std::string &message, const char *check)
{
  w->push_back({offset, message + " [" + check + "]"});
}

std::string str(long v) { return std::to_string(v); }

// "3 positions (0 to 2)", "1 position (0)"
std::string count_of(size_t n, const char *one, const char *many)
{
  if (n == 1)
    return std::string("1 ") + one + " (0)";
  return str(static_cast<long>(n)) + " " + many + " (0 to " + str(static_cast<long>(n) - 1) + ")";
}

// What each argument of a statement is stored in.
enum field_kind { F_KEPT, F_NUMBER, F_U8, F_S8, F_U16 };

struct field {
  field_kind kind;
  const char *name;  // after the keyword in messages; empty for one-value statements
};

constexpr int max_args = 5;

struct statement_fields {
  int keyword;
  field args[max_args];
};

// BoundingBox's width is kept whole and its height not at all; Position,
// BoundingBox and Animation numbers are only comments (the numbering check).
constexpr statement_fields fields[] = {
    {TOK_GR_PICTURE_SIZE_PIXELS, {{F_U16, " width"}, {F_U16, " height"}}},
    {TOK_GR_PICTURE_SIZE_BYTES, {{F_U16, ""}}},
    {TOK_GR_PICTURE_BPP, {{F_U16, ""}}},
    {TOK_GR_POSITION, {{F_NUMBER, ""}, {F_S8, " x"}, {F_S8, " y"}}},
    {TOK_GR_BOUNDINGBOX, {{F_NUMBER, ""}, {F_S8, " x1"}, {F_S8, " x2"}, {F_KEPT, ""}, {F_KEPT, ""}}},
    {TOK_GR_ANIMATION, {{F_NUMBER, ""}}},
    {TOK_GR_FRAME, {{F_U8, " picture"}, {F_U8, " delay"}, {F_U8, " position"}, {F_U8, " bounding box"}}},
    {TOK_GR_NEXT, {{F_U8, " animation"}, {F_U8, " frame"}}},
};

const char *keyword_text(int kind)
{
  switch (kind) {
  case TOK_GR_PICTURE_SIZE_PIXELS:
    return "PictureSizePixels";
  case TOK_GR_PICTURE_SIZE_BYTES:
    return "PictureSizeBytes";
  case TOK_GR_PICTURE_BPP:
    return "PictureBPP";
  case TOK_GR_POSITION:
    return "Position";
  case TOK_GR_BOUNDINGBOX:
    return "BoundingBox";
  case TOK_GR_ANIMATION:
    return "Animation";
  case TOK_GR_FRAME:
    return "Frame";
  case TOK_GR_NEXT:
    return "Next";
  default:
    return "";
  }
}

void check_truncation(const statement &s, std::vector<warning> *w)
{
  for (const statement_fields &sf : fields) {
    if (sf.keyword != s.keyword.kind)
      continue;
    for (size_t i = 0; i < s.args.size() && i < max_args; i++) {
      const field &f = sf.args[i];
      long v = s.args[i].value;
      long stored = v;
      const char *range = "";
      if (f.kind == F_U8) {
        stored = v & 0xff;
        range = "a byte (0 to 255)";
      } else if (f.kind == F_S8) {
        stored = static_cast<s8>(static_cast<u8>(v & 0xff));
        range = "a signed byte (-128 to 127)";
      } else if (f.kind == F_U16) {
        stored = v & 0xffff;
        range = "16 bits (0 to 65535)";
      }
      if (stored != v)
        warn(w, s.args[i].offset,
             std::string(keyword_text(s.keyword.kind)) + f.name + " " + str(v) + " does not fit in " + range +
                 ": it is stored as " + str(stored),
             "truncated-value");
    }
  }
}

// The number of a Position, BoundingBox or Animation against its place.
void check_numbering(const statement &s, size_t place, const char *what, const char *users,
                     std::vector<warning> *w)
{
  if (s.args.empty() || s.args[0].value == static_cast<long>(place))
    return;
  warn(w, s.args[0].offset,
       std::string(keyword_text(s.keyword.kind)) + " numbered " + str(s.args[0].value) + " is " + what + " " +
           str(static_cast<long>(place)) + " by its place in the file; " + users +
           " the place, the number is only a comment",
       "numbering");
}

// Where each animation was written, and its last Next statement.
struct anim_place {
  const statement *animation;
  const statement *next;  // null without one: the pair stays 0 0
};

void check_next(const set_facts &f, size_t k, const anim_place &at, std::vector<warning> *w)
{
  const lint_anim &a = f.anims[k];
  if (a.next_anim >= f.anims.size()) {  // an absent Next is 0 0, and animation 0 exists
    warn(w, at.next != nullptr ? at.next->args[0].offset : at.animation->keyword.offset,
         "Next animation " + str(a.next_anim) + " does not exist: the set has " +
             count_of(f.anims.size(), "animation", "animations"),
         "next-animation");
    return;
  }
  const lint_anim &to = f.anims[a.next_anim];
  if (a.next_frame < to.frames.size())
    return;
  std::string has = to.frames.empty() ? "has no frames" : "has " + count_of(to.frames.size(), "frame", "frames");
  if (at.next == nullptr) {
    warn(w, at.animation->keyword.offset,
         "animation " + str(static_cast<long>(k)) +
             " has no Next, so it goes on at frame 0 of animation 0, which " + has,
         "next-frame");
    return;
  }
  size_t offset = at.next->args[at.next->args.size() > 1 ? 1 : 0].offset;
  warn(w, offset,
       "Next frame " + str(a.next_frame) + " does not exist: animation " + str(a.next_anim) + " " + has,
       "next-frame");
}

void check_frame(const set_facts &f, size_t k, const lint_frame &fr, const statement &s, std::vector<warning> *w)
{
  if (s.args.size() > 1 && fr.delay == 0)
    warn(w, s.args[1].offset,
         "Frame delay 0: readers that stop at the 0 that ends the frames end animation " +
             str(static_cast<long>(k)) + " here, and the player never shows the frame",
         "zero-delay");
  if (s.args.size() > 2 && fr.position >= f.positions)
    warn(w, s.args[2].offset,
         "Frame position " + str(fr.position) + " does not exist: the set has " +
             count_of(f.positions, "position", "positions"),
         "frame-position");
  if (s.args.size() > 3 && fr.box >= f.boxes)
    warn(w, s.args[3].offset,
         "Frame bounding box " + str(fr.box) + " does not exist: the set has " +
             count_of(f.boxes, "bounding box", "bounding boxes"),
         "frame-box");
}

// Characters outside any token, one warning for each run of adjacent ones.
void check_echoes(std::string_view text, const std::vector<size_t> &echoes, std::vector<warning> *w)
{
  for (size_t i = 0; i < echoes.size();) {
    size_t j = i + 1;
    while (j < echoes.size() && echoes[j] == echoes[j - 1] + 1)
      j++;
    std::string shown;
    for (size_t e = i; e < j && e < i + 16; e++)
      quorvel_lint_show_byte(static_cast<unsigned char>(text[echoes[e]]), '\'', &shown);
    if (j - i > 16)
      shown += "...";
    warn(w, echoes[i],
         std::string(j - i == 1 ? "character '" : str(static_cast<long>(j - i)) + " characters '") + shown +
             (j - i == 1 ? "' belongs" : "' belong") +
             " to no token: the compiler copies it to its output ahead of the generated C, which will not compile",
         "stray-character");
    i = j;
  }
}

std::vector<warning> check(std::string_view text, const set_facts &f, const std::vector<statement> &stmts,
                           const std::vector<size_t> &echoes)
{
  std::vector<warning> w;
  std::vector<anim_place> places;
  size_t positions = 0, boxes = 0, frame = 0;
  for (const statement &s : stmts) {
    check_truncation(s, &w);
    switch (s.keyword.kind) {
    case TOK_GR_POSITION:
      check_numbering(s, positions++, "position", "frames use", &w);
      break;
    case TOK_GR_BOUNDINGBOX:
      check_numbering(s, boxes++, "bounding box", "frames use", &w);
      break;
    case TOK_GR_ANIMATION:
      check_numbering(s, places.size(), "animation", "Next uses", &w);
      places.push_back({&s, nullptr});
      frame = 0;
      break;
    case TOK_GR_FRAME:
      if (!places.empty() && frame < f.anims[places.size() - 1].frames.size())
        check_frame(f, places.size() - 1, f.anims[places.size() - 1].frames[frame], s, &w);
      frame++;
      break;
    case TOK_GR_NEXT:
      if (!places.empty())
        places.back().next = &s;
      break;
    }
  }
  for (size_t k = 0; k < places.size() && k < f.anims.size(); k++) {
    if (f.anims[k].frames.empty())
      warn(&w, places[k].animation->keyword.offset,
           "animation " + str(static_cast<long>(k)) + " has no frames: it has nothing to show, and the player stops at it",
           "empty-animation");
    check_next(f, k, places[k], &w);
  }
  check_echoes(text, echoes, &w);
  std::stable_sort(w.begin(), w.end(), [](const warning &a, const warning &b) { return a.offset < b.offset; });
  return w;
}

void append_report(const char *name, std::string_view text, const std::vector<warning> &w, std::string *report)
{
  std::vector<size_t> line_starts{0};
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n')
      line_starts.push_back(i + 1);
  for (const warning &x : w) {
    auto after = std::upper_bound(line_starts.begin(), line_starts.end(), x.offset);
    size_t line = static_cast<size_t>(after - line_starts.begin());
    size_t column = x.offset - *(after - 1) + 1;
    *report += std::string(name) + ":" + std::to_string(line) + ":" + std::to_string(column) +
               ": warning: " + x.text + "\n";
  }
}

// ---------------------------------------------------------------------------
// The graph

// Appended rather than "f" + std::to_string(n), on which g++ 12 at -O3
// gives a false -Wrestrict (an error in the presets).
std::string frame_port(size_t n)
{
  std::string port = "f";
  port += std::to_string(n);
  return port;
}

void append_graph(const set_facts &f, std::string *g)
{
  *g += "digraph \"" + f.symbol + "_set\" {\n";
  *g += "  rankdir=LR;\n";
  *g += "  node [shape=plaintext, fontname=\"Helvetica\", fontsize=11];\n";
  *g += "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  for (size_t k = 0; k < f.anims.size(); k++) {
    const lint_anim &a = f.anims[k];
    *g += "  a" + std::to_string(k) +
          " [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
          "<tr><td port=\"title\" bgcolor=\"lightgrey\"><b>animation " +
          std::to_string(k) + "</b></td></tr>";
    for (size_t n = 0; n < a.frames.size(); n++) {
      std::string delay = "delay " + std::to_string(a.frames[n].delay);
      if (a.frames[n].delay == 0)
        delay = "<font color=\"red\">" + delay + "</font>";
      *g += "<tr><td port=\"" + frame_port(n) + "\" align=\"left\">" + std::to_string(n) + ": picture " +
            std::to_string(a.frames[n].picture) + ", " + delay + "</td></tr>";
    }
    if (a.frames.empty())
      *g += "<tr><td><font color=\"red\">no frames</font></td></tr>";
    *g += "</table>>];\n";
  }
  std::vector<unsigned> missing;
  for (size_t k = 0; k < f.anims.size(); k++) {
    const lint_anim &a = f.anims[k];
    std::string from = "a" + std::to_string(k) + ":" + (a.frames.empty() ? "title" : frame_port(a.frames.size() - 1));
    std::string frame = "frame " + std::to_string(a.next_frame);
    std::string broken = ", style=dashed, color=red, fontcolor=red";
    if (a.next_anim >= f.anims.size()) {
      std::string node = "missing" + std::to_string(a.next_anim);
      if (std::find(missing.begin(), missing.end(), a.next_anim) == missing.end()) {
        missing.push_back(a.next_anim);
        *g += "  " + node + " [shape=box, style=dashed, color=red, fontcolor=red, label=\"animation " +
              std::to_string(a.next_anim) + "\\nmissing\"];\n";
      }
      *g += "  " + from + " -> " + node + " [label=\"" + frame + "\"" + broken + "];\n";
    } else if (a.next_frame >= f.anims[a.next_anim].frames.size()) {
      *g += "  " + from + " -> a" + std::to_string(a.next_anim) + ":title [label=\"" + frame + " (missing)\"" +
            broken + "];\n";
    } else {
      *g += "  " + from + " -> a" + std::to_string(a.next_anim) + ":" + frame_port(a.next_frame) + " [label=\"" +
            frame + "\"];\n";
    }
  }
  *g += "}\n";
}

// ---------------------------------------------------------------------------

// The compiler's run is done, with its outcome in `r`.
int lint(const char *name, compile_run *r, std::string *report, std::string *graph)
{
  if (r->status != 0) {
    size_t echoed = std::min(r->echoes.size(), r->out.size());
    *report += r->out.substr(echoed) + r->err;
    return r->status > 0 ? -r->status : -1;
  }
  set_facts f = facts_of(&anim_set);
  std::string text(yylex_input());
  std::vector<token> tokens;
  scan(text, &tokens);
  std::vector<warning> w = check(text, f, statements_of(tokens), r->echoes);
  append_report(name, text, w, report);
  if (graph != nullptr)
    append_graph(f, graph);
  return static_cast<int>(w.size());
}

}  // namespace

void quorvel_lint_show_byte(unsigned char c, char quote, std::string *out)
{
  if (c >= 0x20 && c < 0x7f && c != '\\' && c != static_cast<unsigned char>(quote)) {
    *out += static_cast<char>(c);
  } else {
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02x", c);
    *out += hex;
  }
}

int quorvel_lint_file(const char *path, std::string *report, std::string *graph)
{
  std::string text, err;
  int status = read_description(path, &text, &err);
  if (status != 0) {
    *report += err;
    return -status;
  }
  return quorvel_lint_string(path, text, report, graph);
}

int quorvel_lint_string(const char *name, std::string_view text, std::string *report, std::string *graph)
{
  compile_run r{};
  saved_settings saved;
  capture(&r, &saved);
  r.status = quorvel_run_string(name, text);
  int result = lint(name, &r, report, graph);
  quorvel_reset();
  restore(&saved);
  return result;
}
