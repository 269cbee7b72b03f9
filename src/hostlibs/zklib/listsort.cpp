/*
 * Sorts stably through a compare function pointer; a null one leaves the order unchanged.
 */
#include "zklib/listsort.h"

#include <algorithm>

void doListSort(QList<void *> &list, TListSortCompare compare)
{
    if (compare)
        std::stable_sort(list.begin(), list.end(), [compare](void *a, void *b) { return compare(a, b) < 0; });
}
