#pragma once

// Runs a check of one vector operation at every level this processor has: through each
// YCPUInfo::LimitToLevel limit with the operation pointer reset (so the first call of the
// check resolves), then each variant no limit reaches (behind a preference, say) bound directly.
// Variants whose flags the processor lacks are skipped and named.

#include <functional>

namespace SimdTest
{

void RunAtEveryLevel(const char* pszOperation, const std::function<void()>& fnCheck);

} // namespace SimdTest
