// The XML name registry: structural names, placeholders, lookups both ways and the order rule.
#include <gtest/gtest.h>

#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"

namespace {

// The structural names and, after them, schema-like names up to 794 (once per process).
void RegisterAll() {
  // RegisterXMLNames adds the 99 structural names and adds nothing on a second call. The count
  // check keeps the loop from adding its names again when several tests in one process call this.
  TXMLNames::RegisterXMLNames();
  if (TXMLNames::GetNameCount() == 99) {
    for (int id = 100; id <= 794; ++id) {
      // Id 209 reuses the name Text, which is already at id 58, and a lookup by name still returns
      // 58.
      const std::wstring name = id == 209 ? L"Text" : L"Name" + std::to_wstring(id);
      // AddXMLName accepts only the next id, so the ids must be added in ascending order.
      ASSERT_TRUE(TXMLNames::AddXMLName(name, id));
    }
  }
}

}  // namespace

TEST(XMLNamesTest, Lookups) {
  RegisterAll();
  struct TCase {
    const char* name;
    int id;
  } cases[] = {{"x", 1}, {"Text", 58}, {"DSunused", 59}, {"text", 26}, {"TEXT", -1}, {"lastModified", 55},
               {"ClipboardParentField", 57}, {"Link", 15}, {"Name100", 100}, {"Name794", 794}, {"", -1}};
  for (const TCase& c : cases) {
    // Lookups are case-sensitive ("text" and "TEXT" differ) and give the same id for UTF-8 and for
    // wide text.
    EXPECT_EQ(TXMLNames::GetXMLId(c.name), c.id) << c.name;
    EXPECT_EQ(TXMLNames::GetXMLId(FromUtf8(c.name)), c.id) << c.name;
  }
  EXPECT_EQ(TXMLNames::GetXMLId(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(TXMLNames::GetXMLName(0), L"");
  EXPECT_EQ(TXMLNames::GetXMLName(-5), L"");
  EXPECT_EQ(TXMLNames::GetXMLName(795), L"");
  EXPECT_EQ(TXMLNames::GetXMLName(99), L"DSunused");
  EXPECT_EQ(TXMLNames::GetXMLName(12), L"name");
  EXPECT_EQ(TXMLNames::GetXMLName(209), L"Text");
  EXPECT_STREQ(TXMLNames::GetXMLNameUtf8(21), "parentLink");
  EXPECT_STREQ(TXMLNames::GetXMLNameUtf8(795), "");
  // 794 names in all, so 795 is the next free id and is out of range for lookups.
  EXPECT_EQ(TXMLNames::GetNameCount(), 794);
}

TEST(XMLNamesTest, SecondRegistrationChangesNothing) {
  RegisterAll();
  const int count = TXMLNames::GetNameCount();
  TXMLNames::RegisterXMLNames();
  EXPECT_EQ(TXMLNames::GetNameCount(), count);
}

TEST(XMLNamesDeathTest, NamesOutOfOrderEndTheProgram) {
  // The threadsafe style runs the test binary again for the child, so the child registers its
  // names from scratch.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RegisterAll();
  // Skipping from 794 to 797 breaks the order rule, and the process dies with a message that names
  // the refused entry.
  EXPECT_DEATH(TXMLNames::AddXMLName(L"Skipping", 797), "AddXMLName failed: Skipping");
}

TEST(XMLNamesDeathTest, NextIdIsAccepted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a child process, so the registry of this one stays as it is.
  EXPECT_EXIT(
      {
        RegisterAll();
        const bool ok = TXMLNames::AddXMLName(L"Extra", 795);
        std::exit(ok && TXMLNames::GetXMLId("Extra") == 795 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
