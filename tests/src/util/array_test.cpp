// MP4DynArray: growth by doubling, index failures and their texts, moves on
// insert and delete, and resizing.
#include <gtest/gtest.h>

#include <vector>

#include "src/util/array.h"
#include "src/util/exception.h"

// AddressSanitizer calls this function by name at startup. The option makes an oversized
// allocation return null instead of ending the program, which FailedGrowthLeavesTheArrayAsItWas
// needs to see the exception.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

using namespace mp4::impl;

namespace {

// Runs the call and returns the exception it threw, or null if there was none or one of another
// kind. Exceptions are thrown as pointers, so the caller owns the result and has to delete it.
template <typename F>
PlatformException* platformThrown(F&& f)
{
    try {
        // The more specific type is caught first; a handler for Exception placed ahead of it could
        // take its pointers too.
        f();
    } catch (PlatformException* x) {
        return x;
    } catch (Exception* x) {
        ADD_FAILURE() << "not a PlatformException: " << x->message();
        delete x;
    }
    return nullptr;
}

// Copies the elements up to Size(), not Capacity(), so that comparisons cover just the counted
// ones.
template <typename T>
std::vector<T> contents(const MP4DynArray<T>& a)
{
    std::vector<T> v;
    for (uint32_t i = 0; i < a.Size(); i++)
        v.push_back(a[i]);
    return v;
}

}  // namespace

TEST(DynArrayTest, CapacityDoublesFromTwo)
{
    MP4DynArray<uint32_t> a;
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
    // After n additions the capacity is...
    const uint32_t expected[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    // Growth happens when an addition finds the array full: at the third, fifth and ninth, after
    // the first has set the capacity to 2.
    for (uint32_t i = 0; i < 9; i++) {
        a.Add(i * 10);
        EXPECT_EQ(a.Size(), i + 1);
        EXPECT_EQ(a.Capacity(), expected[i]) << "after " << i + 1 << " additions";
    }
    EXPECT_EQ(contents(a), (std::vector<uint32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80}));

    // An array resized to 3 grows to 6.
    MP4DynArray<uint8_t> b;
    // Resize sets the count as well, so the array is full and the next addition has to double 3 to
    // 6.
    b.Resize(3);
    EXPECT_EQ(b.Capacity(), 3u);
    b.Add(1);
    EXPECT_EQ(b.Capacity(), 6u);
    EXPECT_EQ(b.Size(), 4u);
}

TEST(DynArrayTest, InsertMovesLaterElementsUp)
{
    MP4DynArray<uint64_t> a;
    a.Insert(3, 0);   // 3
    a.Insert(1, 0);   // 1 3
    a.Insert(2, 1);   // 1 2 3
    a.Insert(4, 3);   // at the count: appends
    EXPECT_EQ(contents(a), (std::vector<uint64_t>{1, 2, 3, 4}));

    // An index equal to the count appends, but one beyond it fails, here 5 with four elements. The
    // contents are compared again afterwards because a refused insert must not move anything.
    PlatformException* x = platformThrown([&] { a.Insert(9, 5); });
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->what, "illegal array index");
    EXPECT_EQ(x->errnum, 34);
    EXPECT_EQ(x->function, "Insert");
    delete x;
    EXPECT_EQ(contents(a), (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST(DynArrayTest, BadIndexesNameIndexAndCount)
{
    MP4DynArray<const char*> a;
    a.Add("x");
    a.Add("y");
    a.Add("z");
    // A const reference to the same array, to reach the const overload of operator[].
    const MP4DynArray<const char*>& ca = a;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* function;
        const char* text;
    } cases[] = {
        {"operator[] 3", [&] { (void)a[3]; }, "operator[]", "illegal array index: 3 of 3"},
        {"const operator[] 5", [&] { (void)ca[5]; }, "operator[]", "illegal array index: 5 of 3"},
        {"Delete 3", [&] { a.Delete(3); }, "Delete", "illegal array index: 3 of 3"},
        {"operator[] huge", [&] { (void)a[4294967295u]; }, "operator[]", "illegal array index: 4294967295 of 3"},
    };
    // Each call must fail with its own index and the count of 3 in the text. The index 4294967295
    // checks that the largest 32-bit value is refused like the others.
    for (const Case& c : cases) {
        PlatformException* x = platformThrown(c.call);
        ASSERT_NE(x, nullptr) << c.name;
        EXPECT_EQ(x->what, c.text) << c.name;
        EXPECT_EQ(x->function, c.function) << c.name;
        EXPECT_EQ(x->errnum, 34) << c.name;
        delete x;
    }
    EXPECT_EQ(a.Size(), 3u);

    // The message as the C interface logs it.
    PlatformException* x = platformThrown([&] { (void)a[5]; });
    ASSERT_NE(x, nullptr);
    // File and line are taken from the exception, so edits that shift lines in the header do not
    // break this text.
    EXPECT_EQ(x->message(), "operator[]: illegal array index: 5 of 3: errno: 34 (" + x->file + "," +
                                std::to_string(x->line) + ")");
    EXPECT_EQ(x->file, "src/util/array.h");
    delete x;

    // An empty array refuses index 0.
    MP4DynArray<int*> empty;
    x = platformThrown([&] { (void)empty[0]; });
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->what, "illegal array index: 0 of 0");
    delete x;
}

