#include <gtest/gtest.h>

#include "harness.h"
#include "list.h"
#include "quorvel.yac.h"

namespace {

template <typename T>
const T *nth(t_list *list, int n)
{
  for (; n > 0 && list != nullptr; n--)
    list = list->next;
  return list == nullptr ? nullptr : static_cast<const T *>(list->elem);
}

TEST(Parse, EveryStatementAndTruncation)
{
  run_result r = parse(
      "Symbol hero PictureSizePixels 65537 -1 PictureSizeBytes 70000 PictureBPP 4\n"
      "Position 0 200 -1 Position 65536 -128 127\n"
      "BoundingBox 1 -8 7 BoundingBox 2 300 -300 16 99 BoundingBox 3 0 0 -2147483648 0\n"
      "Animation 7 Frame 256 257 258 259 Frame 1 2 Frame 3 4 5 Next 9\n"
      "Animation 8 Next 1 2 End Next 300 -1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_STREQ(anim_set.symbol_name, "hero");
  EXPECT_EQ(anim_set.picture_size_pixels_x, 1);
  EXPECT_EQ(anim_set.picture_size_pixels_y, 65535);
  EXPECT_EQ(anim_set.picture_size_bytes, 4464);
  EXPECT_EQ(anim_set.picture_bpp, 4);

  ASSERT_EQ(list_size(anim_set.positions_data), 2);
  const t_position *p0 = nth<t_position>(anim_set.positions_data, 0);
  EXPECT_EQ(p0->index, 0);
  EXPECT_EQ(p0->x, -56);
  EXPECT_EQ(p0->y, -1);
  const t_position *p1 = nth<t_position>(anim_set.positions_data, 1);
  EXPECT_EQ(p1->index, 0);
  EXPECT_EQ(p1->x, -128);
  EXPECT_EQ(p1->y, 127);

  ASSERT_EQ(list_size(anim_set.boundingboxes_data), 3);
  const t_boundingbox *b0 = nth<t_boundingbox>(anim_set.boundingboxes_data, 0);
  EXPECT_EQ(b0->index, 1);
  EXPECT_EQ(b0->x1, -8);
  EXPECT_EQ(b0->x2, 7);
  EXPECT_EQ(b0->size_x, 0);
  const t_boundingbox *b1 = nth<t_boundingbox>(anim_set.boundingboxes_data, 1);
  EXPECT_EQ(b1->x1, 44);
  EXPECT_EQ(b1->x2, -44);
  EXPECT_EQ(b1->size_x, 16);
  EXPECT_EQ(nth<t_boundingbox>(anim_set.boundingboxes_data, 2)->size_x, INT32_MIN);

  ASSERT_EQ(list_size(anim_set.anims_data), 2);
  const t_anim *a0 = nth<t_anim>(anim_set.anims_data, 0);
  EXPECT_EQ(a0->pointer, 0u);
  EXPECT_EQ(a0->next_anim, 9);
  EXPECT_EQ(a0->next_frame, 0);
  ASSERT_EQ(list_size(a0->frames), 3);
  const t_anim_frame *f0 = nth<t_anim_frame>(a0->frames, 0);
  EXPECT_EQ(f0->i_picture, 0);
  EXPECT_EQ(f0->delay, 1);
  EXPECT_EQ(f0->i_offset, 2);
  EXPECT_EQ(f0->i_boundingbox, 3);
  const t_anim_frame *f1 = nth<t_anim_frame>(a0->frames, 1);
  EXPECT_EQ(f1->i_picture, 1);
  EXPECT_EQ(f1->delay, 2);
  EXPECT_EQ(f1->i_offset, 0);
  EXPECT_EQ(f1->i_boundingbox, 0);
  const t_anim_frame *f2 = nth<t_anim_frame>(a0->frames, 2);
  EXPECT_EQ(f2->i_offset, 5);
  EXPECT_EQ(f2->i_boundingbox, 0);

  // A second Next overwrites the first; End changes nothing.
  const t_anim *a1 = nth<t_anim>(anim_set.anims_data, 1);
  EXPECT_EQ(a1->pointer, 15u);
  EXPECT_EQ(a1->next_anim, 44);
  EXPECT_EQ(a1->next_frame, 255);
  EXPECT_EQ(a1->frames, nullptr);
  EXPECT_EQ(anim_set.output_pos, 18u);
}

TEST(Parse, RunningByteCount)
{
  ASSERT_EQ(parse("Animation 0 Frame 1 1 Frame 2 2 Frame 3 3 Animation 1 Frame 4 4").status, 0);
  EXPECT_EQ(nth<t_anim>(anim_set.anims_data, 0)->pointer, 0u);
  EXPECT_EQ(nth<t_anim>(anim_set.anims_data, 1)->pointer, 15u);
  EXPECT_EQ(anim_set.output_pos, 22u);
}

TEST(Parse, StatementsSpanLines)
{
  ASSERT_EQ(parse("Animation 0\nFrame 1 2\n3\nNext\n4\n\n5\nFrame 6 7").status, 0);
  const t_anim *a = nth<t_anim>(anim_set.anims_data, 0);
  EXPECT_EQ(nth<t_anim_frame>(a->frames, 0)->i_offset, 3);
  EXPECT_EQ(a->next_anim, 4);
  EXPECT_EQ(a->next_frame, 5);
  EXPECT_EQ(list_size(a->frames), 2);
}

TEST(Parse, FramesFollowTheLastAnimation)
{
  ASSERT_EQ(parse("Animation 0 Animation 1 Position 0 1 1 Frame 1 1 BoundingBox 0 1 1 Next 3").status, 0);
  EXPECT_EQ(nth<t_anim>(anim_set.anims_data, 0)->frames, nullptr);
  const t_anim *a1 = nth<t_anim>(anim_set.anims_data, 1);
  EXPECT_EQ(list_size(a1->frames), 1);
  EXPECT_EQ(a1->next_anim, 3);
}

TEST(Parse, ZeroCountsAsNotSet)
{
  ASSERT_EQ(parse("PictureBPP 0 PictureBPP 4 PictureSizeBytes 0 PictureSizeBytes 9 "
                  "PictureSizePixels 0 0 PictureSizePixels 3 4")
                .status,
            0);
  EXPECT_EQ(anim_set.picture_bpp, 4);
  EXPECT_EQ(anim_set.picture_size_bytes, 9);
  EXPECT_EQ(anim_set.picture_size_pixels_x, 3);
  ASSERT_EQ(parse("End Symbol x End").status, 0);
  EXPECT_STREQ(anim_set.symbol_name, "x");
}

struct error_case {
  const char *input;
  const char *err;
  const char *out = "";
};

// Every error ends the run with status 1 at once; nothing after the
// offending statement is scanned, so nothing after it is echoed.
const error_case errors[] = {
    {"Symbol 3", "line 1: parse error, unexpected TOK_INT, expecting TOK_IDENT"},
    {"Symbol End", "line 1: parse error, unexpected TOK_GR_END, expecting TOK_IDENT"},
    {"Symbol\n\n", "line 3: parse error, unexpected $, expecting TOK_IDENT"},
    {"Animation 0\nFrame 1\n", "line 3: parse error, unexpected $, expecting TOK_INT"},
    {"Animation 0\nFrame 1", "line 2: parse error, unexpected $, expecting TOK_INT"},
    {"Animation 0 Next 1 2 3", "line 1: parse error, unexpected TOK_INT"},
    {"BoundingBox 0 1 2 3 Frame", "line 1: parse error, unexpected TOK_GR_FRAME, expecting TOK_INT"},
    {"BoundingBox 0 1\nx", "line 2: parse error, unexpected TOK_IDENT, expecting TOK_INT"},
    {"Position 1 2 \"ab\"", "line 1: parse error, unexpected TOK_STRING, expecting TOK_INT"},
    {"End \"ab\" End", "line 1: parse error, unexpected TOK_STRING"},
    {"\n7", "line 2: parse error, unexpected TOK_INT"},
    {"hero", "line 1: parse error, unexpected TOK_IDENT"},
    {"PictureSizePixels 1", "line 1: parse error, unexpected $, expecting TOK_INT"},
    {"Frame , 1 2\n", "line 1: Frame before any Animation!", ","},
    {"\nNext\n1 x", "line 2: Next before any Animation!"},
    {"Symbol a Symbol b", "SymbolName already defined!"},
    {"Symbol a Symbol b,", "SymbolName already defined!"},
    {"Symbol a Symbol b//", "SymbolName already defined!"},
    {"PictureSizePixels 1 0 PictureSizePixels 2 2,", "PictureSizePixels already defined!"},
    {"PictureSizeBytes 1 PictureSizeBytes 2,", "PictureSizeBytes already defined!"},
    {"PictureBPP 1 PictureBPP 2,", "PictureBPP already defined!"},
    {"; Frame 1", "line 1: parse error, unexpected $, expecting TOK_INT", ";"},
};

TEST(Parse, Errors)
{
  for (const error_case &c : errors) {
    SCOPED_TRACE(c.input);
    run_result r = parse(c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.err) + "\n");
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
