/*
 * Exercises DirectoryListing, a snapshot of one directory's files, and DirectoryListings, which
 * hands out a listing per directory and updates it when told that a file changed. The first test
 * covers wildcard matching, case-insensitive find and a directory that does not exist. The second
 * rewrites and removes files after the listing was taken.
 */
#include "areas/directory_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/test_disk.h"

namespace krov {
namespace {

std::vector<std::string> names(const std::vector<const platform::DirEntry*>& entries) {
  std::vector<std::string> result;
  for (const platform::DirEntry* entry : entries) result.push_back(entry->name);
  return result;
}

TEST(DirectoryListing, MatchesWildcardsInNameOrderAndFindsNamesInAnyCase) {
  test::ScratchDir dir;
  for (const char* name : {"b.zip", "A.ZIP", "c.txt", "Twin.txt", "TWIN.TXT"})
    dir.write_file(name, name);
  // A directory whose name fits *.zip, yet neither matching nor find returns it.
  std::filesystem::create_directory(dir.dir() + "SUB.ZIP");

  const DirectoryListing listing(krov::test::real_disk(), dir.dir());
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(listing.matching("*.zip")), (Names{"A.ZIP", "b.zip"}));
  EXPECT_EQ(names(listing.matching("*.*")).size(), 5u);
  EXPECT_EQ(names(listing.matching("nothing.*")), Names{});

  ASSERT_NE(listing.find("a.zip"), nullptr);
  EXPECT_EQ(listing.find("a.zip")->name, "A.ZIP");
  EXPECT_EQ(listing.find("A.ZIP")->info.size, 5u);
  // The exact name first, otherwise the lowest twin in byte order.
  EXPECT_EQ(listing.find("Twin.txt")->name, "Twin.txt");
  // TWIN.TXT comes before Twin.txt in byte order because W sorts before w.
  EXPECT_EQ(listing.find("twin.TXT")->name, "TWIN.TXT");
  EXPECT_EQ(listing.find("SUB.ZIP"), nullptr);
  EXPECT_EQ(listing.find("missing"), nullptr);

  // A directory that does not exist gives an empty listing, not an error.
  EXPECT_TRUE(
      DirectoryListing(krov::test::real_disk(), dir.dir() + "NO-SUCH-DIR/").matching("*").empty());
}

TEST(DirectoryListing, TakesInFilesRewrittenOrRemovedSinceTheListing) {
  test::ScratchDir dir;
  dir.write_file("FILES.BBS", "old");
  dir.write_file("FILES.BB~", "left over");
  DirectoryListings listings(krov::test::real_disk());
  ASSERT_EQ(listings.of(dir.dir()).matching("*").size(), 2u);

  dir.write_file("FILES.BBS", "the new list");
  std::filesystem::remove(dir.dir() + "FILES.BB~");
  // changed matches the name in any case, so files.bbs refreshes FILES.BBS. The new size, 12, is
  // the length of the new text.
  listings.changed(dir.dir(), "files.bbs");
  listings.changed(dir.dir(), "FILES.BB~");
  DirectoryListing& listing = listings.of(dir.dir());
  EXPECT_EQ(names(listing.matching("*")), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(listing.find("FILES.BBS")->info.size, 12u);
  EXPECT_EQ(listing.find("FILES.BB~"), nullptr);

  // A name new to the listing: it is made again.
  dir.write_file("NEW.ZIP", "new");
  // take_change answers false for a name the listing never held.
  EXPECT_FALSE(listing.take_change("NEW.ZIP"));
  listings.changed(dir.dir(), "NEW.ZIP");
  EXPECT_NE(listings.of(dir.dir()).find("NEW.ZIP"), nullptr);
}

}  // namespace
}  // namespace krov
