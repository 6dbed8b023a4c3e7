#include "winfw/awake_time.h"

#include <windows.h>

#include "winfw/late_bound.h"

namespace winfw {

std::uint64_t AwakeMillis() {
  // Windows 7 on; its time counts in units of 100 ns.
  using Unbiased = BOOL(WINAPI*)(PULONGLONG);
  const Unbiased query = LateBound<Unbiased>("kernel32.dll", "QueryUnbiasedInterruptTime");
  ULONGLONG units = 0;
  return query && query(&units) ? units / 10000 : GetTickCount64();
}

}  // namespace winfw
