/*
 * Drives a keyed document store through its public calls, with each test working in its own
 * temporary folder. Data moves from an open dataset in memory to a saved copy and from there to
 * two files, one for ordinary datasets and one for local ones. A second document that loads the
 * same folder then shows what really reached the disk. Golden files pin the bytes in both
 * directions, so a format change that still round-trips is caught. Loading, closing and saving do
 * nothing unless an owner flag is set and alive, so the fixture sets one on the documents it
 * makes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/config_defaults.h"
#include "extension/document/document.h"
#include "support/scoped_temp_dir.h"

namespace {

using Doc = base::extension::Document;
using base::extension::doc_property::MapProperty;
using base::extension::doc_property::Property;

// Golden files, written independently of this code from the record layout:
// core_local_user.dat holds the local dataset "friend_list" (items "alice"
// {1: a, 7: 200} and "bob" {2: x}); core_user.dat holds "timetag" (persistent
// and aux; item "k" {1: 100, 300: 00 FF}) coded under the default key.
const std::string kDataDir = ZORVANE_TEST_DATA_DIR "/document/";

// A file that can't be opened yields an empty string, just as an empty file does. Use Exists where
// the two must be told apart.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// line can already read the file. Binary mode keeps the bytes free of newline translation.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// True for a folder as well as for a regular file, since it asks only whether stat succeeds.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> entries) {
  return Property(Property::PropertyMap(entries));
}

// A shared_ptr built from a null pointer and a deleter still has a use count of 1, so a weak_ptr
// taken from it expires only when the last copy is reset. The pointer itself is null from the
// start: liveness has to be judged by the count, not by a null test. The deleter does nothing
// because there is nothing to free.
std::shared_ptr<nbase::WeakFlag> NewOwnerFlag() {
  // The flag is never an object of its own: only its control block matters.
  return std::shared_ptr<nbase::WeakFlag>(static_cast<nbase::WeakFlag*>(nullptr), [](nbase::WeakFlag*) {});
}

// Named after the class under test, so the suite is "Document".
class Document : public ::testing::Test {
 protected:
  // Documents made in one test share the folder and the owner flag, so a second one can load what
  // the first one saved. The default key is the one the golden main file is coded under; pass
  // another only when the files are not compared with it.
  std::shared_ptr<Doc> NewDocument(const std::string& key = base::core::kDefaultDocumentCodeKey) {
    auto doc = std::make_shared<Doc>(dir_.path() + "/", key);
    doc->SetOwnerFlag(owner_);
    return doc;
  }
  std::string Path(const char* name) const { return dir_.Append(name); }

  // Items and tags go in out of order (bob before alice, tag 7 before 1, tag 300 before 1). A
  // match with the golden bytes therefore also shows that the file order doesn't depend on the
  // order of insertion.
  void FillGoldenDatasets(Doc& doc) {
    doc.OpenData(nullptr, "friend_list", true, false, true);
    doc.SetDataItem("friend_list", "bob", Bag({{2, "x"}}));
    doc.SetDataItem("friend_list", "alice", Bag({{7, "200"}, {1, "a"}}));
    doc.OpenData(nullptr, "timetag", true, true, false);
    // The explicit length 2 is needed: built from the bare literal, the string would end at its
    // leading zero byte and be empty.
    doc.SetDataItem("timetag", "k", Bag({{300, std::string("\x00\xff", 2)}, {1, "100"}}));
  }

  testing_support::ScopedTempDir dir_;
  // Held for the whole test, so documents from NewDocument never see their owner expire. A test
  // about expiry has to bring its own flag.
  std::shared_ptr<nbase::WeakFlag> owner_ = NewOwnerFlag();
};


TEST_F(Document, FreshFolderLoadsNothing) {
  auto doc = NewDocument();
  EXPECT_FALSE(doc->IsLoaded());
  // Loading a folder without files still counts as loaded; missing files are a normal first start,
  // not a failure.
  doc->Load();
  EXPECT_TRUE(doc->IsLoaded());
  // The result tells whether a saved copy was found, not whether the dataset is open. It is false
  // here, yet the dataset can be used.
  EXPECT_FALSE(doc->OpenData(nullptr, "timetag", true, false, false));
  // Opening an empty dataset changes nothing worth writing, so Save answers false and creates no
  // file. False from Save covers both "nothing to write" and a failed write.
  EXPECT_FALSE(doc->Save());
  EXPECT_FALSE(Exists(Path("core_user.dat")));
}

TEST_F(Document, SaveWritesGoldenFiles) {
  auto doc = NewDocument();
  FillGoldenDatasets(*doc);
  // The datasets are still open here: Save picks up their contents without a CloseData first.
  ASSERT_TRUE(doc->Save());
  EXPECT_EQ(ReadBytes(Path("core_local_user.dat")), ReadBytes(kDataDir + "core_local_user.dat"));
  const std::string coded = ReadBytes(Path("core_user.dat"));
  // The four-byte tag stands uncoded at the front of the main file. Checking it apart from the
  // whole tells a wrong tag from a wrongly coded body.
  EXPECT_EQ(coded.substr(0, 4), "@yub");
  EXPECT_EQ(coded, ReadBytes(kDataDir + "core_user.dat"));
  EXPECT_FALSE(Exists(Path("core_user.dat.tmp")));
  EXPECT_FALSE(Exists(Path("core_local_user.dat.tmp")));

  // Nothing changed: no file is touched.
  unlink(Path("core_user.dat").c_str());
  unlink(Path("core_local_user.dat").c_str());
  // Whether a write is due depends on changes made in memory, not on what is on disk, so files
  // removed from outside are not recreated.
  EXPECT_FALSE(doc->Save());
  EXPECT_FALSE(Exists(Path("core_user.dat")));
  EXPECT_FALSE(Exists(Path("core_local_user.dat")));
}

TEST_F(Document, LoadsGoldenFilesIntoSavedCopies) {
  WriteBytes(Path("core_user.dat"), ReadBytes(kDataDir + "core_user.dat"));
  WriteBytes(Path("core_local_user.dat"), ReadBytes(kDataDir + "core_local_user.dat"));
  auto doc = NewDocument();
  doc->Load();
  int owner_tag = 0;
  // The address serves purely as an identity: GetDataInfo hands the same pointer back below.
  EXPECT_TRUE(doc->OpenData(&owner_tag, "timetag", true, true, false));
  EXPECT_TRUE(doc->OpenData(nullptr, "friend_list", true, false, true));
  Property item;
  doc->GetDataItem("timetag", "k", item);
  EXPECT_EQ(item, Bag({{1, "100"}, {300, std::string("\x00\xff", 2)}}));
  // The same Property is reused on purpose of the check: if the call merged into it instead of
  // replacing it, tag 300 from "timetag" would still be there and the comparison would fail.
  doc->GetDataItem("friend_list", "alice", item);
  EXPECT_EQ(item, Bag({{1, "a"}, {7, "200"}}));
  bool persistent = false, aux = false, local = false;
  // The flags come back as given to this document's OpenData. Persistent and aux start out false,
  // so finding them true proves that the call wrote them.
  EXPECT_EQ(doc->GetDataInfo("timetag", persistent, aux, local), &owner_tag);
  EXPECT_TRUE(persistent);
  EXPECT_TRUE(aux);
  EXPECT_FALSE(local);
  // Opened as non-persistent, a saved dataset starts empty.
  EXPECT_FALSE(doc->OpenData(nullptr, "timetag", false, false, false));
  EXPECT_FALSE(doc->HasDataItem("timetag", "k"));
}

TEST_F(Document, CodeKeyIsASetting) {
  auto doc = NewDocument("another key");
  EXPECT_EQ(doc->GetCodeKey(), "another key");
  // Spelled out instead of using the constant, so that a change of the default fails here. Files
  // already coded under the old key could not be read with a new one.
  EXPECT_EQ(NewDocument()->GetCodeKey(), "qrcatjupd27f0e4a18c93b65d0e82f1a47c6e5b9a30");
  FillGoldenDatasets(*doc);
  ASSERT_TRUE(doc->Save());
  EXPECT_NE(ReadBytes(Path("core_user.dat")), ReadBytes(kDataDir + "core_user.dat"));

  // The counterpart of the inequality above: another key changes the bytes, but a document with
  // that same key reads them back.
  auto same_key = NewDocument("another key");
  same_key->Load();
  EXPECT_TRUE(same_key->OpenData(nullptr, "timetag", true, false, false));

  std::string plain;
  // Despite its name, "plain" receives the coded bytes. The transformation is its own inverse:
  // running it again with the same key turns them back into "abc", so one call serves for both
  // directions.
  ASSERT_TRUE(Doc::CodedByARC("abc", 3, plain, "k"));
  std::string back;
  ASSERT_TRUE(Doc::CodedByARC(plain.data(), plain.size(), back, "k"));
  EXPECT_EQ(back, "abc");
  EXPECT_NE(plain, "abc");
}

TEST_F(Document, PlainMainFileIsAccepted) {
  // The body of the golden main file, decoded, without the tag.
  auto doc = NewDocument();
  std::string body;
  // Passing true makes the read remove the tag and decode the body. This works because the
  // document holds the default key, the one the golden file was coded with.
  ASSERT_TRUE(doc->ReadFileToBuffer(kDataDir + "core_user.dat", body, true));
  WriteBytes(Path("core_user.dat"), body);
  // With the tag gone, Load has to take the body as it stands; decoding it anyway would turn the
  // records into noise.
  doc->Load();
  EXPECT_TRUE(doc->OpenData(nullptr, "timetag", true, false, false));
  EXPECT_TRUE(doc->HasDataItem("timetag", "k"));
}

TEST_F(Document, DamagedFileDropsOnlyItsOwnRecords) {
  // The tag fills offsets 0 to 3, so the first cut, at 5, keeps the tag and a single coded byte,
  // and the last one drops just the final byte. Each cut must lose "timetag" but leave
  // "friend_list" loadable.
  const std::string main_file = ReadBytes(kDataDir + "core_user.dat");
  const std::string local_file = ReadBytes(kDataDir + "core_local_user.dat");
  // Cut the coded file inside its record at every offset past the tag.
  for (size_t cut = 5; cut < main_file.size(); ++cut) {
    // A new folder for each cut keeps one round's files from reaching the next. NewDocument is
    // bound to the fixture's folder, so the document is built by hand and needs its owner flag set
    // before Load.
    testing_support::ScopedTempDir dir;
    WriteBytes(dir.Append("core_user.dat"), main_file.substr(0, cut));
    WriteBytes(dir.Append("core_local_user.dat"), local_file);
    Doc doc(dir.path() + "/", base::core::kDefaultDocumentCodeKey);
    doc.SetOwnerFlag(owner_);
    doc.Load();
    EXPECT_FALSE(doc.OpenData(nullptr, "timetag", true, false, false)) << cut;
    EXPECT_TRUE(doc.OpenData(nullptr, "friend_list", true, false, true)) << cut;
  }
  // A damaged local file no longer takes the main file's records with it.
  WriteBytes(Path("core_user.dat"), main_file);
  // The roles are swapped: the local file lacks its last byte while the main file is whole.
  WriteBytes(Path("core_local_user.dat"), local_file.substr(0, local_file.size() - 1));
  auto doc = NewDocument();
  doc->Load();
  EXPECT_TRUE(doc->OpenData(nullptr, "timetag", true, false, false));
  EXPECT_FALSE(doc->OpenData(nullptr, "friend_list", true, false, true));
}

TEST_F(Document, FailedSaveKeepsDataDirtyAndOldFile) {
  auto doc = NewDocument();
  FillGoldenDatasets(*doc);
  ASSERT_TRUE(doc->Save());
  const std::string before = ReadBytes(Path("core_user.dat"));

  // This edit is the one that must survive: it makes the dataset dirty again after the good save.
  doc->SetDataItemTag("timetag", "k", 1, "101");
  // A folder in the way of the temporary file makes the write fail.
  ASSERT_EQ(mkdir(Path("core_user.dat.tmp").c_str(), 0755), 0);
  // With a file inside, the folder can't be removed by a plain rmdir or replaced by a rename, so
  // the obstacle holds.
  WriteBytes(Path("core_user.dat.tmp/blocker"), "x");
  EXPECT_FALSE(doc->Save());
  // The old file survives because new contents go to the temporary name first and the real name is
  // not touched until that has worked.
  EXPECT_EQ(ReadBytes(Path("core_user.dat")), before);

  // The blocker has to go first, since rmdir removes only empty folders.
  unlink(Path("core_user.dat.tmp/blocker").c_str());
  rmdir(Path("core_user.dat.tmp").c_str());
  EXPECT_TRUE(doc->Save());  // still dirty: written now
  // Reads through a new document, because the first one would answer from memory whether or not
  // the file was written.
  auto reader = NewDocument();
  reader->Load();
  ASSERT_TRUE(reader->OpenData(nullptr, "timetag", true, false, false));
  std::string value;
  bool found = false;
  reader->GetDataItemTag("timetag", "k", 1, value, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(value, "101");
}

TEST_F(Document, NonPersistentIsNeverWrittenAndReopenDiscards) {
  auto doc = NewDocument();
  doc->OpenData(nullptr, "scratch", false, false, false);
  doc->SetDataItemTag("scratch", "a", 1, "x");
  EXPECT_FALSE(doc->Save());
  EXPECT_FALSE(Exists(Path("core_user.dat")));

  doc->OpenData(nullptr, "kept", true, false, false);
  doc->SetDataItemTag("kept", "a", 1, "saved");
  ASSERT_TRUE(doc->Save());
  // No local dataset is open, so there are no records for the local file.
  EXPECT_EQ(ReadBytes(Path("core_local_user.dat")), "");
  doc->SetDataItemTag("kept", "b", 1, "unsaved");
  // Reopening starts again from the saved copy, which holds "a" from the last Save. The later "b"
  // existed only in the open dataset and is dropped, though the call still answers true.
  EXPECT_TRUE(doc->OpenData(nullptr, "kept", true, false, false));
  EXPECT_TRUE(doc->HasDataItem("kept", "a"));
  EXPECT_FALSE(doc->HasDataItem("kept", "b"));
}

TEST_F(Document, RangesFollowByteOrder) {
  auto doc = NewDocument();
  doc->OpenData(nullptr, "d", false, false, false);
  // Order is by unsigned byte: "B" (0x42) comes before "a" (0x61), and the two-byte character
  // (0xC3 first) comes last. Compared as signed chars it would come first.
  for (const char* id : {"ca", "c", "a", "b", "\xC3\xA9", "B"})
    doc->SetDataItemTag("d", id, 1, id);
  std::list<std::string> ids;
  doc->GetItemIds("d", ids);
  EXPECT_EQ(ids, (std::list<std::string>{"B", "a", "b", "c", "ca", "\xC3\xA9"}));
  ids.clear();
  // Both bounds are included, so "c" is in. "ca" is out: it starts with the upper bound but is
  // longer and so sorts after it.
  doc->GetItemIds("d", "a", "c", ids);
  EXPECT_EQ(ids, (std::list<std::string>{"a", "b", "c"}));
  std::list<Property> items;
  // The upper bound need not be an existing id. 0xFF sorts above the ids here, so the range runs
  // from "c" to the end: "c", "ca" and the two-byte character.
  doc->GetItemDatas("d", "c", "\xFF", items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.back().get(1), "\xC3\xA9");
  items.clear();
  doc->GetItemDatas("d", "z", "a", items);  // reversed bounds: nothing
  EXPECT_TRUE(items.empty());

  doc->DeleteItemDatas("d", "c", "a");  // reversed bounds: nothing
  // Removes "b", "c" and "ca", as both ends are included here too.
  doc->DeleteItemDatas("d", "b", "ca");
  ids.clear();
  doc->GetItemIds("d", ids);
  EXPECT_EQ(ids, (std::list<std::string>{"B", "a", "\xC3\xA9"}));
}

TEST_F(Document, ItemOperations) {
  auto doc = NewDocument();
  doc->OpenData(nullptr, "d", false, false, false);
  doc->SetDataItem("d", "x", Bag({{1, "y"}, {2, "z"}}));
  // Setting an existing item merges: tag 1 is overwritten and tag 2, absent from the new value,
  // keeps "z".
  doc->SetDataItem("d", "x", Bag({{1, "x"}}));
  Property item;
  doc->GetDataItem("d", "x", item);
  EXPECT_EQ(item, Bag({{1, "x"}, {2, "z"}}));
  // A missing item empties the output, so the caller never sees what the last read left in it.
  doc->GetDataItem("d", "missing", item);
  EXPECT_TRUE(item.empty());

  std::string value = "stale";
  bool found = true;
  // A missing tag clears both outputs; they start as "stale" and true to make that visible.
  doc->GetDataItemTag("d", "x", 9, value, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(value, "");
  // The found pointer is optional and may be null.
  doc->GetDataItemTag("d", "x", 2, value, nullptr);
  EXPECT_EQ(value, "z");

  doc->DeleteDataItem("d", "x");
  EXPECT_FALSE(doc->HasDataItem("d", "x"));

  MapProperty replacement;
  replacement.items["p"] = Bag({{1, "p"}});
  replacement.items["q"] = Bag({{1, "q"}});
  // Replaces the contents of the dataset with the given map as a whole, which leaves exactly "p"
  // and "q".
  doc->ResetData("d", replacement);
  doc->OpenData(nullptr, "other", false, false, false);
  doc->SetDataItemTag("other", "q", 5, "paired");

  std::list<std::string> seen;
  doc->ForeachDataItem("d", [&](const Property& p) { seen.push_back(p.get(1)); });
  EXPECT_EQ(seen, (std::list<std::string>{"p", "q"}));
  // An unknown dataset is skipped quietly, without a visitor call.
  doc->ForeachDataItem("never opened", [&](const Property&) { ADD_FAILURE(); });

  seen.clear();
  // Pairs items with the same id in both datasets. The filter rejects "p", and "q" passes and
  // meets tag 5 of "q" in "other", giving "qpaired".
  doc->ForeachDataItem2(
      "d", "other", [](const Property& p, bool& match) { match = p.get(1) == "q"; },
      [&](const Property& p, const Property& paired) { seen.push_back(p.get(1) + paired.get(5)); });
  EXPECT_EQ(seen, (std::list<std::string>{"qpaired"}));

  seen.clear();
  // Here the filter also names the id to look up in the second dataset. It answers "q" for both
  // items, so "p" and "q" each meet the same partner.
  doc->ForeachDataItem3(
      "d", "other",
      [](const Property&, bool& match, std::string& key) {
        match = true;
        key = "q";
      },
      [&](const Property& p, const Property& paired) {
        // Visitors run under the data lock and may call back in.
        Property again;
        // This nested call takes the data lock again on the same thread, which would deadlock if
        // the lock were not recursive.
        doc->GetDataItem("d", "p", again);
        seen.push_back(p.get(1) + paired.get(5) + again.get(1));
      });
  EXPECT_EQ(seen, (std::list<std::string>{"ppairedp", "qpairedp"}));

  Property a, b, c;
  // One id is looked up in two datasets, while GetDataItem3 below takes an id for each of its
  // three. An id that isn't found leaves its output empty.
  doc->GetDataItem2("d", "other", "q", a, b);
  EXPECT_EQ(a.get(1), "q");
  EXPECT_EQ(b.get(5), "paired");
  doc->GetDataItem3("d", "d", "other", "p", "q", "none", a, b, c);
  EXPECT_EQ(a.get(1), "p");
  EXPECT_EQ(b.get(1), "q");
  EXPECT_TRUE(c.empty());
}

TEST_F(Document, CloseDataAndClearData) {
  auto doc = NewDocument();
  doc->OpenData(nullptr, "keep", true, false, false);
  doc->SetDataItemTag("keep", "a", 1, "1");
  doc->CloseData("keep");  // reaches the saved copy, still dirty
  EXPECT_TRUE(doc->OpenData(nullptr, "keep", true, false, false));
  EXPECT_TRUE(doc->HasDataItem("keep", "a"));

  // From here on CloseData must not carry edits into the saved copies, so "b" is lost while the
  // dataset can still be opened.
  doc->SetFlushedOnLogout(true);
  doc->SetDataItemTag("keep", "b", 1, "2");
  doc->CloseData("keep");  // after the logout flush: saved copies unchanged
  EXPECT_TRUE(doc->OpenData(nullptr, "keep", true, false, false));
  EXPECT_FALSE(doc->HasDataItem("keep", "b"));
  doc->SetFlushedOnLogout(false);

  doc->OpenData(nullptr, "local", true, false, true);
  doc->SetDataItemTag("local", "l", 1, "1");
  doc->CloseData("local");
  doc->CloseData("keep");
  ASSERT_TRUE(doc->Save());
  // The star empties saved datasets kept in the main file and spares local ones. "keep" remains
  // known, so opening it answers true, but its items are gone.
  doc->ClearData("*");
  EXPECT_TRUE(doc->OpenData(nullptr, "keep", true, false, false));
  EXPECT_FALSE(doc->HasDataItem("keep", "a"));
  EXPECT_TRUE(doc->OpenData(nullptr, "local", true, false, true));
  EXPECT_TRUE(doc->HasDataItem("local", "l"));
  // Being emptied counts as a change. Without this write the old item would return at the next
  // Load.
  ASSERT_TRUE(doc->Save());  // the emptied copy is written
}

TEST_F(Document, NothingHappensWithoutALiveOwner) {
  // Built without the fixture's helper, so no owner flag is set. Opening and editing still work in
  // memory; Save and Load refuse.
  auto doc = std::make_shared<Doc>(dir_.path() + "/", base::core::kDefaultDocumentCodeKey);
  doc->OpenData(nullptr, "keep", true, false, false);
  doc->SetDataItemTag("keep", "a", 1, "1");
  EXPECT_FALSE(doc->Save());
  doc->Load();
  EXPECT_FALSE(doc->IsLoaded());

  auto flag = NewOwnerFlag();
  doc->SetOwnerFlag(flag);
  // With a live owner the close goes through, and the edit made before the flag was set reaches
  // the saved copy, as the next open shows.
  doc->CloseData("keep");
  EXPECT_TRUE(doc->OpenData(nullptr, "keep", true, false, false));
  // This drops the only strong reference. The document must hold the flag weakly, or the owner
  // could never expire.
  flag.reset();
  doc->SetDataItemTag("keep", "b", 1, "1");
  doc->CloseData("keep");  // expired owner: the dataset stays open
  // "b" was never in a saved copy, so finding it proves that the dataset was left open and not
  // closed and reopened.
  EXPECT_TRUE(doc->HasDataItem("keep", "b"));
  EXPECT_FALSE(doc->Save());
  EXPECT_FALSE(Exists(Path("core_user.dat")));
}

TEST_F(Document, ServicesOnSeveralThreadsWhileSaving) {
  auto doc = NewDocument();
  constexpr int kThreads = 4;
  constexpr int kItems = 200;
  for (int t = 0; t < kThreads; ++t)
    doc->OpenData(nullptr, "set" + std::to_string(t), true, false, t % 2 == 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it. The document can be
    // captured by reference, as the threads are joined before it goes out of scope.
    threads.emplace_back([&doc, t] {
      const std::string name = "set" + std::to_string(t);
      // Each thread writes its own dataset but goes through the shared document, and walks its
      // items after each write, so edits, visits and saves overlap. Odd numbers use the local
      // file, which puts both files under load.
      for (int i = 0; i < kItems; ++i) {
        doc->SetDataItemTag(name, std::to_string(i), 1, std::to_string(i * t));
        size_t count = 0;
        doc->ForeachDataItem(name, [&count](const Property&) { ++count; });
      }
    });
  }
  threads.emplace_back([&doc] {
    // Results are ignored here because a pass may find nothing new. The save after the joins picks
    // up whatever these passes missed.
    for (int i = 0; i < 20; ++i)
      (void)doc->Save();
  });
  for (auto& thread : threads)
    thread.join();
  (void)doc->Save();

  auto reader = NewDocument();
  reader->Load();
  for (int t = 0; t < kThreads; ++t) {
    const std::string name = "set" + std::to_string(t);
    ASSERT_TRUE(reader->OpenData(nullptr, name, true, false, t % 2 == 1));
    std::list<std::string> ids;
    reader->GetItemIds(name, ids);
    // Ids "0" to "199" are distinct, so a count of 200 for each dataset means that no write was
    // lost between saves.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kItems)) << name;
  }
}

}  // namespace
