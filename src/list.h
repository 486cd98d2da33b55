// SPDX-License-Identifier: Zlib
// Singly linked lists, the one container of the system.
#pragma once

#include <cstring>

#include "quorvel.h"

// Appends `elem` at the end of `*list` in constant time.
void list_add_to_end(t_list **list, void *elem);

// A node with a zeroed element of `size` bytes right after it, in one
// allocation, for the records the parser makes by the hundred thousand.
inline t_list *list_new_node(size_t size)
{
  t_list *node = static_cast<t_list *>(quorvel_alloc(sizeof(t_list) + size));
  *node = t_list{nullptr, node + 1, nullptr};
  memset(node->elem, 0, size);
  return node;
}

// Appends a node from list_new_node at the end of `*list` in constant time.
inline void list_add_node(t_list **list, t_list *node)
{
  if (*list == nullptr) {
    node->last = node;
    *list = node;
  } else {
    (*list)->last->next = node;
    (*list)->last = node;
  }
}

// Number of nodes; 0 for an empty list.
s32 list_size(t_list *list);
