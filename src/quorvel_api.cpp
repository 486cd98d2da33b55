// SPDX-License-Identifier: Zlib
// The compiler in process (quorvel_api.h).
#include "quorvel_api.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "quorvel.h"
#include "quorvel.yac.h"

namespace {

constexpr quorvel_statement_spec statements[] = {
    {"Symbol", TOK_GR_SYMBOL, 1, {{"name", quorvel_arg_identifier, false}}},
    {"PictureSizePixels", TOK_GR_PICTURE_SIZE_PIXELS, 2,
     {{"width", quorvel_arg_u16, false}, {"height", quorvel_arg_u16, false}}},
    {"PictureSizeBytes", TOK_GR_PICTURE_SIZE_BYTES, 1, {{"bytes", quorvel_arg_u16, false}}},
    {"PictureBPP", TOK_GR_PICTURE_BPP, 1, {{"bits per pixel", quorvel_arg_u16, false}}},
    {"Position", TOK_GR_POSITION, 3,
     {{"index", quorvel_arg_number, false}, {"x", quorvel_arg_s8, false}, {"y", quorvel_arg_s8, false}}},
    {"BoundingBox", TOK_GR_BOUNDINGBOX, 5,
     {{"index", quorvel_arg_number, false},
      {"x1", quorvel_arg_s8, false},
      {"x2", quorvel_arg_s8, false},
      {"mirror width", quorvel_arg_kept, true},
      {"height", quorvel_arg_ignored, true}}},
    {"Animation", TOK_GR_ANIMATION, 1, {{"number", quorvel_arg_number, false}}},
    {"Frame", TOK_GR_FRAME, 4,
     {{"picture", quorvel_arg_u8, false},
      {"delay", quorvel_arg_u8, false},
      {"position", quorvel_arg_u8, true},
      {"bounding box", quorvel_arg_u8, true}}},
    {"Next", TOK_GR_NEXT, 2, {{"animation", quorvel_arg_u8, false}, {"frame", quorvel_arg_u8, true}}},
    {"End", TOK_GR_END, 0, {}},
};

// Where byte `offset` of `text` is.
struct line_index {
  std::vector<size_t> starts{0};
};

line_index index_lines(std::string_view text)
{
  line_index l;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n')
      l.starts.push_back(i + 1);
  return l;
}

quorvel_place place_of(const line_index &l, size_t offset)
{
  auto after = std::upper_bound(l.starts.begin(), l.starts.end(), offset);
  size_t line = static_cast<size_t>(after - l.starts.begin());
  return {static_cast<int64_t>(line), static_cast<int64_t>(offset - *(after - 1) + 1), offset};
}

void put16(std::vector<unsigned char> *b, unsigned v)
{
  b->push_back(static_cast<unsigned char>(v & 0xff));
  b->push_back(static_cast<unsigned char>(v >> 8 & 0xff));
}

// The facts and the bytes of the set the compiler just wrote.
void take_set(const t_anim_set *a, quorvel_result *r)
{
  r->symbol = a->symbol_name != nullptr ? a->symbol_name : "";
  r->picture_width = a->picture_size_pixels_x;
  r->picture_height = a->picture_size_pixels_y;
  r->picture_bytes = a->picture_size_bytes;
  r->picture_bpp = a->picture_bpp;
  for (const t_list *n = a->positions_data; n != nullptr; n = n->next) {
    const t_position *p = static_cast<const t_position *>(n->elem);
    r->positions.push_back({p->index, p->x, p->y});
  }
  for (const t_list *n = a->boundingboxes_data; n != nullptr; n = n->next) {
    const t_boundingbox *b = static_cast<const t_boundingbox *>(n->elem);
    s16 v[4];
    quorvel_box_values(b, a->picture_size_pixels_x, v);
    r->boxes.push_back({b->index, b->x1, b->x2, b->size_x, {v[0], v[1], v[2], v[3]}});
  }
  for (const t_list *n = a->anims_data; n != nullptr; n = n->next) {
    const t_anim *anim = static_cast<const t_anim *>(n->elem);
    quorvel_anim_fact f{anim->next_anim, anim->next_frame, {}};
    for (const t_list *m = anim->frames; m != nullptr; m = m->next) {
      const t_anim_frame *fr = static_cast<const t_anim_frame *>(m->elem);
      f.frames.push_back({fr->delay, fr->i_picture, fr->i_offset, fr->i_boundingbox});
    }
    r->anims.push_back(std::move(f));
  }
}

void lay_out_bytes(quorvel_result *r)
{
  std::vector<unsigned char> &b = r->bytes;
  size_t positions_offset = 10 + 2 * r->anims.size();
  size_t boxes_offset = positions_offset + 2 * r->positions.size();
  size_t anims_offset = boxes_offset + 8 * r->boxes.size();
  put16(&b, r->picture_bytes);
  put16(&b, static_cast<unsigned>(r->positions.size()));
  put16(&b, static_cast<unsigned>(positions_offset));
  put16(&b, static_cast<unsigned>(r->boxes.size()));
  put16(&b, static_cast<unsigned>(boxes_offset));
  size_t at = anims_offset;
  for (const quorvel_anim_fact &a : r->anims) {
    put16(&b, static_cast<unsigned>(at));
    at += 3 + 4 * a.frames.size();
  }
  for (const quorvel_position_fact &p : r->positions) {
    b.push_back(static_cast<unsigned char>(p.x));
    b.push_back(static_cast<unsigned char>(p.y));
  }
  for (const quorvel_box_fact &x : r->boxes)
    for (int v : x.values)
      put16(&b, static_cast<unsigned>(v) & 0xffff);
  for (const quorvel_anim_fact &a : r->anims) {
    b.push_back(static_cast<unsigned char>(a.next_anim));
    b.push_back(static_cast<unsigned char>(a.next_frame));
    for (const quorvel_frame_fact &f : a.frames)
      for (unsigned v : {f.delay, f.picture, f.position, f.box})
        b.push_back(static_cast<unsigned char>(v));
    b.push_back(0);
  }
}

// The statements of an accepted text: its tokens split at the keywords.
void take_statements(const line_index &lines, quorvel_result *r)
{
  std::string ignored;
  quorvel_reset();
  yylex_set_input(r->input);
  quorvel_capture_out = &ignored;
  quorvel_capture_err = &ignored;
  jmp_buf trap;
  quorvel_exit_trap = &trap;
  if (setjmp(trap) == 0) {  // the text was accepted: no exit on the way
    const char *start = yylex_input().data();
    for (int kind = yylex(); kind != TOK_EOF; kind = yylex()) {
      quorvel_place at = place_of(lines, static_cast<size_t>(yytext.data() - start));
      if (kind >= TOK_GR_SYMBOL && kind <= TOK_GR_END)
        r->statements.push_back({kind - TOK_GR_SYMBOL, at, {}});
      else if (kind == TOK_INT && !r->statements.empty())
        r->statements.back().args.push_back({yylval.v_int, at});
    }
  }
  quorvel_exit_trap = nullptr;
  quorvel_capture_out = nullptr;
  quorvel_capture_err = nullptr;
}

quorvel_error_kind kind_of(const quorvel_result &r)
{
  if (r.status == 0)
    return quorvel_error_none;
  const std::string &e = r.err;
  if (e.find("parse error") != std::string::npos)
    return quorvel_error_syntax;
  if (e.find("already defined!") != std::string::npos)
    return quorvel_error_repeated;
  if (e.find("Quitting due to at least one error.") != std::string::npos)
    return quorvel_error_check;
  if (r.out.find("Unterminated") != std::string::npos)
    return quorvel_error_unterminated;
  return quorvel_error_other;
}

int read_file(const char *path, std::string *text, quorvel_result *r)
{
  FILE *f = fopen(path, "rt");
  if (f == nullptr) {
    int e = errno;
    r->err = (path[0] != '\0' ? std::string(quorvel_path_text(path, false)) + ": " : std::string()) +
             strerror(e) + "\n";
    quorvel_reset();
    r->status = e == ENOMEM ? 2 : 1;
    r->error = quorvel_error_open;
    return r->status;
  }
  char chunk[1 << 16];
  for (;;) {
    size_t n = fread(chunk, 1, sizeof chunk, f);
    text->append(chunk, n);
    if (n == 0)
      break;
  }
  bool failed = ferror(f) != 0;
  int e = errno;
  fclose(f);
  if (failed) {
    r->err = std::string(quorvel_path_text(path, false)) + ": " + strerror(e) + "\n";
    quorvel_reset();
    r->status = 2;
    r->error = quorvel_error_read;
    return 2;
  }
  return 0;
}

}  // namespace

