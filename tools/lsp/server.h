// SPDX-License-Identifier: Zlib
// The server's state and its one entry: bytes from the client in, framed
// messages for the client out. Methods are found in a table of names and
// handled in one switch; main only moves bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents.h"
#include "lsp_features.h"
#include "protocol.h"

enum lsp_state {
  lsp_state_new,  // before initialize
  lsp_state_running,
  lsp_state_shut_down,  // after shutdown: only exit
};

struct lsp_server {
  lsp_state state = lsp_state_new;
  lsp_client client;
  bool incremental = true;  // the sync offered
  std::vector<lsp_document> documents;
  lsp_reader reader;
  std::string out;  // framed messages for the client
  bool exited = false;
  int exit_status = 1;  // 0 once exit follows shutdown
};

// Takes bytes from the client and handles every whole message in them.
void lsp_receive(lsp_server *s, std::string_view bytes);
// One message body.
void lsp_handle(lsp_server *s, std::string_view body);
// The client's stream ended: the status the server ends with.
int lsp_end_of_input(lsp_server *s);