TEST(DynArrayTest, DeleteMovesDownAndKeepsCapacity)
{
    MP4DynArray<uint16_t> a;
    for (uint16_t v : {1, 2, 3, 4, 5})
        a.Add(v);
    // Five additions take the capacity through 2 and 4 to 8. The deletions below lower the count
    // and leave this capacity alone.
    EXPECT_EQ(a.Capacity(), 8u);
    a.Delete(1);
    EXPECT_EQ(contents(a), (std::vector<uint16_t>{1, 3, 4, 5}));
    a.Delete(3);  // the last: nothing moves
    EXPECT_EQ(contents(a), (std::vector<uint16_t>{1, 3, 4}));
    a.Delete(0);
    a.Delete(0);
    a.Delete(0);
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.Capacity(), 8u);

    // Refilling an emptied array does not grow it again.
    for (uint16_t v = 0; v < 8; v++)
        a.Add(v);
    EXPECT_EQ(a.Capacity(), 8u);
}

TEST(DynArrayTest, ResizeSetsCountAndCapacity)
{
    MP4DynArray<float> a;
    a.Resize(4);
    EXPECT_EQ(a.Size(), 4u);
    EXPECT_EQ(a.Capacity(), 4u);
    for (uint32_t i = 0; i < 4; i++)
        a[i] = float(i) / 2;
    // Resize lowers the capacity along with the count, unlike Delete.
    a.Resize(2);  // shrinking keeps the first elements
    EXPECT_EQ(a.Size(), 2u);
    EXPECT_EQ(a.Capacity(), 2u);
    EXPECT_EQ(a[1], 0.5f);
    a.Resize(0);
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
    // Doubling a capacity of 0 would stay at 0, so growth from nothing starts at 2.
    a.Add(7.0f);  // grows from nothing again
    EXPECT_EQ(a.Capacity(), 2u);
    EXPECT_EQ(a[0], 7.0f);
}

TEST(DynArrayTest, FailedGrowthLeavesTheArrayAsItWas)
{
    // 2^32 - 1 pages of 4 KiB: no system hands out 16 TiB.
    struct Page {
        uint8_t bytes[4096];
    };
    MP4DynArray<Page> a;
    Page p{};
    p.bytes[0] = 22;
    a.Add(p);
    // The request is 2^44 - 4096 bytes. The old elements survive only if the count and the
    // capacity are left alone until the allocation has succeeded, so all three are checked below.
    PlatformException* x = platformThrown([&] { a.Resize(0xFFFFFFFFu); });
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->what, "malloc failed");
    EXPECT_EQ(x->function, "MP4Realloc");
    delete x;
    EXPECT_EQ(a.Size(), 1u);
    EXPECT_EQ(a.Capacity(), 2u);
    EXPECT_EQ(a[0].bytes[0], 22);
}
