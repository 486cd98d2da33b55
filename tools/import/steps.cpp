// SPDX-License-Identifier: Zlib
// The import's steps (steps.h): the sprite, the pictures' cuts, the
// animations and the places, each on the sheet's plain records.
#include "steps.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

bool fail(std::string *why, const quorvel_sheet &s, size_t at, const std::string &path, const std::string &what)
{
  *why = quorvel_sheet_error(s, at, path, what);
  return false;
}

std::string quoted(const std::string &s)
{
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += (char)c;
    } else {
      const char digits[] = "0123456789abcdef";
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out + "\"";
}

std::string size_text(long long w, long long h) { return std::to_string(w) + " x " + std::to_string(h); }

// A packer's frame name "SPRITE_TAG:N" or "SPRITE:N": false for any other.
bool packed_name(const std::string &name, std::string *sprite, std::string *tag, int *n)
{
  size_t colon = name.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == name.size() || name.size() - colon > 7)
    return false;
  int k = 0;
  for (size_t i = colon + 1; i < name.size(); i++) {
    if (name[i] < '0' || name[i] > '9')
      return false;
    k = k * 10 + (name[i] - '0');
  }
  std::string head = name.substr(0, colon);
  size_t under = head.find('_');
  *sprite = head.substr(0, under);
  *tag = under == std::string::npos ? "" : head.substr(under + 1);
  *n = k;
  return !sprite->empty();
}

// The end of a frame's name after its title (and its layer), from `i`:
// " #TAG" with TAG one of `tags` when the export split the tags apart,
// " N" (none for a lone frame), ".EXT" (none for an unsaved sprite), then
// nothing. *tag gets TAG's index (-1 for none), *n N (-1 for none).
bool name_tail(const std::string &name, size_t i, const std::vector<quorvel_sheet_tag> &tags, int *tag, int *n)
{
  *tag = -1;
  *n = -1;
  if (name.compare(i, 2, " #") == 0) {
    // The longest tag that the rest of the name then fits.
    size_t best = 0;
    for (size_t k = 0; k < tags.size(); k++) {
      const std::string &t = tags[k].name;
      if (t.empty() || name.compare(i + 2, t.size(), t) != 0 || (*tag >= 0 && t.size() <= best))
        continue;
      int m = -1, none = -1;
      if (name_tail(name, i + 2 + t.size(), {}, &none, &m)) {
        *tag = (int)k;
        *n = m;
        best = t.size();
      }
    }
    return *tag >= 0;
  }
  if (i < name.size() && name[i] == ' ') {
    size_t d = i + 1;
    long long v = 0;
    while (d < name.size() && name[d] >= '0' && name[d] <= '9' && d - i < 8)
      v = v * 10 + (name[d++] - '0');
    if (d == i + 1)
      return false;
    *n = (int)v;
    i = d;
  }
  return i == name.size() || (name[i] == '.' && name.find_first_of(" ()#", i) == std::string::npos);
}

// A frame of a sheet whose layers were exported apart, named
// "TITLE (LAYER) N.EXT" (or "TITLE (LAYER) #TAG N.EXT" with the tags split
// too; name_tail), LAYER one of `layers`: its layer's index, its tag and N;
// false for any other name. The layer closest to the end wins, so that a
// title with parentheses of its own is no layer.
bool layer_name(const quorvel_sheet &s, const std::string &name, size_t *layer, int *tag, int *n)
{
  size_t best_end = 0;
  bool found = false;
  for (size_t k = 0; k < s.layers.size(); k++) {
    std::string mark = "(" + s.layers[k] + ")";
    size_t at = name.rfind(mark);
    if (at == std::string::npos)
      continue;
    size_t end = at + mark.size();
    int t, number;
    if (!name_tail(name, end, s.tags, &t, &number))
      continue;
    if (!found || end > best_end || (end == best_end && mark.size() > s.layers[*layer].size() + 2)) {
      found = true;
      best_end = end;
      *layer = k;
      *tag = t;
      *n = number;
    }
  }
  return found;
}

