// SPDX-License-Identifier: Zlib
#include "lsp_features.h"

#include <algorithm>

namespace {

using namespace std::string_view_literals;

// Takes 64 bits, so the unsigned bytes, the 16-bit values and the tick sums used here all fit.
// Callers cast size_t themselves.
std::string dec(int64_t v) { return quorvel_decimal(v); }

lsp_json position_json(lsp_position p) { return {{"line", p.line}, {"character", p.character}}; }

// Turns the byte offsets `from` and `to` into a protocol range. `c.utf8` picks the unit in which
// characters are counted, so the same offsets can give other numbers for another client. `d.lines`
// must follow `d.text`, or the range lands on the wrong lines.
lsp_json range_json(const lsp_document &d, size_t from, size_t to, const lsp_client &c)
{
  lsp_range r = lsp_range_of(d.text, d.lines, from, to, c.utf8);
  return {{"start", position_json(r.start)}, {"end", position_json(r.end)}};
}

lsp_json location_json(const lsp_document &d, size_t from, size_t to, const lsp_client &c)
{
  return {{"uri", d.uri}, {"range", range_json(d, from, to, c)}};
}

// `s.keyword` is the row in the statement table. The table call needs somewhere to put its row
// count, which has no use here.
const quorvel_statement_info &statement_info_of(const quorvel_statement &s)
{
  size_t n;
  return quorvel_statement_table(&n)[s.keyword];
}

// There is no bounds check: `i` must be a real index into the statements. Callers test for
// lsp_none first.
const quorvel_statement &statement(const lsp_document &d, size_t i) { return d.a.r.statements[i]; }

// The offset just after the token at `offset`. At the end of the text the token has no length, so
// the result is `offset` itself.
size_t token_end(const lsp_document &d, size_t offset) { return offset + lsp_token_length(d.text, offset); }

// The test to make before relying on the compiler's facts. Without it the features fall back on
// the arguments as written, so that they still answer while a description has errors.
bool accepted(const lsp_document &d) { return d.a.r.status == 0 && !d.a.reduced; }

// An argument as written, or `otherwise` when it was left out.
int32_t arg(const quorvel_statement &s, size_t i, int32_t otherwise)
{
  // `n_args` counts the arguments that were written, so this is the guard that keeps a short
  // statement from being read past its end.
  return i < s.n_args ? s.args[i].value : otherwise;
}

// The value a byte field keeps of what was written.
unsigned byte_of(int32_t v) { return static_cast<unsigned>(v) & 0xff; }

// Gives "animation 2", or "animation 2 (run)" when it has a name. It must start with a lower-case
// "animation": describe overwrites the first letter with 'A' where the title opens a sentence.
std::string anim_title(const lsp_document &d, size_t k)
{
  std::string t = quorvel_cat({"animation ", dec(static_cast<int64_t>(k))});
  if (k < d.a.names.size() && !d.a.names[k].empty())
    t += quorvel_cat({" (", d.a.names[k], ")"});
  return t;
}

// The frame's fields as the set keeps them: from the facts when the
// description is accepted, else from what is written.
quorvel_frame_fact frame_fields(const lsp_document &d, size_t k, size_t f)
{
  // Both indices are checked against the facts before they are used. Below, `k` and `f` index the
  // analysis without a check, so the frame must exist there.
  if (accepted(d) && k < d.a.r.anims.size() && f < d.a.r.anims[k].frames.size())
    return d.a.r.anims[k].frames[f];
  const quorvel_statement &s = statement(d, d.a.frames[k][f]);
  // The fields go delay, picture, position, box, but a Frame statement is written picture first,
  // hence argument 1 before argument 0. "Frame 5 4 300" gives picture 5, delay 4, position 44 (300
  // & 0xff) and box 0, since the fourth argument was left out.
  return {byte_of(arg(s, 1, 0)), byte_of(arg(s, 0, 0)), byte_of(arg(s, 2, 0)), byte_of(arg(s, 3, 0))};
}

uint64_t anim_ticks(const lsp_document &d, size_t k)
{
  // Summed through frame_fields, so the total follows the facts for an accepted description and
  // the written delays otherwise. An animation without frames gives 0.
  uint64_t t = 0;
  for (size_t f = 0; f < d.a.frames[k].size(); f++)
    t += frame_fields(d, k, f).delay;
  return t;
}

// Where an animation goes after its last frame.
void next_of(const lsp_document &d, size_t k, unsigned *anim, unsigned *frame)
{
  if (accepted(d) && k < d.a.r.anims.size()) {
    *anim = d.a.r.anims[k].next_anim;
    *frame = d.a.r.anims[k].next_frame;
    return;
  }
  // `nexts` holds the last Next of the animation, so an earlier one has no effect. Without a Next,
  // or with arguments left out, the missing numbers are 0: "Next 3" goes to frame 0 of animation
  // 3, no Next at all to frame 0 of animation 0.
  size_t n = d.a.nexts[k];
  *anim = n == lsp_none ? 0 : byte_of(arg(statement(d, n), 0, 0));
  *frame = n == lsp_none ? 0 : byte_of(arg(statement(d, n), 1, 0));
}

std::string position_text(const lsp_document &d, size_t p)
{
  const quorvel_statement &s = statement(d, d.a.positions[p]);
  // The byte is read back as signed, so a written 250 shows as -6. Argument 0, the number the
  // author gave the position, is passed over: `p`, its place among the positions, is what frames
  // refer to.
  int x = static_cast<int8_t>(byte_of(arg(s, 1, 0))), y = static_cast<int8_t>(byte_of(arg(s, 2, 0)));
  return quorvel_cat({"position ", dec(static_cast<int64_t>(p)), " (", dec(x), ", ", dec(y), ")"});
}

// lsp_document_symbols cuts the first 12 characters, "bounding box", off this text to put its own
// word there. A change to the wording here needs the same change there.
std::string box_text(const lsp_document &d, size_t b)
{
  const quorvel_statement &s = statement(d, d.a.boxes[b]);
  int x1 = static_cast<int8_t>(byte_of(arg(s, 1, 0))), x2 = static_cast<int8_t>(byte_of(arg(s, 2, 0)));
  return quorvel_cat({"bounding box ", dec(static_cast<int64_t>(b)), " (", dec(x1), " to ", dec(x2), ")"});
}

std::string frame_text(const lsp_document &d, size_t k, size_t f)
{
  // The frame must exist: goes_to and the completion check the indices before they come here. The
  // text starts in lower case because it also stands in the middle of sentences.
  quorvel_frame_fact fr = frame_fields(d, k, f);
  return quorvel_cat({"frame ", dec(static_cast<int64_t>(f)), " of ", anim_title(d, k), ": picture ", dec(fr.picture),
                      ", ", dec(fr.delay), fr.delay == 1 ? " tick"sv : " ticks"sv, " (", lsp_milliseconds(fr.delay),
                      " ms)"});
}

// The value that both numbers of a Next must have to stop the animation; one of them alone is an
// ordinary index.
constexpr unsigned stop = 255;

std::string goes_to(const lsp_document &d, unsigned anim, unsigned frame)
{
  // The order of the three tests matters. The stop pair comes first, or it would be reported as an
  // animation that does not exist. The animation is checked next, because `frames[anim]` is
  // indexed right after.
  if (anim == stop && frame == stop)
    return "stops on the last frame (Next 255 255 plays once)";
  if (anim >= d.a.anims.size())
    return quorvel_cat({"goes to animation ", dec(anim), ", which does not exist"});
  if (frame >= d.a.frames[anim].size())
    return quorvel_cat({"goes to frame ", dec(frame), " of ", anim_title(d, anim), ", which has ",
                        dec(static_cast<int64_t>(d.a.frames[anim].size())), " frames"});
  return quorvel_cat({"goes to ", frame_text(d, anim, frame)});
}

// Where a part of the set is in the array and its bytes, as the generated
// C writes them: single bytes in decimal (`is_signed`: positions), the
// bytes of 16-bit values in hexadecimal.
std::string layout_line(const lsp_document &d, size_t offset, const std::vector<unsigned> &bytes, bool wide = false,
                        bool is_signed = false)
{
  // The offsets come from the facts, which describe an array only for an accepted description.
  // Callers can therefore pass what they have and leave the refusal to this line.
  if (!accepted(d))
    return "\n\nIn the array: only once the description compiles.";
  std::string shown;
  for (unsigned v : bytes) {
    if (!shown.empty())
      shown += ' ';
    const char *digits = "0123456789abcdef";
    if (wide) {
      shown += "0x";
      // The shift binds tighter than the mask, so this is the high digit: 0x2f gives '2', then
      // 'f'.
      shown += digits[v >> 4 & 15];
      shown += digits[v & 15];
    } else {
      // With `is_signed` a byte of 250 is shown as -6, the same number position_text gives. The
      // flag has no effect on wide values, which are shown in hexadecimal.
      shown += is_signed ? dec(static_cast<int8_t>(v & 0xff)) : dec(v & 0xff);
    }
  }
  return quorvel_cat({"\n\nIn the array at byte ", dec(static_cast<int64_t>(offset)), ": ", shown});
}

// What one statement means and what it becomes, as Markdown.
std::string describe(const lsp_document &d, size_t i)
{
  // `info` runs parallel to the statements, so one index serves both. Each case adds to the
  // statement's form, and a role that adds nothing still leaves a useful hover.
  const quorvel_statement &s = statement(d, i);
  const lsp_statement_info &in = d.a.info[i];
  const lsp_analysis &a = d.a;
  std::string h = quorvel_cat({"`", quorvel_statement_form(statement_info_of(s)), "`\n\n"});
  switch (in.role) {
  case lsp_role_symbol:
    h += quorvel_cat({"The set is the array `", a.r.symbol, "_set`, its size `", a.r.symbol, "_set_size`."});
    break;
  case lsp_role_pixels:
  case lsp_role_bytes:
  case lsp_role_bpp: {
    // The three statements share one description because the size in bytes depends on all of them.
    // The last of each counts, and one that is missing leaves 0, so the product is 0 too.
    unsigned w = 0, hgt = 0, bpp = 0, bytes = 0;
    if (a.pixels != lsp_none) {
      w = static_cast<unsigned>(arg(statement(d, a.pixels), 0, 0)) & 0xffff;
      hgt = static_cast<unsigned>(arg(statement(d, a.pixels), 1, 0)) & 0xffff;
    }
    if (a.bpp != lsp_none)
      bpp = static_cast<unsigned>(arg(statement(d, a.bpp), 0, 0)) & 0xffff;
    if (a.bytes != lsp_none)
      bytes = static_cast<unsigned>(arg(statement(d, a.bytes), 0, 0)) & 0xffff;
    // Three 16-bit factors can need 48 bits, so the product is made in 64. For example 32 x 48
    // pixels at 4 bits are 6144 bits, which is 768 bytes; a remainder of bits is dropped.
    uint64_t bits = uint64_t{w} * hgt * bpp;
    h += quorvel_cat({"Each picture: ", dec(w), " x ", dec(hgt), " pixels at ", dec(bpp), " bits per pixel make ",
                      dec(static_cast<int64_t>(bits / 8)), " bytes"});
    if (in.role == lsp_role_bytes)
      h += bits / 8 == bytes ? quorvel_cat({", as written."}) : quorvel_cat({": PictureSizeBytes says ", dec(bytes), "."});
    else
      h += ".";
    // The value is stored at the very start of the array, low byte first: 768 is 0x0300 and shows
    // as "0x00 0x03".
    if (in.role == lsp_role_bytes && accepted(d))
      h += layout_line(d, 0, {bytes & 0xff, bytes >> 8}, true);
    break;
  }
  case lsp_role_position: {
    // Counted through frame_fields, so a frame that leaves its position out counts as a user of
    // position 0. This walks the frames of the whole document for one hover.
    size_t users = 0;
    for (size_t k = 0; k < a.frames.size(); k++)
      for (size_t f = 0; f < a.frames[k].size(); f++)
        users += frame_fields(d, k, f).position == in.index;
    h += quorvel_cat({"Position ", dec(in.index), ": the picture's top-left corner at x ",
                      dec(static_cast<int8_t>(byte_of(arg(s, 1, 0)))), ", y ", dec(static_cast<int8_t>(byte_of(arg(s, 2, 0)))),
                      " from the origin; ", dec(static_cast<int64_t>(users)), users == 1 ? " frame uses"sv : " frames use"sv,
                      " it."});
    // The bytes come from the facts, which may hold fewer positions than the text when the
    // description was rejected; the check keeps the index in range.
    if (in.index < a.r.positions.size())
      h += layout_line(d, lsp_position_offset(a, in.index),
                       {byte_of(a.r.positions[in.index].x), byte_of(a.r.positions[in.index].y)}, false, true);
    break;
  }
  case lsp_role_box: {
    h += quorvel_cat({"Bounding box ", dec(in.index), ": columns ", dec(static_cast<int8_t>(byte_of(arg(s, 1, 0)))), " to ",
                      dec(static_cast<int8_t>(byte_of(arg(s, 2, 0)))), " can be hit."});
    // The stored values exist only in the facts. For a rejected description the hover ends with
    // the columns as written.
    if (accepted(d) && in.index < a.r.boxes.size()) {
      const quorvel_box_fact &b = a.r.boxes[in.index];
      h += quorvel_cat({"\n\nStored as left ", dec(b.values[0]), ", right ", dec(b.values[1]), ", mirrored left ",
                        dec(b.values[2]), ", mirrored right ", dec(b.values[3]), " (pixels times 16)"});
      std::vector<unsigned> bytes;
      // Low byte first. The conversion to unsigned comes before the shift, so a negative value
      // splits into its two's complement bytes: -128 gives 0x80, then 0xff.
      for (int v : b.values) {
        bytes.push_back(static_cast<unsigned>(v) & 0xff);
        bytes.push_back(static_cast<unsigned>(v) >> 8 & 0xff);
      }
      h += layout_line(d, lsp_box_offset(a, in.index), bytes, true);
    }
    break;
  }
  case lsp_role_animation: {
    uint64_t ticks = anim_ticks(d, in.index);
    // The pair from next_of serves both the sentence and the bytes below. An animation without
    // Next thus shows 0 and 0, the target it really has.
    unsigned na, nf;
    next_of(d, in.index, &na, &nf);
    std::string title = anim_title(d, in.index);
    title[0] = 'A';
    size_t frames = a.frames[in.index].size();
    h += quorvel_cat({title, ": ", dec(static_cast<int64_t>(frames)), frames == 1 ? " frame, "sv : " frames, "sv,
                      dec(static_cast<int64_t>(ticks)), " ticks (", lsp_milliseconds(ticks), " ms at ",
                      dec(lsp_tick_rate), " ticks a second); then it ", goes_to(d, na, nf), "."});
    if (accepted(d))
      h += layout_line(d, lsp_anim_offset(a, in.index), {na, nf}) + " (its Next: animation, frame)";
    break;
  }
  case lsp_role_frame: {
    // Without an animation there is no row in `frames` to look the frame up in, so the description
    // stays at the statement's form.
    if (a.anims.empty())
      break;
    quorvel_frame_fact fr = frame_fields(d, in.anim, in.index);
    std::string title = frame_text(d, in.anim, in.index);
    title[0] = 'F';
    h += quorvel_cat({title, " at ", dec(lsp_tick_rate), " ticks a second."});
    // Position and box numbers are bytes from the description and may name something that is not
    // there. They are compared with the statements in the document before the text functions index
    // with them.
    h += quorvel_cat({"\n\nDrawn at ", fr.position < a.positions.size() ? position_text(d, fr.position)
                                                                         : quorvel_cat({"position ", dec(fr.position), ", which does not exist"}),
                      "; hit by ", fr.box < a.boxes.size() ? box_text(d, fr.box)
                                                           : quorvel_cat({"bounding box ", dec(fr.box), ", which does not exist"}),
                      "."});
    if (accepted(d))
      h += layout_line(d, lsp_frame_offset(a, in.anim, in.index), {fr.delay, fr.picture, fr.position, fr.box}) +
           " (delay, picture, position, bounding box)";
    break;
  }
  case lsp_role_next: {
    // Reads this statement's own arguments and not next_of, which would give the target of the
    // Next that counts. An overridden Next is described by what it says itself.
    unsigned na = byte_of(arg(s, 0, 0)), nf = byte_of(arg(s, 1, 0));
    h += quorvel_cat({"After its last frame, ", anim_title(d, in.anim), " ", goes_to(d, na, nf), "."});
    // `nexts` keeps the last Next of the animation. An earlier one leaves no bytes in the array,
    // so it gets the remark in place of the layout.
    if (a.nexts[in.anim] != i)
      h += " A later Next of the same animation overrides this one.";
    else if (accepted(d))
      h += layout_line(d, lsp_anim_offset(a, in.anim), {na, nf}) + " (animation, frame)";
    break;
  }
  case lsp_role_end:
    h += "Does nothing: statements after it are read as usual.";
    break;
  case lsp_role_other:
    break;
  }
  return h;
}

// ---------------------------------------------------------------------------
// What an argument points at, and what points at a statement

// The statement an index argument names.
size_t target_of_argument(const lsp_document &d, size_t i, int argument)
{
  const quorvel_statement &s = statement(d, i);
  const lsp_statement_info &in = d.a.info[i];
  // Negative values stand for the keyword, a name or no argument, and must be sorted out before
  // the cast makes them huge. An argument that was left out points at nothing here, although
  // uses_of counts its default as a use.
  if (argument < 0 || static_cast<size_t>(argument) >= s.n_args)
    return lsp_none;
  // The index is reduced as the set stores it: a written 257 names number 1.
  unsigned v = byte_of(s.args[argument].value);
  if (in.role == lsp_role_frame && argument == 2)
    return v < d.a.positions.size() ? d.a.positions[v] : lsp_none;
  if (in.role == lsp_role_frame && argument == 3)
    return v < d.a.boxes.size() ? d.a.boxes[v] : lsp_none;
  if (in.role == lsp_role_next && argument == 0)
    return v < d.a.anims.size() ? d.a.anims[v] : lsp_none;
  // A frame number means nothing without its animation, so the first argument is read again. It is
  // there, because an argument 1 was written. "Next 2 5" leads to frame 5 of animation 2, if both
  // exist.
  if (in.role == lsp_role_next && argument == 1) {
    unsigned k = byte_of(s.args[0].value);
    return k < d.a.anims.size() && v < d.a.frames[k].size() ? d.a.frames[k][v] : lsp_none;
  }
  return lsp_none;
}

struct use {
  // Byte offsets into the text; `to` is just past the token.
  size_t from, to;  // the argument, or the keyword of a statement that uses a default
};

// Every place that uses the position, box, animation or frame statement `t`.
std::vector<use> uses_of(const lsp_document &d, size_t t)
{
  std::vector<use> u;
  const lsp_statement_info &in = d.a.info[t];
  const lsp_analysis &a = d.a;
  // Records one use. An argument that was left out has no text of its own to mark, so the
  // statement's keyword is marked for it.
  auto add_arg = [&](size_t i, size_t k) {
    const quorvel_statement &s = statement(d, i);
    if (k < s.n_args)
      u.push_back({s.args[k].place.offset, token_end(d, s.args[k].place.offset)});
    else
      u.push_back({s.place.offset, token_end(d, s.place.offset)});
  };
  if (in.role == lsp_role_position || in.role == lsp_role_box) {
    // The argument of a Frame that holds the index: 2 for positions, 3 for bounding boxes, as in
    // target_of_argument.
    size_t k = in.role == lsp_role_position ? 2 : 3;
    for (size_t an = 0; an < a.frames.size(); an++)
      for (size_t f = 0; f < a.frames[an].size(); f++) {
        const quorvel_statement &s = statement(d, a.frames[an][f]);
        // Compares what is written, reduced to a byte, so this works on a rejected description as
        // well. Frames that leave the argument out are found as users of number 0.
        if (byte_of(arg(s, k, 0)) == in.index)
          add_arg(a.frames[an][f], k);
      }
  } else if (in.role == lsp_role_animation || in.role == lsp_role_frame) {
    // For an animation the first number of each Next has to match; for a frame both have to. Frame
    // 5 of animation 2 is used by "Next 2 5" but not by "Next 2".
    unsigned anim = in.role == lsp_role_animation ? in.index : in.anim;
    for (size_t an = 0; an < a.anims.size(); an++) {
      // Only the last Next of an animation is looked at, as only that one takes effect. An
      // overridden Next is not listed as a use.
      size_t n = a.nexts[an];
      const quorvel_statement *s = n == lsp_none ? nullptr : &statement(d, n);
      unsigned na = s == nullptr ? 0 : byte_of(arg(*s, 0, 0)), nf = s == nullptr ? 0 : byte_of(arg(*s, 1, 0));
      if (na != anim || (in.role == lsp_role_frame && nf != in.index))
        continue;
      if (s == nullptr)  // without Next: to frame 0 of animation 0
        add_arg(a.anims[an], 99);
      else
        add_arg(n, in.role == lsp_role_animation ? 0 : 1);
    }
  }
  return u;
}

// The statement a place is about: the one written there, or the one its
// index argument names.
size_t subject_at(const lsp_document &d, size_t offset)
{
  size_t i = lsp_statement_at(d.a, offset);
  if (i == lsp_none)
    return lsp_none;
  // With the cursor on the position argument of a Frame, the subject is the Position statement it
  // names. Anywhere else in the Frame it is the Frame. References asked for at a use and at the
  // definition therefore give the same list.
  int argument = lsp_argument_at(d, i, offset);
  size_t t = target_of_argument(d, i, argument);
  return t != lsp_none ? t : i;
}

// ---------------------------------------------------------------------------
// Diagnostics

struct placed_line {
  // A note explains the error before it; lsp_diagnostics attaches it there.
  bool note;
  size_t offset;
  bool at_start;  // no place: the whole first line
  std::string message;
};

// The error lines of a rejected description, with their places as offsets
// (the compiler counts lines by \n alone, columns in bytes).
std::vector<placed_line> error_lines(const lsp_document &d)
{
  std::vector<placed_line> out;
  std::string_view tag = "\x01";
  std::string lines = quorvel_error_lines(d.a.r, "\x01");
  // Starts with 0 for the first line, so line n begins at nl[n - 1]. A text that ends in \n gets
  // one more entry, equal to its size, for an error at the very end.
  std::vector<size_t> nl{0};
  for (size_t i = 0; i < d.text.size(); i++)
    if (d.text[i] == '\n')
      nl.push_back(i + 1);
  std::string_view rest = lines;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    // Starts as an error without a place that holds the whole line. A line in a form the code
    // below does not know is thus still shown, on the first line of the document.
    placed_line p{false, 0, true, std::string(line)};
    if (line.substr(0, 2) == "\x01:") {
      std::string_view x = line.substr(2);
      int64_t nums[2] = {0, 0};
      int got = 0;
      // Reads up to two numbers, each with the colon after it. A line that gives fewer than two
      // keeps `at_start`.
      while (got < 2 && !x.empty() && x[0] >= '0' && x[0] <= '9') {
        while (!x.empty() && x[0] >= '0' && x[0] <= '9') {
          nums[got] = nums[got] * 10 + (x[0] - '0');
          x.remove_prefix(1);
        }
        got++;
        if (!x.empty() && x[0] == ':')
          x.remove_prefix(1);
      }
      if (!x.empty() && x[0] == ' ')
        x.remove_prefix(1);
      if (x.substr(0, 7) == "error: ") {
        x.remove_prefix(7);
      } else if (x.substr(0, 6) == "note: ") {
        x.remove_prefix(6);
        p.note = true;
      }
      p.message = std::string(x);
      if (got == 2 && nums[0] >= 1 && static_cast<uint64_t>(nums[0]) <= nl.size()) {
        p.at_start = false;
        p.offset = std::min(nl[static_cast<size_t>(nums[0] - 1)] + static_cast<size_t>(nums[1] > 0 ? nums[1] - 1 : 0),
                            d.text.size());
      }
    } else if (line.substr(0, tag.size()) == tag) {
      p.message = std::string(line.substr(tag.size()));
    }
    out.push_back(p);
  }
  return out;
}

