// SPDX-License-Identifier: Zlib
// quorvel-set: one safe step for a build to turn a description into a set.
//
//   quorvel-set [-C DIR] [--stamp FILE] [--lint | --lint-werror] DESCRIPTION OUTDIR
//   quorvel-set --check-symbols LIST [--names FILE] STAMP
//   quorvel-set --version
//
// Runs the compiler in this process on DESCRIPTION, exactly as
// `quorvel DESCRIPTION` would, and only when it succeeds writes into OUTDIR,
// for hero.a:
//   hero_set.c     the compiler's text, byte for byte
//   hero_set.h     declares hero_set[] and hero_set_size for C and C++, and
//                  the animations' constants: hero_anim_run for the one named
//                  by `Animation 2 // run`, and hero_anim_count
//   hero_set_u8.c  what the build compiles: the text with its u8, the size
// Each file goes through a temporary file of this run's own renamed into
// place (tools/common/output_file.h), and only when its content changed, so
// an unchanged set makes the build compile nothing, and any number of runs
// may write one set at once: the three are written under one lock, so
// they always come from one run. After a failure, running out of memory too,
// none of the three files (nor the stamp) is left, and the compiler's
// errors are on the error stream as FILE:LINE:COLUMN: error: lines, for
// editors and IDEs. A description whose name cannot stand in the wrapper's
// `#include "NAME_set.h"` is refused before anything is written. With
// --lint the accepted set also goes through quorvel-lint's checks, without
// a second compile, and its warnings join the build log; --lint-werror
// makes them fail the step.
//
// --check-symbols is the step after all the sets of one target: no two of
// them may define one array (tools/set_symbols.h). It reads each set's
// header or stamp once, in this one process, and touches STAMP when they
// all differ.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "anim_names.h"
#include "lint.h"
#ifdef QUORVEL_SET_IMPORTS
#include "import.h"
#endif
#include "messages.h"
#include "options.h"
#include "output_file.h"
#include "paths.h"
#include "quorvel_api.h"
#include "quorvel_version.h"
#include "memory.h"
#include "set_symbols.h"

