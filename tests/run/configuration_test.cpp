/*
 * Checks how key=value configuration text is parsed, looked up, edited in memory and written back
 * through ConfigureItem and KALConfiguration. The item tests work on single strings, while the
 * others write a file into a scratch directory, build a configuration from its path and compare
 * lookups or the saved text. Lookups also notice a file that changed after it was parsed, so some
 * tests depend on the order of writing, time stamping and reading. The listing sink, the end
 * handler and KAL_CFG_DIR outlive a single test, so the fixture resets them each time.
 */
#include "run/configuration.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace kal {
namespace {

using test::slurp;
using test::spit;

// Gives each test a fresh directory and an empty listing. A configuration built in a test body is
// destroyed before TearDown runs, so it does not outlive the directory.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    dir_ = scratch_->path();
    listing_.clear();
    setListingSink(&listing_);
    throwOnEnd();
  }
  void TearDown() override {
    // The sink holds a pointer to listing_, a member that dies with the fixture, so it is detached
    // here.
    setListingSink(nullptr);
    setEndHandler({});
    // Cleared here rather than in the path test, because a failed ASSERT leaves that test early
    // and the variable would then steer later tests.
    unsetenv("KAL_CFG_DIR");
    scratch_.reset();
  }
  fs::path file(const char* name = "cfg.txt") const { return dir_ / name; }

  // Optional so that the directory is made in SetUp and released in TearDown instead of following
  // the fixture's own lifetime.
  std::optional<test::ScratchDir> scratch_;
  fs::path dir_;
  std::string listing_;
};