// The short name a client shows beside the message. Kinds without a case here fall to "error".
const char *error_code(quorvel_error_kind k)
{
  switch (k) {
  case quorvel_error_syntax:
    return "syntax";
  case quorvel_error_repeated:
    return "repeated";
  case quorvel_error_unterminated:
    return "unterminated";
  case quorvel_error_check:
    return "check";
  case quorvel_error_limit:
    return "limit";
  default:
    return "error";
  }
}

// `severity` is the protocol's number: 1 for an error, 2 for a warning, 3 for information.
// `source` tells the compiler's errors, the lint's warnings and the server's own notices apart.
lsp_json diagnostic(const lsp_document &d, size_t from, size_t to, int severity, const char *code,
                    const char *source, const std::string &message, const lsp_client &c)
{
  return {{"range", range_json(d, from, to, c)},
          {"severity", severity},
          {"code", code},
          {"source", source},
          {"message", message}};
}

// The end of the place's token; the first line's end for an error without
// a place of its own.
size_t end_of(const lsp_document &d, const placed_line &p)
{
  // starts[1] is where the second line begins, so one less is the last byte of the first line's
  // break. A text of one line is marked to its end.
  if (p.at_start)
    return d.lines.starts.size() > 1 ? d.lines.starts[1] - 1 : d.text.size();
  size_t e = token_end(d, p.offset);
  return e;
}

