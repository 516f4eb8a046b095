#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora {

// Storage for many arrays of doubles that live and die together (the class
// records of a template): a few large blocks instead of one allocation per
// array, on huge pages where the system offers them. A template's tens of
// megabytes in 4 KiB pages cost thousands of page faults in a fresh process;
// in 2 MiB pages a few dozen.
class CDoubleArena {
public:
    // Room for `count` doubles (at least one), 64-byte aligned, not
    // initialised; null when memory runs out. Stays valid until Clear.
    double* Allocate(size_t count);
    void Clear() { m_blocks.clear(); }

private:
    struct FreeDeleter {
        void operator()(double* p) const { std::free(p); }
    };
    struct Block {
        std::unique_ptr<double, FreeDeleter> data;
        size_t capacity = 0;  // doubles
        size_t used = 0;
    };
    std::vector<Block> m_blocks;
};

}  // namespace velmora