// A frame of a sheet whose tags were exported apart, named
// "TITLE #TAG N.EXT" (name_tail), TAG one of the sheet's tags: its tag and
// N, counted from the tag's first frame; false for any other name.
bool tag_name(const quorvel_sheet &s, const std::string &name, int *tag, int *n)
{
  for (size_t at = name.rfind(" #"); at != std::string::npos && at > 0; at = name.rfind(" #", at - 1))
    if (name_tail(name, at, s.tags, tag, n))
      return true;
  return false;
}

// The slices' keys, which count the editor's frames, moved onto a
// sprite's own (`at`: the editor's frame number -> the sprite's). A key
// applies from its frame on: from the sprite's first frame at or after
// it; of two keys that land on one frame, the later; in frame order.
void keys_on_frames(const std::map<int, int> &at, std::vector<quorvel_sheet_slice> *slices)
{
  for (quorvel_sheet_slice &sl : *slices) {
    std::vector<quorvel_sheet_slice_key> keys;
    for (const quorvel_sheet_slice_key &key : sl.keys) {
      auto from = at.lower_bound(key.frame);
      if (from == at.end())
        continue;
      if (!keys.empty() && keys.back().frame == from->second)
        keys.pop_back();
      keys.push_back(key);
      keys.back().frame = from->second;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const quorvel_sheet_slice_key &a, const quorvel_sheet_slice_key &b) { return a.frame < b.frame; });
    sl.keys = keys;
  }
}

