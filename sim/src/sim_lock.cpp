// The lock record (0x0412): [flag][16-byte password field, zero-padded].
// Flag 1 locks the processor with the password, flag 0 unlocks it. Answered
// with a status only:
//   - an unlock of a locked processor whose password field differs from the
//     stored one is refused (status 3) and changes nothing;
//   - locking a processor that is already locked needs its password too;
//   - an all-zero password, or a flag other than 0 and 1, is a bad value.
// The record lives in State::lock, where the full read's answer to 0x0413
// finds the flag (that answer never carries the password).
#include "family.h"

#include <algorithm>

namespace dsp_sim::family {
namespace {

void on_lock_set(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, lock_rec::kSize)) return;
    auto& lock = ctx.state.lock;
    const std::uint8_t flag = rq.data[lock_rec::kFlag];
    const std::uint8_t* password = rq.data + lock_rec::kPassword;
    const std::uint8_t* password_end = rq.data + lock_rec::kSize;
    const bool locked = lock[lock_rec::kFlag] != 0;
    const bool matches = std::equal(password, password_end, lock.begin() + lock_rec::kPassword);

    if (flag > 1) return rp.fail(status::kBadIndex);
    if (std::all_of(password, password_end, [](std::uint8_t b) { return b == 0; }))
        return rp.fail(status::kBadIndex);
    if (locked && !matches) return rp.fail(status::kRefused);
    if (flag == 1) {
        lock[lock_rec::kFlag] = 1;
        std::copy(password, password_end, lock.begin() + lock_rec::kPassword);
    } else {
        lock.fill(0);
    }
}

}  // namespace

void register_lock(Registry& r) { r.add(0x0412, on_lock_set); }

}  // namespace dsp_sim::family