// Item lines: what one line of a file yields.
TEST(ConfigureItemParse, LineTable) {
  struct Case {
    const char* line;
    const char* key;  // null: no item
    const char* value;
  };
  // The first '=' splits the line, so "a=b=c" gives "a" and "b=c". Blanks around both parts go,
  // blanks inside a value stay, and an empty key or an empty value yields no item.
  const std::vector<Case> cases = {
      {"key=value", "key", "value"},
      {"  key  =  value   # a comment", "key", "value"},
      {" \t key=value \t ", "key", "value"},
      {"a=b=c", "a", "b=c"},
      {"path = C:\\dir\\file x ", "path", "C:\\dir\\file x"},
      {"key=", nullptr, nullptr},
      {"key =  # only a comment", nullptr, nullptr},
      {"=value", nullptr, nullptr},
      {"   = value", nullptr, nullptr},
      {"# a=b", nullptr, nullptr},
      {"   # a=b", nullptr, nullptr},
      {"no equals sign", nullptr, nullptr},
      {"", nullptr, nullptr},
      {" \t ", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // parseLine takes a writable buffer, so each literal is copied first. The copy is declared
    // before the item and therefore outlives it.
    std::string buf = c.line;
    auto item = ConfigureItem::parseLine(buf.data());
    if (c.key == nullptr) {
      EXPECT_FALSE(item.has_value()) << '"' << c.line << '"';
    } else {
      // ASSERT rather than EXPECT, because the lines below dereference the optional. A failure
      // here also ends the remaining cases.
      ASSERT_TRUE(item.has_value()) << '"' << c.line << '"';
      EXPECT_STREQ(item->getName(), c.key);
      EXPECT_STREQ(item->getValue(), c.value);
    }
  }
}

TEST(ConfigureItemParse, TrimAndTexts) {
  // Carriage returns and line feeds count as blanks at both ends, while the blank inside "ab c" is
  // kept.
  char a[] = " \t\r\nab c\r\n ";
  EXPECT_STREQ(ConfigureItem::trimBlanks(a), "ab c");
  char b[] = " \t\r\n";
  // Text made only of blanks gives null, not an empty string, so callers have to test the result
  // before using it.
  EXPECT_EQ(ConfigureItem::trimBlanks(b), nullptr);
  EXPECT_EQ(ConfigureItem::trimBlanks(nullptr), nullptr);

  ConfigureItem item("Name", nullptr);
  EXPECT_STREQ(item.getName(), "Name");
  EXPECT_EQ(item.getValue(), nullptr);
  EXPECT_TRUE(item.isNamed("Name"));
  EXPECT_FALSE(item.isNamed("name"));
  item.setValue("v");
  EXPECT_STREQ(item.getValue(), "v");
  // An item may lose its name. It then matches no lookup, and isNamed has to cope with the null.
  item.setName(nullptr);
  EXPECT_EQ(item.getName(), nullptr);
  EXPECT_FALSE(item.isNamed("Name"));
}

TEST_F(ConfigFile, DuplicateKeysFirstWinsAndBothWrittenBack) {
  spit(file(), "k=1\nother=x\nk=2\n");
  KALConfiguration cfg(file().c_str());
  ASSERT_NE(cfg.findItem("k"), nullptr);
  EXPECT_STREQ(cfg.findItem("k")->getValue(), "1");
  // Only the first "k" is changed. The later duplicate keeps 2 and is still saved in its old
  // place.
  EXPECT_EQ(cfg.setValue("k", "9"), 0);
  // The call returns -1, yet the item is added and saved as "new=". By the line rules above, such
  // a line yields no item when it is read again.
  EXPECT_EQ(cfg.setValue("new", nullptr), -1);
  ASSERT_EQ(cfg.save(), 0);
  EXPECT_EQ(slurp(file()), "k=9\nother=x\nk=2\nnew=\n");
}

TEST_F(ConfigFile, LoopbackHostName) {
  // Only the whole values "localhost" and "Localhost" are replaced by the machine's name. Other
  // capitals or a longer name such as "localhost.x" pass through unchanged.
  spit(file(), "a=localhost\nb=Localhost\nc=LOCALHOST\nd=localhost.x\n");
  KALConfiguration cfg(file().c_str());
  const std::string host = KALConfiguration::localHostName();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.find('.'), std::string::npos);
  char buf[300];
  ASSERT_EQ(cfg.getValue("a", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), host);
  ASSERT_EQ(cfg.getValue("b", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), host);
  ASSERT_EQ(cfg.getValue("c", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "LOCALHOST");
  ASSERT_EQ(cfg.getValue("d", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "localhost.x");
  EXPECT_EQ(cfg.getValue("missing", buf, sizeof buf), -1);
}

TEST_F(ConfigFile, ValueIsCutToTheCallersBuffer) {
  spit(file(), "k=0123456789\n");
  KALConfiguration cfg(file().c_str());
  // The filler makes a write past the stated size visible. With size 5, four characters and the
  // terminator fit, so buf[5] must still be '#'.
  char buf[6] = {'#', '#', '#', '#', '#', '#'};
  ASSERT_EQ(cfg.getValue("k", buf, 5), 0);
  EXPECT_STREQ(buf, "0123");
  EXPECT_EQ(buf[5], '#');
}

TEST_F(ConfigFile, LongLineIsReadInPiecesOf1023) {
  // 1500 characters: the first 1023 form one line, the remaining 477 the next.
  const std::string first = "a=" + std::string(1021, 'x');
  // The key counts too: 2 + 1021 = 1023 characters fill the first piece exactly, so "b=" opens the
  // second piece, which has 2 + 475 = 477.
  const std::string second = "b=" + std::string(475, 'y');
  ASSERT_EQ(first.size() + second.size(), 1500u);
  spit(file(), first + second + "\nc=z\n");
  KALConfiguration cfg(file().c_str());
  ASSERT_EQ(cfg.items().size(), 3u);
  EXPECT_EQ(std::string(cfg.items()[0].getValue()), std::string(1021, 'x'));
  EXPECT_EQ(std::string(cfg.items()[1].getValue()), std::string(475, 'y'));
  EXPECT_STREQ(cfg.items()[2].getName(), "c");
}

TEST_F(ConfigFile, CrlfReadsLikeLf) {
  const std::string lf =
      "k1 = v1\n# comment\nk2=v2 #c\n[Shared Folders]\n[Group Start]\nGroupName=g\n"
      "SharePoint=host@share\n[Group End]\n[Shared Folders Finished]\nk3=v3\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  spit(file("lf.txt"), lf);
  spit(file("crlf.txt"), crlf);
  KALConfiguration a(file("lf.txt").c_str());
  KALConfiguration b(file("crlf.txt").c_str());
  // Comparing the written text covers items and groups at once. Comments are gone, and k3 moves
  // ahead of the section although it stood after it in the file.
  EXPECT_EQ(a.writeItems(), b.writeItems());
  EXPECT_EQ(a.writeItems(),
            "k1=v1\nk2=v2\nk3=v3\n[Shared Folders]\n[Group Start]\nGroupName=g\n"
            "SharePoint=host@share\n[Group End]\n[Shared Folders Finished]\n");
}

TEST_F(ConfigFile, FolderSectionWrittenBackAsLoaded) {
  const std::string section =
      "[Shared Folders]\n[Group Start]\nGroupName=Group A\nSharePoint=server@d:/share\n"
      "[Group End]\n[Shared Folders Finished]\n";
  spit(file(), "x=1\n" + section);
  KALConfiguration cfg(file().c_str());
  ASSERT_EQ(cfg.groups().size(), 1u);
  EXPECT_EQ(cfg.groups()[0].name, "Group A");
  ASSERT_EQ(cfg.groups()[0].entries.size(), 1u);
  // The entry is split at '@', and the colon and slash behind it stay part of the second half.
  EXPECT_EQ(cfg.groups()[0].entries[0].before, "server");
  EXPECT_EQ(cfg.groups()[0].entries[0].after, "d:/share");
  // Cleared items and three new values: exactly those lines, then the groups.
  cfg.clearItems();
  // The keys are set out of alphabetical order on purpose: the file must show the order of the
  // calls, c, a, b.
  cfg.setValue("c", "3");
  cfg.setValue("a", "1");
  cfg.setValue("b", "2");
  ASSERT_EQ(cfg.save(), 0);
  EXPECT_EQ(slurp(file()), "c=3\na=1\nb=2\n" + section);
}

TEST_F(ConfigFile, FolderSectionOddities) {
  spit(file(),
       "[Shared Folders]\n"
       "[Group Start]\nGroupName=first\nSharePoint=a@b\nGroupName=second\nSharePoint=noat\n"
       "  SharePoint=indented@x\nOther=ignored\n[Group End]\n"
       "[Group Start]\nSharePoint=orphan@x\n[Group End]\n"
       "[Group Start]\n[Group End]\n"
       "[Shared Folders Finished]\nafter=1\n");
  KALConfiguration cfg(file().c_str());
  // A second GroupName drops the first group; a group without a name yields none.
  ASSERT_EQ(cfg.groups().size(), 1u);
  EXPECT_EQ(cfg.groups()[0].name, "second");
  ASSERT_EQ(cfg.groups()[0].entries.size(), 1u);
  // Without an '@' the whole text goes into the first half and the second stays empty. The
  // indented SharePoint line adds no entry, which is why the count is 1.
  EXPECT_EQ(cfg.groups()[0].entries[0].before, "noat");
  EXPECT_EQ(cfg.groups()[0].entries[0].after, "");
  // The orphan entry is reported once and the run goes on.
  EXPECT_NE(listing_.find("SharePoint line before GroupName ignored"), std::string::npos);
  // Counting line ends proves that the orphan is the only thing reported. The nameless empty group
  // and the "Other" line are skipped silently.
  EXPECT_EQ(std::count(listing_.begin(), listing_.end(), '\n'), 1);
  ASSERT_NE(cfg.findItem("after"), nullptr);
  EXPECT_EQ(cfg.findItem("Other"), nullptr);
}

TEST_F(ConfigFile, ChangedFileIsReloaded) {
  spit(file(), "k=old\n");
  KALConfiguration cfg(file().c_str());
  EXPECT_STREQ(cfg.findItem("k")->getValue(), "old");
  spit(file(), "k=new\nk2=x\n");
  // The change carries a later time stamp than the parse.
  struct timespec times[2];
  // Both writes can fall within one tick of the file clock, so the stamp is moved ten seconds
  // ahead to make the change certain to be seen.
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) + 10;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, file().c_str(), times, 0), 0);
  // The lookup itself triggers the reload; no separate call is needed.
  const ConfigureItem* k = cfg.findItem("k");
  ASSERT_NE(k, nullptr);
  EXPECT_STREQ(k->getValue(), "new");
  EXPECT_NE(cfg.findItem("k2"), nullptr);
  // An unchanged file is not parsed again: edits in memory stay.
  cfg.setValue("k", "edited");
  EXPECT_STREQ(cfg.findItem("k")->getValue(), "edited");
}

