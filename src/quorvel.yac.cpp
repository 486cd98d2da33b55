// The parser: recursive descent over yylex, one function per statement.
//
// A statement's action runs as soon as the statement is complete. One
// whose arguments are all required is complete at its last argument, and
// its action runs before the next token is scanned. One with optional
// trailing integers reads one more token; when that is not an integer, the
// action runs and the token begins the next statement.
#include <cstdio>
#include <cstring>

#include "list.h"
#include "quorvel.yac.h"

namespace {

int la;  // the token read but not yet used

[[noreturn]] void unexpected(int expected)
{
  char msg[128];
  if (expected >= 0)
    snprintf(msg, sizeof msg, "parse error, unexpected %s, expecting %s", yytoken_name(la),
             yytoken_name(expected));
  else
    snprintf(msg, sizeof msg, "parse error, unexpected %s", yytoken_name(la));
  yyerror(msg);
}

s32 expect_int()
{
  la = yylex();
  if (la != TOK_INT)
    unexpected(TOK_INT);
  return yylval.v_int;
}

// True when the next token is an integer, which then extends the statement.
bool optional_int()
{
  la = yylex();
  return la == TOK_INT;
}

template <typename T>
T *new_record()
{
  T *r = static_cast<T *>(quorvel_alloc(sizeof(T)));
  *r = T{};
  return r;
}

t_anim *current_anim(const char *keyword, s32 line)
{
  if (anim_current == nullptr)
    quorvel_fatal("line %d: %s before any Animation!", line, keyword);
  return anim_current;
}

// Symbol IDENT
void parse_symbol()
{
  la = yylex();
  if (la != TOK_IDENT)
    unexpected(TOK_IDENT);
  if (anim_set.symbol_name != nullptr)
    quorvel_fatal("SymbolName already defined!");
  anim_set.symbol_name = yylval.v_string;
  la = yylex();
}

// PictureSizePixels INT INT
void parse_picture_size_pixels()
{
  s32 w = expect_int();
  s32 h = expect_int();
  if (anim_set.picture_size_pixels_x != 0 || anim_set.picture_size_pixels_y != 0)
    quorvel_fatal("PictureSizePixels already defined!");
  anim_set.picture_size_pixels_x = static_cast<u16>(w);
  anim_set.picture_size_pixels_y = static_cast<u16>(h);
  la = yylex();
}

// A property given by one integer, which may be set once (0 counts as not set).
void parse_property(u16 *field, const char *name)
{
  s32 n = expect_int();
  if (*field != 0)
    quorvel_fatal("%s already defined!", name);
  *field = static_cast<u16>(n);
  la = yylex();
}

// PictureSizeBytes INT
void parse_picture_size_bytes() { parse_property(&anim_set.picture_size_bytes, "PictureSizeBytes"); }

// PictureBPP INT
void parse_picture_bpp() { parse_property(&anim_set.picture_bpp, "PictureBPP"); }

// Position INT INT INT
void parse_position()
{
  t_position *pos = new_record<t_position>();
  pos->index = static_cast<u16>(expect_int());
  pos->x = static_cast<s8>(expect_int());
  pos->y = static_cast<s8>(expect_int());
  list_add_to_end(&anim_set.positions_data, pos);
  la = yylex();
}

// BoundingBox INT INT INT [INT INT]
void parse_boundingbox()
{
  t_boundingbox *box = new_record<t_boundingbox>();
  box->index = static_cast<u16>(expect_int());
  box->x1 = static_cast<s8>(expect_int());
  box->x2 = static_cast<s8>(expect_int());
  if (optional_int()) {
    box->size_x = yylval.v_int;
    expect_int();  // the height is read and not kept
    list_add_to_end(&anim_set.boundingboxes_data, box);
    la = yylex();
  } else {
    list_add_to_end(&anim_set.boundingboxes_data, box);
  }
}

// Animation INT
void parse_animation()
{
  expect_int();  // the number only documents the description
  t_anim *anim = new_record<t_anim>();
  anim->pointer = anim_set.output_pos;
  list_add_to_end(&anim_set.anims_data, anim);
  anim_current = anim;
  anim_set.output_pos += 3;  // the next pair and the end of the frame list
  la = yylex();
}

// Frame INT INT [INT [INT]]
void parse_frame()
{
  s32 line = yylineno;
  t_anim_frame *frame = new_record<t_anim_frame>();
  frame->i_picture = static_cast<u8>(expect_int());
  frame->delay = static_cast<u8>(expect_int());
  bool complete = false;
  if (optional_int()) {
    frame->i_offset = static_cast<u8>(yylval.v_int);
    if (optional_int()) {
      frame->i_boundingbox = static_cast<u8>(yylval.v_int);
      complete = true;
    }
  }
  t_anim *anim = current_anim("Frame", line);
  list_add_to_end(&anim->frames, frame);
  anim_set.output_pos += 4;
  if (complete)
    la = yylex();
}

// Next INT [INT]
void parse_next()
{
  s32 line = yylineno;
  s32 a = expect_int();
  s32 f = 0;
  bool complete = false;
  if (optional_int()) {
    f = yylval.v_int;
    complete = true;
  }
  t_anim *anim = current_anim("Next", line);
  anim->next_anim = static_cast<u8>(a);
  anim->next_frame = static_cast<u8>(f);
  if (complete)
    la = yylex();
}

}  // namespace

void yyerror(const char *s)
{
  quorvel_error("line %d: %s", yylineno, s);
  quorvel_exit(1);
}

int yyparse(void)
{
  la = yylex();
  for (;;) {
    switch (la) {
    case TOK_EOF:
      return 0;
    case TOK_GR_SYMBOL:
      parse_symbol();
      break;
    case TOK_GR_PICTURE_SIZE_PIXELS:
      parse_picture_size_pixels();
      break;
    case TOK_GR_PICTURE_SIZE_BYTES:
      parse_picture_size_bytes();
      break;
    case TOK_GR_PICTURE_BPP:
      parse_picture_bpp();
      break;
    case TOK_GR_POSITION:
      parse_position();
      break;
    case TOK_GR_BOUNDINGBOX:
      parse_boundingbox();
      break;
    case TOK_GR_ANIMATION:
      parse_animation();
      break;
    case TOK_GR_FRAME:
      parse_frame();
      break;
    case TOK_GR_NEXT:
      parse_next();
      break;
    case TOK_GR_END:  // does nothing, and does not end the input
      la = yylex();
      break;
    default:
      unexpected(-1);
    }
  }
}
