// Operations that make several records keep every one of them reachable while they build.
//
// Each input here exists only as an argument (the test keeps no other reference), and the
// result is checked after churn has reused whatever memory the collector reclaimed. In the
// collector-stress build every record allocation collects first, so a record held only in
// the runtime's own memory during a build is lost and these checks fail.
// Covers core/liste_bib.cpp, core/liste_edit.cpp, core/liste_ho.cpp, core/karte.cpp and
// core/wert.cpp.
#include <gtest/gtest.h>

#include <string>

#include <gc.h>

#include "core/liste_bib.h"
#include "testutil.h"

using tt::str;

namespace {
constexpr int N = 60;

std::string word(int i) {
  return "wort-" + std::to_string(i) + "-" + std::string(static_cast<size_t>(i % 7), 'x');
}

// A fresh text list the caller never sees except as the returned handle.
__attribute__((noinline)) uintptr_t freshTexts(int n) {
  uintptr_t l = tolvo_list_create();
  for (int i = 0; i < n; ++i) {
    std::string w = word(i);
    tolvo_list_append_text(l, tolvo_string_create(w.data(), static_cast<int64_t>(w.size())));
  }
  return l;
}

__attribute__((noinline)) uintptr_t freshGanze(int n) {
  uintptr_t l = tolvo_list_create();
  for (int i = 0; i < n; ++i) tolvo_list_append_ganz(l, i * 3);
  return l;
}

__attribute__((noinline)) uintptr_t freshText(const char *s) { return tt::text(s); }

// Fills reclaimed blocks of the sizes in play with other contents.
__attribute__((noinline)) void churn() {
  GC_gcollect();
  for (int i = 0; i < 400; ++i) {
    tolvo_wert_ganz(-999);
    tt::text("MÜLL-MÜLL-MÜLL");
    tolvo_liste_gefüllt_ganz(2, -1, 1, 1);
  }
  GC_gcollect();
}

void expectBoxedTexts(uintptr_t l, int n) {
  ASSERT_EQ(tolvo_liste_länge(l), n);
  for (int i = 0; i < n; ++i) {
    const boxedValuePayload *b = lookupBoxedValue(listObj(l)->dataPtr[i]);
    ASSERT_NE(b, nullptr) << i;
    ASSERT_EQ(b->inner, IVText) << i;
    ASSERT_EQ(str(b->textHandle), word(i)) << i;
  }
}
}  // namespace

TEST(ListeHalt, PromotionsKeepEveryBox) {
  uintptr_t t = tolvo_list_promote_text_to_any(freshTexts(N));
  uintptr_t g = tolvo_list_promote_ganz_to_any(freshGanze(N));
  churn();
  expectBoxedTexts(t, N);
  for (int i = 0; i < N; ++i) {
    const boxedValuePayload *b = lookupBoxedValue(listObj(g)->dataPtr[i]);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->inner, IVGanz);
    ASSERT_EQ(b->ganzVal, i * 3);
  }
}

TEST(ListeHalt, FilledTextListKeepsItsText) {
  uintptr_t l = tolvo_liste_gefüllt_text(N, freshText("gefüllt"), 1, 1);
  churn();
  for (int i = 0; i < N; ++i) ASSERT_EQ(str(listObj(l)->dataPtr[i]), "gefüllt");
}

TEST(ListeHalt, JoinsSlicesAndEditsKeepElementsAndValues) {
  uintptr_t j = tolvo_liste_verbunden(tolvo_list_promote_text_to_any(freshTexts(N)),
                                      tolvo_list_promote_text_to_any(freshTexts(N)));
  uintptr_t s = tolvo_liste_scheibe(tolvo_list_promote_text_to_any(freshTexts(N)), 0, N - 1);
  uintptr_t a = tolvo_liste_angehängt(tolvo_list_promote_text_to_any(freshTexts(N - 1)),
                                      tolvo_wert_text(freshText(word(N - 1).c_str())));
  uintptr_t e = tolvo_liste_eingefügt(tolvo_list_promote_text_to_any(freshTexts(N - 1)), N - 1,
                                      tolvo_wert_text(freshText(word(N - 1).c_str())), 1, 1);
  uintptr_t r =
      tolvo_liste_umgekehrt(tolvo_liste_umgekehrt(tolvo_list_promote_text_to_any(freshTexts(N))));
  uintptr_t v = freshGanze(3);  // a value list, rebuilt as a handle list by the append
  tolvo_liste_hänge_an(v, tolvo_wert_text(freshText("neu")));
  uintptr_t p = tolvo_list_promote_text_to_any(freshTexts(N - 1));
  tolvo_liste_füge_ein(p, -1, tolvo_wert_text(freshText("vorletzt")), 1, 1);
  churn();
  ASSERT_EQ(tolvo_liste_länge(j), 2 * N);
  for (int i = 0; i < N; ++i) {
    ASSERT_EQ(displayBoxedTop(listObj(j)->dataPtr[i]), word(i));
    ASSERT_EQ(displayBoxedTop(listObj(j)->dataPtr[N + i]), word(i));
  }
  expectBoxedTexts(s, N);
  expectBoxedTexts(a, N);
  expectBoxedTexts(e, N);
  expectBoxedTexts(r, N);
  ASSERT_EQ(tolvo_liste_länge(v), 4);
  EXPECT_EQ(displayBoxedTop(listObj(v)->dataPtr[3]), "neu");
  EXPECT_EQ(displayBoxedTop(listObj(p)->dataPtr[N - 2]), "vorletzt");
}

