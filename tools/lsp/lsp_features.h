// SPDX-License-Identifier: Zlib
// What the server answers about a document, each a free function of the
// document's last analysis: none compiles again, except formatting, which
// proves its layout by compiling it.
#pragma once

#include <cstddef>

#include "documents.h"
#include "protocol.h"

// How the client counts characters and what it can take.
struct lsp_client {
  bool utf8 = false;
  bool snippets = false;
  bool related = true;  // relatedInformation in diagnostics
};

// The params of textDocument/publishDiagnostics.
lsp_json lsp_diagnostics(const lsp_document &d, const lsp_client &c);
lsp_json lsp_hover(const lsp_document &d, size_t offset, const lsp_client &c);
lsp_json lsp_definition(const lsp_document &d, size_t offset, const lsp_client &c);
lsp_json lsp_references(const lsp_document &d, size_t offset, bool declaration, const lsp_client &c);
lsp_json lsp_document_symbols(const lsp_document &d, const lsp_client &c);
lsp_json lsp_folding_ranges(const lsp_document &d);
lsp_json lsp_completion(const lsp_document &d, size_t offset, const lsp_client &c);
lsp_json lsp_signature_help(const lsp_document &d, size_t offset);
lsp_json lsp_semantic_tokens_legend();
lsp_json lsp_semantic_tokens(const lsp_document &d, const lsp_client &c);
lsp_json lsp_code_actions(const lsp_document &d, size_t from, size_t to, const lsp_client &c);
lsp_json lsp_inlay_hints(const lsp_document &d, size_t from, size_t to, const lsp_client &c);

// What a client's FormattingOptions may change in the layout. Tabs
// (insert_spaces false) stand for the blanks that align the columns and
// the comments, where they reach a stop every tab_size columns; the
// columns look the same. The layout never ends a line with blanks (but
// the one that keeps a final backslash from joining two lines), so
// trimTrailingWhitespace has nothing to change.
struct lsp_format_options {
  int64_t tab_size = 4;
  bool insert_spaces = true;
  bool final_newline = true;  // false: no line end added to a document that ends without one
  bool trim_final_newlines = true;  // false: a document's blank lines at its end kept as one
};
// The options of a textDocument/formatting request ("options"); the
// defaults for what it leaves out.
lsp_format_options lsp_format_options_of(const lsp_json *options);

// The canonical layout of an accepted description, and whether it
// compiles to the same output (the bytes, the echoed characters and the
// text) as the document: false leaves *out empty.
bool lsp_format_text(const lsp_document &d, std::string *out, const lsp_format_options &o = {});
// The edits of textDocument/formatting: [] when the layout is the one the
// document has, null when the document does not compile or the layout
// could not be proved.
lsp_json lsp_formatting(const lsp_document &d, const lsp_format_options &o, const lsp_client &c);
