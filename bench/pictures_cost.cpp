// SPDX-License-Identifier: Zlib
// The pictures' figure of bench/run: what converting a sheet costs beside
// what decoding its PNG costs. Each mode is one run, counted whole by
// callgrind; bench/run takes the differences:
//   pictures_cost gen N DIR      writes DIR/sheetN.png and .json: N frames
//                                of 32 x 32, 15 colours, drawn as pixel art
//   pictures_cost read JSON      reads the JSON and its PNG's bytes
//   pictures_cost decode JSON    and decodes the PNG (libpng)
//   pictures_cost convert JSON   and cuts, converts at 4 bits in 8 x 8
//                                tiles and writes the C text (in memory)
// so that decoding is decode - read, and converting convert - decode.
#include <cstdio>
#include <cstring>
#include <string>

#include <png.h>

#include "pictures.h"

namespace {

bool read_file(const char *path, std::string *bytes)
{
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr)
    return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    bytes->append(buf, n);
  std::fclose(f);
  return true;
}

int gen(int n, const std::string &dir)
{
  const int w = 32, h = 32, across = n < 32 ? n : 32, rows = (n + across - 1) / across;
  std::vector<uint8_t> px(static_cast<size_t>(across * w) * static_cast<size_t>(rows * h) * 4, 0);
  for (int f = 0; f < n; f++)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // A body of bands and a moving highlight: runs, as sprites have.
        int dx = x - 16, dy = y - 16;
        if (dx * dx + dy * dy > 14 * 14)
          continue;
        int c = 1 + ((y + f) / 3 + (dx * dx + dy * dy < 16 ? 7 : 0)) % 15;
        size_t at = (static_cast<size_t>((f / across) * h + y) * static_cast<size_t>(across * w) +
                     static_cast<size_t>((f % across) * w + x)) * 4;
        px[at] = static_cast<uint8_t>(c * 17);
        px[at + 1] = static_cast<uint8_t>(255 - c * 13);
        px[at + 2] = static_cast<uint8_t>(c * 7 + 40);
        px[at + 3] = 255;
      }
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  im.width = static_cast<png_uint_32>(across * w);
  im.height = static_cast<png_uint_32>(rows * h);
  im.format = PNG_FORMAT_RGBA;
  std::string png = dir + "/sheet" + std::to_string(n) + ".png";
  if (!png_image_write_to_file(&im, png.c_str(), 0, px.data(), 0, nullptr))
    return 1;
  std::string json = "{\"frames\": [\n";
  for (int f = 0; f < n; f++)
    json += std::string(f ? ",\n" : "") + "{\"frame\": {\"x\": " + std::to_string((f % across) * w) +
            ", \"y\": " + std::to_string((f / across) * h) +
            ", \"w\": 32, \"h\": 32}, \"rotated\": false, \"trimmed\": false, \"spriteSourceSize\": {\"x\": 0, "
            "\"y\": 0, \"w\": 32, \"h\": 32}, \"sourceSize\": {\"w\": 32, \"h\": 32}, \"duration\": 100}";
  json += "\n], \"meta\": {\"image\": \"sheet" + std::to_string(n) + ".png\"}}\n";
  FILE *f = std::fopen((dir + "/sheet" + std::to_string(n) + ".json").c_str(), "wb");
  if (f == nullptr)
    return 1;
  std::fwrite(json.data(), 1, json.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[1], "gen") == 0))
    return 2;
  std::string mode = argv[1], bytes, why;
  if (mode == "gen")
    return gen(std::atoi(argv[2]), argv[3]);
  // Every mode reads the JSON and the PNG's bytes: the differences are
  // libpng's decoding, then the conversion alone.
  quorvel_sheet sheet;
  if (!quorvel_sheet_read(argv[2], &sheet, &why))
    return 1;
  std::string json = argv[2];
  std::string image = json.substr(0, json.find_last_of('/') + 1) + sheet.image;
  if (!read_file(image.c_str(), &bytes))
    return 1;
  if (mode == "read")
    return bytes.empty();
  quorvel_png png;
  if (!quorvel_png_decode(bytes.data(), bytes.size(), &png, &why))
    return 1;
  if (mode == "decode")
    return 0;
  pic_frames frames;
  pic_options o;
  o.bpp = 4;
  o.tile_w = o.tile_h = 8;
  pic_table t;
  if (mode != "convert" || !pic_cut_atlas(sheet, json, png, image, &frames, &why) || !pic_convert(frames, o, &t, &why))
    return 1;
  std::string c = pic_write_c(t, o, "sheet", json, "sheet_pictures.h");
  std::string h = pic_write_h(t, o, "sheet", json);
  return c.size() > h.size() ? 0 : 1;
}
