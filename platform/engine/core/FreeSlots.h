#pragma once
// Pools that keep their entries and reuse the indices of those let go.
#include <vector>

namespace engine {

// An index into `pool` to use again: the last one freed, or a new default entry at the end.
template <class T, class Index> Index TakeSlot(std::vector<T>& pool, std::vector<Index>& freed) {
    if (!freed.empty()) {
        const Index index = freed.back();
        freed.pop_back();
        return index;
    }
    pool.emplace_back();
    return static_cast<Index>(pool.size() - 1);
}

}  // namespace engine
