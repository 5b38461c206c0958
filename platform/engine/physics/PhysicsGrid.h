#pragma once
// A uniform grid on the ground plane (x, z) over world-space boxes: the broadphase for the
// trigger pairs the physics world keeps itself. Volumes that move every frame (walkers,
// cars, the rider) only change cells when they cross a cell edge, and a query visits the
// cells its box covers. Volumes spanning too many cells are kept in one list that every
// query visits. Memory is pooled: a steady scene neither allocates nor frees.
#include <cstdint>
#include <vector>

#include "platform/engine/core/Math.h"

namespace engine::physics_detail {

// Whether two world-space boxes touch (sharing a face counts).
inline bool BoxesTouch(const Vector3& aMin, const Vector3& aMax, const Vector3& bMin, const Vector3& bMax) {
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z && aMax.z >= bMin.z;
}

class VolumeGrid {
public:
    explicit VolumeGrid(float cellSize = 4);

    // Returns the entry's handle; `owner` is handed back by queries.
    uint32_t Add(Vector3 min, Vector3 max, void* owner);
    void Move(uint32_t handle, Vector3 min, Vector3 max);
    void Remove(uint32_t handle);
    size_t size() const { return live_; }
    // Whether [min, max] touches the box around everything the grid has ever held (a
    // quick "nothing here" for volumes far outside, such as bodies falling off the world).
    bool MayHold(Vector3 min, Vector3 max) const { return live_ > 0 && BoxesTouch(everMin_, everMax_, min, max); }

    // Calls visit(owner) once for every entry whose box touches [min, max].
    template <class Visit> void Query(Vector3 min, Vector3 max, Visit&& visit);

private:
    static constexpr int kWideCells = 64;  // entries covering more cells go in wide_

    struct Entry {
        Vector3 min, max;
        int x0 = 0, z0 = 0, x1 = -1, z1 = -1;  // cells covered
        void* owner = nullptr;
        uint32_t stamp = 0;      // the last query that visited it
        int32_t firstNode = -1;  // its cell memberships, chained by Node::sibling
        int32_t wideIndex = -1;  // place in wide_ when it spans too many cells
        bool live = false;
    };
    struct Node {
        uint32_t entry = 0;
        uint32_t cell = 0;
        int32_t prev = -1, next = -1, sibling = -1;
    };
    struct Cell {
        int64_t key = 0;
        int32_t head = -1;
        bool used = false;
    };

    int CellOf(float v) const;
    int32_t FindCell(int x, int z) const;  // -1 when the cell was never used
    uint32_t CellFor(int x, int z);        // creates it
    void Place(uint32_t handle);
    void Unplace(uint32_t handle);
    void Grow();

    float inverseCell_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> freeEntries_;
    std::vector<Node> nodes_;
    std::vector<int32_t> freeNodes_;
    std::vector<Cell> cells_;  // open addressing, a power of two long
    size_t usedCells_ = 0;
    std::vector<uint32_t> wide_;
    uint32_t stamp_ = 0;
    size_t live_ = 0;
    Vector3 everMin_{1e30f, 1e30f, 1e30f}, everMax_{-1e30f, -1e30f, -1e30f};
    void Cover(Vector3 min, Vector3 max);
};

template <class Visit> void VolumeGrid::Query(Vector3 min, Vector3 max, Visit&& visit) {
    if (++stamp_ == 0) {
        for (Entry& e : entries_) e.stamp = 0;
        stamp_ = 1;
    }
    for (uint32_t h : wide_) {
        Entry& e = entries_[h];
        e.stamp = stamp_;
        if (BoxesTouch(e.min, e.max, min, max)) visit(e.owner);
    }
    const int x0 = CellOf(min.x), x1 = CellOf(max.x), z0 = CellOf(min.z), z1 = CellOf(max.z);
    if (static_cast<int64_t>(x1 - x0 + 1) * (z1 - z0 + 1) > kWideCells) {
        // A query wider than the grid is fine-grained: look at every entry.
        for (Entry& e : entries_)
            if (e.live && e.stamp != stamp_) {
                e.stamp = stamp_;
                if (BoxesTouch(e.min, e.max, min, max)) visit(e.owner);
            }
        return;
    }
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) {
            const int32_t cell = FindCell(x, z);
            if (cell < 0) continue;
            for (int32_t n = cells_[cell].head; n >= 0; n = nodes_[n].next) {
                Entry& e = entries_[nodes_[n].entry];
                if (e.stamp == stamp_) continue;
                e.stamp = stamp_;
                if (BoxesTouch(e.min, e.max, min, max)) visit(e.owner);
            }
        }
}

}  // namespace engine::physics_detail