namespace {

const option_entry option_table[] = {
    {"directory", 'C', "DIR",
     "run in DIR: every relative path is taken from\n"
     "there, and the text names DESCRIPTION as given"},
    {"stamp", 0, "FILE",
     "write FILE after every successful run, for build\n"
     "tools that compare times (the sets keep theirs\n"
     "when unchanged)"},
    {"lint", 0, nullptr,
     "also run quorvel-lint's checks on the accepted\n"
     "description and show its warnings on the error\n"
     "stream, as FILE:LINE:COLUMN: warning: MESSAGE\n"
     "[CHECK]; the set is written all the same. FILE is\n"
     "DESCRIPTION, under -C with DIR in front when it is\n"
     "relative"},
    {"lint-werror", 0, nullptr,
     "the same, but a warning fails the step as an error\n"
     "does: the warnings are shown, no files are left,\n"
     "and the exit status is 3 (it wins over --lint when\n"
     "both are given)"},
    {"check-symbols", 0, "LIST",
     "instead of a set, check the sets of one target: LIST\n"
     "holds two lines per set, its header or its stamp\n"
     "and its description; when no two sets define one\n"
     "array, touch the operand STAMP, else name both\n"
     "descriptions, remove STAMP and exit with status 1"},
    {"names", 0, "FILE",
     "with --check-symbols, also write the arrays' names\n"
     "into FILE, one a line, replacing it only when they\n"
     "changed"},
};
enum { opt_directory, opt_stamp, opt_lint, opt_lint_werror, opt_check_symbols, opt_names };

const option_program program = {
    "quorvel-set", QUORVEL_VERSION_STRING,
    "[-C DIR] [--stamp FILE] [--lint | --lint-werror] DESCRIPTION OUTDIR\n--check-symbols LIST [--names FILE] STAMP",
    "Compiles DESCRIPTION as `quorvel DESCRIPTION` does and, when that succeeds,\n"
    "writes into OUTDIR (created if needed), for NAME.a:\n"
    "  NAME_set.c     the compiler's text, byte for byte (not compiled by itself)\n"
    "  NAME_set.h     declares <Symbol>_set and <Symbol>_set_size, for C and C++,\n"
    "                 and <Symbol>_anim_<name> for each animation named by a\n"
    "                 comment (Animation 2 // run), and <Symbol>_anim_count\n"
    "  NAME_set_u8.c  the file to compile: the text with the type u8 it needs,\n"
    "                 and the size of the array\n"
#ifdef QUORVEL_SET_IMPORTS
    "DESCRIPTION may also be a sprite sheet's JSON (NAME.json), imported first\n"
    "as quorvel-import does with its default options.\n"
#endif
    "A file is replaced only when its content changed. On failure the three\n"
    "files and the stamp are removed and the compiler's messages are shown on\n"
    "the error stream.\n",
    option_table, sizeof option_table / sizeof option_table[0],
    "The compiler's errors are shown as FILE:LINE:COLUMN: error: MESSAGE, FILE\n"
    "named as for --lint.\n"
    "\n"
    "Exit status: 0 when the files are up to date; the compiler's status (1 or 2)\n"
    "when it failed; 2 for a wrong command line (one line naming the problem,\n"
    "then \"Try 'quorvel-set --help'.\"), a file that cannot be written, a\n"
    "DESCRIPTION whose name cannot stand in an #include \"...\" line (it holds\n"
    "a double quote, a backslash, a control character or a trigraph), or too\n"
    "little memory (\"Out of memory!\"); 3 with --lint-werror and at least one\n"
    "warning.\n"};

enum lint_mode { lint_off, lint_warn, lint_error };

struct set_options {
  const char *directory;    // -C, or null
  const char *stamp;        // --stamp, or null
  lint_mode lint;
  const char *description;  // as given: the text's banner repeats it
  const char *out_dir;
  const char *symbols;      // --check-symbols, or null
  const char *names;        // --names, or null
};

// The three files of one set, in the order they are written.
struct set_files {
  std::string name;   // hero for hero.a
  std::string array;  // hero_set, from the set's Symbol
  std::string file[3];  // hero_set.c, ...
  std::string path[3];  // in OUTDIR
  std::string text[3];
  std::string lock;  // taken while they are written or removed
};

void say(std::string_view s) { quorvel_write_err(s); }

// The last component of a path: hero.a for sprites/hero.a.
std::string file_name(const std::string &path) { return std::string(path_split(path).name); }

// Characters of the description that belong to no token are echoed ahead
// of the banner; the C compiler will reject most of them.
void warn_stray(const set_options &o, const set_files &f, const quorvel_result &r)
{
  if (r.echoes.empty())
    return;
  std::string shown;
  for (const quorvel_echo &e : r.echoes)
    quorvel_show_byte(e.byte, '"', &shown);
  say("quorvel-set: warning: " + path_shown(o.description) +
      " has characters outside any token (punctuation, control characters, non-ASCII bytes); "
      "the compiler copied them ahead of the text of " + f.name + "_set.c: \"" + shown + "\"\n");
}

// What the compiler printed on its standard output, which a failed run
// has no file to hold: the characters it echoed, its messages about
// unterminated input.
void say_output(const set_options &o, const quorvel_result &r)
{
  if (r.out.empty())
    return;
  std::string shown;
  for (size_t i = 0; i < r.out.size() && i < 200; i++)
    quorvel_show_byte(static_cast<unsigned char>(r.out[i]), '"', &shown);
  if (r.out.size() > 200)
    shown += "...";
  say("quorvel-set: " + path_shown(o.description) + ": quorvel printed on its standard output: \"" + shown +
      "\"\n");
}

void fill_files(const set_options &o, set_files *f, std::string text, const std::string &constants)
{
  const std::string_view a = f->array, name = f->name;
  const std::string from = file_name(o.description);
  const std::string declarations = quorvel_cat({
      "#ifdef __cplusplus\n"
      "extern \"C\" {\n"
      "#endif\n"
      "extern const unsigned char ", a, "[];\n"
      "extern const unsigned long ", a, "_size;\n"
      "#ifdef __cplusplus\n"
      "}\n"
      "#endif\n"});
  f->text[1] = quorvel_cat({
      "/* Written by quorvel-set from ", from, ": the array of ", name, "_set.c and its\n"
      "   size in bytes, for C and C++. It needs no type from the program. */\n"
      "#ifndef QUORVEL_SET_H_", a, "\n"
      "#define QUORVEL_SET_H_", a, "\n", declarations, constants, "#endif\n"});
  // A byte-order mark, which compilers skip at the start of a file only,
  // is left out here, inside this one.
  std::string_view body = text;
  if (body.substr(0, 3) == "\xef\xbb\xbf")
    body.remove_prefix(3);
  f->text[2] = quorvel_cat({
      "/* Written by quorvel-set: the text of ", name, "_set.c, generated from ", from, ",\n"
      "   in a translation unit of its own with the type u8 it needs, and the\n"
      "   array's size. It reads no other file: it holds the text itself and\n"
      "   the declarations of ", name, "_set.h (first, so that the array has C\n"
      "   linkage in C++), so it changes whenever the set does, and a build\n"
      "   need watch no other file to know when to compile it again. */\n",
      declarations,
      "typedef unsigned char u8;\n"
      "/* The text writes positions as signed decimals into the u8 array, as\n"
      "   its format defines; they are meant to wrap. */\n"
      "#if defined __GNUC__\n"
      "#pragma GCC diagnostic push\n"
      "#if defined __clang__\n"
      "#pragma clang diagnostic ignored \"-Wconstant-conversion\"\n"
      "#pragma clang diagnostic ignored \"-Wsign-conversion\"\n"
      "#ifdef __cplusplus\n"
      "#pragma clang diagnostic ignored \"-Wc++11-narrowing\"\n"
      "#endif\n"
      "#else\n"
      "#pragma GCC diagnostic ignored \"-Woverflow\"\n"
      "#pragma GCC diagnostic ignored \"-Wconversion\"\n"
      "#pragma GCC diagnostic ignored \"-Wsign-conversion\"\n"
      "#ifdef __cplusplus\n"
      "#pragma GCC diagnostic ignored \"-Wnarrowing\"\n"
      "#endif\n"
      "#endif\n"
      "#endif\n",
      body, !text.empty() && text.back() != '\n' ? "\n" : "",
      "#if defined __GNUC__\n"
      "#pragma GCC diagnostic pop\n"
      "#endif\n"
      "const unsigned long ", a, "_size = sizeof ", a, ";\n"});
  f->text[0] = std::move(text);
}

// The stamp, written on every run: a reader never sees it half written.
bool write_file(const std::string &p, const std::string &text)
{
  path_parts at = path_split(p);
  std::string name(at.name), dir(at.folder), why;
  return output_file_replace(dir.c_str(), name.c_str(), text, false, &why);
}

// Whether a path's folder part ("out/", as path_split gives it) is the
// folder DIR ("out" or "out/"), as written: a stamp beside the files.
bool same_folder(std::string_view folder, std::string_view dir)
{
  auto trimmed = [](std::string_view p) {
    while (p.size() > 1 && path_is_separator(p.back()))
      p.remove_suffix(1);
    return p;
  };
  return !folder.empty() && !dir.empty() && trimmed(folder) == trimmed(dir);
}

// What an earlier run of the same description left.
void remove_outputs(const set_options &, const std::string &) { output_file_remove_listed(); }

int fail(const set_options &o, const std::string &name, int status, const std::string &why)
{
  remove_outputs(o, name);
  say("quorvel-set: " + path_shown(o.description) + ": " + why + "\n");
  return status;
}

// A file that cannot be written: its name and the system's reason.
int fail_file(const set_options &o, const std::string &name, const char *verb, const std::string &file, int err)
{
  remove_outputs(o, name);
  message_say(message_cannot("quorvel-set", verb, file, err));
  return 2;
}

// What a failure removes, known before anything else happens, so that it
// is removed also when memory runs out: the three files, as an earlier run
// of the same description left them, and the stamp. A name that cannot be
// written into the wrapper's #include lines is refused here, before any
// file is written. Returns the step's status.
int plan_outputs(const set_options &o, set_files *f)
{
  static const char *const suffixes[] = {"_set.c", "_set.h", "_set_u8.c"};
  const std::string &name = f->name;
  output_file_run.n_remove = 0;
  for (int i = 0; i < 3; i++) {
    f->file[i] = quorvel_cat({name, suffixes[i]});
    f->path[i] = path_join(o.out_dir, f->file[i]);
    output_file_run.remove[output_file_run.n_remove++] = f->path[i].c_str();
  }
  if (o.stamp != nullptr)
    output_file_run.remove[output_file_run.n_remove++] = o.stamp;
  // A run that fails removes them at once, under the lock they are
  // written under, so that another run's set is never left in part.
  f->lock = output_file_lock_name(o.out_dir, f->file[0].c_str());
  output_file_run.remove_lock = f->lock.c_str();
  std::string problem = output_file_include_problem(name);
  if (!problem.empty())
    return fail(o, name, 2,
                "no set written: its name holds " + problem + ", which cannot stand in the #include \"...\" "
                "lines that name its files; rename the description");
  return 0;
}

// The name of the description in the lint's lines: a path from where the
// build started us, which is where it and an IDE read the log from.
std::string lint_name(const set_options &o)
{
  if (o.directory == nullptr || path_is_absolute(o.description))
    return o.description;
  return path_normal(path_join(o.directory, o.description));
}

// Runs the checks on the set the compiler just accepted, from the same
// compile, so a description edited meanwhile cannot slip by. Returns the
// step's status: 0, or non-zero when the set must not be written.
int lint_set(const set_options &o, const std::string &name, const quorvel_result &r)
{
  std::string who = lint_name(o), report;
  int warnings = quorvel_lint_result(who.c_str(), r, &report, nullptr);
  say(report);
  if (warnings > 0 && o.lint == lint_error)
    return fail(o, name, 3,
                "no set written (" + std::to_string(warnings) + (warnings == 1 ? " lint warning" : " lint warnings") +
                    ", made errors by --lint-werror)");
  return 0;
}

// The names the header cannot declare, as the compiler's errors are
// shown, with a note at the other name of a pair.
int check_names(const set_options &o, const std::string &name, const quorvel_result &r)
{
  std::vector<anim_names_problem> refused = anim_names_problems(r.symbol, r.names, true);
  if (refused.empty())
    return 0;
  std::string who = lint_name(o), lines;
  auto at = [&who](const quorvel_place &p) {
    return quorvel_cat({who, ":", quorvel_decimal(p.line), ":", quorvel_decimal(p.column), ": "});
  };
  for (const anim_names_problem &p : refused) {
    lines += quorvel_cat({at(p.place), "error: ", p.message, "\n"});
    if (p.noted)
      lines += quorvel_cat({at(p.note_place), "note: ", p.note, "\n"});
  }
  say(lines);
  return fail(o, name, 1, "no set written (animation names that give no constant of their own)");
}

// A wrong command line: one line, the way to help, status 2.
int usage(const option_reader &r, const std::string &problem)
{
  say(option_usage_error(r, problem));
  return 2;
}

int make_set(const option_reader &r, const set_options &o)
{
  set_files f;
  f.name = file_name(o.description);
  size_t dot = f.name.rfind('.');
  if (dot != std::string::npos && dot != 0)
    f.name.erase(dot);
  if (f.name.empty())
    return usage(r, "the description " + option_quoted(o.description) + " has no file name");
  if (int status = plan_outputs(o, &f))
    return status;

  quorvel_result run;
  // The lint reads the statements and the set; the files need the text,
  // the symbol and the animations' names.
  int wanted = o.lint != lint_off ? quorvel_want_all : quorvel_want_names;
#ifdef QUORVEL_SET_IMPORTS
  // A sprite sheet's JSON in place of a description: imported, then
  // compiled as the description it gives.
  if (quorvel_import_is_sheet(o.description)) {
    std::string text, why;
    std::vector<std::string> warnings;
    bool imported = quorvel_import_file(o.description, quorvel_import_options{}, &text, &why, &warnings);
    for (const std::string &w : warnings)
      say(w + "\n");
    if (!imported) {
      say(why + "\n");
      return fail(o, f.name, 1, "no set written (the sheet cannot be imported)");
    }
    quorvel_compile_text_with(o.description, text, wanted, &run);
  } else
#endif
    quorvel_compile_file_with(o.description, wanted, &run);
  if (run.status != 0) {
    // Each error on one line, at its place, for the build log and editors.
    say(quorvel_error_lines(run, lint_name(o).c_str()));
    say_output(o, run);
    return fail(o, f.name, run.status, "no set written (quorvel exit status " + std::to_string(run.status) + ")");
  }
  say(run.err);
  // Names that cannot each have their constant fail the step as an error
  // in the description does.
  if (int status = check_names(o, f.name, run))
    return status;
  // Characters outside any token that the C compilers would refuse ahead
  // of the text: the build would fail inside the wrapper, so it fails
  // here, at their place. The lint shows the others.
  std::string echo_errors;
  if (!run.echoes.empty())  // the name is made only for a message
    echo_errors = quorvel_lint_echo_errors(lint_name(o).c_str(), run);
  if (!echo_errors.empty()) {
    say(echo_errors);
    if (o.lint != lint_off) {
      std::string who = lint_name(o), report;
      quorvel_lint_result(who.c_str(), run, &report, nullptr, true);
      say(report);
    }
    return fail(o, f.name, 1, "no set written (characters outside any token would make its C fail to compile)");
  }
  // Checks of the description that may fail the step, before anything is
  // written.
  if (o.lint != lint_off) {
    int status = lint_set(o, f.name, run);
    if (status != 0)
      return status;
  }
  f.array = run.symbol + "_set";
  if (o.lint == lint_off)  // the lint says it with the line and column
    warn_stray(o, f, run);

  fill_files(o, &f, std::move(run.out),
             anim_names_declarations(run.symbol, run.names, run.anim_count, file_name(o.description)));
  // What is in the way of OUTDIR is named here, with its reason (a
  // read-only file system), not as a file missing from it.
  std::string folder;
  if (int err = path_make_folders(o.out_dir, &folder))
    return fail_file(o, f.name, "make the folder", folder, err);
  output_file_text files[4];
  for (int i = 0; i < 3; i++)
    files[i] = {f.file[i].c_str(), f.text[i]};
  size_t n = 3;
  // A stamp in OUTDIR (as quorvel_add_set puts it) goes last, under the
  // same lock: one lock a run.
  std::string stamp_text, stamp_name;
  bool stamp_apart = o.stamp != nullptr;
  if (o.stamp != nullptr) {
    stamp_text = f.array + "\n";
    path_parts at = path_split(o.stamp);
    if (same_folder(at.folder, o.out_dir)) {
      stamp_name = at.name;
      files[n++] = {stamp_name.c_str(), stamp_text, true};
      stamp_apart = false;
    }
  }
  size_t failed = 0;
  std::string why;
  if (!output_file_replace_all(o.out_dir, files, n, true, &failed, &why))
    return fail_file(o, f.name, "write", failed < 3 ? f.path[failed] : std::string(o.stamp), errno);
  if (stamp_apart && !write_file(o.stamp, stamp_text))
    return fail_file(o, f.name, "write", o.stamp, errno);
  return 0;
}

// The whole of a small file; false with errno set when it cannot be read.
bool read_text(const char *path, std::string *text)
{
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr)
    return false;
  text->clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text->append(buf, n);
  bool ok = std::ferror(f) == 0;
  int err = errno;
  std::fclose(f);
  errno = ok ? 0 : err != 0 ? err : EIO;
  return ok;
}

