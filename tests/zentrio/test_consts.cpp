/*
 * Checks that consttostr maps known constant values to their names and every other value to an
 * empty string.
 */
#include <gtest/gtest.h>

#include "zentrio/zentrio.h"

TEST(Consts, ConstToStrNamesKnownValuesOnly) {
  const std::pair<long long, const char*> cases[] = {
      {0, "OFF"},      {3, "ORANGE"},    {7, "WHITE"}, {31, "RISING"}, {33, "BOTH"},
      {300, "INP"},    {302, "MEM"},     {4096, "PROCESS_IMAGE_SIZE"},
      {8, ""},         {-1, ""},         {303, ""}};
  for (const auto& [value, name] : cases) EXPECT_EQ(zentrio::consttostr(value), name) << value;
}