// The run of adjacent echoed characters that starts at `offset`.
size_t echo_run_end(const lsp_document &d, size_t offset)
{
  const std::vector<quorvel_echo> &e = d.a.r.echoes;
  // The binary search needs the echoes sorted by offset.
  auto it = std::lower_bound(e.begin(), e.end(), offset,
                             [](const quorvel_echo &x, size_t o) { return x.place.offset < o; });
  // Covers one character even when no echo is found, so the range is not empty. With echoes at 10,
  // 11, 12 and 20 a run from 10 ends at 13: 11 and 12 each start where the run ends and extend it,
  // and 20 lies beyond it.
  size_t end = offset + 1;
  for (; it != e.end() && it->place.offset <= end; ++it)
    if (it->place.offset == end || it->place.offset + 1 > end)
      end = it->place.offset + 1;
  return end;
}

}  // namespace

lsp_json lsp_diagnostics(const lsp_document &d, const lsp_client &c)
{
  lsp_json list = lsp_json::array();
  if (d.a.r.status != 0) {
    std::vector<placed_line> lines = error_lines(d);
    for (const placed_line &p : lines) {
      size_t from = p.at_start ? 0 : p.offset, to = end_of(d, p);
      // A note goes to the error last put in the list, so the order of the lines must be kept. A
      // client that cannot show related places gets no notes. A note with no error before it is
      // reported on its own.
      if (p.note && !list.empty()) {
        if (c.related)
          list.back()["relatedInformation"].push_back({{"location", location_json(d, from, to, c)}, {"message", p.message}});
        continue;
      }
      // The result holds one kind of error, so all its lines carry the same code.
      list.push_back(diagnostic(d, from, to, 1, error_code(d.a.r.error), "quorvel", p.message, c));
    }
  }
  for (const quorvel_lint_warning &w : d.a.warnings) {
    size_t from = w.place.offset;
    // A run of stray characters gets one underline across the run; other warnings mark the single
    // token at their place.
    size_t to = quorvel_same(w.check, "stray-character") ? echo_run_end(d, from) : token_end(d, from);
    lsp_json x = diagnostic(d, from, to, 2, w.check, "quorvel-lint", w.message, c);
    if (c.related && w.noted)
      x["relatedInformation"].push_back(
          {{"location", location_json(d, w.note_place.offset, token_end(d, w.note_place.offset), c)}, {"message", w.note}});
    // A number that is not the statement's place: where that place is.
    size_t s = lsp_statement_at(d.a, from);
    // The written number differs from the statement's place in the order. If the third Position is
    // written as number 1, the warning also links to the statement that really is position 1.
    if (c.related && quorvel_same(w.check, "numbering") && s != lsp_none) {
      const lsp_statement_info &in = d.a.info[s];
      const std::vector<size_t> *same = in.role == lsp_role_position ? &d.a.positions
                                        : in.role == lsp_role_box    ? &d.a.boxes
                                                                     : &d.a.anims;
      // A negative number becomes very large as unsigned and fails the size test below, so it
      // cannot be used as an index.
      unsigned written = static_cast<unsigned>(statement(d, s).args[0].value);
      if (written < same->size()) {
        const quorvel_statement &t = statement(d, (*same)[written]);
        x["relatedInformation"].push_back({{"location", location_json(d, t.place.offset, t.end.offset, c)},
                                            {"message", quorvel_cat({"number ", dec(written), " is this one"})}});
      }
    }
    list.push_back(std::move(x));
  }
  // Information and not an error, placed at the start of the text. Sizes are shown in whole MiB,
  // rounded down.
  if (d.a.reduced)
    list.push_back(diagnostic(d, 0, 0, 3, "too-large", "quorvel-lsp",
                              quorvel_cat({"this text of ", dec(static_cast<int64_t>(d.text.size() >> 20)),
                                           " MiB is larger than the editor's checks take (",
                                           dec(static_cast<int64_t>(lsp_full_analysis_limit >> 20)), " MiB): run quorvel on it"}),
                              c));
  // An empty list is sent too, because it is what clears the marks of an earlier version in the
  // client. The version tells the client which text the ranges belong to.
  lsp_json params = {{"uri", d.uri}, {"diagnostics", std::move(list)}};
  params["version"] = d.version;
  return params;
}

