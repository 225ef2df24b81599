#include "library/ListUnit.h"

#include "platform/Exceptions.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Notes its own destruction in a shared log.
struct TLogged {
    TLogged(std::vector<int>& log, int id) : Log(log), Id(id) {}
    ~TLogged() { Log.push_back(Id); }
    std::vector<int>& Log;
    int Id;
};

TEST(MyList, FreesItsItemsFromTheLastToTheFirst) {
    std::vector<int> log;
    {
        TMyList<TLogged> list;
        for (int id = 1; id <= 3; ++id) list.Add(std::make_unique<TLogged>(log, id));
    }
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));

    log.clear();
    TMyList<TLogged> list;
    for (int id = 1; id <= 4; ++id) list.Add(std::make_unique<TLogged>(log, id));
    list.Delete(1);
    EXPECT_EQ(log, (std::vector<int>{2}));
    list.FreeItems();
    EXPECT_EQ(log, (std::vector<int>{2, 4, 3, 1}));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(MESSAGE_OF(list[0]), "Range check error");
}

TEST(MyList, ListThatDoesNotOwnItsItemsLetsThemGo) {
    std::vector<int> log;
    TLogged kept(log, 9);
    {
        TMyList<TLogged> list;
        list.OwnsItems = false;
        list.Add(std::unique_ptr<TLogged>(&kept));
    }
    EXPECT_TRUE(log.empty());
}

TEST(Rect, WidthAndHeight) {
    EXPECT_EQ(RectWidth(TRect{10, 20, 30, 25}), 20);
    EXPECT_EQ(RectHeight(TRect{10, 20, 30, 25}), 5);
    constexpr auto min32 = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(MESSAGE_OF(RectWidth(TRect{min32, 0, 1, 0})), "Integer overflow");
}

} // namespace
