// Ravolin's best list: two parallel boxed lists in ascending score order (best at the highest
// index), read from the highscore file at launch and written whole when a result is entered.
#include "ravolin.h"

extern "C" {

int64_t rang(int64_t i) { return GET(g_rang_punkte, i); }

uintptr_t rang_name(int64_t i) { return GET_TEXT(g_rang_namen, i); }

// A new entry goes below every entry with an equal or higher score, so among equal scores the
// earlier one stays nearer the top.
void sortiert_einfügen(int64_t score, uintptr_t name) {
  int64_t pos = 0;
  int64_t n = tolvo_liste_länge(g_rang_punkte);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    if (rang(i) < score) pos = ADD(i, 1);
  }
  tolvo_liste_füge_ein(g_rang_punkte, pos, tolvo_wert_ganz(score), AT);
  TOLVO_CHECK();
  tolvo_liste_füge_ein(g_rang_namen, pos, tolvo_wert_text(name), AT);
  TOLVO_CHECK();
}

// The file is written best first and each pair is inserted below equal scores, so loading
// keeps the file's order, ties included. A first line other than the header loads nothing.
void lade_rangliste(void) {
  if (!tolvo_datei_existiert(g_RANGDATEI)) return;
  uintptr_t zeilen = tolvo_datei_zeilen(g_RANGDATEI, AT);
  TOLVO_CHECK();
  int64_t n = tolvo_liste_länge(tolvo_list_promote_text_to_any(zeilen));
  if (n == 0) return;
  if (!tolvo_string_equal(RAW(zeilen, 0), T("ravolin-v1"))) return;
  for (int64_t i = 1; i <= SUB(n, 2); i = ADD(i, 2)) {
    uintptr_t zeile = RAW(zeilen, i);
    if (tolvo_string_länge(zeile) > 0) {
      int64_t score = tolvo_str_als_ganz(zeile, AT);
      TOLVO_CHECK();
      sortiert_einfügen(score, RAW(zeilen, ADD(i, 1)));
    }
  }
}

void trage_ein(int64_t score, uintptr_t name) {
  sortiert_einfügen(score, name);
  while (tolvo_liste_länge(g_rang_punkte) > 6) {
    tolvo_liste_entferne(g_rang_punkte, 0, AT);
    TOLVO_CHECK();
    tolvo_liste_entferne(g_rang_namen, 0, AT);
    TOLVO_CHECK();
  }
  uintptr_t text = T("ravolin-v1\n");
  int64_t n = tolvo_liste_länge(g_rang_punkte);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    int64_t index = SUB(SUB(n, 1), i);
    int64_t e = rang(index);
    if (e > 0) {
      text = tolvo_string_concat(text, tolvo_text_ganz(e));
      text = tolvo_string_concat(text, T("\n"));
      text = tolvo_string_concat(text, rang_name(index));
      text = tolvo_string_concat(text, T("\n"));
    }
  }
  tolvo_datei_schreibe(g_RANGDATEI, text, AT);
  TOLVO_CHECK();
}

uintptr_t spieler_name(void) {
  if (tolvo_string_länge(g_eingabe_name) > 0) return g_eingabe_name;
  return T("Pilot");
}

void speichern(void) {
  if (g_modus == MODUS_GAME_OVER && g_gespeichert == 0) {
    trage_ein(g_punkte, spieler_name());
    g_gespeichert = 1;
  }
}

}  // extern "C"
