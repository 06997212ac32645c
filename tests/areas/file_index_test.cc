/*
 * Tests the index file K-ROV.BIN, which holds fixed-size records keyed by a CRC of the upper-cased
 * path. open_index opens it, holds a lock on it and checks the K-ROV.$BL marker and the file's
 * length. The usual order is open, load_index to read the records into a table, index_lookup
 * against that table, index_update to append a record or change the one last found, and save_index
 * or close_index to write the table back. Appended records reach the file at once but join the
 * table only at the next load, and in-place changes also reach the file at once.
 */
#include "areas/file_index.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/log.h"
#include "core/program_files.h"
#include "platform/file.h"
#include "platform/disk.h"
#include "platform/process.h"
#include "support/captured_console.h"
#include "support/run_krov.h"
#include "support/test_disk.h"

namespace krov {
namespace {

// A node directory of its own per test, with K-ROV.BIN and K-ROV.$BL names.
class FileIndexTest : public ::testing::Test {
 protected:
  // Places K-ROV.BIN and the K-ROV.$BL marker inside that directory. Tests that need another index
  // path overwrite files_.bin.
  FileIndexTest() {
    files_.program_dir = dir_;
    files_.bin = dir_ + "K-ROV.BIN";
    files_.bl = dir_ + "K-ROV.$BL";
  }
  ~FileIndexTest() override {
  }

  // The directory and extension from which a lookup rebuilds the path of a saved TIC out of its
  // number.
  SavedTicNaming tics() const { return {dir_ + "TICS/", ".TIC"}; }

  IndexOpen open(FileIndex& index, bool rebuilding = false) {
    return open_index(index, krov::test::real_disk(), files_, rebuilding, tics());
  }

  // Replaces the whole index file with the given bytes. An ASSERT here ends only this helper, not
  // the test.
  void write_bin(const std::string& bytes) {
    platform::File file;
    ASSERT_TRUE(file.open(krov::test::real_disk(), files_.bin, platform::OpenMode::write,
                          platform::Share::deny_none));
    ASSERT_TRUE(file.write(bytes));
  }

  // The file is just the records back to back, each encoded by write_index_record into its own
  // kIndexRecordSize slot, so an empty list gives an empty file.
  void write_records(const std::vector<IndexRecord>& records) {
    std::string bytes(records.size() * kIndexRecordSize, '\0');
    for (std::size_t i = 0; i < records.size(); ++i) {
      write_index_record(records[i],
                         reinterpret_cast<unsigned char*>(bytes.data()) + i * kIndexRecordSize);
    }
    write_bin(bytes);
  }

  // A missing file reads as empty, the same as an empty one.
  std::string read_bin() const {
    platform::File file;
    std::string bytes;
    if (file.open(krov::test::real_disk(), files_.bin, platform::OpenMode::read,
                  platform::Share::deny_none)) {
      EXPECT_TRUE(file.read_all(bytes));
    }
    return bytes;
  }

  std::vector<IndexRecord> bin_records() const {
    return test::index_records(read_bin());
  }

  // What the log has written so far.
  std::string logged() { return captured_.console(); }

  // Stores crc and also splits it into time and date, low half and high half; crc 0x00020001 gives
  // time 1 and date 2. Records built from different crcs differ at least in content_crc.
  static IndexRecord record(const std::string& path, std::uint32_t crc,
                            std::uint32_t tic_number = 0) {
    IndexRecord r;
    r.name_key = index_name_key(path);
    r.tic_number = tic_number;
    r.file_time = static_cast<std::uint16_t>(crc);
    r.file_date = static_cast<std::uint16_t>(crc >> 16);
    r.content_crc = crc;
    return r;
  }