lsp_json lsp_hover(const lsp_document &d, size_t offset, const lsp_client &c)
{
  size_t i = lsp_statement_at(d.a, offset);
  // A null result means there is nothing to show at this place.
  if (i == lsp_none || d.a.reduced)
    return nullptr;
  const quorvel_statement &s = statement(d, i);
  int argument = lsp_argument_at(d, i, offset);
  std::string text;
  size_t from = s.place.offset, to = s.end.offset;
  // The keyword and a name give negative numbers and skip this block, so the hover then covers the
  // whole statement. On an argument the text starts with that argument, and the range shrinks to
  // its token.
  if (argument >= 0 && argument < statement_info_of(s).n_args) {
    const quorvel_statement_info &entry = statement_info_of(s);
    text = quorvel_cat({"**", quorvel_text_of(entry.args[argument].name), "** ", dec(s.args[argument].value)});
    if (d.a.info[i].role == lsp_role_frame && argument == 1)
      text += quorvel_cat({" ticks = ", lsp_milliseconds(byte_of(s.args[argument].value)), " ms"});
    // An argument that is an index is followed by the description of what it names, then a rule
    // and the statement itself. One hover on a Frame's position thus shows both the Position and
    // the Frame.
    size_t t = target_of_argument(d, i, argument);
    if (t != lsp_none) {
      text += quorvel_cat({": ", describe(d, t), "\n\n---\n\n"});
    } else {
      text += "\n\n---\n\n";
    }
    from = s.args[argument].place.offset;
    to = token_end(d, from);
  }
  text += describe(d, i);
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range_json(d, from, to, c)}};
}

