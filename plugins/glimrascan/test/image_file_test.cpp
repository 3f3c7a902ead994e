/*
 * Checks the conversion of UTF-8 paths to wide ones and the opening and reading of image files.
 * The path cases expect a wide string for well-formed input and nullopt for broken sequences, an
 * empty string or an embedded NUL. The file tests write their inputs into a TempFolder of their
 * own, pass the UTF-8 path that Write returns to ImageFile::Open, and compare what ReadAll gives
 * back with what was written. Folders, missing files, devices and pipes must leave the ImageFile
 * not open.
 */
#include "image_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace glimrascan::testing {
namespace {

struct PathCase {
  const char* name;
  std::string utf8;
  // Holds nullopt when the input must be refused, which is a different answer from an empty path.
  std::optional<std::wstring> wide;
};

class PathFromUtf8Test : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathFromUtf8Test, ConvertsValidUtf8AndRefusesTheRest) {
  EXPECT_EQ(PathFromUtf8(GetParam().utf8), GetParam().wide);
}

// The Nul row passes its length, 5 + 1 + 4 = 10, because a string built from the bare literal
// would end at the NUL and test plain "a.png". Overlong spells '/' in two bytes, and Surrogate
// encodes U+D800, which UTF-8 does not allow.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathFromUtf8Test,
    ::testing::Values(PathCase{"Ascii", "C:\\images\\a.png", L"C:\\images\\a.png"},
                      PathCase{"Latin", "C:\\\xC3\xA9t\xC3\xA9.png", L"C:\\\u00E9t\u00E9.png"},
                      PathCase{"CjkAndEmoji", "\xE5\x86\x99\xE7\x9C\x9F\xF0\x9F\x98\x80",
                               L"\u5199\u771F\U0001F600"},
                      PathCase{"Empty", "", std::nullopt},
                      PathCase{"StrayContinuation", "a\x80.png", std::nullopt},
                      PathCase{"CutSequence", "a\xC3", std::nullopt},
                      PathCase{"Overlong", "\xC0\xAF", std::nullopt},
                      PathCase{"Surrogate", "\xED\xA0\x80", std::nullopt},
                      PathCase{"NotUtf8", "\xFF\xFE", std::nullopt},
                      PathCase{"Nul", std::string("a.png\0.txt", 10), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFileTest, ReadsTheWholeFileWhateverThePieceSize) {
  TempFolder folder;
  std::string content;
  // As 7 is odd, the low byte of i * 7 takes all 256 values before it repeats, so a read that
  // translated line ends or stopped at a zero byte would show. At 70000 bytes, a piece of 65536
  // needs a second read for the remaining 4464.
  for (int i = 0; i < 70000; ++i) content.push_back(static_cast<char>(i * 7));
  const std::string path = folder.Write("picture.png", content);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{65536}, ImageFile::kReadPiece}) {
    ImageFile file = ImageFile::Open(path);
    ASSERT_TRUE(file.is_open());
    const std::vector<uint8_t> bytes = file.ReadAll(piece);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content) << piece;
  }
}

TEST(ImageFileTest, OpensEmptyAndNonAsciiNamedFilesButNotFoldersOrMissingFiles) {
  TempFolder folder;
  const std::string empty = folder.Write("empty.png", "");
  const std::string named = folder.Write(u8"\u0444\u043E\u0442\u043E/\u5199\u771F.png", "x");
  EXPECT_TRUE(ImageFile::Open(empty).is_open());
  EXPECT_TRUE(ImageFile::Open(empty).ReadAll().empty());
  EXPECT_EQ(ImageFile::Open(named).ReadAll(), std::vector<uint8_t>{'x'});

  EXPECT_FALSE(ImageFile::Open(folder.Utf8Path("missing.png")).is_open());
  // This folder exists, because writing the file named above created it as the parent.
  EXPECT_FALSE(ImageFile::Open(folder.Utf8Path(u8"\u0444\u043E\u0442\u043E")).is_open());
  EXPECT_FALSE(ImageFile::Open(folder.Utf8Path("")).is_open());
}

TEST(ImageFileTest, DevicesAndPipesAreNotImageFiles) {
  TempFolder folder;
  const std::wstring pipe_name =
      L"\\\\.\\pipe\\glimrascan_test_" + std::to_wstring(::GetCurrentProcessId());
  // Held in a variable so that the pipe still exists while Open is tried on its name in the loop.
  winutil::UniqueFileHandle pipe(::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                                    PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
  ASSERT_TRUE(pipe.is_valid());
  const std::string pipe_path(pipe_name.begin(), pipe_name.end());
  // Reading either would wait for input that never comes, or read nothing.
  for (const std::string& path : {std::string("NUL"), std::string("\\\\.\\NUL"), pipe_path}) {
    EXPECT_FALSE(ImageFile::Open(path).is_open()) << path;
  }
}

TEST(ImageFileTest, AFileOpenedForReadingCanStillBeWrittenByOthers) {
  TempFolder folder;
  const std::string path = folder.Write("shared.png", "abc");
  ImageFile file = ImageFile::Open(path);
  ASSERT_TRUE(file.is_open());
  // Rewrites the file while `file` is still open on it. The returned path is the same whether or
  // not the write succeeded, so the proof is the read below, which must see six bytes and not
  // three.
  EXPECT_EQ(folder.Write("shared.png", "abcdef"), path);
  EXPECT_EQ(file.ReadAll(), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
}

}  // namespace
}  // namespace glimrascan::testing