TEST_F(ConfigFile, PathResolution) {
  spit(file("settings.cfg"), "k=v\n");
  {
    KALConfiguration cfg("settings.cfg");  // no KAL_CFG_DIR: nothing resolved
    EXPECT_TRUE(cfg.path().empty());
    EXPECT_EQ(cfg.findItem("k"), nullptr);
    // With no resolved path there is nowhere to write, so save reports -1.
    EXPECT_EQ(cfg.save(), -1);
  }
  setenv("KAL_CFG_DIR", "/tm", 1);  // 3 characters count as unset
  {
    KALConfiguration cfg("settings.cfg");
    EXPECT_TRUE(cfg.path().empty());
  }
  setenv("KAL_CFG_DIR", dir_.c_str(), 1);
  {
    KALConfiguration cfg("settings.cfg");
    EXPECT_EQ(cfg.path(), dir_.string() + "/settings.cfg");
    ASSERT_NE(cfg.findItem("k"), nullptr);
  }
  {
    // The name alone has 300 characters. A path that is too long is dropped entirely, not cut,
    // which leaves path() empty.
    const std::string tooLong = dir_.string() + "/" + std::string(300, 'n');
    KALConfiguration cfg(tooLong.c_str());
    EXPECT_TRUE(cfg.path().empty());
  }
  {
    KALConfiguration cfg(file("absent.cfg").c_str());  // a path: remembered, nothing read
    EXPECT_EQ(cfg.path(), file("absent.cfg").string());
    EXPECT_TRUE(cfg.items().empty());
    char buf[8];
    EXPECT_EQ(cfg.getValue("k", buf, sizeof buf), -1);
  }
}

TEST_F(ConfigFile, SaveReplacesWholeFileAndLeavesNoTemporary) {
  // The old file holds 5001 + 906 = 5907 bytes and the new one 4, so any remainder of the old
  // content would show in the comparison.
  spit(file(), std::string(5000, '#') + "\nlong=" + std::string(900, 'v') + "\n");
  chmod(file().c_str(), 0640);
  KALConfiguration cfg(file().c_str());
  cfg.clearItems();
  cfg.setValue("k", "v");
  ASSERT_EQ(cfg.save(), 0);
  EXPECT_EQ(slurp(file()), "k=v\n");
  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // Replacing the file must carry over its permission bits, here 0640, and not fall back to
  // default ones.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++n;
  }
  // The single entry is the configuration file itself; a leftover temporary would make it two.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(cfg.saveTo((dir_ / "no_such_dir" / "x.cfg").c_str()), -1);
  EXPECT_FALSE(fs::exists(dir_ / "no_such_dir"));
}

}  // namespace
}  // namespace kal
