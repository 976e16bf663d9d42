// Pages and sprites draw their ids from one counter: several commands take
// either, so an id must name one object only.
#include "graphics/pages/handles.h"

#include <gtest/gtest.h>

namespace {

struct Thing {
    int n;
};

TEST(Handles, GraphicsKindsShareTheGraphicsCounter) {
    graphics::HandleTable<Thing> pages;
    graphics::HandleTable<int> sprites;
    Thing t{};
    int s = 0;
    uint32_t page = pages.Add(&t);
    uint32_t sprite = sprites.Add(&s);
    EXPECT_NE(page, sprite);
    EXPECT_EQ(sprites.Find(page), nullptr);
    EXPECT_EQ(pages.Find(sprite), nullptr);
    pages.Remove(page);
    sprites.Remove(sprite);
}

}  // namespace
