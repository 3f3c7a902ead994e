/*
 * Checks that a project built from a data folder derives its asset, ICU and AOT paths from that
 * folder, and that its entry point and arguments read back as they were set. The tests reach the
 * path accessors through the static helpers of the fixture.
 */
#include "flutter/dart_project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flutter {

// TEST_F derives each test from this class, which puts the protected helpers in scope in the test
// bodies.
class DartProjectTest : public ::testing::Test {
 protected:
  static const std::wstring& Assets(const DartProject& p) { return p.assets_path(); }
  static const std::wstring& Icu(const DartProject& p) { return p.icu_data_path(); }
  static const std::wstring& Aot(const DartProject& p) { return p.aot_library_path(); }
};

namespace {

TEST_F(DartProjectTest, FolderGivesTheThreePathsAsGiven) {
  struct Case {
    std::wstring folder;
    std::wstring assets, icu, aot;
  };
  // Paths are joined with a backslash and not resolved: the relative "data" stays relative.
  const Case cases[] = {
      {L"data", L"data\\flutter_assets", L"data\\icudtl.dat", L"data\\app.so"},
      {L"C:\\app\\data", L"C:\\app\\data\\flutter_assets", L"C:\\app\\data\\icudtl.dat",
       L"C:\\app\\data\\app.so"},
  };
  for (const Case& c : cases) {
    DartProjectSettings project(c.folder);
    EXPECT_EQ(Assets(project), c.assets);
    EXPECT_EQ(Icu(project), c.icu);
    EXPECT_EQ(Aot(project), c.aot);
  }
}

TEST_F(DartProjectTest, EntryPointAndArguments) {
  DartProject project(L"data");
  EXPECT_EQ(project.dart_entrypoint(), "");  // the engine runs "main"
  EXPECT_TRUE(project.dart_entrypoint_arguments().empty());

  project.set_dart_entrypoint("other");
  project.set_dart_entrypoint("");
  EXPECT_EQ(project.dart_entrypoint(), "other");

  // C3 A9 is é in UTF-8; the bytes must come back unchanged.
  const std::vector<std::string> arguments = {"--open", "caf\xC3\xA9.png", ""};
  project.set_dart_entrypoint_arguments(arguments);
  EXPECT_EQ(project.dart_entrypoint_arguments(), arguments);
}

}  // namespace
}  // namespace flutter
