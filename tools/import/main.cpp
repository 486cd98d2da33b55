// SPDX-License-Identifier: Zlib
// quorvel-import [options] SHEET.json: a description from the sprite sheet
// an editor exported, on the standard output or into -o FILE.
//
// Exit status: 0 when the description was written (or --help, --version);
// 1 for a sheet that cannot be read or imported, or a wrong command line;
// 2 when the output cannot be written or memory runs out.
#include <signal.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "import.h"
#include "quorvel_version.h"

#include "messages.h"
#include "output_file.h"
#include "paths.h"

namespace {

const char *program = "quorvel-import";

// Every way out: what was written is flushed first.
[[noreturn]] void import_exit(int status)
{
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fprintf(stderr, "%s: error writing to the standard output: %s\n", program, std::strerror(errno));
    status = 2;
  }
  std::fflush(stderr);
  std::exit(status);
}

const char usage_text[] = "Usage: quorvel-import [options] SHEET.json\n"
                          "Writes the description of a sprite sheet's animations, as exported by a\n"
                          "pixel-art editor, on the standard output.\n"
                          "\n"
                          "  -o FILE              write it into FILE instead (replaced whole, or not at all)\n"
                          "  --tick-rate HZ       ticks a second the delays are counted in (default 60)\n"
                          "  --tick-ms MS         or the length of a tick in milliseconds\n"
                          "  --symbol NAME        the Symbol (default: from the file name)\n"
                          "  --bpp N              bits per pixel of the game's pictures (default 8)\n"
                          "  --origin-slice NAME  the slice whose pivot is the sprite's origin (default origin)\n"
                          "  --box-slice NAME     the slice that is the bounding box (default box)\n"
    "  --boxes-from WHERE   picture (default): box columns counted from the\n"
    "                       picture's left edge; origin: from the sprite's origin\n"
                          "  --tag NAME           import this tag; repeat for more (default: every tag)\n"
                          "  --help, --version\n";

[[noreturn]] void usage_error(const std::string &what)
{
  std::fprintf(stderr, "%s: %s\nTry 'quorvel-import --help'.\n", program, what.c_str());
  import_exit(1);
}

// Writes `text` as `path`, through a temporary file in the same folder
// renamed into place: the file is whole, or as it was before. On failure
// returns the errno.
int write_file(const std::string &path, const std::string &text)
{
  path_parts at = path_split(path);
  std::string dir(at.folder), name(at.name), why;
  output_file_run.subject = path.c_str();
  return output_file_replace(dir.c_str(), name.c_str(), text, false, &why) ? 0 : errno;
}

}  // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
  // The same bytes as elsewhere: no CR added before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
#else
  // A reader that goes away gives a write error, not a death.
  signal(SIGPIPE, SIG_IGN);
#endif
  output_file_run.program = program;  // for "Out of memory!" (memory.h)
  quorvel_import_options o;
  const char *sheet_path = nullptr;
  std::string output;
  bool rate_given = false, ms_given = false, options = true;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    std::string value;
    bool has_value = false;
    if (options && a.size() > 2 && a[0] == '-' && a[1] == '-') {
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
        a.resize(eq);
        has_value = true;
      }
    }
    auto takes = [&](const char *name) {
      if (a != name)
        return false;
      if (!has_value) {
        if (i + 1 >= argc)
          usage_error(std::string(name) + " needs a value");
        value = argv[++i];
      }
      return true;
    };
    if (!options || a.empty() || a[0] != '-' || a == "-") {
      if (sheet_path)
        usage_error("one sheet at a time");
      sheet_path = argv[i];
    } else if (a == "--") {
      options = false;
    } else if (a == "--help" || a == "-h") {
      std::fputs(usage_text, stdout);
      import_exit(0);
    } else if (a == "--version") {
      std::printf("quorvel-import %s\n", QUORVEL_VERSION_STRING);
      import_exit(0);
    } else if (a == "-o") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0')
        usage_error("-o needs a file");
      output = argv[++i];
    } else if (takes("--tick-rate")) {
      int64_t num, den;
      if (!quorvel_import_decimal(value.c_str(), &num, &den))
        usage_error("--tick-rate takes a positive number of ticks a second, not '" + value + "'");
      rate_given = true;
      // A tick of 1000 / (num / den) ms.
      o.tick_ms_num = 1000 * den;
      o.tick_ms_den = num;
      o.tick_text = "at " + value + " Hz";
    } else if (takes("--tick-ms")) {
      int64_t num, den;
      if (!quorvel_import_decimal(value.c_str(), &num, &den))
        usage_error("--tick-ms takes a positive number of milliseconds, not '" + value + "'");
      ms_given = true;
      o.tick_ms_num = num;
      o.tick_ms_den = den;
      o.tick_text = "of " + value + " ms";
    } else if (takes("--symbol")) {
      if (std::string bad = quorvel_import_bad_symbol(value); !bad.empty())
        usage_error("--symbol " + value + ": " + bad);
      o.symbol = value;
    } else if (takes("--bpp")) {
      int64_t num, den;
      if (!quorvel_import_decimal(value.c_str(), &num, &den) || den != 1 || num > 32)
        usage_error("--bpp takes bits per pixel from 1 to 32, not '" + value + "'");
      o.bpp = (int)num;
    } else if (takes("--origin-slice")) {
      o.origin_slice = value;
    } else if (takes("--box-slice")) {
      o.box_slice = value;
    } else if (takes("--boxes-from")) {
      if (value != "picture" && value != "origin")
        usage_error("--boxes-from takes picture or origin, not '" + value + "'");
      o.boxes_from_origin = value == "origin";
    } else if (takes("--tag")) {
      o.tags.push_back(value);
    } else {
      usage_error("unknown option " + a);
    }
  }
  if (rate_given && ms_given)
    usage_error("--tick-rate or --tick-ms, not both");
  if (!sheet_path)
    usage_error("no sheet given");
  {
    int64_t g = std::gcd(o.tick_ms_num, o.tick_ms_den);
    o.tick_ms_num /= g;
    o.tick_ms_den /= g;
  }

  std::string why, text;
  if (!quorvel_import_file(sheet_path, o, &text, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    import_exit(1);
  }
  if (!output.empty()) {
    if (int err = write_file(output, text)) {
      std::fflush(stderr);
      message_say(message_cannot(program, "write", output, err));
      import_exit(2);
    }
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  import_exit(0);
}
