#pragma once
// A list of 32-bit values kept sorted, searched by binary search: the
// monitors' list of ignored addresses.
#include <cstdint>
#include <vector>

class TFindList {
public:
    using Compare = int (*)(std::uint32_t a, std::uint32_t b);

    bool sorted = false;

    // Index of the first equal item, or where the item would be inserted.
    bool find(std::uint32_t item, Compare compare, int &index) const;
    // Appends when not sorted; otherwise inserts in order, never twice.
    int addSorted(std::uint32_t item, Compare compare);

    int count() const { return int(m_items.size()); }
    std::uint32_t at(int i) const { return m_items.at(std::size_t(i)); }
    void clear() { m_items.clear(); }

private:
    std::vector<std::uint32_t> m_items;
};

// Unsigned comparison: -1, 0 or 1.
int compareUnsigned(std::uint32_t a, std::uint32_t b);