// The frames of a sprite whose tags were exported apart (`frames`, each
// with its tag and N): each tag's frames in the order of N, one tag after
// another as the sheet lists them (a frame in two tags is there twice),
// the tags counted on them, and the slices' keys, which count the
// editor's frames, on the frames there are.
void tags_apart(const quorvel_sheet &s, const std::vector<int> &frames, const std::vector<std::pair<int, int>> &tag_n,
                quorvel_sheet *out)
{
  out->frames.clear();
  out->tags.clear();
  std::map<int, int> at;  // the editor's frame number -> the sprite's
  for (size_t k = 0; k < s.tags.size(); k++) {
    std::vector<std::pair<int, int>> of;  // (N, sheet frame)
    for (size_t i = 0; i < frames.size(); i++)
      if (tag_n[i].first == (int)k)
        of.push_back({std::max(0, tag_n[i].second), frames[i]});
    if (of.empty())
      continue;
    std::stable_sort(of.begin(), of.end(),
                     [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
    quorvel_sheet_tag t = s.tags[k];
    // N counts the tag's frames; where it starts at the tag's first frame
    // number instead, it counts the editor's.
    int first = of.front().first == s.tags[k].from ? 0 : s.tags[k].from;
    t.from = (int)out->frames.size();
    for (const std::pair<int, int> &f : of) {
      at.emplace(first + f.first, (int)out->frames.size());
      out->frames.push_back(s.frames[(size_t)f.second]);
    }
    t.to = (int)out->frames.size() - 1;
    out->tags.push_back(t);
  }
  keys_on_frames(at, &out->slices);
}

// The layers of a split sheet, each with its frames in the order of N (of
// the sheet where the names have none); none when a frame is not named so
// or fewer than two layers have frames.
std::vector<quorvel_import_sprite> layer_sprites(const quorvel_sheet &s)
{
  if (s.layers.size() < 2 || s.frames.empty())
    return {};
  std::vector<std::vector<std::pair<int, int>>> of(s.layers.size());  // (N, sheet frame)
  for (size_t i = 0; i < s.frames.size(); i++) {
    size_t layer = 0;
    int tag = -1, n = -1;
    if (!layer_name(s, s.frames[i].name, &layer, &tag, &n))
      return {};
    // With the tags apart, N counts a tag's frames: the sheet's order
    // stands (quorvel_import_choose puts each tag's frames together).
    of[layer].push_back({n < 0 || tag >= 0 ? (int)of[layer].size() : n, (int)i});
  }
  std::vector<quorvel_import_sprite> out;
  for (size_t k = 0; k < s.layers.size(); k++) {
    if (of[k].empty() || std::any_of(out.begin(), out.end(), [&](const quorvel_import_sprite &p) {
          return p.name == s.layers[k];
        }))
      continue;
    std::stable_sort(of[k].begin(), of[k].end(),
                     [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
    quorvel_import_sprite p{s.layers[k], {}, true};
    for (const std::pair<int, int> &f : of[k])
      p.frames.push_back(f.second);
    out.push_back(p);
  }
  if (out.size() < 2)
    return {};
  return out;
}

// The frames a tag shows: one pass when it loops, else every sweep of its
// repeat count. A ping-pong sweep leaves out the frame the previous sweep
// ended on; a looping ping-pong also leaves out the frame the loop starts
// again with.
std::vector<int> tag_frames(const quorvel_sheet_tag &t)
{
  std::vector<int> up, down, out;
  for (int i = t.from; i <= t.to; i++)
    up.push_back(i);
  down.assign(up.rbegin(), up.rend());
  bool pingpong = t.direction == sheet_pingpong || t.direction == sheet_pingpong_reverse;
  bool backwards_first = t.direction == sheet_reverse || t.direction == sheet_pingpong_reverse;
  const std::vector<int> &first = backwards_first ? down : up;
  const std::vector<int> &second = backwards_first ? up : down;
  if (!pingpong) {
    for (int k = 0; k < std::max(1, t.repeat); k++)
      out.insert(out.end(), first.begin(), first.end());
    return out;
  }
  out = first;
  if (t.repeat == 0) {
    if (second.size() > 2)
      out.insert(out.end(), second.begin() + 1, second.end() - 1);
    return out;
  }
  for (int k = 1; k < t.repeat; k++) {
    const std::vector<int> &sweep = k % 2 ? second : first;
    out.insert(out.end(), sweep.begin() + 1, sweep.end());
  }
  return out;
}

// Notes that `frame` uses `v`; false when `v` is new and there are already
// 256 values, as many as a frame's byte can name.
bool add_value(quorvel_import_values *d, quorvel_import_xy v, int frame)
{
  size_t i = (size_t)(std::find(d->values.begin(), d->values.end(), v) - d->values.begin());
  if (i == d->values.size()) {
    if (i > 255)
      return false;
    d->values.push_back(v);
    d->users.emplace_back();
  }
  d->users[i].push_back(frame);
  d->of_frame[(size_t)frame] = (int)i;
  return true;
}

// The slice named `name`, or null; a second of that name is an error.
bool find_slice(const quorvel_sheet &s, const std::string &name, const quorvel_sheet_slice **out, std::string *why)
{
  *out = nullptr;
  for (const quorvel_sheet_slice &sl : s.slices) {
    if (sl.name != name)
      continue;
    if (*out)
      return fail(why, s, sl.at, sl.path,
                  "a second slice named " + quoted(name) + ": which one is meant is not clear");
    *out = &sl;
  }
  if (!*out)
    return true;
  // The keys of a slice read: one per frame from which it changes, in the
  // frames' order, for frames of the sheet.
  int n = (int)s.frames.size(), after = -1;
  for (const quorvel_sheet_slice_key &k : (*out)->keys) {
    if (k.frame <= after || k.frame >= n)
      return fail(why, s, k.frame_at, k.path + ".frame",
                  "expected " +
                      (after < 0 ? "a frame from 0 to " + std::to_string(n - 1)
                                 : "a frame after " + std::to_string(after) + " (keys in frame order), up to " +
                                       std::to_string(n - 1)) +
                      ", found " + std::to_string(k.frame));
    after = k.frame;
  }
  return true;
}

// The key that applies at `frame`: the last one from that frame or before.
const quorvel_sheet_slice_key *key_at(const quorvel_sheet_slice *sl, int frame)
{
  const quorvel_sheet_slice_key *k = nullptr;
  if (sl)
    for (const quorvel_sheet_slice_key &key : sl->keys)
      if (key.frame <= frame)
        k = &key;
  return k;
}

}  // namespace

std::vector<quorvel_import_sprite> quorvel_import_sprites(const quorvel_sheet &s)
{
  std::vector<quorvel_import_sprite> out = layer_sprites(s);
  if (!out.empty())
    return out;
  for (size_t i = 0; i < s.frames.size(); i++) {
    std::string sprite, tag;
    int n;
    if (!packed_name(s.frames[i].name, &sprite, &tag, &n))
      return {};
    size_t k = 0;
    while (k < out.size() && out[k].name != sprite)
      k++;
    if (k == out.size())
      out.push_back({sprite, {}, false});
    out[k].frames.push_back((int)i);
  }
  if (out.size() < 2)
    return {};
  return out;
}

bool quorvel_import_choose(const quorvel_sheet &s, const std::string &name, quorvel_sheet *out, std::string *why)
{
  std::vector<quorvel_import_sprite> sprites = quorvel_import_sprites(s);
  std::string names;
  for (const quorvel_import_sprite &p : sprites)
    names += (names.empty() ? "" : ", ") + quoted(p.name);
  if (sprites.empty()) {
    if (!name.empty())
      return fail(why, s, s.frames_at, "frames",
                  "no sprite named " + quoted(name) +
                      ": the sheet is one sprite (its frames name no sprites or layers)");
    *out = s;
    // Its tags exported apart: every frame's name gives its tag.
    std::vector<int> frames;
    std::vector<std::pair<int, int>> tag_n;
    for (size_t i = 0; i < s.frames.size(); i++) {
      int tag, n;
      if (!tag_name(s, s.frames[i].name, &tag, &n))
        return true;
      frames.push_back((int)i);
      tag_n.push_back({tag, n});
    }
    if (!frames.empty())
      tags_apart(s, frames, tag_n, out);
    return true;
  }
  auto it = std::find_if(sprites.begin(), sprites.end(), [&](const quorvel_import_sprite &p) { return p.name == name; });
  if (it == sprites.end())
    return fail(why, s, s.frames_at, "frames",
                (name.empty() ? sprites[0].layer ? "the sheet's layers were exported apart"
                                                 : "the sheet packs several sprites"
                 : sprites[0].layer ? "no layer named " + quoted(name)
                                    : "no sprite named " + quoted(name)) +
                    ": choose one of " + names);
  *out = s;
  out->frames.clear();
  // A layer: its frames in the order of their numbers, which the tags and
  // the slices' keys count. Where every frame is there (the editor's
  // default), they are taken as they are, and a tag past the layer's
  // frames is left out with a warning later; where empty frames were left
  // out of the export, they are counted on the frames that are.
  if (it->layer) {
    // Its tags exported apart too: the frames' names give the tags.
    std::vector<std::pair<int, int>> tag_n;
    for (int f : it->frames) {
      size_t layer = 0;
      int tag = -1, n = -1;
      layer_name(s, s.frames[(size_t)f].name, &layer, &tag, &n);
      tag_n.push_back({tag, n});
    }
    if (std::all_of(tag_n.begin(), tag_n.end(), [](const std::pair<int, int> &t) { return t.first >= 0; })) {
      tags_apart(s, it->frames, tag_n, out);
      return true;
    }
    std::map<int, int> at;  // the editor's frame number -> the layer's
    for (int f : it->frames) {
      size_t layer = 0;
      int tag = -1, n = -1;
      layer_name(s, s.frames[(size_t)f].name, &layer, &tag, &n);
      at[n < 0 ? (int)out->frames.size() : n] = (int)out->frames.size();
      out->frames.push_back(s.frames[(size_t)f]);
    }
    int k = (int)out->frames.size();
    if (at.size() == (size_t)k && at.rbegin()->first == k - 1)
      return true;
    out->tags.clear();
    for (const quorvel_sheet_tag &t : s.tags) {
      auto from = at.find(t.from), to = at.find(t.to);
      if (from != at.end() && to != at.end() && to->second - from->second == t.to - t.from) {
        out->tags.push_back(t);
        out->tags.back().from = from->second;
        out->tags.back().to = to->second;
      }
    }
    keys_on_frames(at, &out->slices);
    return true;
  }
  out->tags.clear();
  std::vector<int> local(s.frames.size(), -1);
  for (int f : it->frames) {
    local[(size_t)f] = (int)out->frames.size();
    out->frames.push_back(s.frames[(size_t)f]);
  }
  // The sheet's tags on this sprite's frames, counted on them.
  for (const quorvel_sheet_tag &t : s.tags) {
    if (t.from < 0 || t.to >= (int)s.frames.size() || local[(size_t)t.from] < 0 || local[(size_t)t.to] < 0 ||
        local[(size_t)t.to] - local[(size_t)t.from] != t.to - t.from)
      continue;
    quorvel_sheet_tag u = t;
    u.from = local[(size_t)t.from];
    u.to = local[(size_t)t.to];
    out->tags.push_back(u);
  }
  // Else the tags the frames' names give: each run of one TAG, in the
  // order of N.
  if (out->tags.empty()) {
    std::map<std::string, std::vector<std::pair<int, int>>> runs;  // tag -> (N, local frame)
    std::vector<std::string> order;
    for (size_t k = 0; k < out->frames.size(); k++) {
      std::string sprite, tag;
      int n;
      packed_name(out->frames[k].name, &sprite, &tag, &n);
      if (!runs.count(tag))
        order.push_back(tag);
      runs[tag].push_back({n, (int)k});
    }
    std::vector<quorvel_sheet_frame> frames;
    for (const std::string &tag : order) {
      std::vector<std::pair<int, int>> &r = runs[tag];
      std::stable_sort(r.begin(), r.end());
      quorvel_sheet_tag t{};
      t.name = tag.empty() ? name : tag;
      t.from = (int)frames.size();
      for (const std::pair<int, int> &f : r) {
        local[(size_t)it->frames[(size_t)f.second]] = (int)frames.size();
        frames.push_back(out->frames[(size_t)f.second]);
      }
      t.to = (int)frames.size() - 1;
      t.direction = sheet_forward;
      t.path = frames[(size_t)t.from].path;
      t.at = t.name_at = t.from_at = t.to_at = t.repeat_at = frames[(size_t)t.from].at;
      out->tags.push_back(t);
    }
    out->frames = std::move(frames);
  }
  // Slices are the sheet's; their keys count the sheet's frames, so they
  // apply to this sprite only where they name its frames.
  for (quorvel_sheet_slice &sl : out->slices) {
    std::vector<quorvel_sheet_slice_key> keys;
    for (const quorvel_sheet_slice_key &k : sl.keys)
      if (k.frame >= 0 && k.frame < (int)s.frames.size() && local[(size_t)k.frame] >= 0) {
        keys.push_back(k);
        keys.back().frame = local[(size_t)k.frame];
      }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const quorvel_sheet_slice_key &a, const quorvel_sheet_slice_key &b) { return a.frame < b.frame; });
    sl.keys = keys;
  }
  return true;
}

bool quorvel_import_cut_pictures(const quorvel_sheet &s, quorvel_import_pictures *out, std::string *why)
{
  *out = quorvel_import_pictures{};
  if (s.frames.empty())
    return fail(why, s, s.frames_at, "frames", "no frame");
  const quorvel_sheet_frame &f0 = s.frames[0];
  // The set stores each side in 16 bits.
  if (f0.source_w > 65535 || f0.source_h > 65535)
    return fail(why, s, f0.source_size_at, f0.path + ".sourceSize",
                "a picture of " + size_text(f0.source_w, f0.source_h) +
                    " pixels: PictureSizePixels holds sides up to 65535");
  out->w = f0.source_w;
  out->h = f0.source_h;
  for (const quorvel_sheet_frame &f : s.frames) {
    if (f.source_w != f0.source_w || f.source_h != f0.source_h)
      return fail(why, s, f.source_size_at, f.path + ".sourceSize",
                  "expected " + size_text(f0.source_w, f0.source_h) + " as " + f0.path + ", found " +
                      size_text(f.source_w, f.source_h) + ": the pictures of a set are all of one size");
    if (f.rotated)
      return fail(why, s, f.rotated_at, f.path + ".rotated",
                  "the picture is rotated in the sheet: export the sheet without rotation (the packer's "
                  "\"allow rotation\" off)");
    // The picture's pixels: spriteSourceSize's size, in the middle of a
    // frame drawn larger (padding, extruded edges), where spriteSourceSize
    // puts them in the picture.
    const quorvel_sheet_rect &r = f.frame, &in = f.sprite_source;
    if (r.w < in.w || r.h < in.h)
      return fail(why, s, f.frame_at, f.path + ".frame",
                  "the frame's rectangle is " + size_text(r.w, r.h) + ", smaller than the " + size_text(in.w, in.h) +
                      " of spriteSourceSize: the sheet does not hold the whole picture");
    if (in.w < 1 || in.h < 1 || (int64_t)in.x + in.w > f.source_w || (int64_t)in.y + in.h > f.source_h ||
        (r.w - in.w) % 2 != 0 || (r.h - in.h) % 2 != 0)
      return fail(why, s, f.sprite_source_at, f.path + ".spriteSourceSize",
                  "the rectangle " + std::to_string(in.x) + "," + std::to_string(in.y) + " " + size_text(in.w, in.h) +
                      (in.w < 1 || in.h < 1 ? " holds no pixel"
                       : (r.w - in.w) % 2 || (r.h - in.h) % 2
                           ? " cannot be in the middle of the frame's " + size_text(r.w, r.h)
                           : " is not inside the " + size_text(f.source_w, f.source_h) + " picture"));
    out->cuts.push_back({r.x + (r.w - in.w) / 2, r.y + (r.h - in.h) / 2, in.w, in.h, in.x, in.y});
  }
  return true;
}

bool quorvel_import_animations(const quorvel_sheet &s, const std::vector<std::string> &only,
                               std::vector<quorvel_import_animation> *out, std::vector<std::string> *warnings,
                               std::string *why)
{
  out->clear();
  for (const std::string &name : only) {
    if (std::none_of(s.tags.begin(), s.tags.end(), [&](const quorvel_sheet_tag &t) { return t.name == name; })) {
      std::string names;
      for (const quorvel_sheet_tag &t : s.tags)
        names += (names.empty() ? "" : ", ") + quoted(t.name);
      return fail(why, s, s.tags_at, "meta.frameTags",
                  "no tag named " + quoted(name) +
                      (names.empty() ? " (the sheet has no tag)" : " (the tags: " + names + ")"));
    }
  }
  int n = (int)s.frames.size();
  for (size_t k = 0; k < s.tags.size(); k++) {
    const quorvel_sheet_tag &t = s.tags[k];
    if (!only.empty() && std::find(only.begin(), only.end(), t.name) == only.end())
      continue;
    // A tag left from frames the artist deleted.
    if (t.to >= n) {
      if (warnings)
        warnings->push_back(quorvel_sheet_warning(
            s, t.to_at, t.path,
            "the tag " + quoted(t.name) + " shows frames " + std::to_string(t.from) + "-" + std::to_string(t.to) +
                ", but the sheet has " + std::to_string(n) + (n == 1 ? " frame" : " frames") + ": left out"));
      continue;
    }
    // Each frame takes 4 bytes of the set: a count beyond what it holds is
    // refused before the frames are listed.
    if ((int64_t)(t.to - t.from + 1) * std::max(1, t.repeat) > 65535 / 4)
      return fail(why, s, t.repeat_at, t.path + ".repeat",
                  "the tag would play " + std::to_string(t.to - t.from + 1) + " frames " + std::to_string(t.repeat) +
                      " times, more frames than a set holds");
    std::string name = t.name;
    auto taken = [&](const std::string &x) {
      return std::any_of(out->begin(), out->end(), [&](const quorvel_import_animation &a) { return a.name == x; });
    };
    if (!name.empty() && taken(name)) {
      int i = 2;
      while (taken(t.name + " " + std::to_string(i)))
        i++;
      name = t.name + " " + std::to_string(i);
      if (warnings)
        warnings->push_back(quorvel_sheet_warning(s, t.name_at, t.path + ".name",
                                                  "a second tag named " + quoted(t.name) + ": kept as " +
                                                      quoted(name)));
    }
    out->push_back({(int)k, name, tag_frames(t), t.repeat == 0});
  }
  if (out->empty()) {
    quorvel_import_animation all{-1, "", {}, true};
    for (int i = 0; i < n; i++)
      all.frames.push_back(i);
    out->push_back(all);
  }
  if (out->size() > 255)
    return fail(why, s, s.tags[(size_t)(*out)[255].tag].at, s.tags[(size_t)(*out)[255].tag].path,
                "a set holds up to 255 animations: this is the 256th (import some with --tag)");
  return true;
}

bool quorvel_import_places_of(const quorvel_sheet &s, const std::vector<int> &shown, const std::string &origin_slice,
                              const std::string &box_slice, int picture_w, bool boxes_from_origin,
                              quorvel_import_places *out, std::string *why)
{
  *out = quorvel_import_places{};
  if (!find_slice(s, origin_slice, &out->origin, why) || !find_slice(s, box_slice, &out->box, why))
    return false;
  out->positions.of_frame.assign(s.frames.size(), -1);
  out->boxes.of_frame.assign(s.frames.size(), -1);
  for (int frame : shown) {
    quorvel_import_xy p{0, 0};
    const quorvel_sheet_slice_key *k = key_at(out->origin, frame);
    if (k) {
      if (!k->has_pivot)
        return fail(why, s, k->at, k->path,
                    "the slice " + quoted(out->origin->name) + " has no pivot: give it one in the editor");
      int64_t x = -((int64_t)k->bounds.x + k->pivot_x), y = -((int64_t)k->bounds.y + k->pivot_y);
      if (x < -128 || x > 127 || y < -128 || y > 127)
        return fail(why, s, k->pivot_at, k->path + ".pivot",
                    "the picture would be placed at " + std::to_string(x) + " " + std::to_string(y) +
                        " from the pivot, beyond a position's -128 to 127");
      p = {(int)x, (int)y};
    }
    if (!add_value(&out->positions, p, frame))
      return fail(why, s, k->at, k->path, "a set holds up to 256 positions: this is the 257th");
    // In picture coordinates, or counted from the origin: shifted by where
    // the picture is placed.
    const quorvel_sheet_slice_key *b = key_at(out->box, frame);
    if (b && b->bounds.w < 1)
      return fail(why, s, b->bounds_at, b->path + ".bounds.w", "expected a width of 1 or more, found 0");
    int64_t shift = boxes_from_origin ? p.x : 0;
    int64_t x1 = (b ? b->bounds.x : 0) + shift;
    int64_t x2 = (b ? (int64_t)b->bounds.x + b->bounds.w : picture_w) - 1 + shift;
    if (x1 < -128 || x2 > 127) {
      std::string columns = "columns " + std::to_string(x1) + " to " + std::to_string(x2) +
                            (boxes_from_origin ? " from the origin" : "") + ", beyond a box edge's -128 to 127";
      if (b)
        return fail(why, s, b->bounds_at, b->path + ".bounds", "the box spans " + columns);
      const quorvel_sheet_frame &f0 = s.frames[0];
      return fail(why, s, f0.source_size_at, f0.path + ".sourceSize",
                  "a box of the picture's whole width spans " + columns + ": give the frame a box with the slice " +
                      quoted(box_slice));
    }
    if (!add_value(&out->boxes, {(int)x1, (int)x2}, frame))
      return fail(why, s, b->at, b->path, "a set holds up to 256 bounding boxes: this is the 257th");
  }
  return true;
}