lsp_json lsp_definition(const lsp_document &d, size_t offset, const lsp_client &c)
{
  size_t i = lsp_statement_at(d.a, offset);
  if (i == lsp_none || d.a.reduced)
    return nullptr;
  // Only an index that names an existing statement leads anywhere. The keyword, a plain number
  // such as a delay, or an index out of range gives null.
  size_t t = target_of_argument(d, i, lsp_argument_at(d, i, offset));
  if (t == lsp_none)
    return nullptr;
  const quorvel_statement &s = statement(d, t);
  return location_json(d, s.place.offset, s.end.offset, c);
}

lsp_json lsp_references(const lsp_document &d, size_t offset, bool declaration, const lsp_client &c)
{
  if (d.a.reduced)
    return nullptr;
  // The subject is found first, so it does not matter whether the cursor is on the definition or
  // on one of its uses.
  size_t t = subject_at(d, offset);
  if (t == lsp_none)
    return nullptr;
  lsp_json list = lsp_json::array();
  if (declaration) {
    const quorvel_statement &s = statement(d, t);
    list.push_back(location_json(d, s.place.offset, s.end.offset, c));
  }
  // Statements that cannot be referred to, such as Symbol, have no uses. The answer for them is a
  // list without uses, not null.
  for (const use &u : uses_of(d, t))
    list.push_back(location_json(d, u.from, u.to, c));
  return list;
}

namespace {

// The statement index at which animation k's text ends.
size_t anim_last_statement(const lsp_document &d, size_t k)
{
  // The Next may stand before or after the frames, so the latest of the three is taken. With the
  // Animation at 10, its Next at 11 and frames at 12 and 13, the result is 13. The outline, the
  // folds and the place for a new Next depend on it.
  size_t last = d.a.anims[k];
  if (!d.a.frames[k].empty())
    last = std::max(last, d.a.frames[k].back());
  if (d.a.nexts[k] != lsp_none)
    last = std::max(last, d.a.nexts[k]);
  return last;
}

lsp_json symbol(const lsp_document &d, const std::string &name, const std::string &detail, int kind, size_t first,
                size_t last, const lsp_client &c)
{
  const quorvel_statement &a = statement(d, first), &b = statement(d, last);
  // Clients may refuse a symbol with an empty name, hence the "?". The selection range must lie
  // inside the full range; the first statement's keyword does, as the range begins with it.
  lsp_json s = {{"name", name.empty() ? std::string("?") : name},
                {"detail", detail},
                {"kind", kind},
                {"range", range_json(d, a.place.offset, b.end.offset, c)},
                {"selectionRange", range_json(d, a.place.offset, token_end(d, a.place.offset), c)}};
  return s;
}

}  // namespace

lsp_json lsp_document_symbols(const lsp_document &d, const lsp_client &c)
{
  lsp_json list = lsp_json::array();
  if (d.a.reduced)
    return list;
  const lsp_analysis &a = d.a;
  // These are the protocol's own numbers for symbol kinds and choose the icon in the client. They
  // must not be renumbered.
  enum { kind_field = 8, kind_function = 12, kind_constant = 14, kind_struct = 23, kind_event = 24, kind_operator = 25 };
  if (a.symbol != lsp_none) {
    const quorvel_statement &s = statement(d, a.symbol);
    // A line of 0 marks a Symbol statement without a name, since real lines count from 1. The
    // offset is not to be used then.
    std::string name = s.name_place.line != 0
                           ? std::string(d.text.substr(s.name_place.offset, lsp_token_length(d.text, s.name_place.offset)))
                           : std::string();
    list.push_back(symbol(d, quorvel_cat({"Symbol ", name}), quorvel_cat({name, "_set"}), kind_constant, a.symbol,
                          a.symbol, c));
  }
  for (size_t p = 0; p < a.positions.size(); p++) {
    std::string t = position_text(d, p);
    t[0] = 'P';
    list.push_back(symbol(d, t, "", kind_field, a.positions[p], a.positions[p], c));
  }
  for (size_t b = 0; b < a.boxes.size(); b++) {
    // Drops the 12 characters of "bounding box" and keeps the rest with its space: "bounding box 0
    // (-8 to 8)" becomes "BoundingBox 0 (-8 to 8)".
    std::string t = quorvel_cat({"BoundingBox", box_text(d, b).substr(12)});
    list.push_back(symbol(d, t, "", kind_struct, a.boxes[b], a.boxes[b], c));
  }
  for (size_t k = 0; k < a.anims.size(); k++) {
    uint64_t ticks = anim_ticks(d, k);
    std::string name = quorvel_cat({"Animation ", dec(static_cast<int64_t>(k))});
    if (!a.names[k].empty())
      name += quorvel_cat({" ", a.names[k]});
    // The range runs from the Animation to its last frame or Next, so that the children added
    // below lie inside their parent.
    lsp_json s = symbol(d, name,
                        quorvel_cat({dec(static_cast<int64_t>(a.frames[k].size())), " frames, ", lsp_milliseconds(ticks), " ms"}),
                        kind_function, a.anims[k], anim_last_statement(d, k), c);
    lsp_json children = lsp_json::array();
    for (size_t f = 0; f < a.frames[k].size(); f++) {
      quorvel_frame_fact fr = frame_fields(d, k, f);
      children.push_back(symbol(d, quorvel_cat({"Frame ", dec(static_cast<int64_t>(f))}),
                                quorvel_cat({"picture ", dec(fr.picture), ", ", dec(fr.delay), " ticks"}), kind_event,
                                a.frames[k][f], a.frames[k][f], c));
    }
    // The Next comes after the frames in the outline, even where the text has it earlier. An
    // animation without one gets no entry, although it still goes on to animation 0.
    if (a.nexts[k] != lsp_none) {
      unsigned na, nf;
      next_of(d, k, &na, &nf);
      children.push_back(symbol(d, "Next", quorvel_cat({dec(na), " ", dec(nf)}), kind_operator, a.nexts[k], a.nexts[k], c));
    }
    s["children"] = std::move(children);
    list.push_back(std::move(s));
  }
  return list;
}

