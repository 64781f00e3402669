// The block walk that the kernels of user_tab_split.h share. A kernel looks
// at a record 64 bytes at a time and gives, for each block, its TABs as a
// mask (bit i for byte i) and their number; the walk moves the split on by a
// whole block with that number. Only a block that holds a TAB bounding a
// wanted field (TAB t ends field t and begins field t + 1) is looked into,
// for those TABs alone. A NUL, which ends the data, is watched for all along
// and sends the record to split_user_tab_bytes: only a damaged record holds
// one.
//
// Nothing here is built for an instruction set of its own: a kernel with a
// target attribute inlines what it uses (gnu::flatten), and what is left out
// of line is code for any processor of the target.
#ifndef VOSTREL_RANKING_USER_TAB_SPLIT_BLOCKS_H_
#define VOSTREL_RANKING_USER_TAB_SPLIT_BLOCKS_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#include "ranking/user_tab.h"
#include "ranking/user_tab_split.h"

namespace user_tab_split {

constexpr size_t BLOCK = 64;
// The last block is read from 64 bytes before the LF place, so that no byte
// past the record is read; the bytes it shares with the block before drop out.
constexpr size_t LAST_BLOCK = USER_TAB_LINE_END / BLOCK * BLOCK;
constexpr size_t LAST_BLOCK_FROM = USER_TAB_LINE_END - BLOCK;

// The fields from `field` to the last wanted one that the data does not
// reach: empty, but pointing into the record as every field does.
inline void set_unreached(const char* record, UserTabFields& fields, uint64_t wanted,
                          unsigned field) {
  for (; field < USER_TAB_FIELDS_READ && (wanted >> field) != 0; ++field) {
    if (wanted >> field & 1) fields.field[field] = {record + USER_TAB_LINE_END, 0};
  }
}

// Where the set bit numbered `rank` (from 0, below the number of set bits)
// of `mask` is, by arithmetic on the word (user_tab_split_portable.cc).
unsigned bit_of_rank(uint64_t mask, unsigned rank);

// How a block's split finds the TAB it looks for from the last one found:
// by passing up to WALK_LIMIT TABs one at a time, else by its number. This
// one counts bits in the word; the deposit kernel has its own.
struct BroadwordSelect {
  static constexpr unsigned WALK_LIMIT = 8;
  static unsigned bit_of_rank(uint64_t mask, unsigned rank) {
    return user_tab_split::bit_of_rank(mask, rank);
  }
};

// The split's place between one block and the next: the number of TABs
// before the block (the number of the field being read), where that field
// began, and the next TAB number that bounds a wanted field.
template <class Select>
class BlockWalk {
 public:
  BlockWalk(const char* record, UserTabFields& fields, uint64_t wanted)
      : record_(record),
        fields_(fields),
        wanted_(wanted),
        boundaries_(wanted | (wanted >> 1)),
        limit_(static_cast<unsigned>(64 - std::countl_zero(wanted))),
        next_boundary_(static_cast<unsigned>(std::countr_zero(boundaries_))) {}

  // Takes the block at offset `at`: its TABs, `in_block` of them. True once
  // the last wanted field is split.
  bool take(uint64_t tabs, unsigned in_block, size_t at) {
    if (next_boundary_ >= count_ + in_block) {
      count_ += in_block;
      return false;
    }
    return take_boundaries(tabs, in_block, at);
  }

  // Once every block is taken and the last wanted field is not split: the
  // field being read ends at the LF place, and those after it are empty.
  void finish() {
    if (wanted_ >> count_ & 1)
      fields_.field[count_] = {record_ + start_, USER_TAB_LINE_END - start_};
    set_unreached(record_, fields_, wanted_, count_ + 1);
  }

 private:
  // A bit above all of a block's: it leaves the lowest set bit of a mask
  // that has one as it is, and stands for the end of one that has none.
  static constexpr uint64_t TOP_BIT = uint64_t{1} << 63;

  // The fields that a block holding a boundary ends, and those it begins.
  // The block holds at least one TAB.
  bool take_boundaries(uint64_t tabs, unsigned in_block, size_t at) {
    const uint64_t in_block_bits = (uint64_t{2} << (in_block - 1)) - 1;
    uint64_t ends = (wanted_ >> count_) & in_block_bits;  // of wanted fields, by number
    uint64_t after = tabs;  // the block's TABs past the last one found
    unsigned next = 0;      // the number within the block of the first of them
    while (ends != 0) {
      const auto rank = static_cast<unsigned>(std::countr_zero(ends));
      ends &= ends - 1;
      if (rank != next) {  // the field begins after TAB rank - 1
        unsigned bit;
        if (rank - next <= Select::WALK_LIMIT) {  // a few TABs on: passed one by one
          for (unsigned passed = next + 1; passed < rank; ++passed) after &= after - 1;
          bit = static_cast<unsigned>(std::countr_zero(after | TOP_BIT));
        } else {
          bit = Select::bit_of_rank(tabs, rank - 1);
        }
        after = tabs & (~uint64_t{1} << bit);
        start_ = at + bit + 1;
      }
      const size_t end = at + static_cast<size_t>(std::countr_zero(after | TOP_BIT));
      after &= after - 1;
      fields_.field[count_ + rank] = {record_ + start_, end - start_};
      start_ = end + 1;
      next = rank + 1;
    }
    // The field read on past the block begins after its last TAB. When that
    // field is wanted, this block holds the TAB before it (a boundary).
    start_ = at + static_cast<size_t>(64 - std::countl_zero(tabs | 1));
    count_ += in_block;
    if (count_ >= limit_) return true;
    // A boundary is left at or after count_: the one before the last wanted field.
    next_boundary_ =
        count_ + static_cast<unsigned>(std::countr_zero((boundaries_ >> count_) | TOP_BIT));
    return false;
  }

  const char* const record_;
  UserTabFields& fields_;
  const uint64_t wanted_;
  const uint64_t boundaries_;  // the TABs that bound a wanted field, by number
  const unsigned limit_;       // one past the last wanted field: split once that many TABs are
  unsigned next_boundary_;
  unsigned count_ = 0;
  size_t start_ = 0;  // of the field being read, as far as a wanted field needs it
};

// A kernel's split: the record's blocks from `Blocks`, whose tabs(p, count)
// gives the TABs of the 64 bytes at p and their number, and whose
// nul_seen() tells whether any byte looked at was a NUL.
template <class Blocks, class Select>
void split_in_blocks(const char* record, UserTabFields& fields, uint64_t wanted) {
  Blocks blocks;
  BlockWalk<Select> walk(record, fields, wanted);
  bool done = false;
  unsigned in_block = 0;
  for (size_t at = 0; at < LAST_BLOCK && !done; at += BLOCK) {
    const uint64_t tabs = blocks.tabs(record + at, in_block);
    done = walk.take(tabs, in_block, at);
  }
  if (!done) {
    const uint64_t tabs =
        blocks.tabs(record + LAST_BLOCK_FROM, in_block) >> (LAST_BLOCK - LAST_BLOCK_FROM);
    done = walk.take(tabs, static_cast<unsigned>(std::popcount(tabs)), LAST_BLOCK);
  }
  if (blocks.nul_seen()) {
    split_user_tab_bytes(record, fields, wanted);
  } else if (!done) {
    walk.finish();
  }
}

}  // namespace user_tab_split

#endif  // VOSTREL_RANKING_USER_TAB_SPLIT_BLOCKS_H_