  // dir_ is initialised from scratch_, so scratch_ must stay declared first.
  test::ScratchDir scratch_;
  std::string dir_ = scratch_.dir();
  ProgramFiles files_;
  Log log_;
  // Captures what log_ prints, so log_ must be declared before it.
  test::CapturedConsole captured_{log_, test::CapturedConsole::Output::with_console};
};

TEST(IndexNameKey, IsTheCrcOfTheUpperCasedPathWithoutItsFinalComplement) {
  // The standard CRC-32 of "ABC" is 0xA3830348.
  EXPECT_EQ(index_name_key("ABC"), 0x5C7CFCB7u);
  EXPECT_EQ(index_name_key("abc"), 0x5C7CFCB7u);
  // Letter case never changes the key, but dropping a character does.
  EXPECT_EQ(index_name_key("/fido/files/Foo.Zip"), index_name_key("/FIDO/FILES/FOO.ZIP"));
  EXPECT_NE(index_name_key("/FIDO/FILES/FOO.ZIP"), index_name_key("/FIDO/FILES/FOO.ZI"));
}

TEST_F(FileIndexTest, MissingFileIsCreatedEmptyAndFindsNothing) {
  FileIndex index;
  // A missing index is created and held as an empty file.
  ASSERT_EQ(open(index), IndexOpen::ok);
  EXPECT_TRUE(krov::test::real_disk().is_regular_file(files_.bin));
  EXPECT_EQ(read_bin(), "");

  IndexLookup found;
  // Before any load the table is empty, so nothing can be found.
  EXPECT_EQ(index_lookup(index, dir_ + "AREA/FOO.ZIP", found), IndexFind::not_found);
  log_.set_debug(true);
  EXPECT_EQ(load_index(index, log_), IndexLoad::loaded);
  // With debug on, a load logs how many records it took into the table.
  EXPECT_EQ(logged(), " Allocated 0 entries.\n");
  EXPECT_EQ(index_lookup(index, dir_ + "AREA/FOO.ZIP", found), IndexFind::not_found);
  // Closing with nothing loaded or changed leaves the file empty.
  EXPECT_EQ(close_index(index, log_), IndexWrite::written);
  EXPECT_EQ(read_bin(), "");
}

TEST_F(FileIndexTest, AppendLookupUpdateSaveRoundTrip) {
  const std::string foo = dir_ + "area/foo.zip";
  const std::string bar = dir_ + "area/BAR.ZIP";
  {
    FileIndex index;
    ASSERT_EQ(open(index), IndexOpen::ok);
    ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
    // After the two paths come the date, the time, whether to append, and the content CRC. The
    // saved TIC path gives the number that the record stores.
    EXPECT_EQ(index_update(index, log_, foo, tics().dir + "0A1B2C3D.TIC", 0x5A3F, 0x8421, true,
                           0xDEADBEEF), IndexWrite::written);
    EXPECT_EQ(index_update(index, log_, bar, "", 0x1111, 0x2222, true, 0), IndexWrite::written);

    // Appended records reach the file but not the table held now.
    IndexLookup found;
    EXPECT_EQ(index_lookup(index, foo, found), IndexFind::not_found);
    ASSERT_EQ(bin_records().size(), 2u);
    EXPECT_EQ(bin_records()[0].name_key, index_name_key(foo));

    log_.set_debug(true);
    ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
    EXPECT_NE(logged().find(" Allocated 2 entries.\n"), std::string::npos);

    // Letter case does not matter.
    ASSERT_EQ(index_lookup(index, dir_ + "AREA/FOO.ZIP", found), IndexFind::found);
    EXPECT_EQ(found.saved_tic, tics().dir + "0A1B2C3D.TIC");
    EXPECT_EQ(found.file_date, 0x5A3F);
    EXPECT_EQ(found.file_time, 0x8421);
    EXPECT_EQ(found.content_crc, 0xDEADBEEFu);

    ASSERT_EQ(index_lookup(index, bar, found), IndexFind::found);
    EXPECT_EQ(found.saved_tic, "");
    EXPECT_EQ(found.file_date, 0x1111);
    EXPECT_EQ(found.file_time, 0x2222);

    // The toss marks foo as sent: new date and time, no TIC.
    ASSERT_EQ(index_lookup(index, foo, found), IndexFind::found);
    // Passing false updates the record of the last successful lookup, foo here, in place, and the
    // empty TIC clears its number.
    EXPECT_EQ(index_update(index, log_, foo, "", 0x5A40, 0x9000, false, 0xDEADBEEF),
              IndexWrite::written);
    EXPECT_EQ(close_index(index, log_), IndexWrite::written);
    EXPECT_FALSE(index.is_open());
  }
  const std::vector<IndexRecord> on_disk = bin_records();
  ASSERT_EQ(on_disk.size(), 2u);
  // The brace order is name key, TIC number, time, date, CRC, so foo now holds time 0x9000 and
  // date 0x5A40.
  EXPECT_EQ(on_disk[0], (IndexRecord{index_name_key(foo), 0, 0x9000, 0x5A40, 0xDEADBEEF}));
  EXPECT_EQ(on_disk[1], (IndexRecord{index_name_key(bar), 0, 0x2222, 0x1111, 0}));

  FileIndex again;
  ASSERT_EQ(open(again), IndexOpen::ok);
  ASSERT_EQ(load_index(again, log_), IndexLoad::loaded);
  IndexLookup found;
  ASSERT_EQ(index_lookup(again, foo, found), IndexFind::found);
  EXPECT_EQ(found.file_time, 0x9000);
  EXPECT_EQ(found.saved_tic, "");
}

TEST_F(FileIndexTest, SavedTicNumberComesFromTheLastComponentsLeadingHexDigits) {
  struct Case {
    std::string saved_tic;
    std::uint32_t number;
  };
  // Each number is at most eight hex digits taken from the start of the last path component. The
  // digits stop at the first character of any other kind.
  const std::vector<Case> cases = {
      {"", 0},
      {"/node/TICS/0A1B2C3D.TIC", 0x0A1B2C3D},
      {"/node/TICS/00ff12ab.tic", 0x00FF12AB},
      {"/node/TICS/1234.TIC", 0x1234},
      {"/node/TICS/123456789.TIC", 0x12345678},  // eight digits at most
      {"/node/ABCDEF/XYZ.TIC", 0},                 // only the last component counts
      {"FEDCBA98.TIC", 0xFEDCBA98},
  };
  FileIndex index;
  ASSERT_EQ(open(index), IndexOpen::ok);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(index_update(index, log_, dir_ + "F" + std::to_string(i), cases[i].saved_tic, 0, 0,
                           true, 0),
              IndexWrite::written);
  }
  const std::vector<IndexRecord> on_disk = bin_records();
  ASSERT_EQ(on_disk.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(on_disk[i].tic_number, cases[i].number) << cases[i].saved_tic;
  }