int quorvel_compile_text(const char *name, std::string_view text, quorvel_result *r)
{
  *r = quorvel_result{};
  r->input.assign(text);
  std::vector<size_t> echoes;
  quorvel_capture_out = &r->out;
  quorvel_capture_err = &r->err;
  yylex_echoes = &echoes;
  r->status = quorvel_run_string(name, r->input);
  quorvel_capture_out = nullptr;
  quorvel_capture_err = nullptr;
  yylex_echoes = nullptr;
  line_index lines = index_lines(r->input);
  for (size_t e : echoes)
    r->echoes.push_back({static_cast<unsigned char>(r->input[e]), place_of(lines, e)});
  r->error = kind_of(*r);
  if (r->status == 0) {
    take_set(&anim_set, r);
    lay_out_bytes(r);
    r->text = r->out.substr(std::min(echoes.size(), r->out.size()));
    take_statements(lines, r);
  }
  quorvel_reset();
  return r->status;
}

int quorvel_compile_file(const char *path, quorvel_result *r)
{
  *r = quorvel_result{};
  std::string text;
  if (read_file(path, &text, r) != 0)
    return r->status;
  return quorvel_compile_text(path, text, r);
}

std::string quorvel_error_lines(const quorvel_result &r, const char *file)
{
  // A first form: the compiler's lines, each with the file in front.
  std::string lines;
  if (r.status == 0)
    return lines;
  size_t echoed = std::min(r.echoes.size(), r.out.size());
  std::string all = r.out.substr(echoed) + r.err;
  size_t at = 0;
  while (at < all.size()) {
    size_t eol = all.find('\n', at);
    if (eol == std::string::npos)
      eol = all.size();
    std::string msg = all.substr(at, eol - at);
    if (!msg.empty())
      lines += std::string(file) + ": error: " + msg + "\n";
    at = eol + 1;
  }
  return lines;
}

const quorvel_statement_spec *quorvel_statement_table(size_t *count)
{
  *count = sizeof statements / sizeof statements[0];
  return statements;
}