TEST(ListeHalt, ZipKeepsPairsAndTheirBoxes) {
  uintptr_t z = tolvo_liste_gezippt(tolvo_list_promote_text_to_any(freshTexts(N)),
                                    tolvo_list_promote_ganz_to_any(freshGanze(N)));
  churn();
  ASSERT_EQ(tolvo_liste_länge(z), N);
  for (int i = 0; i < N; ++i)
    ASSERT_EQ(displayBoxedNested(listObj(z)->dataPtr[i]),
              "[\"" + word(i) + "\", " + std::to_string(i * 3) + "]");
}

TEST(ListeHalt, MapBuildsKeepKeysAndValues) {
  uintptr_t m = tolvo_map_create();
  for (int i = 0; i < N; ++i)
    tolvo_map_set_text(m, freshText(word(i).c_str()), tolvo_wert_text(freshText(word(i).c_str())));
  uintptr_t promoted = tolvo_map_promote_text_to_any(m);
  uintptr_t g = tolvo_map_create();
  for (int i = 0; i < N; ++i) tolvo_map_set_ganz(g, freshText(word(i).c_str()), i);
  uintptr_t pg = tolvo_map_promote_ganz_to_any(g);
  uintptr_t box = tolvo_test_box_karte_aus_paaren(
      freshTexts(N), tolvo_list_promote_text_to_any(freshTexts(N)), 1, 1);
  std::vector<std::pair<std::string, TypedItem>> entries;
  for (int i = 0; i < N; ++i) entries.push_back({word(i), TypedItem::ganz(i)});
  uintptr_t reg = registerMap(entries);
  uintptr_t keys = tolvo_map_keys_snapshot(g);
  churn();
  ASSERT_NE(box, 0u);
  uintptr_t fromPairs = lookupBoxedValue(box)->mapHandle;
  for (int i = 0; i < N; ++i) {
    ASSERT_EQ(str(mapObj(m)->keys[i]), word(i));
    ASSERT_EQ(displayBoxedTop(mapObj(m)->values[i]), word(i));
    ASSERT_EQ(str(mapObj(promoted)->keys[i]), word(i));
    // The promotion of a map of boxed values wraps each handle as a text.
    ASSERT_EQ(lookupBoxedValue(mapObj(promoted)->values[i])->inner, IVText);
    ASSERT_EQ(str(mapObj(pg)->keys[i]), word(i));
    ASSERT_EQ(lookupBoxedValue(mapObj(pg)->values[i])->ganzVal, i);
    ASSERT_EQ(str(mapObj(fromPairs)->keys[i]), word(i));
    ASSERT_EQ(displayBoxedTop(mapObj(fromPairs)->values[i]), word(i));
    ASSERT_EQ(str(mapObj(reg)->keys[i]), word(i));
    ASSERT_EQ(str(listObj(keys)->dataPtr[i]), word(i));
  }
}

TEST(ListeHalt, GrowingListsKeepTheAppendedHandle) {
  uintptr_t l = tolvo_list_create();
  for (int i = 0; i < N; ++i) {
    std::string w = word(i);
    tolvo_list_append_text(l, tolvo_string_create(w.data(), static_cast<int64_t>(w.size())));
  }
  uintptr_t b = tolvo_list_promote_text_to_any(freshTexts(0));
  for (int i = 0; i < N; ++i) tolvo_liste_hänge_an(b, tolvo_wert_text(freshText(word(i).c_str())));
  churn();
  for (int i = 0; i < N; ++i) ASSERT_EQ(str(listObj(l)->dataPtr[i]), word(i));
  expectBoxedTexts(b, N);
}