// --check-symbols: the sets of one target, each array defined once.
int check_symbols(const set_options &o, const char *stamp)
{
  output_file_run.n_remove = 0;
  output_file_run.remove[output_file_run.n_remove++] = stamp;
  std::string text;
  if (!read_text(o.symbols, &text)) {
    int err = errno;
    output_file_remove_listed();
    message_say(message_cannot("quorvel-set", "read", o.symbols, err));
    return 2;
  }
  std::vector<set_symbols_entry> sets = set_symbols_list(text);
  std::vector<std::string> arrays;
  arrays.reserve(sets.size());
  for (const set_symbols_entry &e : sets) {
    if (!read_text(e.marker.c_str(), &text)) {
      int err = errno;
      output_file_remove_listed();
      message_say(message_cannot("quorvel-set", "read", e.marker, err));
      return 2;
    }
    arrays.push_back(set_symbols_array(e.marker, text));
  }
  std::vector<set_symbols_clash> clashes = set_symbols_clashes(arrays);
  if (!clashes.empty()) {
    std::string lines;
    for (const set_symbols_clash &c : clashes) {
      const std::string &description = sets[c.set].description;
      // The place of the Symbol line, for an editor to jump to.
      set_symbols_place at{1, std::string()};
      if (read_text(description.c_str(), &text))
        at = set_symbols_find(text);
      lines += set_symbols_message(description, at, sets[c.first].description, arrays[c.set]);
    }
    say(lines);
    output_file_remove_listed();
    say("quorvel-set: two sets of one target share a Symbol; none of them is linked\n");
    return 1;
  }
  std::string why;
  // Replaced only when one of them changed: the target's own sources,
  // which include the headers, depend on this file.
  if (o.names != nullptr) {
    path_parts at = path_split(o.names);
    std::string dir(at.folder), name(at.name);
    if (!output_file_replace(dir.c_str(), name.c_str(), set_symbols_names(arrays), true, &why)) {
      int err = errno;
      output_file_remove_listed();
      message_say(message_cannot("quorvel-set", "write", o.names, err));
      return 2;
    }
  }
  if (!write_file(stamp, std::string())) {
    int err = errno;
    output_file_remove_listed();
    message_say(message_cannot("quorvel-set", "write", stamp, err));
    return 2;
  }
  return 0;
}

