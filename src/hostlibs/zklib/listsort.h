#pragma once

// Sorts a pointer list with a compare routine, like the host library's doListSort.

#include <algorithm>

#include <QList>

// Negative when item1 comes before item2, 0 when equal, positive otherwise.
using TListSortCompare = int (*)(void *item1, void *item2);

// Stable sort in place.
void doListSort(QList<void *> &list, TListSortCompare compare);

// Any callable with the same meaning (a lambda with captures, for example).
template<typename Compare>
void doListSort(QList<void *> &list, Compare compare)
{
    std::stable_sort(list.begin(), list.end(), [&compare](void *a, void *b) { return compare(a, b) < 0; });
}
