// The places of a ranking taken from one scan of the user file: ten for a
// single run, up to PLACES_MAX for the event's bulletins of a settings file.
//
// N ranking scans place, at pass k, the latest of the users with the
// largest value among the eligible users whose names hold no place 1 to k-1;
// an entry starts empty and counts 0, so a negative value is never placed.
// Give every name a claim: its largest value that is 0 or more, and the
// latest record with that value. Claims of two names differ (their records
// do), and place k goes to the name with the k-th best claim, with that
// claim's record. So the places are the N best claims, which this keeps in
// a bounded list while the records go by in file order. A name that leaves
// the list (or never enters it) has a claim below all N kept ones; those
// only grow, so the records it already had can never matter again, and a
// later record of that name competes on its own. Padded names are equal
// exactly when the cleaned names are (a cleaned name never ends in a space),
// so the list works on cleaned names and the padding is left to the pass.
#ifndef VOSTREL_RANKING_LEADER_SCAN_H_
#define VOSTREL_RANKING_LEADER_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ranking/user_record.h"

// Places of a ranking, and of the bulletin.
constexpr int LEADER_COUNT = 10;
// The most places a bulletin of the event's settings file may have.
constexpr int PLACES_MAX = 100;

struct LeaderCandidate {
  char name[USER_NAME_LENGTH + 1] = {};
  uint8_t name_length = 0;
  char counter[USER_COUNTER_MAX + 1] = {};  // the cleaned counter text
  uint8_t counter_length = 0;
  CounterValue value = 0;
  uint32_t user_number = 0;

  std::string_view name_text() const { return {name, name_length}; }
  std::string_view counter_text() const { return {counter, counter_length}; }
};

class LeaderScan {
 public:
  // Keeps the best `places` claims (1 to PLACES_MAX); ten by default.
  LeaderScan() : LeaderScan(LEADER_COUNT) {}
  explicit LeaderScan(int places);

  // False when a user of this value can change nothing: a negative value
  // never beats an empty entry's 0, and once every place is held, a value
  // below the weakest of them neither betters a kept name's claim nor
  // enters. Most records of a large file end here, before their name and
  // counter texts are cleaned.
  bool can_take(CounterValue value) const { return value >= threshold_; }

  // Takes the next eligible user; records must come in file order.
  void consider(std::string_view name, std::string_view counter, CounterValue value,
                uint32_t user_number);

  // Goes on with the places that a scan of the same capacity found in
  // records that all come after those taken here (a later part of the file),
  // as if those records had come here in turn. That scan's places are its N
  // best claims: a name's claim there that is not among them is beaten by N
  // claims of other names, whose claims over both parts are no smaller, so
  // it can place nowhere, and the records left out change nothing.
  void take_later(const LeaderScan& later);

  // Number of places found, at most capacity().
  int count() const { return count_; }
  int capacity() const { return capacity_; }
  // Place `rank` (1 to count()).
  const LeaderCandidate& place(int rank) const { return slots_[order_[position(rank - 1)]]; }

 private:
  // Puts `slot`, which has just taken the latest record, at place `from`
  // or above it: past every place whose value is not larger (the latest
  // record wins every tie). Places are moved as slot numbers, so that a run
  // of equal values, which every record of that value climbs, costs a few
  // bytes moved rather than whole candidates.
  void rise(int from, uint8_t slot, CounterValue value);

  // The weakest run of equal values as a ring. A new name that ties the
  // weakest place of a full list takes the place of the run's earliest
  // record and goes to the run's top: with the run kept as a ring of
  // order_[ring_begin_, capacity_), that is one step of ring_head_ back,
  // not a move of the whole run. A board whose counters are mostly 0 sends
  // nearly every record this way.
  int position(int place) const {
    if (!ring_ || place < ring_begin_) return place;
    int at = place + ring_head_;
    return at < capacity_ ? at : at - (capacity_ - ring_begin_);
  }
  void enter_tie(std::string_view name, std::string_view counter, CounterValue value,
                 uint32_t user_number, uint64_t key);
  // Back to order_ in place order, before any other change of the places.
  void unwind_ring();

  // The held slot of `name`, whose hash is `key`, or -1.
  int find(std::string_view name, uint64_t key) const;
  void enter(int slot);  // into the table of names, under keys_[slot]
  void leave(int slot);

  int capacity_;
  int count_ = 0;
  std::vector<LeaderCandidate> slots_;  // slots 0 to count_ - 1 are held
  std::vector<uint64_t> keys_;          // the hash of each slot's name
  std::vector<uint8_t> order_;          // the slot of each place, best first
  std::vector<CounterValue> values_;    // the value of each place
  // The least value can_take lets by: 0 until every place is held, then
  // the weakest place's value.
  CounterValue threshold_ = 0;
  // The held names by their hashes, open addressing: slot + 1, or 0. Most
  // records that get this far are new names (a tie at the weakest place
  // enters them), each looked up before it enters.
  std::vector<uint8_t> table_;
  bool ring_ = false;
  int ring_begin_ = 0;  // the first place of the ring's run
  int ring_head_ = 0;   // the run's top is at order_[ring_begin_ + ring_head_]
};

#endif  // VOSTREL_RANKING_LEADER_SCAN_H_
