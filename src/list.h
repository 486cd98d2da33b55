// Singly linked lists, the one container of the system.
#pragma once

#include "quorvel.h"

// Appends `elem` at the end of `*list` in constant time.
void list_add_to_end(t_list **list, void *elem);
// Number of nodes; 0 for an empty list.
s32 list_size(t_list *list);
