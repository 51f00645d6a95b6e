// The unfinished tracks of the merge, by the time of their next event. The
// next kWindow ticks are a calendar with one bit per track and tick, so the
// tracks due at one tick come out in index order with a few word operations,
// however many tracks there are; tracks due later wait in a heap and move
// into the calendar as the time comes near.
#pragma once

#include "platform/win_types.h"
#include "shared/records.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

class TrackCalendar {
  public:
    explicit TrackCalendar(WORD tracks)
        : words_((std::size_t{tracks} + 63) / 64), bits_(kWindow * words_, 0) {}

    // The tick the merge is at: the time of the tracks takeDue() hands out.
    DWORD now() const { return now_; }

    // Files track k as due at `time`, which is not now(). A time after
    // now() within the window goes into the calendar, a later one into the
    // heap. A time before now() (track times wrap around at 32 bits) first
    // moves the whole calendar into the heap, so that the next advance()
    // goes to the earliest time of all.
    void add(WORD k, DWORD time) {
        if (time > now_ && time - now_ < kWindow) {
            mark(k, time);
            return;
        }
        addLater(k, time);
    }

    // Moves now() on to the earliest time at which a track is due. False
    // when no track is left.
    bool advance() {
        DWORD next = 0;
        if (!nextInWindow(next)) {
            if (later_.empty()) return false;
            next = timeOf(later_.front());
        }
        now_ = next;
        // The heap holds the times at least kWindow ticks after the previous
        // time, or, after a spill, all times; what now lies within the
        // window moves into the calendar.
        while (!later_.empty() && timeOf(later_.front()) - now_ < kWindow) {
            std::uint64_t key = later_.front();
            std::pop_heap(later_.begin(), later_.end(), std::greater<>());
            later_.pop_back();
            mark(static_cast<WORD>(key & 0xFF), timeOf(key));
        }
        return true;
    }

    // Hands every track due at now() to `take`, in index order, with the
    // time up to which the track may go on with its events: only now() when
    // other tracks are due at the same time; for a track due alone, the next
    // time at which another track is due (2^32 when there is none), as no
    // other track has events before it. Each track is removed from the
    // calendar first. Stops early when `take` returns false. `take` may add
    // tracks at times after now().
    template <class Take> bool takeDue(Take take) {
        std::size_t slot = now_ & kMask;
        due_[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
        std::uint64_t* row = &bits_[slot * words_];
        std::uint64_t limit = alone(row) ? nextDue() : std::uint64_t{now_} + 1;
        for (std::size_t w = 0; w < words_; ++w) {
            std::uint64_t due = row[w];
            row[w] = 0;
            for (; due; due &= due - 1) {
                if (!take(static_cast<WORD>(firstBit(w, due)), limit)) return false;
            }
        }
        return true;
    }

  private:
    static constexpr std::size_t kWindow = 1024;
    static constexpr DWORD kMask = kWindow - 1;
    static constexpr std::size_t kDueWords = kWindow / 64;

    static DWORD timeOf(std::uint64_t key) { return static_cast<DWORD>(key >> 8); }
    // The index of the lowest bit set in word w of a bit row.
    static std::size_t firstBit(std::size_t w, std::uint64_t bits) {
        return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    }

    // Marks track k due at `time`, which lies within the window.
    void mark(WORD k, DWORD time) {
        std::size_t slot = time & kMask;
        bits_[slot * words_ + k / 64] |= std::uint64_t{1} << (k % 64);
        due_[slot / 64] |= std::uint64_t{1} << (slot % 64);
    }

    // Whether a tick's row holds exactly one track.
    bool alone(const std::uint64_t* row) const {
        std::size_t words = 0;
        bool single = false;
        for (std::size_t w = 0; w < words_; ++w) {
            if (row[w] == 0) continue;
            ++words;
            single = (row[w] & (row[w] - 1)) == 0;
        }
        return words == 1 && single;
    }

    // The earliest time after now() at which a track is due, 2^32 when none.
    std::uint64_t nextDue() const {
        DWORD time = 0;
        if (nextInWindow(time)) return time;
        return later_.empty() ? std::uint64_t{1} << 32 : timeOf(later_.front());
    }

    // The earliest time after now() with a track in the calendar.
    bool nextInWindow(DWORD& time) const {
        std::size_t start = (now_ + 1) & kMask;
        std::uint64_t fromStart = ~std::uint64_t{0} << (start % 64);
        for (std::size_t i = 0; i <= kDueWords; ++i) {
            std::size_t w = (start / 64 + i) % kDueWords;
            std::uint64_t slots = due_[w];
            if (i == 0) slots &= fromStart;
            if (i == kDueWords) slots &= ~fromStart;
            if (slots) {
                auto slot = static_cast<DWORD>(firstBit(w, slots));
                time = now_ + ((slot - now_) & kMask);
                return true;
            }
        }
        return false;
    }

    [[gnu::noinline]] void addLater(WORD k, DWORD time) {
        if (time < now_) spillAll();
        later_.push_back(std::uint64_t{time} << 8 | k);
        std::push_heap(later_.begin(), later_.end(), std::greater<>());
    }

    void spillAll() {
        for (std::size_t slot = 0; slot < kWindow; ++slot) {
            DWORD time = now_ + ((static_cast<DWORD>(slot) - now_) & kMask);
            for (std::size_t w = 0; w < words_; ++w) {
                std::uint64_t& tracks = bits_[slot * words_ + w];
                for (; tracks; tracks &= tracks - 1)
                    later_.push_back(std::uint64_t{time} << 8 | firstBit(w, tracks));
            }
        }
        due_.fill(0);
        std::make_heap(later_.begin(), later_.end(), std::greater<>());
    }

    DWORD now_ = 0;
    std::size_t words_;               // 64-bit words per tick: one bit per track
    std::vector<std::uint64_t> bits_; // [slot * words_ + k / 64]: track k due at that tick
    std::array<std::uint64_t, kDueWords> due_{}; // the ticks with a track due
    // Track numbers ride in the low 8 bits of the heap keys.
    static_assert(kMaxTracks <= 256, "track numbers must fit in 8 bits");
    std::vector<std::uint64_t> later_; // heap of time << 8 | k, earliest first
};