lsp_json lsp_folding_ranges(const lsp_document &d)
{
  lsp_json list = lsp_json::array();
  if (d.a.reduced)
    return list;
  for (size_t k = 0; k < d.a.anims.size(); k++) {
    // Only the line is used from these positions, so the unit of characters does not matter and no
    // client is needed.
    lsp_position from = lsp_position_at(d.text, d.lines, statement(d, d.a.anims[k]).place.offset, false);
    lsp_position to = lsp_position_at(d.text, d.lines, statement(d, anim_last_statement(d, k)).end.offset, false);
    // An animation written on a single line has nothing to fold.
    if (to.line > from.line)
      list.push_back({{"startLine", from.line}, {"endLine", to.line}, {"kind", "region"}});
  }
  return list;
}

namespace {

// What is being typed at the cursor: the statement and its argument.
struct context {
  bool in_comment = false;
  bool word = false;  // a word touches the cursor: a keyword being typed
  size_t word_start = 0;
  int keyword = -1;  // the statement being written, or -1
  size_t argument = 0;  // the argument the cursor is at
  // Stays 0 until a number is written, the same value a left-out argument has.
  int32_t first = 0;  // its first argument, when written
};

context context_at(const lsp_document &d, size_t offset)
{
  context x;
  offset = std::min(offset, d.text.size());
  // Scan from the last statement the compiler took before the cursor, a
  // place where the scanner is in its initial state.
  size_t from = 0;
  const std::vector<quorvel_statement> &s = d.a.r.statements;
  // Finds the first statement that starts after the cursor; the one before it is the last to start
  // at or before the cursor.
  auto it = std::upper_bound(s.begin(), s.end(), offset,
                             [](size_t o, const quorvel_statement &st) { return o < st.place.offset; });
  if (it != s.begin())
    from = std::prev(it)->place.offset;
  // A cursor exactly at the start of a statement would leave nothing to scan, so the scan begins
  // one statement earlier. With statements at 0, 20 and 40 and the cursor at 40 it starts at 20,
  // and the cursor is seen as being after that statement's arguments.
  if (it != s.begin() && from == offset && it - s.begin() >= 2)
    from = (it - 2)->place.offset;
  // The scan stops at the cursor, so a token the cursor is inside of is cut there. "Touches" below
  // therefore means that the token is still being typed.
  std::vector<lsp_token> t = lsp_scan(d.text, from, offset);
  size_t numbers = 0;
  for (size_t i = 0; i < t.size(); i++) {
    const lsp_token &k = t[i];
    bool touches = k.offset + k.length == offset;
    if (k.kind == lsp_token_comment && touches) {
      x.in_comment = true;
    } else if (k.kind == lsp_token_keyword || k.kind == lsp_token_identifier) {
      // A word still being typed does not become the current statement; the keyword before it
      // stays. A finished keyword starts a new count of arguments.
      if (touches) {
        x.word = true;
        x.word_start = k.offset;
      } else if (k.kind == lsp_token_keyword) {
        x.keyword = k.keyword;
        numbers = 0;
        x.first = 0;
      }
    } else if (k.kind == lsp_token_number && !touches) {
      // A number that touches the cursor is not counted: in "Frame 5 4" with the cursor after the
      // 4, the argument is still number 1, and a space after it moves on to number 2.
      if (numbers == 0) {
        int64_t v = 0;
        std::string_view n = std::string_view(d.text).substr(k.offset, k.length);
        bool neg = !n.empty() && n[0] == '-';
        // Held at INT32_MAX after every digit, so however long the number is, the 64-bit product
        // cannot overflow and the cast below keeps its value.
        for (char ch : n.substr(neg ? 1 : 0))
          v = std::min<int64_t>(v * 10 + (ch - '0'), INT32_MAX);
        x.first = static_cast<int32_t>(neg ? -v : v);
      }
      numbers++;
    }
  }
  x.argument = numbers;
  return x;
}

std::string snippet_of(const quorvel_statement_info &s, bool snippets)
{
  std::string t(quorvel_text_of(s.keyword));
  if (!snippets)
    return t;
  // Writes a placeholder such as "${1:name}" for each required argument, numbered from 1 in the
  // order of typing. It stops at the first optional argument, so nothing has to be deleted when
  // the defaults will do.
  for (int i = 0; i < s.n_args && !s.args[i].optional; i++)
    t += quorvel_cat({" ${", dec(i + 1), ":", quorvel_text_of(s.args[i].name), "}"});
  return t;
}

}  // namespace

