#include <gtest/gtest.h>

#include "zentrio/zentrio.h"

TEST(Consts, ProcessImageSize) { EXPECT_EQ(zentrio::PROCESS_IMAGE_SIZE, 4096u); }
