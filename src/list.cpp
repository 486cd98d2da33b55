// SPDX-License-Identifier: Zlib
#include "list.h"

void list_add_to_end(t_list **list, void *elem)
{
  t_list *node = static_cast<t_list *>(quorvel_alloc(sizeof(t_list)));
  *node = t_list{nullptr, elem, nullptr};
  // Only the head node's `last` stays current, so `list` must lead to the head.
  list_add_node(list, node);
}

s32 list_size(t_list *list)
{
  s32 n = 0;
  // No count is stored, so this walks every node.
  for (; list != nullptr; list = list->next)
    n++;
  return n;
}
