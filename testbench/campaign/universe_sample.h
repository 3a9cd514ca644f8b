#pragma once
// Which members of a universe a campaign runs, and in what order.
//
// A universe no larger than its limit runs whole. A larger one, or any one
// with a sample size n below its size, runs n distinct members drawn with
// Floyd's algorithm from sim/random.h's generator: every set of n members
// equally likely, the same set for the same seed on every machine, drawn
// before any run where the campaign's items are made (every process that
// makes them draws the same), never by a run. The sample is kept in
// ascending order, 8 bytes a member drawn (and while drawing, a hash set
// of the members drawn so far).
//
// The runs come out in a shuffled order: position i of the campaign is run
// run_order(i), a permutation of the positions keyed by the seed (a Feistel
// network over the next power of four, walked until it falls inside), made
// from i alone. A shard takes every K-th position; in a shuffled order that
// is a spread of every kind and every parameter value, where the plain order
// would give one shard all of value=0 and another all of value=1.
#include <cstdint>
#include <vector>

#include "sim/random.h"

// The sample size when a universe above its limit is given none.
inline constexpr std::uint64_t UNIVERSE_DEFAULT_SAMPLE = 10'000;

// A uniform integer 0 .. bound-1 (bound >= 1), without bias, for any 64-bit bound.
std::uint64_t draw_below(sim::sim_random& r, std::uint64_t bound);

// n distinct integers of 0 .. population-1 (n <= population), ascending:
// Floyd's algorithm, one draw per member.
std::vector<std::uint64_t> floyd_sample(std::uint64_t population, std::uint64_t n, sim::sim_random& r);

// The members of one universe that a campaign runs: all of them, or a sample.
class universe_pick {
public:
    // Every member of a universe of size members.
    static universe_pick whole(std::uint64_t size);
    // n members drawn from size with the generator r; the whole when n >= size.
    static universe_pick drawn(std::uint64_t size, std::uint64_t n, sim::sim_random& r);

    bool is_whole() const { return whole_; }
    std::uint64_t universe_size() const { return universe_; }
    std::uint64_t size() const { return whole_ ? universe_ : members_.size(); }
    // The member index (in the universe) of the j-th member picked, ascending in j.
    std::uint64_t member(std::uint64_t j) const { return whole_ ? j : members_[j]; }

private:
    bool whole_ = true;
    std::uint64_t universe_ = 0;
    std::vector<std::uint64_t> members_;
};

// A permutation of 0 .. n-1 keyed by key, position i to the run made there.
class run_order {
public:
    run_order(std::uint64_t n, std::uint64_t key);
    std::uint64_t operator()(std::uint64_t i) const;

private:
    std::uint64_t once(std::uint64_t x) const;

    std::uint64_t n_;
    unsigned half_; // bits of each half of the network's word
    std::uint64_t keys_[6];
};
