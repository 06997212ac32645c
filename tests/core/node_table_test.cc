/*
 * Tests NodeTable as a store of NodeEntry records keyed by the full four-field address. The tests
 * cover exact lookup with no wildcards, refusal of a second add for an address already present,
 * iteration in the order of adding, pointers that stay valid as the table grows, and copies that
 * hold their own entries. Each test fills its table through add and reads it back through
 * find_node, begin and iteration, so lookup and storage are checked against each other.
 */
#include "core/node_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace krov {
namespace {

// Only the address and the password vary, because the password is the one field the tests read
// back to tell entries apart.
NodeEntry node(Address address, const char* password) {
  return NodeEntry{address, password, "A", ""};
}

TEST(NodeTable, FindsOnlyTheExactFourFieldAddress) {
  NodeTable table;
  ASSERT_NE(table.add(node({2, 5020, 1, 0}, "one")), nullptr);
  ASSERT_NE(table.add(node({2, 5020, 1, 3}, "point")), nullptr);
  ASSERT_NE(table.add(node({1, 5020, 1, 0}, "zone1")), nullptr);

  ASSERT_NE(table.find_node({2, 5020, 1, 0}), nullptr);
  EXPECT_EQ(table.find_node({2, 5020, 1, 0})->password, "one");
  EXPECT_EQ(table.find_node({2, 5020, 1, 3})->password, "point");
  EXPECT_EQ(table.find_node({1, 5020, 1, 0})->password, "zone1");
  // No wildcard matching and no field mixing.
  EXPECT_EQ(table.find_node({2, 5020, 1, -1}), nullptr);
  EXPECT_EQ(table.find_node({-1, 5020, 1, 0}), nullptr);
  EXPECT_EQ(table.find_node({2, 5020, 2, 0}), nullptr);
  // Net and node values are swapped here, so a match has to compare field by field in position,
  // not the values as a set.
  EXPECT_EQ(table.find_node({2, 1, 5020, 0}), nullptr);
}

TEST(NodeTable, FirstDefinitionStaysAndFileOrderIsKept) {
  NodeTable table;
  table.add(node({2, 5020, 9, 0}, "first"));
  table.add(node({2, 5020, 3, 0}, "second"));
  // A repeated address makes add return nullptr, and the entry added first keeps its password.
  EXPECT_EQ(table.add(node({2, 5020, 9, 0}, "again")), nullptr);
  table.add(node({2, 5020, 5, 0}, "third"));

  EXPECT_EQ(table.find_node({2, 5020, 9, 0})->password, "first");
  std::vector<std::string> order;
  for (const NodeEntry& entry : table) order.push_back(entry.password);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(NodeTable, EntriesStayPutAsTheTableGrows) {
  NodeTable table;
  NodeEntry* first = table.add(node({2, 5020, 1, 0}, "*"));
  // The loop adds 2998 more entries, 2999 in all, enough that growing storage has to move or
  // reallocate. The first pointer must still be the one find_node returns.
  for (std::int16_t n = 2; n < 3000; ++n) table.add(node({2, 5020, n, 0}, "x"));
  EXPECT_EQ(table.find_node({2, 5020, 1, 0}), first);
  first->password = "changed";
  // A write through the pointer shows at begin(), so add returned the stored entry itself and not
  // a copy of it.
  EXPECT_EQ(table.begin()->password, "changed");
  EXPECT_EQ(table.size(), 2999u);
}

TEST(NodeTable, CopyLooksUpItsOwnEntries) {
  NodeTable table;
  table.add(node({2, 5020, 1, 0}, "one"));
  NodeTable copy = table;
  // The copy's lookup must return the copy's own entry, so this write leaves the original's
  // password "one".
  copy.find_node({2, 5020, 1, 0})->password = "copy";
  EXPECT_EQ(table.find_node({2, 5020, 1, 0})->password, "one");
  EXPECT_EQ(copy.begin()->password, "copy");
  // After clear, a lookup of a former address returns nullptr instead of a stale entry.
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find_node({2, 5020, 1, 0}), nullptr);
}

}  // namespace
}  // namespace krov
