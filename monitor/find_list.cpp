/*
 * Binary search over the items, and insertion that keeps a sorted list ordered and free of
 * repeats.
 */
#include "find_list.h"

int compareUnsigned(std::uint32_t a, std::uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool TFindList::find(std::uint32_t item, Compare compare, int &index) const
{
    bool found = false;
    int lo = 0;
    int hi = count() - 1;
    while (hi >= lo) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compare(m_items[std::size_t(mid)], item);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // An equal item still moves the search left, so it ends on the first equal one: for
            // 3,5,5,7 and item 5 the index is 1.
            if (c == 0) {
                found = true;
                lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TFindList::addSorted(std::uint32_t item, Compare compare)
{
    if (!sorted) {
        m_items.push_back(item);
        return count() - 1;
    }
    int index;
    if (!find(item, compare, index))
        m_items.insert(m_items.begin() + index, item);
    return index;
}
