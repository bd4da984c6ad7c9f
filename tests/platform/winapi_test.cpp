// The open-file dialogue (default extension, offsets, filters, flags, the
// current folder) and the program's own path.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>

#include "kit_fixture.h"

namespace kalvoro::test {
namespace {

class OpenFileDialogue : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    char tmpl[] = "/tmp/kalvoro-ofn-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    std::ofstream(dir_ + "run1.dat") << "x\n";
    std::ofstream(dir_ + "RFLDATA") << "x\n";
    mkdir((dir_ + "sub").c_str(), 0755);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
  }
  void TearDown() override {
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
    std::remove((dir_ + "run1.dat").c_str());
    std::remove((dir_ + "RFLDATA").c_str());
    rmdir((dir_ + "sub").c_str());
    rmdir(dir_.c_str());
    KitTest::TearDown();
  }
  OpenFileName output_dialogue() const {
    OpenFileName ofn;
    ofn.title = "Open Output Data File";
    ofn.filters = {{"Rfine", "*.int"}, {"Shelx", "*.hkl"}, {"All Formats", "*.*"}};
    ofn.filter_index = 2;
    ofn.default_ext = "int";
    ofn.flags = 0x8006 | OFN_NOCHANGEDIR;
    return ofn;
  }
  std::string dir_, cwd_;
};

struct DialogueCase {
  const char* answer;  // the script's item after "open \"Open Output Data File\" "
  int32 result;
  const char* file;    // chosen path relative to the folder ("" when cancelled)
  int32 filter;
  const char* extension;  // the text at the extension offset
};

TEST_F(OpenFileDialogue, ReturnsThePathWithItsDefaultExtensionOffsetsAndFilter) {
  const DialogueCase cases[] = {
      // Typed without extension: the chosen filter's ("*.hkl"), or under
      // "*.*" the default one. The filter as preselected ("Shelx") first.
      {"\"result\"", 1, "result.hkl", 2, "hkl"},
      {"\"result\" filter 1", 1, "result.int", 1, "int"},
      {"\"result\" filter 3", 1, "result.int", 3, "int"},
      {"\"result.hkl\" filter 3", 1, "result.hkl", 3, "hkl"},
      {"\"result.intx\" filter 1", 1, "result.intx", 1, "intx"},  // has an extension: nothing added
      {"\"result.\"", 1, "result.", 2, ""},
      {"\"sub/result\"", 1, "sub/result.hkl", 2, "hkl"},
      {"\"RFLDATA\"", 1, "RFLDATA", 2, ""},  // names a file as typed: taken so
      {"\"sub\"", 1, "sub.hkl", 2, "hkl"},    // a folder is no file: the extension is added
      {"cancel", 0, "", 2, ""},
  };
  for (const DialogueCase& c : cases) {
    SCOPED_TRACE(c.answer);
    OpenFileName ofn = output_dialogue();
    ofn.file = "previous.int";
    int32 result = -1;
    std::string failure = run_scripted(std::string("open \"Open Output Data File\" ") + c.answer + "\n",
                                       [&] { result = GetOpenFileNameA(ofn); }, dir_);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ofn.filter_index, c.filter);
    if (c.result == 0) {
      EXPECT_EQ(ofn.file, "previous.int");  // the name buffer keeps the last choice
      continue;
    }
    EXPECT_EQ(ofn.file, dir_ + c.file);
    EXPECT_EQ(ofn.file.substr(static_cast<std::size_t>(ofn.file_extension)), c.extension);
    std::string name = c.file;
    EXPECT_EQ(ofn.file.substr(static_cast<std::size_t>(ofn.file_offset)), name.substr(name.rfind('/') + 1));
  }
}

TEST_F(OpenFileDialogue, RefusalsFailTheScriptNamingTheFile) {
  struct Refusal {
    std::uint32_t flags;
    const char* path;
    const char* why;
  } cases[] = {
      {OFN_FILEMUSTEXIST, "missing.dat", "does not exist"},
      {0, "sub", "is a folder"},
      // Trimmed, it would name another file: the name is refused, not trimmed.
      {OFN_FILEMUSTEXIST, "run1.dat ", "ends with a blank, which the program cannot keep"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.path);
    OpenFileName ofn;
    ofn.title = "Open Input Data File";
    ofn.flags = c.flags | OFN_NOCHANGEDIR;
    std::string failure = run_scripted(std::string("open \"Open Input Data File\" \"") + c.path + "\"\n",
                                       [&] { GetOpenFileNameA(ofn); }, dir_);
    EXPECT_NE(failure.find("session:1: the open-file dialogue \"Open Input Data File\" refuses \"" + dir_ + c.path +
                           "\" " + c.why),
              std::string::npos)
        << failure;
  }
}

TEST_F(OpenFileDialogue, AReadOnlyFileIsRefusedUnderNoReadOnlyReturn) {
  if (geteuid() == 0) GTEST_SKIP() << "every file is writable for root";
  chmod((dir_ + "run1.dat").c_str(), 0444);
  OpenFileName ofn = output_dialogue();
  std::string failure =
      run_scripted("open \"Open Output Data File\" \"run1.dat\"\n", [&] { GetOpenFileNameA(ofn); }, dir_);
  EXPECT_NE(failure.find("is read-only"), std::string::npos) << failure;
}

TEST_F(OpenFileDialogue, ChangesToTheFolderOfTheChosenFileUnlessAskedNotTo) {
  OpenFileName ofn;
  ofn.title = "Open Input Data File";
  ofn.flags = 0x1001;
  ASSERT_EQ(run_scripted("open \"Open Input Data File\" \"run1.dat\"\n", [&] { GetOpenFileNameA(ofn); }, dir_), "");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd) + "/", dir_);
  // A bare name is now taken from there.
  EXPECT_TRUE(std::ifstream("run1.dat").good());
}

TEST_F(OpenFileDialogue, APathLongerThanTheBufferIsNotReturnedAndNoScriptMeansCancel) {
  OpenFileName ofn = output_dialogue();
  ofn.max_file = static_cast<int32>(dir_.size() + 5);  // "result.int" does not fit
  int32 result = -1;
  EXPECT_EQ(run_scripted("open \"Open Output Data File\" \"result\"\n", [&] { result = GetOpenFileNameA(ofn); }, dir_),
            "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(platform::transcript().back(), "open \"Open Output Data File\" -> cancel (path too long)");
  EXPECT_EQ(GetOpenFileNameA(ofn), 0);  // no back end at all
}

TEST(ModulePath, IsTheRunningProgramAndNeverCut) {
  char expected[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", expected, sizeof expected - 1);
  ASSERT_GT(n, 0);
  expected[n] = '\0';
  char buffer[256];
  int32 length = GetModuleFileNameA(nullptr, buffer, 256);
  if (n >= 256) {
    EXPECT_EQ(length, 0);
  } else {
    EXPECT_EQ(length, n);
    EXPECT_STREQ(buffer, expected);
  }
  char small[8] = "xxxxxxx";
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 8), 0);
  EXPECT_STREQ(small, "");
  int other = 0;
  EXPECT_EQ(GetModuleFileNameA(&other, buffer, 256), 0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 256), 0);
}

}  // namespace
}  // namespace kalvoro::test