  // Lookups name the TIC in the TICS directory with eight upper-case digits.
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
  IndexLookup found;
  ASSERT_EQ(index_lookup(index, dir_ + "F3", found), IndexFind::found);
  // Rebuilt from the number 0x1234: the TICS directory, eight upper-case digits with leading
  // zeros, then .TIC.
  EXPECT_EQ(found.saved_tic, dir_ + "TICS/00001234.TIC");
  ASSERT_EQ(index_lookup(index, dir_ + "F2", found), IndexFind::found);
  EXPECT_EQ(found.saved_tic, dir_ + "TICS/00FF12AB.TIC");
}

TEST_F(FileIndexTest, FirstRecordOfAKeyWins) {
  const std::string foo = dir_ + "A/FOO.ZIP";
  // foo appears twice. The lookup must return the first record, with CRC 1, not the later one with
  // CRC 3.
  write_records({record(foo, 1), record(dir_ + "A/BAR.ZIP", 2), record(foo, 3)});
  FileIndex index;
  ASSERT_EQ(open(index), IndexOpen::ok);
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);

  IndexLookup found;
  ASSERT_EQ(index_lookup(index, foo, found), IndexFind::found);
  EXPECT_EQ(found.content_crc, 1u);
  // The in-place update goes to that first record; the later twin stays.
  ASSERT_EQ(index_update(index, log_, foo, "", 7, 7, false, 7),
            IndexWrite::written);
  ASSERT_EQ(index_lookup(index, foo, found), IndexFind::found);
  EXPECT_EQ(found.content_crc, 7u);
  // Saving writes the table back over the records it was loaded from, so the first foo holds 7 and
  // the third record keeps 3.
  ASSERT_EQ(save_index(index, log_), IndexWrite::written);

