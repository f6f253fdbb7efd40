#include "foundation/page_advice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace suite {
namespace {

TEST(LargePageStorage, ArraysComeZeroedAndWholeOnEitherSideOfOneLargePage) {
  // Below one large page (calloc), exactly at it, and several large pages and a bit (mapped).
  for (const int32_t n : {1, 1000, (2 << 20) / 4, 3'000'001}) {
    SCOPED_TRACE(n);
    Column<int32_t, LargePageAllocator<int32_t>> column(n);
    ASSERT_EQ(column.size(), n);
    EXPECT_TRUE(std::all_of(column.v.begin(), column.v.end(), [](int32_t v) { return v == 0; }));
    column(1) = 7;
    column(n) = 9;  // the last entry is inside the storage
    EXPECT_EQ(column(1) + column(n), n == 1 ? 18 : 16);
    if (static_cast<size_t>(n) * sizeof(int32_t) >= (size_t{2} << 20)) {
#ifdef __linux__
      EXPECT_EQ(reinterpret_cast<uintptr_t>(column.v.data()) % (uintptr_t{2} << 20), 0u);
#endif
    }
    // Moved and replaced storage is given back through the same allocator.
    Column<int32_t, LargePageAllocator<int32_t>> other = std::move(column);
    other = Column<int32_t, LargePageAllocator<int32_t>>(n / 2 + 1);
    EXPECT_EQ(other(1), 0);
  }
}

}  // namespace
}  // namespace suite
