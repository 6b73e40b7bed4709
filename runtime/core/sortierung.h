// The one stable sort of the list library, for the natural order and for comparison closures:
// insertion sort over blocks of 20, then SymMerge (Kim and Kutzner) of neighbouring runs, the
// run length doubling each pass until one run remains.
//
// `less(x, y)` answers whether x sorts before y, and x is always the element further right.
// Which questions are asked depends only on the earlier answers, so a comparison with effects
// of its own (a closure, a first error that is kept) sees the same sequence on every run.
// The answers need not be consistent: whatever they are, every index stays inside the runs
// being merged, each recursion works on a smaller range, and the sort ends in a permutation
// of the input after O(n log n) questions and O(n log² n) moves. Moves are not observable and
// use std::rotate.
//
// Nothing here owns memory or a lock, so a comparison may leave by longjmp.
#pragma once

#include <algorithm>
#include <cstdint>

template <typename T, typename Less>
void listeInsertionSort(T *d, int64_t a, int64_t b, Less &less) {
  for (int64_t i = a + 1; i < b; ++i) {
    T x = d[i];
    int64_t j = i;
    for (; j > a && less(x, d[j - 1]); --j) d[j] = d[j - 1];
    d[j] = x;
  }
}

// Merges the sorted runs [a, m) and [m, b) in place.
template <typename T, typename Less>
void listeSymMerge(T *d, int64_t a, int64_t m, int64_t b, Less &less) {
  if (m - a == 1) {
    // One element on the left: the first right element not before it is where it goes.
    int64_t i = m, j = b;
    while (i < j) {
      int64_t h = (i + j) / 2;
      if (less(d[h], d[a])) i = h + 1;
      else j = h;
    }
    std::rotate(d + a, d + a + 1, d + i);
    return;
  }
  if (b - m == 1) {
    // One element on the right: the first left element it sorts before is where it goes.
    int64_t i = a, j = m;
    while (i < j) {
      int64_t h = (i + j) / 2;
      if (!less(d[m], d[h])) i = h + 1;
      else j = h;
    }
    std::rotate(d + i, d + m, d + m + 1);
    return;
  }
  int64_t mid = (a + b) / 2;
  int64_t n = mid + m;
  int64_t start, r;
  if (m > mid) {
    start = n - b;
    r = mid;
  } else {
    start = a;
    r = m;
  }
  int64_t p = n - 1;
  while (start < r) {
    int64_t c = (start + r) / 2;
    if (!less(d[p - c], d[c])) start = c + 1;
    else r = c;
  }
  int64_t end = n - start;
  if (start < m && m < end) std::rotate(d + start, d + m, d + end);
  if (a < start && start < mid) listeSymMerge(d, a, start, mid, less);
  if (mid < end && end < b) listeSymMerge(d, mid, end, b, less);
}

template <typename T, typename Less>
void listeStableSort(T *d, int64_t n, Less &less) {
  constexpr int64_t blockSize = 20;
  int64_t a = 0, b = blockSize;
  while (b <= n) {
    listeInsertionSort(d, a, b, less);
    a = b;
    b += blockSize;
  }
  listeInsertionSort(d, a, n, less);
  for (int64_t run = blockSize; run < n; run *= 2) {
    a = 0;
    b = 2 * run;
    while (b <= n) {
      listeSymMerge(d, a, a + run, b, less);
      a = b;
      b += 2 * run;
    }
    if (a + run < n) listeSymMerge(d, a, a + run, n, less);
  }
}