  const std::vector<IndexRecord> on_disk = bin_records();
  ASSERT_EQ(on_disk.size(), 3u);
  EXPECT_EQ(on_disk[0].content_crc, 7u);
  EXPECT_EQ(on_disk[2].content_crc, 3u);
}

TEST_F(FileIndexTest, InPlaceUpdateAfterAFailedLookupChangesNothing) {
  const std::vector<IndexRecord> records = {record(dir_ + "A/FOO.ZIP", 1)};
  write_records(records);
  FileIndex index;
  ASSERT_EQ(open(index), IndexOpen::ok);
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
  IndexLookup found;
  ASSERT_EQ(index_lookup(index, dir_ + "A/FOO.ZIP", found), IndexFind::found);
  // A failed lookup forgets the earlier hit on FOO. The in-place updates below then have no record
  // to change, even the one that names FOO.
  ASSERT_EQ(index_lookup(index, dir_ + "A/NEW.ZIP", found), IndexFind::not_found);
  EXPECT_EQ(found.content_crc, 0u);  // outputs cleared
  EXPECT_EQ(index_update(index, log_, dir_ + "A/NEW.ZIP", "", 9, 9, false, 9), IndexWrite::written);
  EXPECT_EQ(index_update(index, log_, dir_ + "A/FOO.ZIP", "", 9, 9, false, 9), IndexWrite::written);
  ASSERT_EQ(close_index(index, log_), IndexWrite::written);
  // The file still holds exactly the one original record; no update was appended or applied.
  EXPECT_EQ(bin_records(), records);
}

TEST_F(FileIndexTest, AppendedRecordsAreSeenOnlyAfterTheNextLoadAndSurviveSaves) {
  const std::string old_file = dir_ + "A/OLD.ZIP";
  const std::string new_file = dir_ + "A/NEW.ZIP";
  write_records({record(old_file, 1)});
  FileIndex index;
  ASSERT_EQ(open(index), IndexOpen::ok);
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);

  // The scan: the new file has no record, so it gets one appended ...
  IndexLookup found;
  ASSERT_EQ(index_lookup(index, new_file, found), IndexFind::not_found);
  ASSERT_EQ(index_update(index, log_, new_file, "", 0, 0, true, 0x22),
            IndexWrite::written);
  // ... which a second lookup in the same scan does not see.
  EXPECT_EQ(index_lookup(index, new_file, found), IndexFind::not_found);

  // An in-place change of the old record, written back over the loaded
  // range only, leaves the appended record where it is.
  ASSERT_EQ(index_lookup(index, old_file, found), IndexFind::found);
  ASSERT_EQ(index_update(index, log_, old_file, "", 0, 0, false, 0x11),
            IndexWrite::written);
  ASSERT_EQ(save_index(index, log_), IndexWrite::written);
  ASSERT_EQ(bin_records().size(), 2u);
  EXPECT_EQ(bin_records()[0].content_crc, 0x11u);
  EXPECT_EQ(bin_records()[1].content_crc, 0x22u);

  // The next mode reloads and finds both.
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
  ASSERT_EQ(index_lookup(index, new_file, found), IndexFind::found);
  EXPECT_EQ(found.content_crc, 0x22u);
  ASSERT_EQ(index_lookup(index, old_file, found), IndexFind::found);
  EXPECT_EQ(found.content_crc, 0x11u);
}

TEST_F(FileIndexTest, LoadWritesTheHeldTableBackFirst) {
  const std::string foo = dir_ + "A/FOO.ZIP";
  write_records({record(foo, 1)});
  FileIndex index;
  ASSERT_EQ(open(index), IndexOpen::ok);
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
  IndexLookup found;
  ASSERT_EQ(index_lookup(index, foo, found), IndexFind::found);
  ASSERT_EQ(index_update(index, log_, foo, "", 0, 0, false, 5),
            IndexWrite::written);
  // Loading again must keep the change, not bring back the bytes read at the first load.
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
  ASSERT_EQ(index_lookup(index, foo, found), IndexFind::found);
  EXPECT_EQ(found.content_crc, 5u);
}

