/*
 * Checks that a sample project survives being written and read back. Written as XML and read into
 * a new database, it writes the same text again. Written as binary and read back, it gives both
 * the same XML and the same binary bytes. The two tests differ in the number the sample filler is
 * given.
 */
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kstables/KestruneGame.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"

namespace {

TEST(ProjectRoundTrip, XmlReadsBackToTheSameText) {
  TTempDir dir;
  TKestruneGame original;
  FillSampleProject(original, 2, 7);
  const std::string first = ProjectXmlText(original);
  ASSERT_FALSE(first.empty());

  TKestruneGame copy;
  ASSERT_TRUE(LoadProjectBytes(copy, dir.Path(), first, 0, 2));
  const std::string second = ProjectXmlText(copy);
  EXPECT_EQ(second.size(), first.size());
  EXPECT_TRUE(second == first);
}

TEST(ProjectRoundTrip, BinaryReadsBackToTheSameText) {
  TTempDir dir;
  TKestruneGame original;
  FillSampleProject(original, 2, 11);
  const std::string xml = ProjectXmlText(original);
  const std::vector<uint8_t> keb = ProjectBinaryBytes(original, false, dir.Path());
  ASSERT_GT(keb.size(), 16u);

  TKestruneGame copy;
  ASSERT_TRUE(LoadProjectBytes(copy, dir.Path(), keb, 0, 2));
  EXPECT_TRUE(ProjectXmlText(copy) == xml);
  EXPECT_EQ(ProjectBinaryBytes(copy, false, dir.Path()), keb);
}

}  // namespace
