// The fields of the plug-in list that decide who is routed to, and the
// generation that every write of one of them advances.
#ifndef KORVANE_WATCHED_H
#define KORVANE_WATCHED_H

#include <cstdint>
#include <type_traits>

// Advanced by every change of a record's status or hook tables and of the
// list's bound. The routing keeps, per interface, which records hold its
// tables, and trusts what it keeps only while the generation stands where
// it was when it looked. It starts above the generation those kept lists
// start from, so that each interface reads the list once before it trusts
// anything; an inline variable, so that every wrapper reaches it directly.
inline uint64_t hook_generation = 1;

// One per interface (the game's, the new game interface's, the engine's):
// set while the routing has seen that no running record holds a table of
// the interface and the generation has not moved since. All that a call of
// such an interface tests, before and after its real call: one byte.
inline unsigned char quiet_tables[3];

// The one place where the list changes in a way the routing must see.
// Writes through MWatched come here by themselves; code that clears records
// wholesale (memset) calls it itself. Rare: a load, a pause, an attach.
// Defined beside the routing (routing.cpp), which owns what it clears.
void hooks_changed();

// A field whose every assignment of a value counts as a change of the list;
// it reads as the plain value. It stays a trivial type, so that records can
// still be cleared with memset: whoever clears a listed record that way
// calls hooks_changed(). For the same reason a copy from another MWatched is
// the trivial one and counts nothing: assign the value (T(other)) instead.
template <typename T>
class MWatched {
public:
    // The value, not the field: in a = b = v each assignment counts.
    T operator=(T v) {
        value_ = v;
        hooks_changed();
        return v;
    }
    MWatched &operator++() {
        ++value_;
        hooks_changed();
        return *this;
    }
    T operator++(int) {
        T was = value_;
        ++*this;
        return was;
    }

    operator T() const { return value_; }
    T operator->() const { return value_; }

private:
    T value_;
};

static_assert(std::is_trivial_v<MWatched<int>> && sizeof(MWatched<int>) == sizeof(int),
              "a watched field is its plain value");

#endif
