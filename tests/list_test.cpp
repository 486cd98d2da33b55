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