// A run that dies after an in-place update must leave that record in the
// file: the toss deletes a kept TIC only once its record says forwarded.
TEST_F(FileIndexTest, InPlaceUpdateReachesTheFileAtOnce) {
  const std::string foo = dir_ + "A/FOO.ZIP", bar = dir_ + "A/BAR.ZIP";
  write_records({record(foo, 1), record(bar, 2)});
  FileIndex index;
  ASSERT_EQ(open(index), IndexOpen::ok);
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
  IndexLookup found;
  ASSERT_EQ(index_lookup(index, bar, found), IndexFind::found);
  ASSERT_EQ(index_update(index, log_, bar, "", 0x5a21, 0x6000, false, 7),
            IndexWrite::written);

  // The expected bytes are built here from record fields, not read back through the index.
  IndexRecord updated = record(bar, 0);
  updated.file_date = 0x5a21;
  updated.file_time = 0x6000;
  updated.content_crc = 7;
  std::string expected(2 * kIndexRecordSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(expected.data());
  write_index_record(record(foo, 1), bytes);
  write_index_record(updated, bytes + kIndexRecordSize);
  EXPECT_EQ(read_bin(), expected);  // before any save
}

// The hashed table must answer exactly as a scan from the start would, even
// when an in-place update gives a record another name.
TEST_F(FileIndexTest, LookupsMatchALinearScanThroughRenamingUpdates) {
  // Fixed seed, so names and updates repeat on every run. 60 records spread over 12 names give
  // many duplicate names.
  std::mt19937 random(20240601);
  auto name = [&](unsigned n) { return dir_ + "A/F" + std::to_string(n); };
  std::vector<IndexRecord> records;
  for (std::uint32_t i = 0; i < 60; ++i) records.push_back(record(name(random() % 12), i));
  write_records(records);

  FileIndex index;
  ASSERT_EQ(open(index), IndexOpen::ok);
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
  std::vector<IndexRecord> model = records;
  // Model of the index: the first record whose key matches, as a scan from the start would find
  // it.
  auto linear_find = [&](const std::string& path) -> const IndexRecord* {
    for (const IndexRecord& r : model) {
      if (r.name_key == index_name_key(path)) return &r;
    }
    return nullptr;
  };

  for (std::uint32_t step = 0; step < 400; ++step) {
    const std::string looked_up = name(random() % 14);  // some names are absent
    const IndexRecord* expected = linear_find(looked_up);
    IndexLookup found;
    const IndexFind result = index_lookup(index, looked_up, found);
    ASSERT_EQ(result, expected ? IndexFind::found : IndexFind::not_found) << looked_up;
    if (expected) {
      ASSERT_EQ(found.content_crc, expected->content_crc) << looked_up;
    }

    const std::string renamed = name(random() % 14);
    const std::uint32_t crc = 1000 + step;
    // The update gives the last found record the name renamed, with date and time split from crc
    // the way record() splits them. The model's replacement therefore equals the record that gets
    // written.
    ASSERT_EQ(index_update(index, log_, renamed, "", static_cast<std::uint16_t>(crc >> 16),
                 static_cast<std::uint16_t>(crc), false, crc),
              IndexWrite::written);
    // After a failed lookup the update changes nothing, so the model changes only when a record
    // was found.
    if (expected) {
      model[static_cast<std::size_t>(expected - model.data())] = record(renamed, crc);
    }
  }
  ASSERT_EQ(save_index(index, log_), IndexWrite::written);
  // Saving writes the whole table in place, so the file must equal the model record for record.
  EXPECT_EQ(bin_records(), model);
}

TEST_F(FileIndexTest, OpeningChecks) {
  struct Case {
    const char* what;
    bool marker;
    int bin_length;  // -1: no K-ROV.BIN
    bool rebuilding;
    IndexOpen expected;
  };
  // A K-ROV.$BL marker, or a length of 33 bytes, makes a normal start return needs_rebuild, while
  // a rebuilding start accepts both. A length of 32 bytes, or no file at all, is accepted.
  const Case cases[] = {
      {"marker, no rebuild", true, 32, false, IndexOpen::needs_rebuild},
      {"marker, rebuild", true, 32, true, IndexOpen::ok},
      {"33 bytes, no rebuild", false, 33, false, IndexOpen::needs_rebuild},
      {"33 bytes, rebuild", false, 33, true, IndexOpen::ok},
      {"32 bytes", false, 32, false, IndexOpen::ok},
      {"missing", false, -1, false, IndexOpen::ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The results are ignored because the first case starts with neither file.
    static_cast<void>(krov::test::real_disk().remove_file(files_.bl));   // may be missing
    static_cast<void>(krov::test::real_disk().remove_file(files_.bin));  // may be missing
    if (c.marker) {
      platform::File marker;
      ASSERT_TRUE(marker.open(krov::test::real_disk(), files_.bl, platform::OpenMode::write,
                              platform::Share::deny_none));
    }
    if (c.bin_length >= 0) write_bin(std::string(static_cast<std::size_t>(c.bin_length), 'x'));

    FileIndex index;
    EXPECT_EQ(open(index, c.rebuilding), c.expected);
    EXPECT_EQ(index.is_open(), c.expected == IndexOpen::ok);
    // A refused start changes nothing: the file is as it was, or still missing.
    if (c.expected != IndexOpen::ok) {
      // In the refused cases bin_length is 32 or 33, so the file must still hold exactly those x
      // bytes.
      EXPECT_EQ(read_bin(), std::string(static_cast<std::size_t>(c.bin_length), 'x'));
    }
  }
}

TEST_F(FileIndexTest, MarkerStopsTheRunBeforeTheIndexIsCreated) {
  platform::File marker;
  ASSERT_TRUE(marker.open(krov::test::real_disk(), files_.bl, platform::OpenMode::write,
                          platform::Share::deny_none));
  FileIndex index;
  EXPECT_EQ(open(index), IndexOpen::needs_rebuild);
  // The marker is checked before a missing index would be created, so no K-ROV.BIN appears.
  EXPECT_FALSE(krov::test::real_disk().exists(files_.bin));
}

TEST_F(FileIndexTest, RebuildTruncatesAnOddLengthIndexAndDropsTheHeldTable) {
  write_bin(std::string(33, 'x'));
  FileIndex index;
  ASSERT_EQ(open(index, true), IndexOpen::ok);
  // truncate_index empties the file. The record appended afterwards is then the only one the next
  // load finds.
  ASSERT_EQ(truncate_index(index, log_), IndexWrite::written);
  EXPECT_EQ(read_bin(), "");
  ASSERT_EQ(index_update(index, log_, dir_ + "A/FOO.ZIP", "", 1, 2, true, 3),
            IndexWrite::written);
  ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
  EXPECT_EQ(index.records().size(), 1u);

  // Truncating with a table held must not let that table come back.
  ASSERT_EQ(truncate_index(index, log_), IndexWrite::written);
  // The held table is dropped as well, so closing afterwards has nothing to write back.
  EXPECT_TRUE(index.records().empty());
  ASSERT_EQ(close_index(index, log_), IndexWrite::written);
  EXPECT_EQ(read_bin(), "");
}

TEST_F(FileIndexTest, HeldIndexIsTheRunLock) {
  write_records({record(dir_ + "A/FOO.ZIP", 1)});
  const std::string before = read_bin();
  FileIndex first;
  ASSERT_EQ(open(first), IndexOpen::ok);

  FileIndex second;
  // While the first object holds the index, a second open in the same process fails with in_use
  // and holds nothing.
  EXPECT_EQ(open(second), IndexOpen::in_use);
  EXPECT_FALSE(second.is_open());
  // Another process sees the lock too.
  EXPECT_NE(platform::run_command("flock -n '" + files_.bin + "' true"), 0);
  EXPECT_EQ(read_bin(), before);

  ASSERT_EQ(close_index(first, log_), IndexWrite::written);
  // After close_index the lock is gone, both for the shell and for a new open.
  EXPECT_EQ(platform::run_command("flock -n '" + files_.bin + "' true"), 0);
  EXPECT_EQ(open(second), IndexOpen::ok);
}

TEST_F(FileIndexTest, IndexThatCanBeNeitherOpenedNorCreated) {
  // The parent directory does not exist, so the file can be neither opened nor created.
  files_.bin = dir_ + "no such directory/K-ROV.BIN";
  FileIndex index;
  EXPECT_EQ(open(index), IndexOpen::cannot_open);
  EXPECT_FALSE(index.is_open());
}

TEST_F(FileIndexTest, FailedWritesAreLoggedOnce) {
  files_.bin = "/dev/full";
  FileIndex index;
  // Every write to /dev/full fails.
  if (open(index, true) != IndexOpen::ok) GTEST_SKIP() << "no /dev/full here";
  EXPECT_EQ(index_update(index, log_, "/A/FOO.ZIP", "", 0, 0, true, 0), IndexWrite::failed);
  EXPECT_EQ(index_update(index, log_, "/A/BAR.ZIP", "", 0, 0, true, 0), IndexWrite::failed);
  // Two appends failed but only one error line appears, so a write failure is logged only once.
  EXPECT_EQ(logged(), " ? K-Rov Error: Cannot write file /dev/full\n");
}

// Among many names a few share their 32-bit key; the first record of a
// key answers for all of them.
class LargeIndex : public FileIndexTest {
 protected:
  // `took`: the time of the load and the look-ups.
  void load_and_look_up(std::uint32_t files, std::chrono::steady_clock::duration& took) {
    // The names are spread over 50 area directories, and each record's CRC is its position plus
    // one.
    auto name = [&](std::uint32_t n) { return dir_ + "AREA" + std::to_string(n % 50) + "/FILE" +
                                              std::to_string(n) + ".ZIP"; };
    std::vector<IndexRecord> records;
    records.reserve(files);
    for (std::uint32_t i = 0; i < files; ++i) records.push_back(record(name(i), i + 1));
    write_records(records);

    // The timing covers opening, loading, building the expected map, every lookup and closing, but
    // not writing the file.
    const auto start = std::chrono::steady_clock::now();
    FileIndex index;
    ASSERT_EQ(open(index), IndexOpen::ok);
    ASSERT_EQ(load_index(index, log_), IndexLoad::loaded);
    ASSERT_EQ(index.records().size(), files);
    std::unordered_map<std::uint32_t, std::uint32_t> first_crc_of_key;
    // emplace keeps the first value for a key, so names whose keys collide expect the CRC of the
    // earliest record, which is what the index must answer.
    for (std::uint32_t i = 0; i < files; ++i)
      first_crc_of_key.emplace(index_name_key(name(i)), i + 1);
    IndexLookup found;
    std::uint32_t mismatches = 0;
    for (std::uint32_t i = 0; i < files; ++i) {
      if (index_lookup(index, name(i), found) != IndexFind::found ||
          found.content_crc != first_crc_of_key.at(index_name_key(name(i))))
        ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    // One past the last name was never written, and the lookup must not find it.
    EXPECT_EQ(index_lookup(index, name(files), found), IndexFind::not_found);
    ASSERT_EQ(close_index(index, log_), IndexWrite::written);
    took = std::chrono::steady_clock::now() - start;
  }
};

TEST_F(LargeIndex, EveryNameIsFoundByItsFirstRecord) {
  std::chrono::steady_clock::duration took;
  // Only correctness is judged here; the time taken is ignored.
  load_and_look_up(20000, took);
}

// Scanning the table for each lookup would mean some 2e10 record
// comparisons at 200,000 files; hashed, this takes about a second of a
// debug build. The bound leaves room for a busy machine (make bench).
class LargeIndexPerf : public LargeIndex {};

TEST_F(LargeIndexPerf, LoadsAndLooksUpQuickly) {
  // Starts at an hour, so that if the helper stops early on a failed ASSERT, the bound below fails
  // rather than passing on an unset time.
  std::chrono::steady_clock::duration took = std::chrono::hours(1);
  load_and_look_up(200000, took);
  EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
}  // namespace krov