lsp_json lsp_completion(const lsp_document &d, size_t offset, const lsp_client &c)
{
  lsp_json items = lsp_json::array();
  if (d.a.reduced)
    return items;
  context x = context_at(d, offset);
  if (x.in_comment)
    return items;
  size_t n;
  const quorvel_statement_info *table = quorvel_statement_table(&n);
  enum { kind_value = 12, kind_keyword = 14, kind_enum_member = 20 };
  const quorvel_statement_info *current = x.keyword >= 0 ? &table[x.keyword] : nullptr;
  // True when the statement may end here, either because its arguments are complete or because the
  // next one is optional. In the second case both the values for that argument and the keywords of
  // a new statement are offered.
  bool arguments_done = current == nullptr || x.argument >= static_cast<size_t>(current->n_args) ||
                        current->args[x.argument].optional;
  // The indices that exist, where an index is due.
  lsp_role role = current != nullptr ? lsp_role_of_keyword(x.keyword) : lsp_role_other;
  // The sort text begins with 0, ahead of the stop pair (1) and the keywords (2). The number is
  // padded to six digits because clients sort by text: 7 becomes "0000007" and 12 "0000012", where
  // plain "12" would come before "7". The min keeps the count of zeros from wrapping for longer
  // numbers.
  auto value = [&](size_t v, const std::string &detail) {
    items.push_back({{"label", dec(static_cast<int64_t>(v))},
                     {"kind", kind_enum_member},
                     {"detail", detail},
                     {"sortText", quorvel_cat({"0", std::string(6 - std::min<size_t>(6, dec(static_cast<int64_t>(v)).size()), '0'),
                                               dec(static_cast<int64_t>(v))})}});
  };
  // Values are offered for an argument position only. While a word is being typed it can only be a
  // keyword.
  if (!x.word && current != nullptr) {
    if (role == lsp_role_frame && x.argument == 2)
      for (size_t p = 0; p < d.a.positions.size(); p++)
        value(p, position_text(d, p));
    if (role == lsp_role_frame && x.argument == 3)
      for (size_t b = 0; b < d.a.boxes.size(); b++)
        value(b, box_text(d, b));
    if (role == lsp_role_next && x.argument == 0)
      for (size_t k = 0; k < d.a.anims.size(); k++)
        value(k, anim_title(d, k));
    if (role == lsp_role_next && x.argument == 1) {
      // The frames offered are those of the animation named by the first number, reduced to a byte
      // like the compiled value. If that animation does not exist, no frame is offered.
      unsigned k = byte_of(x.first);
      if (k < d.a.anims.size())
        for (size_t f = 0; f < d.a.frames[k].size(); f++)
          value(f, frame_text(d, k, f));
    }
    // Offered at the first argument and inserts both numbers at once, because 255 stops the
    // animation only as a pair.
    if (role == lsp_role_next && x.argument == 0)
      items.push_back({{"label", "255 255"}, {"kind", kind_value}, {"detail", "stop on the last frame"}, {"sortText", "1"}});
  }
  // The whole table is offered, whatever letters are already there; narrowing it to the typed word
  // is left to the client.
  if (x.word || arguments_done) {
    for (size_t k = 0; k < n; k++) {
      // A format of 2 tells the client to expand the placeholders, 1 to insert the text as it is.
      // It has to agree with what snippet_of was asked for.
      lsp_json item = {{"label", quorvel_text_of(table[k].keyword)},
                       {"kind", kind_keyword},
                       {"detail", quorvel_statement_form(table[k])},
                       {"sortText", quorvel_cat({"2", quorvel_text_of(table[k].keyword)})},
                       {"insertText", snippet_of(table[k], c.snippets)},
                       {"insertTextFormat", c.snippets ? 2 : 1}};
      items.push_back(std::move(item));
    }
  }
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

lsp_json lsp_signature_help(const lsp_document &d, size_t offset)
{
  if (d.a.reduced)
    return nullptr;
  context x = context_at(d, offset);
  if (x.in_comment || x.keyword < 0 || x.word)
    return nullptr;
  size_t n;
  const quorvel_statement_info &s = quorvel_statement_table(&n)[x.keyword];
  // After the last argument there is none to highlight, so the help closes.
  if (x.argument >= static_cast<size_t>(s.n_args))
    return nullptr;
  std::string form = quorvel_statement_form(s);
  lsp_json parameters = lsp_json::array();
  size_t at = 0;
  for (int i = 0; i < s.n_args; i++) {
    // Parameters are found by their angle brackets, and the label is a start and an end just past
    // the bracket. In "Next <a> <b>" they are 5 to 8 and 9 to 12. `at` moves past each one so that
    // the next search does not find it again.
    size_t open = form.find('<', at), close = form.find('>', open);
    if (open == std::string::npos || close == std::string::npos)
      break;
    // Offsets in UTF-16 units: the form is ASCII.
    parameters.push_back({{"label", {open, close + 1}}});
    at = close + 1;
  }
  // The active parameter is given in the signature and again beside it, for clients that read only
  // one of the two.
  lsp_json sig = {{"label", form}, {"parameters", std::move(parameters)}, {"activeParameter", x.argument}};
  return {{"signatures", lsp_json::array({std::move(sig)})}, {"activeSignature", 0}, {"activeParameter", x.argument}};
}

// ---------------------------------------------------------------------------
// Semantic tokens

namespace {

// These values are sent as indices into "tokenTypes" of lsp_semantic_tokens_legend, so the order
// here and there must be the same.
enum token_type { type_keyword, type_number, type_variable, type_comment, type_string, type_stray };
// One bit for each name in "tokenModifiers", in the same order: bit 0 is the first name,
// "declaration", and bit 5 the last, "size". A new modifier needs the next power of two here and
// its name at the end there.
enum token_modifier {
  mod_declaration = 1,
  mod_index = 2,
  mod_delay = 4,
  mod_coordinate = 8,
  mod_picture = 16,
  mod_size = 32,
};

// What a number argument of a statement is, as modifiers.
unsigned number_role(lsp_role role, size_t argument)
{
  switch (role) {
  case lsp_role_position:
    // The first number of a Position is its own index, so it counts as a declaration: 2 | 1, a
    // mask of 3. The numbers of a Frame or Next that refer to it have the index bit alone.
    return argument == 0 ? mod_index | mod_declaration : mod_coordinate;
  case lsp_role_box:
    // The index, then the two columns as coordinates; whatever follows them is a size.
    return argument == 0 ? mod_index | mod_declaration : argument <= 2 ? unsigned{mod_coordinate} : unsigned{mod_size};
  case lsp_role_animation:
    return mod_index | mod_declaration;
  case lsp_role_frame:
    return argument == 0 ? unsigned{mod_picture} : argument == 1 ? unsigned{mod_delay} : unsigned{mod_index};
  case lsp_role_next:
    return mod_index;
  case lsp_role_pixels:
  case lsp_role_bytes:
  case lsp_role_bpp:
    return mod_size;
  default:
    return 0;
  }
}

}  // namespace

lsp_json lsp_semantic_tokens_legend()
{
  // The client learns the names once and afterwards receives numbers, so the order of both lists
  // is part of what lsp_semantic_tokens sends.
  return {{"tokenTypes", {"keyword", "number", "variable", "comment", "string", "stray"}},
          {"tokenModifiers", {"declaration", "index", "delay", "coordinate", "picture", "size"}}};
}

lsp_json lsp_semantic_tokens(const lsp_document &d, const lsp_client &c)
{
  std::vector<uint32_t> data;
  if (d.a.reduced)
    return {{"data", lsp_json::array()}};
  std::vector<lsp_token> tokens = lsp_scan(d.text, 0, d.text.size());
  data.reserve(tokens.size() * 5);
  const std::vector<quorvel_statement> &st = d.a.r.statements;
  size_t next = 0;  // the statement the tokens have reached
  lsp_cursor cur;
  lsp_position last{0, 0};
  auto emit = [&](size_t from, size_t to, unsigned type, unsigned mods) {
    lsp_position a = lsp_advance(d.text, &cur, from, c.utf8);
    lsp_position b = lsp_advance(d.text, &cur, to, c.utf8);
    // A token must lie on one line and have a width. One that does not is left out, and `last`
    // stays as it was, so the next token's distance is still counted from the last one sent.
    if (b.line != a.line || b.character <= a.character)
      return;
    data.push_back(static_cast<uint32_t>(a.line - last.line));
    data.push_back(static_cast<uint32_t>(a.line == last.line ? a.character - last.character : a.character));
    data.push_back(static_cast<uint32_t>(b.character - a.character));
    data.push_back(type);
    data.push_back(mods);
    last = a;
  };
  for (const lsp_token &t : tokens) {
    // Tokens and statements both come in the order of the text, so one pass over each is enough.
    // Statements that end before the token are left behind.
    while (next < st.size() && st[next].end.offset <= t.offset)
      next++;
    // Null for a token between two statements, such as a comment on its own line. A number or word
    // there gets no modifiers.
    const quorvel_statement *s = next < st.size() && st[next].place.offset <= t.offset ? &st[next] : nullptr;
    switch (t.kind) {
    case lsp_token_keyword:
      emit(t.offset, t.offset + t.length, type_keyword, 0);
      break;
    case lsp_token_identifier:
      emit(t.offset, t.offset + t.length, type_variable,
           s != nullptr && s->name_place.line != 0 && s->name_place.offset == t.offset ? mod_declaration : 0);
      break;
    case lsp_token_number: {
      unsigned mods = 0;
      if (s != nullptr)
        for (size_t i = 0; i < s->n_args; i++)
          if (s->args[i].place.offset == t.offset)
            mods = number_role(lsp_role_of_keyword(s->keyword), i);
      emit(t.offset, t.offset + t.length, type_number, mods);
      break;
    }
    case lsp_token_comment:
      emit(t.offset, t.offset + t.length, type_comment, 0);
      break;
    case lsp_token_string: {
      // One token per line.
      size_t from = t.offset, end = t.offset + t.length;
      // A string may run over several lines, while emit drops what does. It is cut at line breaks,
      // and the inner loop skips a run of them, so \r\n and empty lines give no empty piece.
      while (from < end) {
        size_t eol = from;
        while (eol < end && d.text[eol] != '\n' && d.text[eol] != '\r')
          eol++;
        emit(from, eol, type_string, 0);
        from = eol;
        while (from < end && (d.text[from] == '\n' || d.text[from] == '\r'))
          from++;
      }
      break;
    }
    case lsp_token_stray:
      emit(t.offset, t.offset + t.length, type_stray, 0);
      break;
    }
  }
  return {{"data", std::move(data)}};
}

// ---------------------------------------------------------------------------
// Code actions and hints

namespace {

// Builds a fix of one edit in this document. With `from` equal to `to` it inserts, and with an
// empty text it deletes. A preferred action is one the client may apply without showing a choice.
lsp_json edit_action(const lsp_document &d, const std::string &title, size_t from, size_t to, const std::string &text,
                     bool preferred, const lsp_client &c)
{
  lsp_json edit = {{"range", range_json(d, from, to, c)}, {"newText", text}};
  lsp_json changes = lsp_json::object();
  changes[d.uri] = lsp_json::array({std::move(edit)});
  lsp_json a = {{"title", title}, {"kind", "quickfix"}, {"edit", {{"changes", std::move(changes)}}}};
  if (preferred)
    a["isPreferred"] = true;
  return a;
}

// The ends count as touching, so a bare cursor works: a cursor at 14 touches the range 10 to 14.
bool overlaps(size_t a, size_t b, size_t from, size_t to) { return a <= to && from <= b; }

// The start of the line after `offset`'s, or the end of the text.
size_t next_line(const lsp_document &d, size_t offset)
{
  // Finds the first line start strictly after `offset`, so an offset that is itself a line start
  // still gives the following line.
  auto it = std::upper_bound(d.lines.starts.begin(), d.lines.starts.end(), offset);
  return it == d.lines.starts.end() ? d.text.size() : *it;
}

}  // namespace

lsp_json lsp_code_actions(const lsp_document &d, size_t from, size_t to, const lsp_client &c)
{
  lsp_json list = lsp_json::array();
  if (d.a.reduced)
    return list;
  const lsp_analysis &a = d.a;
  // PictureSizeBytes against the size and the depth.
  if (a.r.error == quorvel_error_check && (a.r.error_checks >> quorvel_check_size_matches & 1) != 0 &&
      a.bytes != lsp_none) {
    const quorvel_statement &s = statement(d, a.bytes);
    uint64_t bits = uint64_t{a.r.picture_width} * a.r.picture_height * a.r.picture_bpp;
    // The size must be a value the 16-bit field can hold and not 0, or the fix would bring another
    // error. 32 x 48 at 4 bits offers 768; 512 x 512 at 8 bits would need 262144, so nothing is
    // offered.
    if (s.n_args > 0 && bits / 8 > 0 && bits / 8 <= 0xffff && overlaps(s.place.offset, s.end.offset, from, to)) {
      size_t at = s.args[0].place.offset;
      list.push_back(edit_action(d, quorvel_cat({"Set PictureSizeBytes to ", dec(static_cast<int64_t>(bits / 8))}), at,
                                 token_end(d, at), dec(static_cast<int64_t>(bits / 8)), true, c));
    }
  }
  for (const quorvel_lint_warning &w : a.warnings) {
    if (quorvel_same(w.check, "stray-character")) {
      // The same run as the warning's underline, so the fix removes just what was marked.
      size_t end = echo_run_end(d, w.place.offset);
      if (overlaps(w.place.offset, end, from, to))
        list.push_back(edit_action(d, end - w.place.offset == 1 ? "Remove the stray character" : "Remove the stray characters",
                                   w.place.offset, end, "", true, c));
    }
  }
  // An animation without Next goes on into animation 0: a loop to itself,
  // or a stop, is what the author most often meant.
  for (size_t k = 0; k < a.anims.size(); k++) {
    const quorvel_statement &an = statement(d, a.anims[k]);
    // Offered on the Animation statement itself, not from its frames.
    if (a.nexts[k] != lsp_none || !overlaps(an.place.offset, an.end.offset, from, to))
      continue;
    {
      // The new line goes below the animation's last statement and not directly behind it, so a
      // comment at the end of that line stays where it is.
      size_t at = next_line(d, statement(d, anim_last_statement(d, k)).end.offset);
      // When the last statement is on the final line and that line has no break, the insertion is
      // at the end of the text and must bring its own break first, or the Next would join that
      // line.
      bool line_break = at > 0 && (d.text[at - 1] == '\n' || d.text[at - 1] == '\r');
      std::string lead = line_break ? "" : "\n";
      // "Next k" leaves the frame out and so goes to frame 0 of the same animation. Without any
      // frame there is nothing to loop to, and only the stop is offered.
      if (!a.frames[k].empty())
        list.push_back(edit_action(d, quorvel_cat({"Add 'Next ", dec(static_cast<int64_t>(k)), "': the animation loops"}), at, at,
                                   quorvel_cat({lead, "Next ", dec(static_cast<int64_t>(k)), "\n"}), true, c));
      list.push_back(edit_action(d, "Add 'Next 255 255': the animation stops on its last frame", at, at,
                                 quorvel_cat({lead, "Next 255 255\n"}), false, c));
    }
  }
  return list;
}

lsp_json lsp_inlay_hints(const lsp_document &d, size_t from, size_t to, const lsp_client &c)
{
  lsp_json list = lsp_json::array();
  if (d.a.reduced)
    return list;
  const lsp_analysis &a = d.a;
  lsp_cursor cur;
  // In the order of the text, so that the cursor only moves forward.
  for (size_t i = 0; i < a.r.statements.size(); i++) {
    const quorvel_statement &s = a.r.statements[i];
    // A statement that merely touches the requested range is included. Skipping the others is no
    // trouble for the cursor, which can jump ahead but not go back.
    if (s.end.offset < from || s.place.offset > to)
      continue;
    const lsp_statement_info &in = a.info[i];
    std::string label;
    // The same condition as in describe: without an animation the frame has no row to be looked up
    // in. The time comes from the delay as the set keeps it.
    if (in.role == lsp_role_frame && !a.anims.empty()) {
      label = quorvel_cat({lsp_milliseconds(frame_fields(d, in.anim, in.index).delay), " ms"});
    } else if (in.role == lsp_role_animation) {
      uint64_t t = anim_ticks(d, in.index);
      label = quorvel_cat({"total ", dec(static_cast<int64_t>(t)), " ticks, ", lsp_milliseconds(t), " ms"});
    } else {
      continue;
    }
    // The hint stands right after the statement's last token, before a comment on the same line;
    // the padding keeps it apart from that token.
    list.push_back({{"position", position_json(lsp_advance(d.text, &cur, s.end.offset, c.utf8))},
                    {"label", label},
                    {"paddingLeft", true}});
  }
  return list;
}
