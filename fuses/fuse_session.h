// One fuse dialog's dealings with one chip: what to read, whether the two
// readings agree, and what a write of the values shown would take. A write is
// planned against values that were read, never against guesses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/fuse_command.h"
#include "fuses/fuse_table.h"
#include "fuses/fuse_write.h"
#include "fuses/production_fuses.h"

namespace fuses {

// The fuse bytes in avrdude's order (lfuse, hfuse, efuse or the one fuse), then the lock byte.
struct ChipBytes {
  std::uint8_t fuse[3] = {0xFF, 0xFF, 0xFF};
  std::uint8_t lock = 0xFF;
};

class FuseSession {
 public:
  // `partId`: the part avrdude is given with -p. The table may lack it; then
  // `confMemories`, the part's memories as avrdude.conf names them, tell which
  // bytes it has, to be read and written as bytes with no bit named.
  explicit FuseSession(std::string_view partId, const std::vector<std::string>& confMemories = {});

  const FusePart* Part() const { return part_; }
  // Whether there are bytes to read: the table knows the part, or avrdude.conf gave its fuse and lock memories.
  bool Readable() const { return !Memories().empty(); }
  // How many fuse bytes the part has.
  int FuseCount() const;
  // avrdude's names of the fuse bytes, then the lock's; empty when neither the table nor avrdude.conf tells them.
  std::vector<std::string> Memories() const;
  // Every byte twice, in one run, so that a flaky contact cannot pass for the chip's values.
  std::string ReadOperations() const;

  enum class Reading { Agreed, Disagreed, Incomplete };
  // The output of a read run. Only agreeing readings become the values read;
  // any other reading forgets the earlier values too, since the chip in the
  // socket may no longer be the one they were read from.
  Reading TakeReading(std::string_view output);
  const std::optional<ChipBytes>& Read() const { return read_; }

  struct Plan {
    enum class Refusal {
      None,
      NotRead,         // nothing was read to plan against
      NothingChanges,  // the chip holds these values already
      OnlyKeptBits,    // the values differ only in bits kept as read (SPIEN, bits without a name)
      LockNeedsErase,  // programmed lock bits cleared: only a chip erase does that
      LockNeedsFlash,  // a lock set with no program file to verify first
    };
    Refusal refusal = Refusal::None;
    FuseWrite fuses;
    LockWrite lock;
    // The -U words: the changed fuses, then the flash verified, then the lock.
    std::string operations;
    // Only with the part's name typed: a bit that ends ISP, or any write to a part the table lacks.
    bool needsTypedName = false;
  };
  // `flashVerify`: the run's word that verifies the program file (" -U flash:v:...:a"), empty without one.
  Plan PlanWrite(const ChipBytes& wanted, const std::string& flashVerify) const;
  // The fuse values shown, to be stored as the ones production writes into
  // every chip: the Fuses key's text with the part, the check a production run
  // makes of them, and the clock bits they change against the values read,
  // asked about as before a write. Only a part the table has, after a read.
  struct ProductionPlan {
    bool notRead = false;
    ProductionFuseCheck check;
    std::string text;                    // "m8: lfuse:0xE4 hfuse:0xD9"
    std::vector<std::string> clockBits;  // as FuseWrite::clockBits
  };
  ProductionPlan PlanProduction(const ChipBytes& wanted) const;
  // The write of `plan` succeeded: the chip holds its values.
  void Written(const Plan& plan);
  // The chip may hold anything now (a failed write): read it again before the next write.
  void Forget() { read_.reset(); }

 private:
  std::string partId_;
  const FusePart* part_;
  std::vector<std::string> confMemories_;  // for a part the table lacks: the fuse bytes, then the lock
  std::optional<ChipBytes> read_;
};

}  // namespace fuses
