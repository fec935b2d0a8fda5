// The entry files' exact bytes, and the identifiers that name them.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

#include "rmlib/entry.h"

namespace rmlib {
namespace {

TEST(Files, MetadataBytes) {
  Metadata m = meta(documentType, "Tom & Jerry <3> \"quoted\" \\ caf\u00e9", "0b6c1d52-aaaa",
                    Time{std::chrono::milliseconds{1767225600123}});
  EXPECT_EQ(encode(m),
            "{\n"
            "    \"deleted\": false,\n"
            "    \"lastModified\": \"1767225600123\",\n"
            "    \"metadatamodified\": false,\n"
            "    \"modified\": false,\n"
            "    \"parent\": \"0b6c1d52-aaaa\",\n"
            "    \"pinned\": false,\n"
            "    \"synced\": false,\n"
            "    \"type\": \"DocumentType\",\n"
            "    \"version\": 1,\n"
            "    \"visibleName\": \"Tom \\u0026 Jerry \\u003c3\\u003e \\\"quoted\\\" \\\\ caf\u00e9\"\n"
            "}");
}

// A default Content encodes fixed layout values and an identity transform whose nine members are
// nested eight spaces deep. Whole numbers carry no decimal point.
TEST(Files, ContentBytes) {
  EXPECT_EQ(encode(Content{}),
            "{\n"
            "    \"extraMetadata\": {},\n"
            "    \"fileType\": \"pdf\",\n"
            "    \"fontName\": \"\",\n"
            "    \"lastOpenedPage\": 0,\n"
            "    \"lineHeight\": -1,\n"
            "    \"margins\": 100,\n"
            "    \"pageCount\": 0,\n"
            "    \"textScale\": 1,\n"
            "    \"transform\": {\n"
            "        \"m11\": 1,\n"
            "        \"m12\": 0,\n"
            "        \"m13\": 0,\n"
            "        \"m21\": 0,\n"
            "        \"m22\": 1,\n"
            "        \"m23\": 0,\n"
            "        \"m31\": 0,\n"
            "        \"m32\": 0,\n"
            "        \"m33\": 1\n"
            "    }\n"
            "}");
}

TEST(Files, ControlCharactersAreEscaped) {
  Metadata m = meta(collectionType, "a\nb\tc\x01\x7f", "", {});
  const std::string json = encode(m);
  EXPECT_NE(json.find("\"visibleName\": \"a\\nb\\tc\\u0001\x7f\""), std::string::npos) << json;
}

// The stamp is the given time in whole milliseconds since 1970, rounded down.
TEST(Files, MetaStampsTheGivenTime) {
  using namespace std::chrono;
  struct Case {
    Time at;
    const char* want;
  } cases[] = {
      {Time{microseconds{1767225600123999}}, "1767225600123"},
      {Time{milliseconds{1767225600000}}, "1767225600000"},
      {Time{}, "0"},
  };
  // Microseconds past the last whole millisecond are dropped, so 1767225600123999 µs gives
  // "1767225600123", and the zero time gives "0".
  for (const auto& c : cases)
    EXPECT_EQ(meta(collectionType, "Penwick", "", c.at).LastModified, c.want);
  Metadata m = meta(collectionType, "Penwick", "", Time{});
  // The type constant is written as its JSON string, and an empty parent stays empty.
  EXPECT_EQ(m.Type, "CollectionType");
  EXPECT_EQ(m.Parent, "");
}

// Each identifier must be lowercase hex with version nibble 4 and a variant nibble of 8, 9, a or
// b. A set of 200 distinct values checks that no two calls return the same identifier.
TEST(Files, IdentifiersAreRandomVersion4) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; i++) {
    auto id = newID();
    // newID can fail, so its result is checked before it is dereferenced.
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, form)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace rmlib
