#include "core/platform/platform.h"

namespace platform {

void end_with_parent()
{
}

} // namespace platform
