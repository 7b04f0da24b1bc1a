#include "platform/StopSignal.h"

#include <algorithm>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Vorq::Platform
{

StopSignal::StopSignal (std::chrono::milliseconds checkInterval)
    : fd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)), interval (std::max (checkInterval, std::chrono::milliseconds (1)))
{
}

StopSignal::~StopSignal()
{
    if (fd >= 0)
        close (fd);
}

void StopSignal::raise() noexcept
{
    if (raised.exchange (true))
        return;
    // Never read back: the count stays above zero, the descriptor readable.
    const std::uint64_t one = 1;
    if (fd >= 0)
    {
        [[maybe_unused]] const auto written = write (fd, &one, sizeof (one));
    }
}

} // namespace Vorq::Platform
