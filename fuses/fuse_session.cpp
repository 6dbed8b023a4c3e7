/*
 * Holds the state of one chip between reading and writing: a reading must agree with itself before
 * it is stored in read_, and plans are worked out against that stored value. The usual order is
 * ReadOperations, TakeReading with the run's output, PlanWrite, then Written after success or
 * Forget after failure. The list from Memories sets the order of the bytes throughout, with the
 * lock last.
 */
#include "fuses/fuse_session.h"

#include <algorithm>

namespace fuses {

// A part found in the table takes its memories from there, and confMemories is then ignored.
FuseSession::FuseSession(std::string_view partId, const std::vector<std::string>& confMemories)
    : partId_(partId), part_(FindFusePart(partId)) {
  if (part_) return;
  const auto has = [&](std::string_view name) {
    return std::find(confMemories.begin(), confMemories.end(), name) != confMemories.end();
  };
  // The order avrdude's own parts give the bytes in, whatever order the file lists them in.
  for (const char* name : {"fuse", "lfuse", "hfuse", "efuse"})
    if (has(name)) confMemories_.push_back(name);
  const char* lock = has("lock") ? "lock" : has("lockbits") ? "lockbits" : nullptr;
  // One fuse, or low, high and maybe extended: anything else is no layout a write here could get right.
  const std::size_t fuses = confMemories_.size();
  // "fuse" is pushed first, so a part listing both "fuse" and "lfuse" matches neither layout, and
  // neither does one with "lfuse" and "efuse" but no "hfuse".
  const bool oneFuse = fuses == 1 && confMemories_[0] == "fuse";
  const bool lowHigh = fuses >= 2 && confMemories_[0] == "lfuse" && confMemories_[1] == "hfuse";
  // An emptied list makes Readable false, which in turn makes PlanWrite refuse.
  if (!lock || !(oneFuse || lowHigh)) {
    confMemories_.clear();
    return;
  }
  confMemories_.push_back(lock);
}

int FuseSession::FuseCount() const {
  if (part_) return FuseByteCount(*part_);
  return confMemories_.empty() ? 0 : static_cast<int>(confMemories_.size()) - 1;
}

std::vector<std::string> FuseSession::Memories() const {
  std::vector<std::string> memories;
  if (!part_) return confMemories_;
  for (int index = 0; index < FuseByteCount(*part_); ++index) memories.push_back(FuseMemoryName(*part_, index));
  memories.push_back(FuseMemoryName(*part_, kLockByte));
  return memories;
}

std::string FuseSession::ReadOperations() const {
  const std::string once = fuses::ReadOperations(Memories());
  // The whole list is repeated, not each byte in turn, so value i and value count + i come from
  // the same memory.
  return once.empty() ? once : once + once;
}

FuseSession::Reading FuseSession::TakeReading(std::string_view output) {
  // Cleared before any check, so each early return below leaves nothing to plan against.
  read_.reset();
  const std::size_t count = Memories().size();
  // For lfuse, hfuse and lock count is 3: six values are needed, and value 0 is compared with
  // value 3.
  const auto values = count ? ValuesRead(output, 2 * count) : std::nullopt;
  if (!values) return Reading::Incomplete;
  for (std::size_t i = 0; i < count; ++i)
    if ((*values)[i] != (*values)[count + i]) return Reading::Disagreed;
  ChipBytes bytes;
  // Stops one short because the last value is the lock's; fuse bytes the part lacks stay 0xFF.
  for (std::size_t i = 0; i + 1 < count; ++i) bytes.fuse[i] = (*values)[i];
  bytes.lock = (*values)[count - 1];
  read_ = bytes;
  return Reading::Agreed;
}

FuseSession::Plan FuseSession::PlanWrite(const ChipBytes& wanted, const std::string& flashVerify) const {
  Plan plan;
  if (!read_ || !Readable()) {
    plan.refusal = Plan::Refusal::NotRead;
    return plan;
  }
  // Without the table every bit goes as wanted, and a typed confirmation is asked for.
  plan.fuses = PlanFuseWrite(part_, FuseCount(), read_->fuse, wanted.fuse);
  plan.lock = PlanLockWrite(part_, read_->lock, wanted.lock);
  // The first reason that fits wins. The plan's fuses and lock are filled in by now, so a caller
  // can still see what was kept or would change after a refusal.
  if (plan.lock.needsErase) {
    plan.refusal = Plan::Refusal::LockNeedsErase;
  } else if (!AnyChange(plan.fuses) && !plan.lock.changes) {
    const bool kept = plan.fuses.keptSpien || plan.fuses.keptUnnamed || plan.lock.keptUnnamed;
    plan.refusal = kept ? Plan::Refusal::OnlyKeptBits : Plan::Refusal::NothingChanges;
  } else if (plan.lock.changes && flashVerify.empty()) {
    plan.refusal = Plan::Refusal::LockNeedsFlash;
  }
  if (plan.refusal != Plan::Refusal::None) return plan;
  // NeedsTypedPartName looks at the fuses alone; a change of only the lock on a part without a
  // table entry has to be added here.
  plan.needsTypedName = NeedsTypedPartName(plan.fuses) || (!part_ && plan.lock.changes);
  const std::vector<std::string> memories = Memories();
  // The lock is left out of this call so that the flash check can be put between the fuses and the
  // lock.
  plan.operations = WriteOperations(memories, plan.fuses, nullptr);
  // Once locked, the flash can no longer be read back: it is verified first, and the lock set only after.
  if (plan.lock.changes) plan.operations += flashVerify + WriteOperations(memories, FuseWrite{}, &plan.lock);
  return plan;
}

FuseSession::ProductionPlan FuseSession::PlanProduction(const ChipBytes& wanted) const {
  ProductionPlan plan;
  if (!part_) {
    plan.check.problem = ProductionFuseProblem::UnknownPart;
    return plan;
  }
  plan.notRead = !read_;
  // Returns before the check, so text and check keep their defaults until there is a reading.
  if (plan.notRead) return plan;
  std::vector<FuseSetting> list;
  for (int index = 0; index < FuseByteCount(*part_); ++index)
    list.push_back({FuseMemoryName(*part_, index), wanted.fuse[index]});
  plan.check = CheckProductionFuses(part_, list);
  plan.text = std::string(PartId(*part_)) + ": " + FuseListText(list);
  plan.clockBits = PlanFuseWrite(part_, FuseByteCount(*part_), read_->fuse, wanted.fuse).clockBits;
  return plan;
}

void FuseSession::Written(const Plan& plan) {
  if (!read_) return;
  // Unchanged bytes are copied too, which does no harm as they equal what was read. This holds
  // only for a plan made against the current read_.
  for (int index = 0; index < plan.fuses.byteCount; ++index) read_->fuse[index] = plan.fuses.bytes[index];
  read_->lock = plan.lock.value;
}

}  // namespace fuses