int set_main(int argc, char **argv)
{
  set_options o{};
  const char *operands[2] = {nullptr, nullptr};
  int n_operands = 0;
  option_reader r = option_start(&program, argc, argv);
  option_item it;
  while (option_next(&r, &it)) {
    switch (it.what) {
    case option_help:
      quorvel_write_out(option_help_text(program));
      return 0;
    case option_version:
      quorvel_write_out(option_version_text(program));
      return 0;
    case option_problem:
      return usage(r, it.problem);
    case opt_directory:
      o.directory = it.value;
      break;
    case opt_stamp:
      o.stamp = it.value;
      break;
    case opt_lint_werror:
      o.lint = lint_error;
      break;
    case opt_lint:  // with --lint-werror too, the stricter stays
      o.lint = o.lint == lint_error ? lint_error : lint_warn;
      break;
    case opt_check_symbols:
      o.symbols = it.value;
      break;
    case opt_names:
      o.names = it.value;
      break;
    default:
      if (n_operands == 2)
        return usage(r, option_extra_operand(it.value));
      operands[n_operands++] = it.value;
    }
  }
  if (o.symbols != nullptr) {
    if (n_operands == 0)
      return usage(r, option_missing_operand("STAMP"));
    if (n_operands > 1)
      return usage(r, option_extra_operand(operands[1]));
    if (o.directory != nullptr || o.stamp != nullptr || o.lint != lint_off)
      return usage(r, "--check-symbols takes no -C, --stamp, --lint or --lint-werror");
    output_file_run.subject = o.symbols;
    return check_symbols(o, operands[0]);
  }
  if (o.names != nullptr)
    return usage(r, "--names goes with --check-symbols");
  if (n_operands != 2)
    return usage(r, option_missing_operand(n_operands == 0 ? "DESCRIPTION OUTDIR" : "OUTDIR"));
  o.description = operands[0];
  o.out_dir = operands[1];
  output_file_run.subject = o.description;
#ifdef _WIN32
  if (o.directory != nullptr && _chdir(o.directory) != 0)
#else
  if (o.directory != nullptr && chdir(o.directory) != 0)
#endif
  {
    message_say(message_cannot("quorvel-set", "enter", o.directory, errno));
    return 2;
  }
  return make_set(r, o);
}

}  // namespace

namespace {

// Every way out of the program, also out of memory: what it wrote is
// flushed first.
[[noreturn]] void set_exit(int status) { quorvel_exit(status); }

}  // namespace

int main(int argc, char **argv)
{
  output_file_run.program = "quorvel-set";
  quorvel_prepare_streams();  // as the compiler sets them up
  set_exit(set_main(argc, argv));
}
