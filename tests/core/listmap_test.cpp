// The internal list and map operations other modules build on.
#include <gtest/gtest.h>

#include "core/listmap.h"
#include "testutil.h"

#include <gc.h>

using tt::str;
using tt::text;

TEST(ListInternals, AppendGrowsByDoublingFromFour) {
  uintptr_t l = listCreate();
  std::vector<int64_t> caps;
  for (int i = 0; i < 9; ++i) {
    listAppendSlot(l, listElemGanz, static_cast<uint64_t>(i * 10));
    caps.push_back(listObj(l)->cap);
  }
  EXPECT_EQ(caps, (std::vector<int64_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(listObj(l)->elemKind, uint32_t{listElemGanz});
  auto items = lookupList(l);
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[8].asGanz(), 80);
  listAppendSlot(0, listElemGanz, 1);  // ignored
}

TEST(ListInternals, TextListsSurviveCollections) {
  std::vector<std::string> words;
  for (int i = 0; i < 200; ++i) words.push_back("wort" + std::to_string(i));
  uintptr_t l = textBuildListOfStrings(words);
  EXPECT_EQ(listKind(l), uint32_t{listElemHandle});
  GC_gcollect();
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(str(listObj(l)->dataPtr[i]), words[static_cast<size_t>(i)]);
  uintptr_t e = textBuildListOfStrings({});
  EXPECT_EQ(listLen(e), 0);
  EXPECT_EQ(listKind(e), uint32_t{listElemEmpty});
}

TEST(ListInternals, UpdateAndBounds) {
  uintptr_t l = registerList({TypedItem::ganz(1), TypedItem::ganz(2)});
  updateList(l, {TypedItem::handle(text("a"))});
  EXPECT_EQ(listKind(l), uint32_t{listElemHandle});
  EXPECT_EQ(listLen(l), 1);
  EXPECT_TRUE(boundsCheck(0, 1, 1, 1));
  EXPECT_FALSE(boundsCheck(-1, 3, 1, 1));
  EXPECT_EQ(tt::takeError(), "Index -1 außerhalb der Liste der Länge 3");
  EXPECT_TRUE(listTryAppendHandle(l, text("b")));
  EXPECT_FALSE(listTryAppendHandle(registerList({TypedItem::ganz(1)}), text("x")));
}

TEST(ListInternals, MapsKeepOrderAndOverwriteInPlace) {
  uintptr_t m = mapCreate();
  uintptr_t a = text("a");
  mapSet(m, a, listElemGanz, 1);
  mapSet(m, text("b"), listElemGanz, 2);
  mapSet(m, text("a"), listElemGanz, 3);
  mapSetIfAbsent(m, text("b"), listElemGanz, 9);
  mapSet(m, 0, listElemGanz, 4);
  EXPECT_EQ(mapFindSlot(m, text("")), 2);  // the null key is the empty text
  auto s = lookupMap(m);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->keys.size(), 3u);
  EXPECT_EQ(s->keys[0], "a");
  EXPECT_EQ(s->values[0].asGanz(), 3);
  EXPECT_EQ(s->values[1].asGanz(), 2);
  EXPECT_EQ(mapObj(m)->keys[0], a);  // the first key record is kept
  EXPECT_FALSE(lookupMap(0));

  std::vector<std::pair<std::string, TypedItem>> entries;
  for (int i = 0; i < 50; ++i) entries.push_back({"k" + std::to_string(i), TypedItem::ganz(i)});
  uintptr_t built = registerMap(entries);
  GC_gcollect();
  EXPECT_EQ(mapFindSlotBytes(built, "k49"), 49);
  EXPECT_EQ(mapLen(built), 50);
}

TEST(ListInternals, EveryFilledSlotKeepsItsTextThroughCollections) {
  // The collector does not scan the last word of a record: a list whose slots reach into it
  // loses that element's text at the next collection. Texts of a 4 KB block of their own and
  // of a shared block in turn, appended past the 512 slots of a 4 KB array; and a list that gave
  // capacity back by removals and then fills its array's room again. A collection follows every
  // append, and each element is read as a text only where it still is one.
  auto line = [](int i) {
    return std::to_string(i) + std::string(i % 2 ? 2600 : 1300, i % 2 ? 'x' : 'y');
  };
  struct Case {
    int appends, removals, more;
  } cases[] = {{1100, 0, 0}, {127, 62, 200}};
  for (const Case &c : cases) {
    uintptr_t l = listCreate();
    std::vector<std::string> want;
    auto append = [&](int i) {
      listAppendSlot(l, listElemHandle, text(line(i)));
      want.push_back(line(i));
      GC_gcollect();
    };
    for (int i = 0; i < c.appends; ++i) append(i);
    for (int k = 0; k < c.removals; ++k) {
      listRemoveSlot(listObj(l), 0);
      want.erase(want.begin());
    }
    for (int i = 0; i < c.more; ++i) append(c.appends + i);
    ASSERT_EQ(listLen(l), static_cast<int64_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(listSlotBytesOfTag(listObj(l), static_cast<int64_t>(i), tolvoTagText), want[i])
          << "element " << i << " of " << c.appends << " appends";
  }
}
