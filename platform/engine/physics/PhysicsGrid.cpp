/*
 * Files boxes under the ground cells they cover, using a hash table of cells that each head a
 * linked list of nodes. Adding or moving a box goes through Place, which links one node per
 * covered cell or puts a very wide box in a separate list; Unplace reverses that. Each linked node
 * sits in two chains, one through its cell and one through its entry, so an entry can be unlinked
 * without searching. Links are indices rather than pointers, because the pools may move in memory
 * as they grow. Handles are reused after Remove.
 */
#include "platform/engine/physics/PhysicsGrid.h"

#include <cmath>

#include "platform/engine/core/FreeSlots.h"

namespace engine::physics_detail {

namespace {
// The unsigned cast keeps a negative z out of the upper half: x = 1, z = -1 gives
// 0x00000001FFFFFFFF.
int64_t KeyOf(int x, int z) { return (static_cast<int64_t>(x) << 32) | static_cast<uint32_t>(z); }
// Both halves of the key reach the low bits the table is indexed by.
size_t HashOf(int64_t key) {
    uint64_t k = static_cast<uint64_t>(key);
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return static_cast<size_t>(k);
}
}  // namespace

// The table length must stay a power of two, since lookups mask with size - 1; Grow doubles it.
VolumeGrid::VolumeGrid(float cellSize) : inverseCell_(1.0f / cellSize), cells_(8192) {
    entries_.reserve(1024);
    freeEntries_.reserve(1024);
    nodes_.reserve(4096);
    freeNodes_.reserve(4096);
}

int VolumeGrid::CellOf(float v) const {
    const float c = v * inverseCell_;
    if (!(c > -1e9f)) return -1000000000;  // also NaN
    if (c > 1e9f) return 1000000000;
    // The cast cuts toward zero, so with cells of 4 a v of -1 gives -0.25, then 0, and is
    // corrected to -1.
    const int i = static_cast<int>(c);
    return c < static_cast<float>(i) ? i - 1 : i;  // rounded down
}

// Probing ends at the first unused cell. CellFor keeps at least half the table unused, so there is
// one to find.
int32_t VolumeGrid::FindCell(int x, int z) const {
    const int64_t key = KeyOf(x, z);
    const size_t mask = cells_.size() - 1;
    for (size_t i = HashOf(key) & mask;; i = (i + 1) & mask) {
        const Cell& c = cells_[i];
        if (!c.used) return -1;
        if (c.key == key) return static_cast<int32_t>(i);
    }
}

uint32_t VolumeGrid::CellFor(int x, int z) {
    if (const int32_t found = FindCell(x, z); found >= 0) return static_cast<uint32_t>(found);
    // Grows before the slot is chosen, as growing changes the mask. With 8192 places the 4096th
    // cell still fits and the 4097th doubles the table.
    if ((usedCells_ + 1) * 2 > cells_.size()) Grow();
    const int64_t key = KeyOf(x, z);
    const size_t mask = cells_.size() - 1;
    size_t i = HashOf(key) & mask;
    while (cells_[i].used) i = (i + 1) & mask;
    cells_[i] = Cell{key, -1, true};
    ++usedCells_;
    return static_cast<uint32_t>(i);
}

// Cells are never dropped, so the table only grows with the ground ever covered; growing
// moves every cell, so the nodes are relinked.
void VolumeGrid::Grow() {
    std::vector<Cell> old(cells_.size() * 2);
    old.swap(cells_);
    usedCells_ = 0;
    std::vector<int32_t> moved(old.size(), -1);
    const size_t mask = cells_.size() - 1;
    for (size_t k = 0; k < old.size(); ++k) {
        if (!old[k].used) continue;
        size_t i = HashOf(old[k].key) & mask;
        while (cells_[i].used) i = (i + 1) & mask;
        cells_[i] = old[k];
        moved[k] = static_cast<int32_t>(i);
        ++usedCells_;
    }
    // List heads moved along with their cells, so just the back references change. Free nodes may
    // name an unused cell and get 0 until they are taken again.
    for (Node& n : nodes_) n.cell = static_cast<uint32_t>(moved[n.cell] >= 0 ? moved[n.cell] : 0);
}

uint32_t VolumeGrid::Add(Vector3 min, Vector3 max, void* owner) {
    const uint32_t h = TakeSlot(entries_, freeEntries_);
    Entry& e = entries_[h];
    e = Entry{};
    e.min = min;
    e.max = max;
    e.owner = owner;
    e.live = true;
    e.stamp = stamp_;  // not visited by a query running now
    ++live_;
    Cover(min, max);
    Place(h);
    return h;
}

// Never shrinks, not even on Remove, so MayHold can say yes for ground that is now empty.
void VolumeGrid::Cover(Vector3 min, Vector3 max) {
    everMin_ = {std::fmin(everMin_.x, min.x), std::fmin(everMin_.y, min.y), std::fmin(everMin_.z, min.z)};
    everMax_ = {std::fmax(everMax_.x, max.x), std::fmax(everMax_.y, max.y), std::fmax(everMax_.z, max.z)};
}

void VolumeGrid::Move(uint32_t h, Vector3 min, Vector3 max) {
    Entry& e = entries_[h];
    e.min = min;
    e.max = max;
    Cover(min, max);
    // Queries test the stored box, so while the covered cells stay the same the links need no
    // change.
    if (CellOf(min.x) == e.x0 && CellOf(min.z) == e.z0 && CellOf(max.x) == e.x1 && CellOf(max.z) == e.z1) return;
    Unplace(h);
    Place(h);
}

void VolumeGrid::Remove(uint32_t h) {
    Unplace(h);
    entries_[h].live = false;
    entries_[h].owner = nullptr;
    freeEntries_.push_back(h);
    --live_;
}

void VolumeGrid::Place(uint32_t h) {
    Entry& e = entries_[h];
    e.x0 = CellOf(e.min.x);
    e.z0 = CellOf(e.min.z);
    e.x1 = CellOf(e.max.x);
    e.z1 = CellOf(e.max.z);
    // 8 by 8 cells is 64 and still gets nodes; 9 by 8 is 72 and goes to the wide list. The product
    // is taken in 64 bits because clamped cells can span two billion each way.
    if (static_cast<int64_t>(e.x1 - e.x0 + 1) * (e.z1 - e.z0 + 1) > kWideCells) {
        e.wideIndex = static_cast<int32_t>(wide_.size());
        wide_.push_back(h);
        return;
    }
    for (int x = e.x0; x <= e.x1; ++x)
        for (int z = e.z0; z <= e.z1; ++z) {
            // Found before the node is filled, because CellFor may grow the table and renumber the
            // cells.
            const uint32_t cell = CellFor(x, z);
            const int32_t n = TakeSlot(nodes_, freeNodes_);
            Node& node = nodes_[n];
            node.entry = h;
            node.cell = cell;
            node.prev = -1;
            node.next = cells_[cell].head;
            if (node.next >= 0) nodes_[node.next].prev = n;
            cells_[cell].head = n;
            node.sibling = entries_[h].firstNode;
            entries_[h].firstNode = n;
        }
}

void VolumeGrid::Unplace(uint32_t h) {
    Entry& e = entries_[h];
    if (e.wideIndex >= 0) {
        const uint32_t last = wide_.back();
        // The last wide entry fills the gap. If that is this entry itself, its index is still
        // cleared below.
        wide_[e.wideIndex] = last;
        entries_[last].wideIndex = e.wideIndex;
        wide_.pop_back();
        e.wideIndex = -1;
        return;
    }
    for (int32_t n = e.firstNode; n >= 0;) {
        Node& node = nodes_[n];
        if (node.prev >= 0) nodes_[node.prev].next = node.next;
        else cells_[node.cell].head = node.next;
        if (node.next >= 0) nodes_[node.next].prev = node.prev;
        freeNodes_.push_back(n);
        n = node.sibling;
    }
    e.firstNode = -1;
}

}  // namespace engine::physics_detail
