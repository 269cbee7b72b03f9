#pragma once

// Sorts a pointer list with a compare routine, like the host library's doListSort.

#include <functional>

#include <QList>

// Negative when item1 comes before item2, 0 when equal, positive otherwise.
using TListSortCompare = int (*)(void *item1, void *item2);

// Stable sort in place.
void doListSort(QList<void *> &list, TListSortCompare compare);
void doListSort(QList<void *> &list, const std::function<int(void *, void *)> &compare);
