// SPDX-License-Identifier: Zlib
// quorvel-import [options] SHEET.json: a description from the sprite sheet
// an editor exported, on the standard output or into -o FILE.
//
// Exit status: 0 when the description was written (or --help, --version);
// 1 for a sheet that cannot be read or imported, or a wrong command line;
// 2 when the output cannot be written or memory runs out.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "import.h"
#include "quorvel_version.h"

#ifdef QUORVEL_HAVE_OUTPUT_FILE
#include "output_file.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char *program = "quorvel-import";

// Every way out: what was written is flushed first.
[[noreturn]] void import_exit(int status)
{
  // Output to stdout is buffered, so a write error may first show at this flush. It turns success
  // into status 2, while a status that already tells of a failure is kept.
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fprintf(stderr, "%s: error writing to the standard output: %s\n", program, std::strerror(errno));
    status = 2;
  }
  std::fflush(stderr);
  std::exit(status);
}

void out_of_memory()
{
  // A fixed string through fputs needs no std::string, since no memory can be counted on here. The
  // handler must not return either: operator new would try again and call it once more, so it ends
  // in import_exit.
  std::fputs("quorvel-import: Out of memory!\n", stderr);
  import_exit(2);
}

const char usage_text[] =
    "Usage: quorvel-import [options] SHEET.json\n"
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
    "  --tag NAME           import this tag; repeat for more (default: every tag)\n"
    "  --help, --version\n";

// Callers rely on this never returning: the code after each check uses the value as already
// accepted.
[[noreturn]] void usage_error(const std::string &what)
{
  std::fprintf(stderr, "%s: %s\nTry 'quorvel-import --help'.\n", program, what.c_str());
  import_exit(1);
}

// Writes `text` as `path`, through a temporary file in the same folder
// renamed into place: the file is whole, or as it was before.
bool write_file(const std::string &path, const std::string &text, std::string *why)
{
#ifdef QUORVEL_HAVE_OUTPUT_FILE
  // "out/bat.txt" splits into "out" and "bat.txt", "/bat.txt" into "/" and "bat.txt", and a bare
  // "bat.txt" gets an empty folder.
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  output_file_run.program = program;
  output_file_run.subject = path.c_str();
  return output_file_replace(dir.c_str(), name.c_str(), text, false, why);
#else
  // The temporary name extends the target's own path, which keeps both in one folder, as rename
  // cannot cross file systems. mkstemp overwrites the six X's in the string, so temp then holds
  // the real name for rename and unlink.
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());  // created exclusively: never through a link
  if (fd < 0) {
    *why = temp + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than it was offered, so each round goes on from done; a call
    // interrupted by a signal is simply repeated.
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A return of 0 sets no errno, so it is reported as a full disk rather than with a stale
    // error.
    if (n <= 0) {
      *why = path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    done += (size_t)n;
  }
  // The file gets the permissions of an ordinary new file.
  mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once. mkstemp creates the file
  // for its owner alone; with a mask of 022 the fchmod below makes it 0644.
  umask(mask);
  // The order matters: close can still report a failed write, so it comes before the rename that
  // replaces the old file.
  if (fchmod(fd, 0666 & ~mask) != 0 || close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    *why = path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
#endif
}

}  // namespace

int main(int argc, char **argv)
{
  // Writing to a closed pipe then fails with EPIPE instead of killing the process, so the error
  // can be reported through the exit status.
  signal(SIGPIPE, SIG_IGN);
  std::set_new_handler(out_of_memory);
  quorvel_import_options o;
  const char *sheet_path = nullptr;
  std::string output;
  bool rate_given = false, ms_given = false, options = true;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    std::string value;
    bool has_value = false;
    // The size test leaves a bare "--" alone. Only the first '=' splits, so "--tag=a=b" gives the
    // value "a=b".
    if (options && a.size() > 2 && a[0] == '-' && a[1] == '-') {
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
        a.resize(eq);
        has_value = true;
      }
    }
    // Without a match nothing changes, so the calls can be chained below. On a match the value
    // comes from after the '=' or else from the next argument, whatever that looks like, and i
    // moves past it.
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
    // After "--" every argument is taken as a sheet, even one that begins with '-'.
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
    } else if (a == "-o" || takes("--output")) {
      // The || above stops at "-o" before takes runs, so the short form has to fetch its value
      // itself.
      if (a == "-o") {
        if (i + 1 >= argc)
          usage_error("-o needs a file");
        value = argv[++i];
      }
      if (value.empty())
        usage_error("-o needs a file");
      output = value;
    } else if (takes("--tick-rate")) {
      int64_t num, den;
      if (!quorvel_import_decimal(value.c_str(), &num, &den))
        usage_error("--tick-rate takes a positive number of ticks a second, not '" + value + "'");
      rate_given = true;
      // A tick of 1000 / (num / den) ms.
      o.tick_ms_num = 1000 * den;
      o.tick_ms_den = num;
      o.tick_text = value + " Hz";
    } else if (takes("--tick-ms")) {
      int64_t num, den;
      if (!quorvel_import_decimal(value.c_str(), &num, &den))
        usage_error("--tick-ms takes a positive number of milliseconds, not '" + value + "'");
      ms_given = true;
      o.tick_ms_num = num;
      o.tick_ms_den = den;
      o.tick_text = value + " ms a tick";
    } else if (takes("--symbol")) {
      if (std::string bad = quorvel_import_bad_symbol(value); !bad.empty())
        usage_error("--symbol " + value + ": " + bad);
      o.symbol = value;
    } else if (takes("--bpp")) {
      int64_t num, den;
      // The number is known to be positive, so only fractions and values over 32 are left to
      // refuse, which also keeps the cast to int in range.
      if (!quorvel_import_decimal(value.c_str(), &num, &den) || den != 1 || num > 32)
        usage_error("--bpp takes bits per pixel from 1 to 32, not '" + value + "'");
      o.bpp = (int)num;
    } else if (takes("--origin-slice")) {
      o.origin_slice = value;
    } else if (takes("--box-slice")) {
      o.box_slice = value;
    } else if (takes("--tag")) {
      o.tags.push_back(value);
    } else {
      usage_error("unknown option " + a);
    }
  }
  // Tested after the loop, so the order of the two options does not matter.
  if (rate_given && ms_given)
    usage_error("--tick-rate or --tick-ms, not both");
  if (!sheet_path)
    usage_error("no sheet given");
  o.file = sheet_path;
  {
    // The default 1000/60 becomes 50/3, and --tick-rate 59.94 ends as 50000/2997. Both terms are
    // positive, so the divisor is never 0.
    int64_t g = std::gcd(o.tick_ms_num, o.tick_ms_den);
    o.tick_ms_num /= g;
    o.tick_ms_den /= g;
  }

  quorvel_sheet sheet;
  std::string why, text;
  // The import runs only on a sheet that was read, and whichever step fails leaves its reason in
  // why.
  if (!quorvel_sheet_read(sheet_path, &sheet, &why) || !quorvel_import_sheet(sheet, o, &text, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    import_exit(1);
  }
  // The output is first touched here, with the whole text ready, so a failed import leaves an
  // existing file as it was.
  if (!output.empty()) {
    if (!write_file(output, text, &why)) {
      std::fprintf(stderr, "%s: %s\n", program, why.c_str());
      import_exit(2);
    }
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  import_exit(0);
}
