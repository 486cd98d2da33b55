// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include "list.h"

TEST(List, EmptyHasSizeZero) { EXPECT_EQ(list_size(nullptr), 0); }

TEST(List, AppendKeepsOrder)
{
  quorvel_reset();
  t_list *list = nullptr;
  int values[3] = {10, 20, 30};
  list_add_to_end(&list, &values[0]);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->elem, &values[0]);
  EXPECT_EQ(list->next, nullptr);
  list_add_to_end(&list, &values[1]);
  list_add_to_end(&list, &values[2]);
  EXPECT_EQ(list_size(list), 3);
  int i = 0;
  for (t_list *n = list; n != nullptr; n = n->next)
    EXPECT_EQ(n->elem, &values[i++]);
  EXPECT_EQ(i, 3);
}

// A node made with its element: the element zeroed and its own, and the
// node appended in order among nodes of list_add_to_end.
TEST(List, NodeWithItsElement)
{
  quorvel_reset();
  t_list *list = nullptr;
  int first = 1;
  list_add_to_end(&list, &first);
  t_list *nodes[2];
  for (t_list *&node : nodes) {
    node = list_new_node(sizeof(t_anim_frame));
    t_anim_frame *f = static_cast<t_anim_frame *>(node->elem);
    EXPECT_EQ(f->delay | f->i_picture | f->i_offset | f->i_boundingbox, 0);
    *f = t_anim_frame{0xff, 0xff, 0xff, 0xff};
    list_add_node(&list, node);
  }
  EXPECT_EQ(static_cast<const u8 *>(nodes[0]->elem)[3], 0xff);  // not overwritten by the second node
  ASSERT_EQ(list_size(list), 3);
  EXPECT_EQ(list->elem, &first);
  EXPECT_EQ(list->next, nodes[0]);
  EXPECT_EQ(nodes[0]->next, nodes[1]);
  EXPECT_EQ(list->last, nodes[1]);
  quorvel_reset();
}

// Appending must not walk the list: a million elements in well under a
// second, and interleaving two lists must not matter.
TEST(List, MillionAppendsInterleaved)
{
  quorvel_reset();
  t_list *a = nullptr, *b = nullptr;
  static int x;
  for (int i = 0; i < 1000000; i++) {
    list_add_to_end(&a, &x);
    list_add_to_end(&b, &x);
  }
  EXPECT_EQ(list_size(a), 1000000);
  EXPECT_EQ(list_size(b), 1000000);
  quorvel_reset();
}
